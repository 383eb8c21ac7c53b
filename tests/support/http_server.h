// A real HTTP server on 127.0.0.1 for tests of everything that downloads: it serves bodies from
// memory or from files, answers range requests, misbehaves on request (per path), and keeps a log
// of what it was asked.
//
//   HttpServer server;                                    // a free port
//   server.serve("/a.zip", bytes);                        // GET /a.zip answers 200 or 206
//   server.set_fault("/a.zip", {.cut_at = 1000});         // the body stops at byte 1000
//   run the program against server.url("/a.zip")
//   server.requests_for("/a.zip")[1].range == "bytes=1000-"
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace palmshore::testing {

struct HttpRequestRecord {
    std::string method;
    std::string path;
    std::string range;       // the Range header; empty when absent
    std::string user_agent;  // the User-Agent header; empty when absent
};

// How the server misbehaves for one path. Offsets count from the start of the whole file, so
// a fault applies the same way to a request that resumes with a range.
struct HttpFault {
    int status = 0;                            // answer with this status and an empty body (404, 416, 500...)
    bool ignore_range = false;                 // answer 200 with the whole body, whatever the Range header says
    std::optional<std::uint64_t> cut_at;       // close the connection when the body reaches this offset
    std::optional<std::uint64_t> wrong_byte_at;// send this byte altered
    std::chrono::milliseconds delay{0};        // pause before each 64 KiB piece
    bool no_content_length = false;            // send no Content-Length; the body ends when the connection closes
    std::optional<std::uint64_t> stall_at;     // stop at this offset until release_stalls() or the server stops
    std::string redirect_to;                   // answer 302 with this Location (no resource needed)
    bool endless = false;                      // answer 200 with zeros that never end, chunked (no length)
    int times = -1;                            // the number of requests it applies to; -1: every request
};

class HttpServer {
public:
    // Listens on 127.0.0.1 at a free port.
    HttpServer();
    // Listens on 127.0.0.1 at `port`, waiting up to `wait` for another process to free it (tests
    // whose program has addresses compiled in share one port and so take turns).
    HttpServer(std::uint16_t port, std::chrono::seconds wait);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path` (which starts with "/").
    std::string url(std::string_view path) const;

    void serve(const std::string& path, std::string body, std::string content_type = "application/octet-stream");
    // Serves a file from disk without holding it in memory (large bodies).
    void serve_file(const std::string& path, std::filesystem::path file,
                    std::string content_type = "application/octet-stream");
    void remove(const std::string& path);

    void set_fault(const std::string& path, HttpFault fault);
    void clear_fault(const std::string& path);
    void release_stalls();

    std::vector<HttpRequestRecord> requests() const;
    std::vector<HttpRequestRecord> requests_for(std::string_view path) const;
    void clear_log();
    // True once at least `count` requests for `path` have arrived; false after `timeout`.
    bool wait_for_requests(std::string_view path, std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Resource {
        std::string body;               // used when `file` is empty
        std::filesystem::path file;
        std::uint64_t size = 0;
        std::string content_type;
    };
    void start(std::optional<std::uint16_t> port, std::chrono::seconds wait);
    void install_handlers();
    std::optional<HttpFault> take_fault(const std::string& path);
    bool wait_while_stalled();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<const Resource>> resources_;
    std::map<std::string, HttpFault> faults_;
    std::vector<HttpRequestRecord> log_;
    std::uint64_t stall_generation_ = 0;
    bool stopping_ = false;
};

}  // namespace palmshore::testing
