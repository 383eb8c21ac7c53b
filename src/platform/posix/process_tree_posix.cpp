// POSIX side only: finding a process's descendants through /proc.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/posix/spawn_service.h"

namespace palmshore::platform::posix {
namespace {

// The parent of `pid` from /proc/<pid>/stat ("pid (name) state ppid ..."); the name may hold
// blanks and parentheses, so the fields are counted from the last ")".
int parent_of(const char* pid_text) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid_text);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0) return -1;
    buffer[got] = '\0';
    const char* name_end = std::strrchr(buffer, ')');
    if (name_end == nullptr) return -1;
    int parent = -1;
    char state = 0;
    if (std::sscanf(name_end + 1, " %c %d", &state, &parent) != 2) return -1;
    return parent;
}

// Every process's parent, as a map from parent to children.
std::unordered_multimap<int, int> process_parents() {
    std::unordered_multimap<int, int> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
            const int parent = parent_of(entry->d_name);
            if (parent > 0) children.emplace(parent, std::atoi(entry->d_name));
        }
        ::closedir(proc);
    }
    return children;
}

}  // namespace

std::vector<int> children_of(int parent) {
    const auto children = process_parents();
    std::vector<int> found;
    auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) found.push_back(it->second);
    return found;
}

std::vector<int> descendants_of(int root) {
    const auto children = process_parents();
    std::vector<int> found;
    // The listing is not one snapshot: a reused process id could make a loop of parents.
    std::unordered_set<int> seen{root};
    std::vector<int> queue{root};
    while (!queue.empty()) {
        const int parent = queue.back();
        queue.pop_back();
        auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (!seen.insert(it->second).second) continue;
            found.push_back(it->second);
            queue.push_back(it->second);
        }
    }
    return found;
}

}  // namespace palmshore::platform::posix
