// The few OpenGL functions the launcher calls itself (the background shader, the logo texture and
// reading pixels back), looked up through the window system once a context is current. Windows
// exports only OpenGL 1.1 from its system library, so everything newer must be looked up anyway.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace palmshore::gl {

using Enum = unsigned int;
using Uint = unsigned int;
using Int = int;
using Sizei = int;

inline constexpr Enum fragment_shader = 0x8B30;
inline constexpr Enum vertex_shader = 0x8B31;
inline constexpr Enum compile_status = 0x8B81;
inline constexpr Enum link_status = 0x8B82;
inline constexpr Enum info_log_length = 0x8B84;
inline constexpr Enum shading_language_version = 0x8B8C;
inline constexpr Enum triangles = 0x0004;
inline constexpr Enum texture_2d = 0x0DE1;
inline constexpr Enum rgba = 0x1908;
inline constexpr Enum rgba8 = 0x8058;
inline constexpr Enum rgb = 0x1907;
inline constexpr Enum unsigned_byte = 0x1401;
inline constexpr Enum texture_min_filter = 0x2801;
inline constexpr Enum texture_mag_filter = 0x2800;
inline constexpr Enum texture_wrap_s = 0x2802;
inline constexpr Enum texture_wrap_t = 0x2803;
inline constexpr Enum linear = 0x2601;
inline constexpr Enum clamp_to_edge = 0x812F;
inline constexpr Enum unpack_alignment = 0x0CF5;
inline constexpr Enum pack_alignment = 0x0D05;
inline constexpr Enum scissor_test = 0x0C11;
inline constexpr Enum color_buffer_bit = 0x4000;

struct Functions {
    const unsigned char* (*GetString)(Enum name);
    Uint (*CreateShader)(Enum type);
    void (*ShaderSource)(Uint shader, Sizei count, const char* const* sources, const Int* lengths);
    void (*CompileShader)(Uint shader);
    void (*GetShaderiv)(Uint shader, Enum name, Int* value);
    void (*GetShaderInfoLog)(Uint shader, Sizei size, Sizei* length, char* log);
    void (*DeleteShader)(Uint shader);
    Uint (*CreateProgram)();
    void (*AttachShader)(Uint program, Uint shader);
    void (*DetachShader)(Uint program, Uint shader);
    void (*LinkProgram)(Uint program);
    void (*GetProgramiv)(Uint program, Enum name, Int* value);
    void (*GetProgramInfoLog)(Uint program, Sizei size, Sizei* length, char* log);
    void (*DeleteProgram)(Uint program);
    void (*UseProgram)(Uint program);
    Int (*GetUniformLocation)(Uint program, const char* name);
    void (*Uniform1f)(Int location, float value);
    void (*Uniform2f)(Int location, float x, float y);
    void (*GenVertexArrays)(Sizei count, Uint* arrays);
    void (*BindVertexArray)(Uint array);
    void (*DeleteVertexArrays)(Sizei count, const Uint* arrays);
    void (*DrawArrays)(Enum mode, Int first, Sizei count);
    void (*Viewport)(Int x, Int y, Sizei width, Sizei height);
    void (*Scissor)(Int x, Int y, Sizei width, Sizei height);
    void (*Enable)(Enum capability);
    void (*Disable)(Enum capability);
    void (*GenTextures)(Sizei count, Uint* textures);
    void (*BindTexture)(Enum target, Uint texture);
    void (*TexParameteri)(Enum target, Enum name, Int value);
    void (*TexImage2D)(Enum target, Int level, Int internal_format, Sizei width, Sizei height, Int border,
                       Enum format, Enum type, const void* pixels);
    void (*DeleteTextures)(Sizei count, const Uint* textures);
    void (*PixelStorei)(Enum name, Int value);
    void (*ReadPixels)(Int x, Int y, Sizei width, Sizei height, Enum format, Enum type, void* pixels);
    void (*Finish)();
    void (*ClearColor)(float r, float g, float b, float a);
    void (*Clear)(Uint mask);
};

// Looks every function up for the current context; the error names the first one missing.
std::optional<std::string> load(Functions& functions);

// Loaded by the window once its context is current; every caller runs on that thread.
const Functions& functions();
void set_functions(const Functions& functions);

}  // namespace palmshore::gl
