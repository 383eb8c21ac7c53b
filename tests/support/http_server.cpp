#include "support/http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <httplib.h>

namespace palmshore::testing {

namespace {

// This is the most bytes handed to the sink per provider call.
constexpr std::size_t piece_size = 64 * 1024;

// first and last are inclusive, as in an HTTP Range header; an unset last means up to the end.
struct ByteRange {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> last;
};

// "bytes=N-" or "bytes=N-M"; anything else is treated as no range at all.
std::optional<ByteRange> parse_range(const std::string& header) {
    constexpr std::string_view prefix = "bytes=";
    if (header.rfind(prefix, 0) != 0) return std::nullopt;
    std::string wanted = header.substr(prefix.size());
    auto dash = wanted.find('-');
    // A dash at the very start, as in "bytes=-500", is refused. The catch below turns bad digits
    // into no range.
    if (dash == std::string::npos || dash == 0) return std::nullopt;
    try {
        ByteRange range;
        range.first = std::stoull(wanted.substr(0, dash));
        // Nothing after the dash leaves last unset, an open range.
        if (dash + 1 < wanted.size()) range.last = std::stoull(wanted.substr(dash + 1));
        return range;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// The default constructor binds any free port.
HttpServer::HttpServer() { start(std::nullopt, std::chrono::seconds(0)); }

// This constructor binds a fixed port, retried until `wait` has passed.
HttpServer::HttpServer(std::uint16_t port, std::chrono::seconds wait) { start(port, wait); }

// stopping_ is set under the lock first, so any body blocked in wait_while_stalled returns false
// and its worker can finish. Only then are the server stopped and the thread joined.
HttpServer::~HttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void HttpServer::start(std::optional<std::uint16_t> port, std::chrono::seconds wait) {
    server_ = std::make_unique<httplib::Server>();
    // Only SO_REUSEADDR: a port held by another test process must stay taken, never shared.
    server_->set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // One request per connection: a body without a length then ends as soon as it is sent.
    server_->set_keep_alive_max_count(1);
    // Handlers are installed before binding, so no request arrives without them.
    install_handlers();
    if (port) {
        auto deadline = std::chrono::steady_clock::now() + wait;
        // The port is retried every 200 ms. With a wait of zero the deadline is already reached,
        // so one failed bind throws.
        while (!server_->bind_to_port("127.0.0.1", *port)) {
            if (std::chrono::steady_clock::now() >= deadline)
                throw std::runtime_error("test HTTP server: port " + std::to_string(*port) + " stays busy");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        port_ = *port;
    } else {
        // bind_to_any_port returns the chosen port, or zero or below on failure.
        int bound = server_->bind_to_any_port("127.0.0.1");
        if (bound <= 0) throw std::runtime_error("test HTTP server: cannot bind");
        port_ = static_cast<std::uint16_t>(bound);
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing before the listening loop runs, so a server destroyed right after it
    // was made (a test that fails early) would wait in its destructor forever.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// `path` is appended as given, so it should start with '/'.
std::string HttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Any resource already at this path is replaced. A request already streaming keeps its own
// shared_ptr to the old one.
void HttpServer::serve(const std::string& path, std::string body, std::string content_type) {
    auto resource = std::make_shared<Resource>();
    resource->size = body.size();
    resource->body = std::move(body);
    resource->content_type = std::move(content_type);
    std::lock_guard lock(mutex_);
    resources_[path] = std::move(resource);
}

void HttpServer::serve_file(const std::string& path, std::filesystem::path file, std::string content_type) {
    auto resource = std::make_shared<Resource>();
    // The size is read now and the file is opened anew on each request, so the file must not
    // change size after registration.
    resource->size = std::filesystem::file_size(file);
    resource->file = std::move(file);
    resource->content_type = std::move(content_type);
    std::lock_guard lock(mutex_);
    resources_[path] = std::move(resource);
}

void HttpServer::remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    resources_.erase(path);
}

// A new fault replaces any earlier one for the same path.
void HttpServer::set_fault(const std::string& path, HttpFault fault) {
    std::lock_guard lock(mutex_);
    faults_[path] = fault;
}

void HttpServer::clear_fault(const std::string& path) {
    std::lock_guard lock(mutex_);
    faults_.erase(path);
}

void HttpServer::release_stalls() {
    {
        std::lock_guard lock(mutex_);
        // Raising the generation frees each body stalled at this moment; a body that stalls later
        // waits for the next release.
        ++stall_generation_;
    }
    changed_.notify_all();
}

std::vector<HttpRequestRecord> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<HttpRequestRecord> HttpServer::requests_for(std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::vector<HttpRequestRecord> matching;
    for (const auto& record : log_)
        if (record.path == path) matching.push_back(record);
    return matching;
}

void HttpServer::clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

// The predicate counts the log entries for `path`; the result is false when the timeout passes
// first. The pre-routing handler's notify wakes it.
bool HttpServer::wait_for_requests(std::string_view path, std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(log_.begin(), log_.end(),
                                                      [&](const auto& record) { return record.path == path; })) >=
               count;
    });
}

std::optional<HttpFault> HttpServer::take_fault(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto found = faults_.find(path);
    if (found == faults_.end()) return std::nullopt;
    HttpFault fault = found->second;
    // A positive `times` counts the uses left, so times 2 lets two requests see the fault and the
    // third sees none. A zero `times` leaves the fault in place for every request.
    if (found->second.times > 0 && --found->second.times == 0) faults_.erase(found);
    return fault;
}

// Blocks a stalled body until the test releases it or the server stops; false when stopping.
bool HttpServer::wait_while_stalled() {
    std::unique_lock lock(mutex_);
    // The generation is read on entry, so only a release after this stall began lets it go.
    std::uint64_t generation = stall_generation_;
    changed_.wait(lock, [&] { return stopping_ || stall_generation_ != generation; });
    return !stopping_;
}

void HttpServer::install_handlers() {
    // This runs for every request before routing, so requests to unknown paths are logged too.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        {
            std::lock_guard lock(mutex_);
            // A header that is absent is logged as an empty string.
            log_.push_back({request.method, request.path, request.get_header_value("Range"),
                            request.get_header_value("User-Agent")});
        }
        changed_.notify_all();
        // The handler answers ranges itself so that it can also ignore them; the library's own
        // range handling would otherwise slice every body. The request object is the server's
        // own mutable one, handed over as const.
        const_cast<httplib::Request&>(request).ranges.clear();
        // Unhandled lets routing go on to the GET handler.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::shared_ptr<const Resource> resource;
        {
            std::lock_guard lock(mutex_);
            auto found = resources_.find(request.path);
            // The resource is copied out under the lock; the shared_ptr keeps it alive even if
            // serve replaces it mid-body.
            if (found != resources_.end()) resource = found->second;
        }
        // One use of the fault is taken per request. The checks below give a status first, then a
        // redirect, then an endless body.
        HttpFault fault = take_fault(request.path).value_or(HttpFault{});
        if (fault.status != 0) {
            response.status = fault.status;
            return;
        }
        if (!fault.redirect_to.empty()) {
            response.status = 302;
            response.set_header("Location", fault.redirect_to);
            return;
        }
        if (fault.endless) {
            // What a broken or hostile server does: it never stops sending.
            response.status = 200;
            response.set_chunked_content_provider(
                "application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
                    // One static buffer of zeros serves every endless body.
                    static const std::string zeros(piece_size, '\0');
                    return sink.write(zeros.data(), zeros.size());
                });
            return;
        }
        // 404 comes only after the faults, so a status fault or redirect also works on a path with
        // no resource.
        if (!resource) {
            response.status = 404;
            return;
        }

