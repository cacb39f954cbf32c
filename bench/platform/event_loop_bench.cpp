// The posix event loop's cost per posted message (post from a worker,
// delivery on the loop's thread), beside the bare hand-over it is built
// on: a mutex-guarded deque and a wake-up pipe, measured in the same run.
// The counter "x_bare" is how many times slower the loop is.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace {

const int BATCH = 1000;
std::atomic<int> delivered{0};

void count(uint32_t, msg_wparam, msg_lparam) { delivered++; }

void post_batch(void*) {
  for (int i = 0; i < BATCH; i++)
    while (!platform_post(MSG_COMMAND, (msg_wparam)i, 0)) std::this_thread::yield();
}

// The same hand-over without the loop: what a worker and the UI thread
// cannot do with less.
double bare_seconds(int64_t iterations) {
  std::mutex lock;
  std::deque<int> queue;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return 0;
  auto start = std::chrono::steady_clock::now();
  for (int64_t n = 0; n < iterations; n++) {
    std::thread worker([&] {
      for (int i = 0; i < BATCH; i++) {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(i);
        char byte = 1;
        if (write(pipe_ends[1], &byte, 1) < 0) return;
      }
    });
    int got = 0;
    char drain[256];
    while (got < BATCH) {
      if (read(pipe_ends[0], drain, sizeof drain) <= 0) break;
      std::lock_guard<std::mutex> guard(lock);
      while (!queue.empty()) queue.pop_front(), got++;
    }
    worker.join();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  return seconds;
}

void BM_post_from_worker_and_deliver(benchmark::State& state) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    delivered = 0;
    std::thread worker(post_batch, nullptr);  // a fresh thread each time, as the bare reference does
    while (delivered < BATCH) platform_run_events(1000, count);
    worker.join();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double reference = bare_seconds(state.iterations());
  state.SetItemsProcessed(state.iterations() * BATCH);
  state.counters["x_bare"] = reference > 0 ? seconds / reference : 0;
}

BENCHMARK(BM_post_from_worker_and_deliver)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
