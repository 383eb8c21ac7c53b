// One triangle that covers the whole viewport, made from the vertex index alone: the points
// (0, 0), (2, 0) and (0, 2), mapped to clip space as 2p - 1.
out vec2 v_uv;

void main() {
    vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
    v_uv = p;
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
