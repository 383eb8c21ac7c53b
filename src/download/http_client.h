// The HTTP client's process-wide set-up, shared by every transfer.
//
// libcurl must be set up once per process, and its set-up is not safe while another thread uses
// it. main() calls start_http_client() first thing, before any thread exists; the transfers call
// it too, so a program that links them without that main (a test) still works. Every later call
// does nothing.
#pragma once

namespace palmshore {

void start_http_client();

}  // namespace palmshore
