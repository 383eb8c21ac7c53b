#include "download/http_get.h"

#include "download/http_client.h"
#include "download/web_address.h"

namespace palmshore {
namespace {

constexpr int max_redirects = 10;

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Receiver {
    CURL* handle;
    curl_write_callback body;
    void* body_data;
};

// A redirect's own body (a short page) is read and dropped; the caller only ever sees the body
// of the answer it asked for.
std::size_t pass_final_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& receiver = *static_cast<Receiver*>(user);
    long status = 0;
    curl_easy_getinfo(receiver.handle, CURLINFO_RESPONSE_CODE, &status);
    if (is_redirect(status)) return size * count;
    return receiver.body(data, size, count, receiver.body_data);
}

}  // namespace

HttpGetEnd http_get(CURL* handle, const std::string& address, curl_write_callback body, void* body_data,
                    std::optional<std::chrono::steady_clock::time_point> deadline) {
    start_http_client();
    Receiver receiver{handle, body, body_data};
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &pass_final_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiver);

    // A conversation that the caller started on this computer may stay there; one that started
    // elsewhere may not be sent here.
    const AddressRule rule = address_rule_for(address);
    std::string current = address;
    for (int redirects = 0;; ++redirects) {
        if (!is_allowed_address(current, rule)) return {CURLE_OK, refused_address_message(current)};
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {CURLE_OPERATION_TIMEDOUT, std::nullopt};
            curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        }
        curl_easy_setopt(handle, CURLOPT_URL, current.c_str());
        CURLcode code = curl_easy_perform(handle);
        if (code != CURLE_OK) return {code, std::nullopt};
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
        if (!is_redirect(status) || location == nullptr) return {code, std::nullopt};
        if (redirects == max_redirects) return {CURLE_TOO_MANY_REDIRECTS, std::nullopt};
        current = location;
    }
}

}  // namespace palmshore
