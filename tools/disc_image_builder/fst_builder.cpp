/*
 * Turns a flat list of paths into an FST in two stages. build_fst inserts every path into a tree
 * of Nodes, rejecting duplicates and file/folder clashes. A Writer then walks that tree depth
 * first, appending 12-byte entries and the zero-terminated names they point to. The names go after
 * the last entry.
 */
#include "fst_builder.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>

#include "byte_order.h"

namespace palmshore::image_builder {

namespace {

struct Node {
    std::map<std::string, std::unique_ptr<Node>> children;  // sorted by name
    bool is_file = false;
    std::size_t file = 0;
};

struct Writer {
    const std::vector<FileSpec>& files;
    const std::vector<std::uint64_t>& offsets;
    unsigned shift;
    std::vector<std::uint8_t> entries;
    std::vector<std::uint8_t> names;

    // The name offset is written as a full word and its top byte is then overwritten by the type,
    // leaving 24 bits for the offset. For a file, a and b are the shifted offset and the size; for
    // a folder, they are the parent index and the index just past its last descendant.
    std::size_t add_entry(std::uint8_t type, std::uint32_t name, std::uint32_t a, std::uint32_t b) {
        const std::size_t index = entries.size() / 12;
        entries.resize(entries.size() + 12);
        std::uint8_t* at = &entries[index * 12];
        put_be32(at, name);
        at[0] = type;
        put_be32(at + 4, a);
        put_be32(at + 8, b);
        return index;
    }

    std::uint32_t add_name(const std::string& name) {
        const auto at = static_cast<std::uint32_t>(names.size());
        names.insert(names.end(), name.begin(), name.end());
        names.push_back(0);
        return at;
    }

    void write_children(const Node& folder, std::size_t folder_index) {
        for (const auto& [name, child] : folder.children) {
            const std::uint32_t name_at = add_name(name);
            if (child->is_file) {
                add_entry(0, name_at, static_cast<std::uint32_t>(offsets[child->file] >> shift),
                          static_cast<std::uint32_t>(files[child->file].size));
            } else {
                // A folder's end index is known only after its children are written, so it starts
                // as 0 and is patched after the recursion.
                const std::size_t index = add_entry(1, name_at, static_cast<std::uint32_t>(folder_index), 0);
                write_children(*child, index);
                put_be32(&entries[index * 12 + 8], static_cast<std::uint32_t>(entries.size() / 12));
            }
        }
    }
};

}  // namespace

Result<std::vector<std::uint8_t>> build_fst(const std::vector<FileSpec>& files,
                                            const std::vector<std::uint64_t>& offsets, unsigned shift) {
    Node root;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Node* folder = &root;
        std::string_view rest = files[i].path;
        while (true) {
            const auto slash = rest.find('/');
            const std::string name(rest.substr(0, slash));
            // operator[] creates an empty slot for a new name, so a null child means the name was
            // not seen before.
            auto& child = folder->children[name];
            if (slash == std::string_view::npos) {
                if (child) return fail(fmt::format("path appears twice in the tree: {}", files[i].path));
                child = std::make_unique<Node>();
                child->is_file = true;
                child->file = i;
                break;
            }
            if (!child) child = std::make_unique<Node>();
            if (child->is_file) return fail(fmt::format("path is both a file and a folder: {}", files[i].path));
            folder = child.get();
            rest = rest.substr(slash + 1);
        }
    }
    Writer writer{files, offsets, shift, {}, {}};
    writer.add_entry(1, 0, 0, 0);
    writer.write_children(root, 0);
    // The root's end field is the total entry count: for paths a/b and c the entries are root 0, a
    // 1 (parent 0, end 3), b 2 and c 3, so the root gets 4.
    put_be32(&writer.entries[8], static_cast<std::uint32_t>(writer.entries.size() / 12));
    std::vector<std::uint8_t> fst = std::move(writer.entries);
    fst.insert(fst.end(), writer.names.begin(), writer.names.end());
    return fst;
}

}  // namespace palmshore::image_builder
