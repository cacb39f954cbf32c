// The HTTP client, one-shot jobs and downloads against a local HTTP server
// on loopback: what reaches the server, what a complete, cut, refused or
// hostile answer gives, and that a download leaves the whole file or none.
// Messages come back through the platform's real event loop.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <direct.h>
#include <process.h>
// The Windows C runtime has these under names with a leading underscore; the code below uses the
// POSIX names on both platforms.
#define getpid _getpid
#define rmdir _rmdir
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/files.h"
#include "net/http.h"
#include "net/http_jobs.h"
#include "net/proxy.h"
#include "net/transport.h"
#include "unit/net/loopback_peer.h"
#include "unit/net_http/http_peer.h"

using httppeer::answer;
using httppeer::Peer;
using httppeer::Reply;
using httppeer::Request;

namespace {

// ctest runs every case as its own process, many at once: each process
// downloads into a folder of its own.
char files_dir[64];

// The constructor runs before main, so the network and the folder are ready for the first test.
// The destructor's rmdir removes an empty folder only, which is why tests have to delete what they
// download.
struct Started {
  Started() {
    loopback::startup();
    network_init(nullptr);
    snprintf(files_dir, sizeof files_dir, "net_http_files_%d", (int)getpid());
    make_dir(files_dir);
  }
  ~Started() { rmdir(files_dir); }
} started;

std::string url_of(const Peer& peer, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(peer.port()) + path;
}

// Test data in which a lost or shifted block shows. i * 7 alone would repeat every 256 bytes;
// adding i / 251 makes bytes 256 apart differ, so byte 0 is 0 while byte 256 is 1792 + 1, cut to
// 1.
std::string pattern(size_t n) {
  std::string bytes(n, 0);
  for (size_t i = 0; i < n; i++) bytes[i] = (char)(i * 7 + i / 251);
  return bytes;
}

// Sends the bytes exactly as given, so a test can write a broken head. With hold the peer keeps
// the connection open after them.
Reply raw(const std::string& bytes, bool hold = false) {
  Reply reply;
  reply.bytes = bytes;
  reply.hold = hold;
  return reply;
}

// ---- http_request -------------------------------------------------------------------

struct Fetched {
  int status;
  std::string body;
};

// Makes one request without a proxy and checks what holds for every outcome: the returned status
// equals result.status, the body is not null even after a failure, and a zero byte follows its
// last byte. The body is copied before http_result_free gives it back.
Fetched fetch(const char* method, const std::string& url, const char* body = nullptr, int length = 0,
              int timeout_ms = 5000) {
  HttpResult result;
  int status = http_request(nullptr, method, url.c_str(), body, length, timeout_ms, &result);
  EXPECT_EQ(status, result.status);
  EXPECT_NE(result.body, nullptr);
  Fetched fetched{status, std::string(result.body, result.length)};
  EXPECT_EQ(result.body[result.length], 0);
  http_result_free(&result);
  return fetched;
}

TEST(HttpRequest, PostSendsTheHeadAndBodyAndReturnsStatusAndBody) {
  Peer peer([](const Request&) { return answer(200, "SID\tabc\n"); });
  Fetched got = fetch("POST", url_of(peer, "/api/send?sid=abc"), "PING\t0\n", 7);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "SID\tabc\n");
  ASSERT_EQ(peer.requests().size(), 1u);
  Request r = peer.requests()[0];
  // The whole head is compared, so a new, missing or reordered header fails the test.
  // Content-Length is 7 for PING, the tab, the 0 and the LF, and Host leaves out the port.
  EXPECT_EQ(r.head,
            "POST /api/send?sid=abc HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Zorvi/1.7.1 (Windows)\r\n"
            "Connection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 7\r\n\r\n");
  EXPECT_EQ(r.body, "PING\t0\n");
}

TEST(HttpRequest, NullBodySendsNoContentHeaders) {
  Peer peer([](const Request&) { return answer(204, ""); });
  EXPECT_EQ(fetch("GET", url_of(peer, "/x")).status, 204);
  ASSERT_EQ(peer.requests().size(), 1u);
  // The common prefix covers both Content-Type and Content-Length.
  EXPECT_EQ(peer.requests()[0].head.find("Content-"), std::string::npos);
}

struct AnswerCase {
  const char* name;
  std::string reply;
  int status;
  std::string body;
};

