// The two conversions over a realistic mixed message text, each beside a
// plain memcpy of the same bytes measured in the same run. The counter
// "x_memcpy" is how many times slower than memcpy the conversion is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text.h"

namespace {

// About 8 KB of chat text: Russian, Latin, digits, punctuation, an emoji.
std::string sample_utf8() {
  // Whole lines are appended until 8000 bytes are reached, so the sample never ends in the middle
  // of a multi-byte character.
  const char* line = u8"Привет! Как дела? Встречаемся в 19:30 у метро «Сокол», ok? \U0001F600 — Ёж\n";
  std::string text;
  while (text.size() < 8000) text += line;
  return text;
}

std::string sample_local() {
  std::string utf8 = sample_utf8();
  std::string local(utf8.size() + 1, '\0');
  // The returned length cuts off the terminator and the unused rest of the buffer, so size()
  // counts only converted text.
  local.resize(static_cast<size_t>(utf8_to_local(&local[0], static_cast<int>(local.size()), utf8.c_str())));
  return local;
}

double memcpy_seconds(const std::string& bytes, int64_t iterations) {
  std::vector<char> dst(bytes.size() + 1);
  auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; i++) {
    // The extra byte is the terminator, which the conversions have to write as well. The two calls
    // below keep the compiler from dropping copies whose result is never read.
    memcpy(dst.data(), bytes.data(), bytes.size() + 1);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <int (*convert)(char*, int, const char*)>
void run(benchmark::State& state, const std::string& input, int out_size) {
  // The conversion is a template argument, so each instance calls one known function. The output
  // buffer is made once, before the clock starts.
  std::vector<char> dst(static_cast<size_t>(out_size));
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert(dst.data(), out_size, input.c_str()));
    benchmark::ClobberMemory();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The reference repeats as often as the benchmark did, so dividing the totals compares single
  // passes: 80 ms against 2 ms gives 40.
  double reference = memcpy_seconds(input, state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.counters["x_memcpy"] = reference > 0 ? seconds / reference : 0;
}

void BM_utf8_to_local(benchmark::State& state) {
  // The library may call this function several times to find its iteration count; the static
  // builds the sample only once.
  static const std::string input = sample_utf8();
  run<utf8_to_local>(state, input, static_cast<int>(input.size()) + 1);
}

void BM_local_to_utf8(benchmark::State& state) {
  static const std::string input = sample_local();
  // A local character can need up to three bytes in UTF-8, plus one for the terminator: 100 bytes
  // of input get a buffer of 301.
  run<local_to_utf8>(state, input, static_cast<int>(input.size()) * 3 + 1);
}

void BM_memcpy_utf8_bytes(benchmark::State& state) {
  static const std::string input = sample_utf8();
  std::vector<char> dst(input.size() + 1);
  for (auto _ : state) {
    memcpy(dst.data(), input.data(), input.size() + 1);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  // The terminator is copied but not counted, as in the conversions, so the byte rates can be
  // compared.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

BENCHMARK(BM_utf8_to_local);
BENCHMARK(BM_local_to_utf8);
BENCHMARK(BM_memcpy_utf8_bytes);

}  // namespace

BENCHMARK_MAIN();
