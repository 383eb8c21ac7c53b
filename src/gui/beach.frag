// A beach seen from the sand at eye height, looking out to sea: sky with drifting clouds, surf
// washing up and back, foam, light ripples on the water, sun glitter and haze. Lengths are metres
// of the imagined scene; the scene moves only with u_time.
in vec2 v_uv;
out vec4 out_colour;

uniform float u_time;
uniform vec2 u_size;    // the painted area in pixels
uniform vec2 u_origin;  // its bottom-left pixel in the viewport

float hash(vec2 p) {
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), f.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), f.x),
               f.y);
}

// smoothstep written out: the film and the foam fade with edges given high to low, which the
// built-in leaves undefined.
float ramp(float e0, float e1, float x) {
    float k = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return k * k * (3.0 - 2.0 * k);
}

// Bright thin lines like light on a shallow sea floor.
float ripples(vec2 p, float t) {
    float v = sin(1.7 * p.x + 0.9 * t + 1.5 * sin(1.3 * p.y + 0.7 * t)) +
              sin(2.1 * p.y - 0.8 * t + 1.7 * sin(1.1 * p.x - 0.5 * t)) +
              sin(1.3 * (p.x + p.y) + 0.6 * t + 1.2 * sin(0.7 * p.x + t));
    float r = 1.0 - abs(v / 3.0);  // the seventh power, multiplied out: pow costs a log and an exp
    float r2 = r * r;
    return r2 * r2 * r2 * r;
}

vec3 sky(vec3 rd, vec3 sun, float t) {
    float up = max(rd.y, 0.0);
    vec3 colour = mix(vec3(0.78, 0.90, 0.96), vec3(0.22, 0.52, 0.86), pow(up, 0.55));
    float s = max(dot(rd, sun), 0.0);
    colour += vec3(1.0, 0.92, 0.70) * (0.35 * pow(s, 12.0) + 2.0 * pow(s, 400.0));
    if (rd.y > 0.0) {
        vec2 q = vec2(rd.x, rd.z) / (rd.y + 0.12) * 1.4 + vec2(0.02 * t, 0.0);
        float cloud = 0.6 * noise(q) + 0.3 * noise(2.1 * q) + 0.1 * noise(4.3 * q);
        colour = mix(colour, vec3(1.0), ramp(0.55, 0.85, cloud) * 0.7 * ramp(0.0, 0.15, rd.y));
    }
    return colour;
}

vec3 sand(vec2 p, float shore, float dist) {
    float wet_line = 4.6 + 0.6 * sin(0.22 * p.x + 0.5) + 1.25;  // the highest wash
    vec3 colour = mix(vec3(0.93, 0.82, 0.60), vec3(0.70, 0.55, 0.36), ramp(wet_line - 2.2, wet_line - 0.2, p.y));
    float grain = 0.5 * noise(18.0 * p) + 0.5 * noise(5.0 * p);
    colour *= 0.92 + 0.12 * grain * exp(-0.08 * dist);
    float film = ramp(1.2, 0.0, shore - p.y) * 0.35;
    return mix(colour, vec3(0.80, 0.88, 0.90), film);
}

vec3 water(vec2 p, float shore, float dist, vec3 rd, vec3 sun, float t) {
    float depth = p.y - shore;
    vec3 colour = mix(vec3(0.20, 0.72, 0.78), vec3(0.07, 0.45, 0.66), ramp(0.0, 6.0, depth));
    colour = mix(colour, vec3(0.03, 0.22, 0.40), ramp(6.0, 70.0, depth));

    vec2 q = 0.55 * p;
    float light = 0.75 * ripples(1.6 * q, 0.55 * t) + 0.45 * ripples(2.9 * q + 3.7, 0.75 * t);
    colour += vec3(0.75, 0.95, 1.0) * light * exp(-0.035 * dist);

    float glint = noise(vec2(0.6 * p.x, 0.25 * p.y) + vec2(0.4 * t, 0.0));
    colour += vec3(1.0, 0.95, 0.8) * ramp(0.78, 0.95, glint) * 0.5 * ramp(8.0, 40.0, dist) *
              max(1.0 - 2.5 * abs(rd.x - sun.x), 0.0);

    float breakup = 0.55 + 0.45 * noise(vec2(1.2 * p.x, 0.6 * t));
    float foam = ramp(0.6, 0.0, depth) * breakup;
    float crest = 1.8 + 0.5 * sin(0.55 * t + 1.2);
    foam += ramp(0.35, 0.0, abs(depth - crest)) * (0.35 + 0.5 * noise(vec2(0.9 * p.x, t))) * 0.7;
    return mix(colour, vec3(0.98, 0.99, 1.0), clamp(foam, 0.0, 1.0));
}

void main() {
    vec2 frag = gl_FragCoord.xy - u_origin;
    vec2 uv = (frag - 0.5 * u_size) / u_size.y;  // centred, y up, the height spans 1
    float t = u_time;

    vec3 ro = vec3(0.0, 1.7, 0.0);                         // eyes 1.7 m above the sand
    vec3 rd = normalize(vec3(uv.x, uv.y - 0.14, 1.25));  // out to sea, slightly down
    vec3 sun = normalize(vec3(0.35, 0.28, 1.0));

    vec3 colour;
    if (rd.y >= -0.0005) {
        colour = sky(rd, sun, t);
    } else {
        float dist = -ro.y / rd.y;
        vec3 hit = ro + dist * rd;
        vec2 p = hit.xz;  // x across the beach, y out to sea
        float wash = 0.9 * sin(0.55 * t) + 0.35 * sin(0.9 * t + 1.7);
        float shore = 4.6 + 0.6 * sin(0.22 * p.x + 0.5) + 0.3 * sin(0.7 * p.x - 0.3 * t) + wash;
        colour = p.y < shore ? sand(p, shore, dist) : water(p, shore, dist, rd, sun, t);
        colour = mix(colour, vec3(0.76, 0.88, 0.95), 1.0 - exp(-0.012 * dist));  // haze
    }

    vec2 c = frag / u_size - 0.5;
    colour *= 1.0 - 0.25 * dot(c, c);  // vignette
    out_colour = vec4(pow(max(colour, vec3(0.0)), vec3(0.95)), 1.0);
}
