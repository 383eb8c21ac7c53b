#include "download/http_client.h"

#include <curl/curl.h>

#include <mutex>

namespace palmshore {

void start_http_client() {
    static std::once_flag once;
    // A failure here shows at the first transfer, as that transfer's own error.
    std::call_once(once, [] { (void)curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace palmshore
