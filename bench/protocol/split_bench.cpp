// Lines split per second, beside the physical reference of the same run: a
// memchr scan for the line ends of the same bytes. The ratio counter says
// how many times the cost of just finding the lines splitting costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/line.h"

namespace {

// Typical server traffic: messages with escapes, status lines, roster lines.
std::string make_traffic(int lines) {
  std::string out;
  for (int i = 0; i < lines; i++) {
    switch (i % 4) {
      case 0:
        out += "MSG\t" + std::to_string(100000 + i) + "\t123456\t1700000000\t\tHello, how are you?\\nSee you at "
               "the station\\t(platform 4) \\\\ bring the tickets\n";
        break;
      case 1: out += "STATUS\t" + std::to_string(20000 + i) + "\taway\tout for lunch\n"; break;
      case 2: out += "CONTACT\tt2\t" + std::to_string(30000 + i) + "\t3\tAlias\tNickname\tonline\t\tab12cd\tok\tv\n"; break;
      case 3: out += "OK\tt" + std::to_string(i) + "\t" + std::to_string(900 + i) + "\t1700000000\n"; break;
    }
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SplitLines(benchmark::State& state) {
  const int line_count = 10000;
  const std::string traffic = make_traffic(line_count);
  std::vector<char> work(traffic.size() + 1);
  double split_seconds = 0, scan_seconds = 0;
  int64_t lines = 0;
  for (auto _ : state) {
    // Reference: find every line end of the same bytes.
    auto start = std::chrono::steady_clock::now();
    int found = 0;
    const char* p = traffic.data();
    const char* end = p + traffic.size();
    while (const char* nl = static_cast<const char*>(memchr(p, '\n', end - p))) {
      found++;
      p = nl + 1;
    }
    benchmark::DoNotOptimize(found);
    scan_seconds += seconds_since(start);

    // The copy restores what the last pass split in place; it is not timed.
    memcpy(work.data(), traffic.data(), traffic.size() + 1);
    start = std::chrono::steady_clock::now();
    char* fields[LINE_MAX_FIELDS];
    char* line = work.data();
    char* stop = line + traffic.size();
    int total_fields = 0;
    while (line < stop) {
      char* nl = static_cast<char*>(memchr(line, '\n', stop - line));
      *nl = 0;
      total_fields += split_line(line, fields, LINE_MAX_FIELDS);
      line = nl + 1;
    }
    benchmark::DoNotOptimize(total_fields);
    double elapsed = seconds_since(start);
    split_seconds += elapsed;
    state.SetIterationTime(elapsed);
    lines += line_count;
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines) / split_seconds);
  state.counters["memchr_lines_per_s"] = benchmark::Counter(static_cast<double>(lines) / scan_seconds);
  state.counters["ratio_to_memchr"] = benchmark::Counter(split_seconds / scan_seconds);
  state.SetBytesProcessed(static_cast<int64_t>(traffic.size()) * state.iterations());
}
BENCHMARK(BM_SplitLines)->UseManualTime();

}  // namespace