        // end is exclusive.
        std::uint64_t first = 0, end = resource->size;
        auto range = parse_range(request.get_header_value("Range"));
        // ignore_range sends the whole body with 200 even when a range was asked for.
        if (range && !fault.ignore_range) {
            if (range->first >= resource->size) {
                response.status = 416;
                response.set_header("Content-Range", "bytes */" + std::to_string(resource->size));
                return;
            }
            first = range->first;
            // The last byte is clamped to the size. For size 100, "bytes=10-499" gives end 100 and
            // "bytes 10-99/100"; "bytes=10-19" gives end 20 and "bytes 10-19/100".
            if (range->last && *range->last + 1 < end) end = *range->last + 1;
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(end - 1) +
                                                     "/" + std::to_string(resource->size));
        } else {
            response.status = 200;
        }
        response.set_header("Accept-Ranges", "bytes");

        std::shared_ptr<std::ifstream> file;
        // Each request opens its own stream, shared by the copies of the provider.
        if (!resource->file.empty()) file = std::make_shared<std::ifstream>(resource->file, std::ios::binary);
        // Shared by every copy that the library makes of the provider.
        auto stalled_once = std::make_shared<bool>(false);
        // Writes the piece of the file at `position`; false ends the body early (the connection closes).
        auto send_piece = [=, this](std::uint64_t position, httplib::DataSink& sink) {
            // The stall happens at most once per request, at the first piece that reaches
            // stall_at.
            if (fault.stall_at && !*stalled_once && position >= *fault.stall_at) {
                *stalled_once = true;
                if (!wait_while_stalled()) return false;
            }
            // Once position reaches cut_at, returning false ends the body early and the connection
            // closes.
            if (fault.cut_at && position >= *fault.cut_at) return false;
            if (fault.delay.count() > 0) std::this_thread::sleep_for(fault.delay);
            std::uint64_t limit = end;
            if (fault.cut_at) limit = std::min(limit, *fault.cut_at);
            // Before the stall point, a piece stops at stall_at so the stall begins exactly there.
            // With stall_at 100000 and position 65536, the limit is 100000 and the piece is 34464
            // bytes.
            if (fault.stall_at && !*stalled_once && *fault.stall_at > position) limit = std::min(limit, *fault.stall_at);
            std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(piece_size, limit - position));
            std::string piece;
            if (file) {
                piece.resize(length);
                file->seekg(static_cast<std::streamoff>(position));
                file->read(piece.data(), static_cast<std::streamsize>(length));
                // A failed read ends the body early.
                if (!*file) return false;
            } else {
                piece = resource->body.substr(static_cast<std::size_t>(position), length);
            }
            // When wrong_byte_at falls inside this piece, that byte is XORed with a nonzero
            // constant, so it always differs from the original.
            if (fault.wrong_byte_at && *fault.wrong_byte_at >= position && *fault.wrong_byte_at < position + length)
                piece[static_cast<std::size_t>(*fault.wrong_byte_at - position)] ^= 0x5A;
            return sink.write(piece.data(), piece.size());
        };

        // Without a length, the provider calls sink.done once position reaches end.
        if (fault.no_content_length) {
            // The end of the connection is the end of the body.
            response.set_header("Connection", "close");
            response.set_content_provider(resource->content_type,
                                          [=](std::size_t offset, httplib::DataSink& sink) {
                                              // offset counts the bytes this provider has already
                                              // sent, so adding first gives the position in the
                                              // resource.
                                              std::uint64_t position = first + offset;
                                              if (position >= end) {
                                                  sink.done();
                                                  return true;
                                              }
                                              return send_piece(position, sink);
                                          });
        } else {
            // With a length given, the library ends the body after end - first bytes.
            response.set_content_provider(static_cast<std::size_t>(end - first), resource->content_type,
                                          [=](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              return send_piece(first + offset, sink);
                                          });
        }
    });
}

}  // namespace palmshore::testing
