/*
 * Creates a uniquely named folder under the system temporary folder and removes it with everything
 * in it on destruction. Small helpers write a whole file, read one whole, or change one byte of
 * one in place.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace palmshore::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "palmshore-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so `pattern` holds the created name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away the owner's rights on the top folder; adding them back lets
    // remove_all enter it. Errors are ignored so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_text(const std::filesystem::path& path, std::string_view text) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    // trunc drops the tail of an older, longer file of the same name.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void flip_byte(const std::filesystem::path& path, std::uint64_t offset) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    char byte = 0;
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(&byte, 1);
    // XOR with 0x10 flips one bit, so the byte always changes and a second call restores it: 'A'
    // (0x41) becomes 'Q' (0x51).
    byte = static_cast<char>(byte ^ 0x10);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(&byte, 1);
    // An offset at or past the end fails the read, the later steps then fail too, and this throws.
    if (!file) throw std::runtime_error("cannot change " + path.string());
}

}  // namespace palmshore::testing
