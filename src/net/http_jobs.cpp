#include "net/http_jobs.h"

#include "foundation/clock.h"
#include "foundation/text.h"
#include "net/proxy.h"
#include "platform/platform.h"

// ---- One-shot GET ------------------------------------------------------------------

namespace {

struct HttpJobRun {
  HttpJob* job;
  HttpProxy proxy;
};

void http_job_thread(void* argument) {
  HttpJobRun* run = (HttpJobRun*)argument;
  HttpJob* job = run->job;
  HttpResult result;
  job->status = http_request(&run->proxy, "GET", job->url, nullptr, 0, HTTP_JOB_TIMEOUT_MS, &result);
  job->body = result.body;
  job->body_length = result.length;
  mem_fill(&run->proxy, 0, sizeof run->proxy);
  mem_free(run);
  // The requester waits for this answer (the user may have asked for it).
  if (!post_waiting_for_room(MSG_HTTP_DONE, 0, (msg_lparam)job)) free_http_job(job);
}

}  // namespace

bool start_http_job(const char* url, int purpose, intptr_t value) {
  // A URL cut to fit would fetch another resource.
  if (!url || text_length(url) > URL_TEXT_SIZE - 1) return false;
  HttpJob* job = (HttpJob*)mem_alloc(sizeof(HttpJob));
  text_copy(job->url, url, sizeof job->url);
  job->purpose = purpose;
  job->value = value;
  HttpJobRun* run = (HttpJobRun*)mem_alloc(sizeof(HttpJobRun));
  run->job = job;
  run->proxy = http_proxy_from_settings();
  if (platform_start_thread(http_job_thread, run)) return true;
  mem_fill(&run->proxy, 0, sizeof run->proxy);
  mem_free(run);
  free_http_job(job);
  return false;
}

void free_http_job(HttpJob* job) {
  if (!job) return;
  mem_free(job->body);
  mem_free(job);
}

int download_percent(uint64_t bytes, uint64_t total) {
  if (total == 0) return 0;
  if (bytes >= total) return 100;
  return (int)(bytes * 100 / total);
}

// ---- Downloads ------------------------------------------------------------------------

