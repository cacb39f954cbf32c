// History files and conversations, each beside the physical reference of
// the same run:
// - loading 100 000 messages (the history dialog) against a raw read of the
//   same file;
// - opening a conversation (the newest 40) from a 64 KiB and a 64 MiB file
//   (the largest the reader accepts),
//   against a raw read of each;
// - 100 000 incoming MSG lines split, dispatched into conversations and
//   filed, against writing the same history bytes in one go and against
//   appending them line by line (open, write, close: what the format asks).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "messaging_bench_setup.h"
#include "protocol/dispatcher.h"

namespace {

// At least `messages` lines, and more while the file stays below `bytes`.
std::string history_bytes(int messages, long long bytes = 0) {
  // A size beyond the message count works as an upper limit. A pass starts only with over 200
  // bytes of room, and a message line with its status line needs fewer, so the result ends just
  // below the limit. With 67108864 bytes asked for, the text never passes 64 MiB. With 0 only the
  // message count ends the loop.
  std::string out;
  for (int i = 1; i <= messages || static_cast<long long>(out.size()) + 200 < bytes; ++i) {
    char line[200];
    // The doubled backslashes put the two characters of an escape into the file, not a real tab or
    // newline, so a message stays one line with its fields in place. Odd numbers become incoming
    // messages, even ones outgoing.
    int n = std::snprintf(line, sizeof line, "M\t%d\t%c\t%u\t\t%d\tMessage number %d with a tab\\t and a newline\\n in it\n",
                          i, i % 2 ? 'i' : 'o', 1700000000u + i, i % 2 ? 0 : 1, i);
    out.append(line, n);
    // Every tenth message is even and therefore outgoing, so a status line always follows an
    // outgoing message: message 10 is followed by S, 10 and 3.
    if (i % 2 == 0 && i % 10 == 0) out += "S\t" + std::to_string(i) + "\t3\n";
  }
  return out;
}

// The folder name 100 equals the own_uin that bench_reset_models sets, and the file name is the
// peer's number. Both must match what history_load is asked for later. The parent folder is made
// before its child, and an older file is replaced.
std::string put_history(int32_t uin, const std::string& bytes) {
  std::string folder = bench_folder();
  std::string dir = folder + "/history/100";
  make_dir((folder + "/history").c_str());
  make_dir(dir.c_str());
  std::string path = dir + "/" + std::to_string(uin) + ".txt";
  write_file(path.c_str(), bytes.data(), static_cast<int>(bytes.size()), false);
  return path;
}

// The clock stops after the buffer is freed, so the figure covers the read and the release.
// DoNotOptimize keeps the bytes in use although nobody looks at them.
double raw_read_seconds(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  int n = 0;
  char* bytes = read_whole_file(path.c_str(), &n);
  benchmark::DoNotOptimize(bytes);
  mem_free(bytes);
  return seconds_since(start);
}

void BM_HistoryLoad100k(benchmark::State& state) {
  bench_reset_models();
  const std::string path = put_history(7001, history_bytes(100000));
  // Both totals grow once in each pass, so their quotient is the ratio without dividing by the
  // number of passes.
  double load_seconds = 0, read_seconds = 0;
  int64_t messages = 0;
  for (auto _ : state) {
    read_seconds += raw_read_seconds(path);
    MessageList list{};
    auto start = std::chrono::steady_clock::now();
    // The limit equals the number of messages written. The rate below uses the returned count, so
    // a shorter load would not be credited with messages it did not deliver.
    int n = history_load(7001, &list, 100000);
    double elapsed = seconds_since(start);
    benchmark::DoNotOptimize(n);
    load_seconds += elapsed;
    // Only the load is handed over as the time of the pass; the raw read before it and the freeing
    // after it stay out of the reported time.
    state.SetIterationTime(elapsed);
    messages += n;
    message_list_free(&list);
  }
  state.counters["messages_per_s"] = benchmark::Counter(static_cast<double>(messages) / load_seconds);
  state.counters["ratio_to_raw_read"] = benchmark::Counter(load_seconds / read_seconds);
}
BENCHMARK(BM_HistoryLoad100k)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenNewest40(benchmark::State& state) {
  bench_reset_models();
  const long long size = state.range(0);
  // With a message count of 1 the size argument alone decides how long the file gets.
  const std::string path = put_history(7002, history_bytes(1, size));
  double load_seconds = 0, read_seconds = 0;
  for (auto _ : state) {
    read_seconds += raw_read_seconds(path);
    MessageList list{};
    auto start = std::chrono::steady_clock::now();
    int n = history_load(7002, &list, OpenLoadCount);
    double elapsed = seconds_since(start);
    // A load that came back short would look like a fast open, so it is reported as an error.
    if (n != OpenLoadCount) state.SkipWithError("did not load 40");
    load_seconds += elapsed;
    state.SetIterationTime(elapsed);
    message_list_free(&list);
  }
  state.counters["ms_per_open"] = benchmark::Counter(load_seconds * 1000 / static_cast<double>(state.iterations()));
  state.counters["ratio_to_raw_read"] = benchmark::Counter(load_seconds / read_seconds);
}
BENCHMARK(BM_OpenNewest40)->Arg(64 << 10)->Arg(64 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IncomingMessagesFiled(benchmark::State& state) {
  const int line_count = 100000;
  const int senders = 50;
  // The input and the reference bytes are built before any clock starts, so making strings is not
  // charged to either side.
  std::vector<std::string> lines;
  std::string filed;  // what the history files receive, for the references
  for (int i = 0; i < line_count; ++i) {
    std::string text = "Hello, how are you?\\nSee you at the station\\t(platform 4) \\\\ bring the tickets";
    lines.push_back("MSG\t" + std::to_string(100000 + i) + "\t" + std::to_string(5000 + i % senders) + "\t" +
                    std::to_string(1700000000 + i) + "\t\t" + text);
    // This is the history form of the same message: the sender is left out because it names the
    // file, and the text keeps its escapes. The references therefore write the bytes that filing
    // is expected to write.
    filed += "M\t" + std::to_string(100000 + i) + "\ti\t" + std::to_string(1700000000 + i) + "\t\t0\t" + text + "\n";
  }
  double dispatch_seconds = 0, bulk_seconds = 0, append_seconds = 0;
  int64_t handled = 0;
  std::string reference = bench_folder() + "/reference.txt";
  for (auto _ : state) {
    // Every pass sends the same ids again, so the models and the history files of the pass before
    // are removed first. Otherwise later passes would work on longer files and filled
    // conversations.
    bench_reset_models();
    std::system(("rm -rf '" + bench_folder() + "/history'").c_str());

    auto start = std::chrono::steady_clock::now();
    write_file(reference.c_str(), filed.data(), static_cast<int>(filed.size()), false);
    bulk_seconds += seconds_since(start);

    start = std::chrono::steady_clock::now();
    // This empties the file, since the loop below only appends.
    write_file(reference.c_str(), "", 0, false);
    size_t at = 0;
    while (at < filed.size()) {
      // Each line of the text ends with a newline, so the search always succeeds and the loop ends
      // exactly at the end. If a line starts at 0 and its newline is at 99, 100 bytes are written
      // and the next line starts at 100.
      size_t nl = filed.find('\n', at);
      write_file(reference.c_str(), filed.data() + at, static_cast<int>(nl + 1 - at), true);
      at = nl + 1;
    }
    append_seconds += seconds_since(start);

    start = std::chrono::steady_clock::now();
    for (const std::string& line : lines) dispatch_line(line.data(), static_cast<int>(line.size()));
    double elapsed = seconds_since(start);
    dispatch_seconds += elapsed;
    state.SetIterationTime(elapsed);
    handled += line_count;
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(handled) / dispatch_seconds);
  state.counters["ratio_to_bulk_write"] = benchmark::Counter(dispatch_seconds / bulk_seconds);
  state.counters["ratio_to_line_appends"] = benchmark::Counter(dispatch_seconds / append_seconds);
}
// The count is fixed at three because one pass already handles 100 000 lines and writes the
// reference twice.
BENCHMARK(BM_IncomingMessagesFiled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
