// Writes the launcher's .ico from the window's own icon (gui/artwork.h), so that Explorer, the
// taskbar and the desktop shortcut (",0") show exactly what the window shows. The 64 x 64 picture
// goes in as drawn; 32 and 16 pixel images are averaged from it (Windows would otherwise shrink
// the 64 itself, less cleanly). Each image is a 32-bit bitmap with its transparency mask.
//
//   make_icon OUTPUT.ico
// Built for the machine that builds; it runs as a step of the Windows build.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gui/artwork.h"

namespace {

using Pixels = std::vector<std::uint8_t>;  // straight RGBA, rows from the top

// Halves a square picture, averaging each 2 x 2 block weighted by alpha so that transparent
// pixels lend no colour to the edge.
Pixels halve(const Pixels& rgba, int size) {
    const int half = size / 2;
    Pixels out(static_cast<std::size_t>(half) * half * 4);
    for (int y = 0; y < half; ++y)
        for (int x = 0; x < half; ++x) {
            unsigned colour[3] = {0, 0, 0};
            unsigned alpha = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint8_t* p = &rgba[((2 * y + dy) * size + 2 * x + dx) * 4];
                    for (int c = 0; c < 3; ++c) colour[c] += p[c] * p[3];
                    alpha += p[3];
                }
            std::uint8_t* q = &out[(y * half + x) * 4];
            for (int c = 0; c < 3; ++c) q[c] = alpha == 0 ? 0 : static_cast<std::uint8_t>((colour[c] + alpha / 2) / alpha);
            q[3] = static_cast<std::uint8_t>((alpha + 2) / 4);
        }
    return out;
}

void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A BITMAPINFOHEADER (height doubled: colour rows then mask rows), BGRA rows from the bottom, then
// the 1-bit AND mask, each row padded to 4 bytes.
std::string icon_image(const Pixels& rgba, int size) {
    std::string out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(size));
    put32(out, static_cast<std::uint32_t>(size * 2));
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; ++i) put32(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &rgba[(y * size + x) * 4];
            out += static_cast<char>(p[2]);
            out += static_cast<char>(p[1]);
            out += static_cast<char>(p[0]);
            out += static_cast<char>(p[3]);
        }
    const int mask_row = ((size + 31) / 32) * 4;
    for (int y = size - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(mask_row), '\0');
        for (int x = 0; x < size; ++x)
            if (rgba[(y * size + x) * 4 + 3] == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
        return 2;
    }
    const auto icon = palmshore::artwork::icon_pixels();
    const int size = palmshore::artwork::icon_size;
    std::vector<std::pair<int, std::string>> images;
    Pixels pixels(icon.begin(), icon.end());
    for (int s = size; s >= 16; s /= 2) {
        images.emplace_back(s, icon_image(pixels, s));
        if (s > 16) pixels = halve(pixels, s);
    }

    std::string file;
    put16(file, 0);
    put16(file, 1);  // an icon
    put16(file, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const auto& [s, image] : images) {
        file += static_cast<char>(s);
        file += static_cast<char>(s);
        file += '\0';  // no palette
        file += '\0';
        put16(file, 1);   // planes
        put16(file, 32);  // bits per pixel
        put32(file, static_cast<std::uint32_t>(image.size()));
        put32(file, offset);
        offset += static_cast<std::uint32_t>(image.size());
    }
    for (const auto& [s, image] : images) file += image;

    const std::string output = argv[1];
    std::ofstream out(output + ".new", std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out || std::rename((output + ".new").c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
