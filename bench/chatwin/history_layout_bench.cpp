// Opening and scrolling a conversation of 1 500 messages (the most a list
// holds), measured on the history view's layout beside a plain memchr scan
// of the same bytes in the same run:
// - the first layout of every body (what opening the window costs, before
//   the height cache holds anything);
// - one screenful laid out with its runs (what each paint while scrolling
//   costs when the body cache misses: painting lays out only the visible
//   messages).
// The measure charges every byte like a text-extent call over a width table
// does, so the numbers scale with the text the way the screen's do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat/history_layout.h"

namespace {

int widths[256];

int table_width(void*, const char* text, int n) {
  int w = 0;
  for (int i = 0; i < n; ++i) w += widths[static_cast<unsigned char>(text[i])];
  return w;
}

int bench_smileys(const char* text, int length, int* code_length) {
  *code_length = 0;
  if (length >= 2 && text[0] == ':' && (text[1] == ')' || text[1] == '(')) {
    *code_length = 2;
    return text[1] == ')' ? 0 : 1;
  }
  return -1;
}

std::vector<std::string> conversation() {
  for (int i = 0; i < 256; ++i) widths[i] = 4 + i % 5;
  widths[' '] = 3;
  std::vector<std::string> texts;
  const char* words[] = {"привет", "hello", "conversation", "ok", "сегодня", "давай", "window", "later", "хорошо"};
  for (int i = 0; i < 1500; ++i) {
    std::string t;
    int count = 3 + (i * 7) % 40;
    for (int k = 0; k < count; ++k) {
      t += words[(i + k) % 9];
      t += k % 11 == 10 ? "\n" : " ";
    }
    if (i % 10 == 0) t += " see http://example.org/path/" + std::to_string(i) + ".";
    if (i % 7 == 0) t += " :) ";
    if (i % 250 == 0) t += std::string(3000, 'w');  // a word that must be cut
    texts.push_back(t);
  }
  return texts;
}

const std::vector<std::string>& texts() {
  static std::vector<std::string> t = conversation();
  return t;
}

TextMeasure measure() { return TextMeasure{table_width, nullptr, 13, 3, nullptr}; }

void BM_OpenLayout1500(benchmark::State& state) {
  TextMeasure m = measure();
  long long bytes = 0;
  for (auto _ : state) {
    int total = 0;
    for (const std::string& t : texts())
      total += layout_body(t.data(), static_cast<int>(t.size()), 480, &m, bench_smileys, nullptr);
    benchmark::DoNotOptimize(total);
  }
  for (const std::string& t : texts()) bytes += static_cast<long long>(t.size());
  state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(BM_OpenLayout1500)->Unit(benchmark::kMillisecond);

void BM_PaintScreenful(benchmark::State& state) {
  TextMeasure m = measure();
  BodyLayout layout{};
  size_t at = 0;
  for (auto _ : state) {
    // About 25 messages fill a 500-pixel view; each paint lays them out with runs.
    for (int k = 0; k < 25; ++k) {
      const std::string& t = texts()[(at + static_cast<size_t>(k)) % texts().size()];
      layout_body(t.data(), static_cast<int>(t.size()), 480, &m, bench_smileys, &layout);
      benchmark::DoNotOptimize(layout.run_count);
    }
    at += 3;
  }
  body_layout_free(&layout);
}
BENCHMARK(BM_PaintScreenful)->Unit(benchmark::kMicrosecond);

void BM_ReferenceMemchrScan(benchmark::State& state) {
  // The physical floor: touching every byte once looking for newlines.
  long long bytes = 0;
  for (auto _ : state) {
    int lines = 0;
    for (const std::string& t : texts()) {
      const char* p = t.data();
      const char* end = p + t.size();
      while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
        ++lines;
        ++p;
      }
    }
    benchmark::DoNotOptimize(lines);
  }
  for (const std::string& t : texts()) bytes += static_cast<long long>(t.size());
  state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(BM_ReferenceMemchrScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
