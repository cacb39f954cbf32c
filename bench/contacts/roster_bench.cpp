// Rebuilding the contact list rows (sort by status and folded name, group
// headers, hiding rules) for 500 contacts in 5 groups and 5 000 in 50,
// beside the physical reference of the same run: converting every display
// name once, the least work that touches each contact. The per-contact
// cost of the two sizes shows whether the rebuild stays near-linear.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../chat/messaging_bench_setup.h"

namespace {

void fill_roster(int contacts, int groups) {
  bench_reset_models();
  settings.sort_by_status = 1;
  const char* words[] = {"online", "away", "offline", "dnd", "ffc", "na", "offline", "occupied"};
  std::vector<std::string> lines;
  for (int g = 0; g < groups; ++g) {
    std::string id = std::to_string(g), order = std::to_string(groups - g), name = "Group " + id;
    char* f[] = {const_cast<char*>("GROUP"), const_cast<char*>("t1"), const_cast<char*>(id.c_str()),
                 const_cast<char*>(name.c_str()), const_cast<char*>(order.c_str())};
    apply_group_line(f, 5);
  }
  for (int i = 0; i < contacts; ++i) {
    std::string uin = std::to_string(10000 + i), group = std::to_string(i % groups);
    // Names in Cyrillic and Latin with mixed case, so folding does real work.
    std::string nick = (i % 3 ? u8"Контакт " : "contact ") + std::to_string((i * 7919) % contacts);
    char* f[] = {const_cast<char*>("CONTACT"), const_cast<char*>("t1"),  const_cast<char*>(uin.c_str()),
                 const_cast<char*>(group.c_str()), const_cast<char*>(""), const_cast<char*>(nick.c_str()),
                 const_cast<char*>(words[i % 8]),  const_cast<char*>("")};
    apply_roster_contact_line(f, 8, RosterReload);
  }
  finish_roster_reload();
}

void BM_RosterRebuild(benchmark::State& state) {
  const int contacts = static_cast<int>(state.range(0));
  fill_roster(contacts, static_cast<int>(state.range(1)));
  double rebuild_seconds = 0, reference_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int total = 0;
    char local[100];
    for (int i = 0; i < roster.contact_count; ++i) total += utf8_to_local(local, sizeof local, display_name(roster.contacts[i]));
    benchmark::DoNotOptimize(total);
    reference_seconds += seconds_since(start);

    start = std::chrono::steady_clock::now();
    rebuild_rows();
    double elapsed = seconds_since(start);
    rebuild_seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  double iterations = static_cast<double>(state.iterations());
  state.counters["rows"] = benchmark::Counter(roster.row_count);
  state.counters["ns_per_contact"] = benchmark::Counter(rebuild_seconds * 1e9 / iterations / contacts);
  state.counters["ratio_to_name_conversion"] = benchmark::Counter(rebuild_seconds / reference_seconds);
}
BENCHMARK(BM_RosterRebuild)->Args({500, 5})->Args({5000, 50})->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
