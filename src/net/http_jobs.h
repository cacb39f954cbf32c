// One-shot HTTP GETs and file downloads, each on its own worker thread that
// owns its job record until it posts it. A finished GET arrives as
// MSG_HTTP_DONE with the HttpJob in lparam (the receiver routes it by
// purpose and frees it with free_http_job); a download reports
// MSG_DOWNLOAD_PROGRESS (bytes so far, total or 0) at most every 150 ms and
// then MSG_DOWNLOAD_DONE (status, bytes).
#pragma once

#include <cstdint>

#include "net/http.h"

enum HttpPurpose : int { HTTP_PURPOSE_UPDATER = 1, HTTP_PURPOSE_SERVICES = 2, HTTP_PURPOSE_BANNER = 3 };

const int HTTP_JOB_TIMEOUT_MS = 20000;
const int DOWNLOAD_CONNECT_TIMEOUT_MS = 15000;
const int DOWNLOAD_READ_TIMEOUT_MS = 30000;
const int DOWNLOAD_HEAD_LIMIT = 16384;
const long long DOWNLOAD_LIMIT = 67108864;  // 64 MiB
const int DOWNLOAD_PROGRESS_MS = 150;

// Download results besides an HTTP status.
enum : int { DOWNLOAD_FAILED = 0, DOWNLOAD_CANCELLED = -1, DOWNLOAD_FILE_ERROR = -2 };

struct HttpJob {
  char url[URL_TEXT_SIZE];
  int purpose;
  intptr_t value;  // the requester's: whether the user asked, or a token
  int status;      // after completion
  int body_length;
  char* body;      // zero-terminated, owned by the job
};
// Starts the GET (20 s time-out, the Net proxy). False when the thread could
// not be started; nothing is reported then.
bool start_http_job(const char* url, int purpose, intptr_t value);
void free_http_job(HttpJob* job);

// wparam of MSG_DOWNLOAD_DONE back to the status (it may be negative).
inline int download_status(uintptr_t wparam) { return (int)(intptr_t)wparam; }
// 0-100 from a progress message, in 64 bits (bytes x 100 overflows 32).
int download_percent(uint64_t bytes, uint64_t total);

// Downloads url into exactly the file path given (nothing else is written).
// The cancel flag belongs to the requester and must live until
// MSG_DOWNLOAD_DONE arrives; setting it ends the transfer with -1. On every
// failure (status other than 200, a short body, cancel, a file error) the
// file is deleted. window is where the messages are meant to go; the
// platform posts them to the main window.
bool start_download(const char* url, const char* file, void* window, const volatile bool* cancel);
