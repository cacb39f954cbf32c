// Incoming MSG lines through split and dispatch into conversations, with
// the history append of every message, as lines per second; beside it, in
// the same run, the physical reference: the same bytes written to a file.
// The ratio counter is what handling a line costs over just storing it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "doubles/messaging_seams_double.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "platform/platform.h"
#include "protocol/dispatcher.h"
#include "protocol/pending.h"
#include "protocol/session.h"

namespace {

const int LineCount = 100000;
// The sender number is 5000 plus the line index modulo this, so each of the 50 peers gets 2 000
// messages in a pass, interleaved one by one.
const int Senders = 50;

bool swallow(const char*, int) { return true; }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The ids run on from first_id without gaps. Tabs, newlines and backslashes inside the text are
// escaped, so dispatching has escapes to resolve and the field borders stay intact.
std::vector<std::string> make_messages(int first_id) {
  std::vector<std::string> lines;
  lines.reserve(LineCount);
  for (int i = 0; i < LineCount; i++) {
    lines.push_back("MSG\t" + std::to_string(first_id + i) + "\t" + std::to_string(5000 + i % Senders) +
                    "\t1700000000\t\tHello, how are you?\\nSee you at the station\\t(platform " +
                    std::to_string(i % 9) + ") \\\\ bring the tickets");
  }
  return lines;
}

void BM_DispatchIncomingMessages(benchmark::State& state) {
  char folder[] = "/tmp/zorvi-bench-dispatch-XXXXXX";
  // mkdtemp replaces the X characters in the array itself, which is why it is not a constant. On
  // failure the benchmark ends before any global state has been changed.
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  choose_app_paths(folder, nullptr, true);
  // The data folder is known only after the paths are chosen, so this call cannot move above the
  // one before it.
  platform_make_dir(data_folder());
  std::string reference_path = std::string(folder) + "/reference.txt";
  // The clock is driven to the same second that every message carries, so results do not depend on
  // when the benchmark runs.
  clock_drive(1000000, 1700000000);
  protocol_capture_sent(swallow);

  double dispatch_seconds = 0, write_seconds = 0;
  int64_t lines_done = 0;
  // The passes start at ids 1, 100001 and 200001. The models are reset between them but the
  // history files stay, so an id must not come back.
  int first_id = 1;
  for (auto _ : state) {
    state.PauseTiming();
    reset_messaging_seam_doubles();
    reset_conversations();
    reset_roster();
    reset_session();
    session.state = Online;
    session.own_uin = 10001;
    // The senders are put on the roster through the dispatcher itself, before the clock starts, so
    // that messages come from known contacts. They must be added after the resets, which would
    // remove them.
    for (int s = 0; s < Senders; s++) {
      std::string contact = "CONTACT\t" + std::to_string(5000 + s) + "\t0\t\tPeer " + std::to_string(s) + "\tonline\t";
      dispatch_line(contact.data(), static_cast<int>(contact.size()));
    }
    std::vector<std::string> lines = make_messages(first_id);
    first_id += LineCount;
    state.ResumeTiming();

    auto start = std::chrono::steady_clock::now();
    for (const std::string& line : lines) dispatch_line(line.data(), static_cast<int>(line.size()));
    double elapsed = seconds_since(start);
    dispatch_seconds += elapsed;
    // Only the dispatch loop counts as the time of the pass; building the lines and writing the
    // reference do not.
    state.SetIterationTime(elapsed);

    start = std::chrono::steady_clock::now();
    FILE* file = fopen(reference_path.c_str(), "wb");
    for (const std::string& line : lines) {
      fwrite(line.data(), 1, line.size(), file);
      // The lines are stored without their ends, so the newline is added here.
      fputc('\n', file);
    }
    // Closing belongs to the measured span because it hands the bytes still in the buffer to the
    // system.
    fclose(file);
    write_seconds += seconds_since(start);
    lines_done += LineCount;
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines_done) / dispatch_seconds);
  state.counters["file_write_lines_per_s"] = benchmark::Counter(static_cast<double>(lines_done) / write_seconds);
  // Both totals cover the same lines: 2 s of dispatching against 0.05 s of writing gives 40.
  state.counters["ratio_to_file_write"] = benchmark::Counter(dispatch_seconds / write_seconds);

  // The models, the capture and the clock are global, so they are put back for whatever runs next
  // in the process. The folder is removed last, when nothing here uses it.
  reset_messaging_seam_doubles();
  reset_conversations();
  reset_roster();
  reset_session();
  protocol_capture_sent(nullptr);
  clock_release();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DispatchIncomingMessages)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