TEST(HttpRequest, AnswersFromTheServer) {
  // One byte over the limit, and sent without a Content-Length, so the client can notice it only
  // while it reads.
  std::string big(HTTP_BODY_LIMIT + 1, 'z');
  // An answer the client cannot accept in full gives status 0 and an empty body, even when its
  // status line said 200: with 900 of 1000 announced bytes, none are handed out. A 404 is a
  // complete answer and keeps both its status and its body.
  const AnswerCase cases[] = {
      {"not_found_keeps_its_body", "HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", 404, "gone"},
      {"no_length_body_runs_to_the_close", "HTTP/1.1 200 OK\r\n\r\nline 1\nline 2\n", 200, "line 1\nline 2\n"},
      {"bytes_past_the_length_are_not_the_body", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", 200, "ok"},
      {"cut_short_of_its_length", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(900, 'x'), 0, ""},
      {"no_status_line", "SID\tabc\n", 0, ""},
      {"head_never_ends", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n", 0, ""},
      {"garbage_status", "HTTP/1.0 OK 200\r\n\r\nbody", 0, ""},
      {"chunked", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 0, ""},
      {"negative_length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nabc", 0, ""},
      {"nothing_at_all", "", 0, ""},
      {"over_the_body_limit", "HTTP/1.0 200 OK\r\n\r\n" + big, 0, ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reply = c.reply;
    Peer peer([reply](const Request&) { return raw(reply); });
    Fetched got = fetch("GET", url_of(peer, "/x"));
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.body, c.body);
  }
}

TEST(HttpRequest, ALengthAnswerNeedNotWaitForTheClose) {
  // The server keeps the connection open after a complete answer.
  Peer peer([](const Request&) { return raw("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", true); });
  // The timeout is a full minute, so a client that waited for the close would stall here visibly
  // instead of returning at once.
  Fetched got = fetch("GET", url_of(peer, "/x"), nullptr, 0, 60000);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "ok");
}

TEST(HttpRequest, NoServerOrNoHostGivesStatusZero) {
  // Three ways to get no answer: a port that refuses, a URL with an empty host and a path with a
  // raw space, which would split the request line.
  std::string refused = "http://127.0.0.1:" + std::to_string(loopback::refused_port()) + "/x";
  EXPECT_EQ(fetch("GET", refused).status, 0);
  EXPECT_EQ(fetch("GET", "http:///x").status, 0);
  EXPECT_EQ(fetch("GET", "http://127.0.0.1/a b").status, 0);
}

TEST(HttpRequest, AnHttpProxyGetsTheWholeUrlAsTarget) {
  // The peer plays the proxy: the request comes to it with the full URL.
  Peer proxy_peer([](const Request&) { return answer(200, "via proxy"); });
  HttpProxy proxy;
  proxy.type = PROXY_HTTP;
  text_copy(proxy.host, "127.0.0.1", sizeof proxy.host);
  // The connection goes to the proxy's port; the name far.example is never looked up by the test's
  // own peer, it merely arrives in the request line.
  proxy.port = proxy_peer.port();
  text_copy(proxy.user, "u", sizeof proxy.user);
  text_copy(proxy.password, "p", sizeof proxy.password);
  HttpResult result;
  EXPECT_EQ(http_request(&proxy, "GET", "https://far.example:8080/v.txt", nullptr, 0, 5000, &result), 200);
  EXPECT_EQ(std::string(result.body, result.length), "via proxy");
  http_result_free(&result);
  ASSERT_EQ(proxy_peer.requests().size(), 1u);
  // The target keeps the port 8080 while Host names the host alone. The user and password set
  // above go out in the Proxy-Authorization header.
  EXPECT_EQ(proxy_peer.requests()[0].head,
            "GET http://far.example:8080/v.txt HTTP/1.0\r\nHost: far.example\r\nUser-Agent: Zorvi/1.7.1 "
            "(Windows)\r\nConnection: close\r\nProxy-Authorization: Basic dTpw\r\n\r\n");
}

// ---- Posted results ---------------------------------------------------------------------

struct Posted {
  // Pairs of bytes received so far and the announced total, which is 0 when the server gave no
  // length.
  std::vector<std::pair<long long, long long>> progress;
  bool done = false;
  // Starts at a value that no test expects, as does bytes with -1, so a result that was never
  // filled in cannot pass for a real one.
  int status = 1;
  long long bytes = -1;
  // Owned by the record from the moment handle stores them; they are freed in TearDown or before
  // the record is reset.
  std::vector<HttpJob*> jobs;
};
Posted* posted = nullptr;

// Lets the network layer take its own messages first and records the rest for the running test.
// The message carries the HttpJob as a bare pointer and whoever receives it owns it, so it is
// freed at once when no test is there to keep it.
void handle(uint32_t message, msg_wparam wparam, msg_lparam lparam) {
  if (on_network_message(message, wparam, lparam)) return;
  if (!posted) {
    if (message == MSG_HTTP_DONE) free_http_job((HttpJob*)lparam);
    return;
  }
  if (message == MSG_DOWNLOAD_PROGRESS) posted->progress.emplace_back((long long)wparam, (long long)lparam);
  if (message == MSG_DOWNLOAD_DONE) {
    posted->done = true;
    // The status is packed into wparam and has to be read with download_status, since it can be
    // negative.
    posted->status = download_status(wparam);
    posted->bytes = (long long)lparam;
  }
  if (message == MSG_HTTP_DONE) posted->jobs.push_back((HttpJob*)lparam);
}

// Limited by the platform's ticks, so it still ends when a test drives the clock. It never
// advances that clock itself, which the progress test relies on.
bool pump_until(const std::function<bool()>& done, int limit_ms = 10000) {
  uint32_t start = platform_tick_ms();
  while (!done()) {
    if (platform_tick_ms() - start > (uint32_t)limit_ms) return false;
    platform_run_events(20, handle);
  }
  return true;
}

class Jobs : public testing::Test {
 protected:
  void SetUp() override {
    posted = &record;
    path_join(file, files_dir, "download.bin");
    // Removes a leftover, so a file found after the download was written by it.
    delete_file(file);
  }
  void TearDown() override {
    // The jobs go first, while the record still lists them; clearing posted then makes handle free
    // whatever arrives late.
    for (HttpJob* job : record.jobs) free_http_job(job);
    posted = nullptr;
    clock_release();
    delete_file(file);
  }
  std::string file_bytes() {
    int length = 0;
    char* data = read_whole_file(file, &length);
    std::string bytes = data ? std::string(data, length) : std::string("<none>");
    mem_free(data);
    return bytes;
  }
  // Runs one download to its end.
  void download(const std::string& url, const volatile bool* cancel = nullptr) {
    ASSERT_TRUE(start_download(url.c_str(), file, nullptr, cancel));
    ASSERT_TRUE(pump_until([&] { return record.done; }));
  }
  Posted record;
  char file[MAX_PATH_TEXT];
};

// Purpose and value are handed back unchanged with the result, which is how a receiver of
// MSG_HTTP_DONE can tell what it asked for.
TEST_F(Jobs, HttpJobPostsItsResultWithPurposeAndValue) {
  Peer peer([](const Request&) { return answer(200, "171\nhttp://h/setup.exe\n"); });
  ASSERT_TRUE(start_http_job(url_of(peer, "/download/version.txt").c_str(), HTTP_PURPOSE_UPDATER, 1));
  ASSERT_TRUE(pump_until([&] { return !record.jobs.empty(); }));
  HttpJob* job = record.jobs[0];
  EXPECT_EQ(job->purpose, HTTP_PURPOSE_UPDATER);
  EXPECT_EQ(job->value, 1);
  EXPECT_EQ(job->status, 200);
  EXPECT_EQ(std::string(job->body, job->body_length), "171\nhttp://h/setup.exe\n");
  EXPECT_EQ(peer.requests()[0].target, "/download/version.txt");
}

// The UI thread's queue is bounded; a result that finds it full waits for
// room: the requester always hears how its job ended.
TEST_F(Jobs, AResultMeetingAFullQueueWaitsForRoom) {
  for (bool is_download : {false, true}) {
    SCOPED_TRACE(is_download ? "download" : "http job");
    // Resetting the record would drop the pointers of the round before, so its jobs are freed
    // first.
    for (HttpJob* job : record.jobs) free_http_job(job);
    record = Posted{};
    Peer peer([](const Request&) { return answer(200, "171\n"); });
    // Fills the queue until a post is refused, with a cap so that the loop ends in any case.
    int filled = 0;
    while (filled < 20000 && platform_post(MSG_TRAY, 0, 0)) ++filled;
    if (is_download) ASSERT_TRUE(start_download(url_of(peer, "/f").c_str(), file, nullptr, nullptr));
    else ASSERT_TRUE(start_http_job(url_of(peer, "/v.txt").c_str(), HTTP_PURPOSE_UPDATER, 1));
    // The job has its answer once the server's side of the connection is
    // gone; nothing has been taken from the queue yet.
    uint32_t start = platform_tick_ms();
    // Sleeps and does not pump, because running the event loop would empty the queue that has to
    // stay full until the job has tried to post.
    while ((peer.requests().empty() || peer.open_connections() > 0) && platform_tick_ms() - start < 5000)
      platform_sleep_ms(2);
    platform_sleep_ms(20);  // and a margin for it to try posting
    ASSERT_TRUE(pump_until([&] { return is_download ? record.done : !record.jobs.empty(); }));
    if (is_download) {
      EXPECT_EQ(record.status, 200);
      ASSERT_FALSE(record.progress.empty());
      // The body is 4 bytes long, so the last progress report must say 4 of 4 even though it too
      // met a full queue.
      EXPECT_EQ(record.progress.back(), std::make_pair(4LL, 4LL));
    } else {
      EXPECT_EQ(record.jobs[0]->status, 200);
    }
  }
}

TEST_F(Jobs, HttpJobThatFailsStillReportsWithStatusZero) {
  std::string refused = "http://127.0.0.1:" + std::to_string(loopback::refused_port()) + "/p.gif";
  ASSERT_TRUE(start_http_job(refused.c_str(), HTTP_PURPOSE_BANNER, 77));
  ASSERT_TRUE(pump_until([&] { return !record.jobs.empty(); }));
  // A refused connection is reported through the same message as a success, with the value intact,
  // so the requester is not left waiting.
  EXPECT_EQ(record.jobs[0]->status, 0);
  EXPECT_EQ(record.jobs[0]->value, 77);
  EXPECT_EQ(record.jobs[0]->body_length, 0);
  // A URL that would have to be cut is not fetched at all.
  EXPECT_FALSE(start_http_job(("http://h/" + std::string(300, 'a')).c_str(), HTTP_PURPOSE_SERVICES, 0));
}

TEST_F(Jobs, CompleteDownloadWritesTheWholeFile) {
  // Much more than a short answer, and patterned, so a piece lost or written twice would change
  // the comparison with the file.
  std::string body = pattern(200000);
  Peer peer([body](const Request&) { return answer(200, body); });
  download(url_of(peer, "/download/setup.exe"));
  EXPECT_EQ(record.status, 200);
  EXPECT_EQ(record.bytes, 200000);
  EXPECT_EQ(file_bytes(), body);
  ASSERT_FALSE(record.progress.empty());
  EXPECT_EQ(record.progress.back(), std::make_pair(200000LL, 200000LL));
  // A download names itself with "updater" in its User-Agent, unlike a plain request, and as a GET
  // without a body it has no Content headers.
  EXPECT_EQ(peer.requests()[0].head,
            "GET /download/setup.exe HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Zorvi/1.7.1 (Windows; "
            "updater)\r\nConnection: close\r\n\r\n");
}

TEST_F(Jobs, WithoutALengthTheCloseEndsTheFileAndTotalIsZero) {
  std::string body = pattern(30000);
  Peer peer([body](const Request&) { return raw("HTTP/1.0 200 OK\r\n\r\n" + body); });
  download(url_of(peer, "/f"));
  EXPECT_EQ(record.status, 200);
  EXPECT_EQ(file_bytes(), body);
  // With no announced length the total stays 0 even in the last report, when the real size is
  // known.
  EXPECT_EQ(record.progress.back(), std::make_pair(30000LL, 0LL));
}

TEST_F(Jobs, ProgressComesAtMostEvery150MsOfTheClock) {
  // The clock moves only when the test says: bytes that arrive before 150 ms
  // passed are reported with the next report, not on their own.
  clock_drive(1000, 1700000000);
  std::string body = pattern(30000);
  // The head and the first 10000 bytes go out at once; the two pieces in more wait until the test
  // calls allow() for each.
  Reply reply = raw("HTTP/1.0 200 OK\r\nContent-Length: 30000\r\n\r\n" + body.substr(0, 10000));
  reply.more = {body.substr(10000, 10000), body.substr(20000)};
  Peer peer([reply](const Request&) { return reply; });
  ASSERT_TRUE(start_download(url_of(peer, "/f").c_str(), file, nullptr, nullptr));
  // The clock may move only after the request has arrived: by then the job has started under the
  // old time, so the 150 ms count as passed for it.
  ASSERT_TRUE(peer.wait_requests(1));
  clock_advance(150);
  peer.allow();
  // The first read after the clock moved reports what has come so far.
  ASSERT_TRUE(pump_until([&] { return !record.progress.empty(); }));
  // The first report depends on how much the read found: at least one byte, and at most the first
  // two pieces, since the third has not been released.
  EXPECT_GT(record.progress[0].first, 0);
  EXPECT_LE(record.progress[0].first, 20000);
  EXPECT_EQ(record.progress[0].second, 30000);
  peer.allow();  // the clock stands still: no report until the final one
  ASSERT_TRUE(pump_until([&] { return record.done; }));
  EXPECT_EQ(record.status, 200);
  // Exactly two: the one the clock allowed and the final one, which comes although no further 150
  // ms have passed.
  ASSERT_EQ(record.progress.size(), 2u);
  EXPECT_EQ(record.progress[1], std::make_pair(30000LL, 30000LL));
  EXPECT_EQ(file_bytes(), body);
}

struct FailedCase {
  const char* name;
  std::string reply;
  int status;
};

TEST_F(Jobs, FailedDownloadsLeaveNoFile) {
  // Each reply must leave the destination missing, whatever the status. A 404 is passed on as 404,
  // and broken or cut answers give 0. The announced 67108865 bytes are one more than 64 MiB and
  // give -2, while the 17000 byte header passes the 16384 allowed for a head.
  const FailedCase cases[] = {
      {"cut_short_of_its_length", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(900, 'x'), 0},
      {"not_found", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", 404},
      // Refused on the header alone: the server never sends 64 MiB.
      {"announced_over_64_mib", "HTTP/1.0 200 OK\r\nContent-Length: 67108865\r\n\r\n" + std::string(5000, 'x'), -2},
      {"head_over_16_kib", "HTTP/1.0 200 OK\r\nX: " + std::string(17000, 'a') + "\r\n\r\nbody", 0},
      {"no_status_line", "garbage\r\n\r\nbody", 0},
      {"negative_length", "HTTP/1.0 200 OK\r\nContent-Length: -900\r\n\r\nbody", 0},
      {"chunked", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n", 0},
      {"closed_before_the_head_ended", "HTTP/1.0 200 OK\r\nContent-Len", 0},
  };
  for (const FailedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears done and the status of the case before; otherwise the wait would end at once on the
    // old result.
    record = Posted{};
    // An old file at the destination must not survive as if it were new.
    ASSERT_TRUE(write_file(file, "old", 3, false));
    std::string reply = c.reply;
    Peer peer([reply](const Request&) { return raw(reply); });
    download(url_of(peer, "/f"));
    EXPECT_EQ(record.status, c.status);
    EXPECT_FALSE(file_exists(file));
  }
}

TEST_F(Jobs, RefusedConnectionGivesStatusZero) {
  download("http://127.0.0.1:" + std::to_string(loopback::refused_port()) + "/f");
  EXPECT_EQ(record.status, 0);
  EXPECT_FALSE(file_exists(file));
}

TEST_F(Jobs, CancelEndsAStalledTransferAndDeletesThePartialFile) {
  // The job watches this through the pointer passed to start_download, so it has to stay in place
  // until the done message has arrived.
  volatile bool cancel = false;
  std::string part = pattern(5000);
  // Sends 5000 of 100000 bytes and then goes silent with the connection open. No more data will
  // wake the job, so it must notice the flag while it waits.
  Peer peer([part](const Request&) { return raw("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + part, true); });
  ASSERT_TRUE(start_download(url_of(peer, "/f").c_str(), file, nullptr, &cancel));
  ASSERT_TRUE(peer.wait_requests(1));
  // The first bytes are on disk before the cancel.
  ASSERT_TRUE(pump_until([&] { return file_exists(file) && file_bytes().size() == part.size(); }));
  cancel = true;
  ASSERT_TRUE(pump_until([&] { return record.done; }));
  EXPECT_EQ(record.status, DOWNLOAD_CANCELLED);
  EXPECT_FALSE(file_exists(file));
}

TEST_F(Jobs, DestinationThatWouldHaveToBeCutIsRefused) {
  // Longer than a path buffer holds. Both this and the empty path are refused by the return value,
  // before a job exists, so no message is awaited.
  std::string long_path(300, 'd');
  EXPECT_FALSE(start_download("http://127.0.0.1/f", long_path.c_str(), nullptr, nullptr));
  EXPECT_FALSE(start_download("http://127.0.0.1/f", "", nullptr, nullptr));
}

TEST_F(Jobs, UnwritableDestinationGivesFileError) {
  Peer peer([](const Request&) { return answer(200, "data"); });
  char bad[MAX_PATH_TEXT];
  char folder[MAX_PATH_TEXT];
  // The folder is never created, so opening the file in it fails.
  path_join(folder, files_dir, "no such folder");
  path_join(bad, folder, "f.bin");
  // The start still succeeds: the path is well formed, and the failure to open it arrives later as
  // the status of the done message.
  ASSERT_TRUE(start_download(url_of(peer, "/f").c_str(), bad, nullptr, nullptr));
  ASSERT_TRUE(pump_until([&] { return record.done; }));
  EXPECT_EQ(record.status, DOWNLOAD_FILE_ERROR);
  EXPECT_FALSE(file_exists(bad));
}

}  // namespace