namespace {

struct DownloadJob {
  char url[URL_TEXT_SIZE];
  char file[260];
  void* window;
  const volatile bool* cancel;
  HttpProxy proxy;
};

bool cancelled(const DownloadJob* job) { return job->cancel && __atomic_load_n(job->cancel, __ATOMIC_ACQUIRE); }

struct Transfer {
  int status = DOWNLOAD_FAILED;
  long long bytes = 0;          // body bytes written
  long long total = -1;         // Content-Length, -1 when not given
  PlatformFile* file = nullptr;
  bool finished = false;        // the body ended as it should (close, or the length reached)
  uint32_t last_progress = 0;
};

void post_progress(const Transfer& t) {
  long long total = t.total > 0 ? t.total : 0;
  platform_post(MSG_DOWNLOAD_PROGRESS, (msg_wparam)t.bytes, (msg_lparam)total);
}

// Writes body bytes, stopping at the announced length; false on a file
// error or when the limit is passed (status set).
bool write_body(DownloadJob* job, Transfer* t, const char* data, long long n) {
  if (t->total >= 0 && t->bytes + n > t->total) n = t->total - t->bytes;
  if (n <= 0) return true;
  if (t->bytes + n > DOWNLOAD_LIMIT) {
    t->status = DOWNLOAD_FILE_ERROR;
    return false;
  }
  if (platform_file_write(t->file, data, (int)n) != (int)n) {
    t->status = DOWNLOAD_FILE_ERROR;
    return false;
  }
  t->bytes += n;
  if (t->total >= 0 && t->bytes >= t->total) t->finished = true;
  return true;
}

// The head is complete: decide from it, and open the file for a 200.
bool on_head(DownloadJob* job, Transfer* t, const HttpHead& head, const char* rest, int rest_length) {
  t->status = head.status;
  if (head.status == 0 || head.bad_length || head.encoded) {
    t->status = DOWNLOAD_FAILED;
    return false;
  }
  t->total = head.content_length;
  if (head.status != 200) return false;
  // Announced beyond the limit: refused before a byte is written.
  if (t->total > DOWNLOAD_LIMIT) {
    t->status = DOWNLOAD_FILE_ERROR;
    return false;
  }
  t->file = platform_file_open(job->file, "wb");
  if (!t->file) {
    t->status = DOWNLOAD_FILE_ERROR;
    return false;
  }
  if (t->total == 0) t->finished = true;
  return write_body(job, t, rest, rest_length);
}

void transfer(DownloadJob* job, Transfer* t) {
  t->last_progress = tick_now();
  UrlParts parts;
  if (!split_url(job->url, &parts)) return;
  char head[HTTP_HEAD_LIMIT + 1];
  int head_length =
      build_request_head("GET", job->url, parts, &job->proxy, false, 0, "(Windows; updater)", head, sizeof head);
  if (head_length == 0) return;
  plat_socket s = http_connect(&job->proxy, parts, DOWNLOAD_CONNECT_TIMEOUT_MS);
  if (s == PLAT_INVALID_SOCKET) {
    mem_fill(head, 0, sizeof head);
    return;
  }
  bool sent = send_all(s, head, head_length);
  mem_fill(head, 0, sizeof head);
  if (!sent) {
    platform_socket_close(s);
    return;
  }

  ByteBuffer collected;  // the head while it is incomplete
  bool head_done = false;
  char chunk[8192];
  for (;;) {
    if (cancelled(job)) {
      t->status = DOWNLOAD_CANCELLED;
      break;
    }
    if (t->finished) break;
    HttpCancel stop{[](void* context) { return cancelled((DownloadJob*)context); }, job};
    int n = http_receive(s, chunk, sizeof chunk, platform_tick_ms(), DOWNLOAD_READ_TIMEOUT_MS, &stop);
    if (n < 0 && cancelled(job)) {
      t->status = DOWNLOAD_CANCELLED;
      break;
    }
    if (n <= 0) {
      // A close ends a body of unknown length; a failed or stalled read
      // leaves us not knowing whether we have it all.
      if (n == 0 && head_done && t->total < 0) t->finished = true;
      if (!head_done) t->status = DOWNLOAD_FAILED;
      break;
    }
    if (!head_done) {
      buffer_append(&collected, chunk, n);
      HttpHead parsed;
      if (!parse_http_head(collected.data, collected.length, &parsed)) {
        if (collected.length > DOWNLOAD_HEAD_LIMIT) {
          t->status = DOWNLOAD_FAILED;
          break;
        }
        continue;
      }
      if (parsed.head_length > DOWNLOAD_HEAD_LIMIT) {
        t->status = DOWNLOAD_FAILED;
        break;
      }
      head_done = true;
      if (!on_head(job, t, parsed, collected.data + parsed.head_length, collected.length - parsed.head_length))
        break;
    } else if (!write_body(job, t, chunk, n)) {
      break;
    }
    uint32_t now = tick_now();
    if (now - t->last_progress >= (uint32_t)DOWNLOAD_PROGRESS_MS) {
      post_progress(*t);
      t->last_progress = now;
    }
  }
  buffer_free(&collected);
  platform_socket_close(s);
}

void download_thread(void* argument) {
  DownloadJob* job = (DownloadJob*)argument;
  Transfer t;
  transfer(job, &t);
  if (t.file) platform_file_close(t.file);
  if (t.status == 200 && !t.finished) t.status = DOWNLOAD_FAILED;
  // Nothing but a whole file stays at the destination.
  if (t.status != 200) platform_delete_file(job->file);
  // The last report and the end are never dropped: the window waits for them.
  long long total = t.total > 0 ? t.total : 0;
  post_waiting_for_room(MSG_DOWNLOAD_PROGRESS, (msg_wparam)t.bytes, (msg_lparam)total);
  post_waiting_for_room(MSG_DOWNLOAD_DONE, (msg_wparam)(intptr_t)t.status, (msg_lparam)t.bytes);
  mem_fill(&job->proxy, 0, sizeof job->proxy);
  mem_free(job);
}

}  // namespace

bool start_download(const char* url, const char* file, void* window, const volatile bool* cancel) {
  // Neither may be cut to fit: a shorter path is another file.
  if (!url || !file || !file[0] || text_length(url) > URL_TEXT_SIZE - 1 || text_length(file) > 259) return false;
  DownloadJob* job = (DownloadJob*)mem_alloc(sizeof(DownloadJob));
  text_copy(job->url, url, sizeof job->url);
  text_copy(job->file, file, sizeof job->file);
  job->window = window;
  job->cancel = cancel;
  job->proxy = http_proxy_from_settings();
  if (platform_start_thread(download_thread, job)) return true;
  mem_fill(&job->proxy, 0, sizeof job->proxy);
  mem_free(job);
  return false;
}
