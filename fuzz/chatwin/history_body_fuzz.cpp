// A message body as the server may send it, laid out by the history view at
// a width the first byte picks: every run lies inside the text, runs follow
// each other in the text and never overlap, lines stack without gaps, no
// text run is wider than the line unless it is a single byte, and the
// height alone equals the full layout's.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "chat/history_layout.h"

namespace {

int byte_width(void*, const char* text, int n) {
  int w = 0;
  for (int i = 0; i < n; ++i) w += 3 + static_cast<unsigned char>(text[i]) % 9;
  return w;
}

int smileys(const char* text, int length, int* code_length) {
  *code_length = 0;
  if (length >= 2 && text[0] == ':' && (text[1] == ')' || text[1] == '/')) {
    if (text[1] == '/' && length >= 3 && text[2] == '/') return -1;
    *code_length = 2;
    return 0;
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  int width = 1 + data[0] * 3;
  const char* text = reinterpret_cast<const char*>(data + 1);
  int length = static_cast<int>(size - 1);
  TextMeasure m{byte_width, nullptr, 13, 3, nullptr};
  BodyLayout layout{};
  int height = layout_body(text, length, width, &m, smileys, &layout);
  if (height != layout_body(text, length, width, &m, smileys, nullptr)) abort();
  int y = 0, next_run = 0, last_end = 0;
  for (int k = 0; k < layout.line_count; ++k) {
    const BodyLine& line = layout.lines[k];
    if (line.y != y || line.height < 14 || line.first_run != next_run) abort();
    if (line.run_count > HistoryLineRunLimit) abort();
    for (int r = line.first_run; r < line.first_run + line.run_count; ++r) {
      const BodyRun& run = layout.runs[r];
      if (run.start < last_end || run.length <= 0 || run.start + run.length > length) abort();
      if (run.kind == RunText && run.length > 1 && run.x + run.width > width) abort();
      if (run.kind == RunLink && link_length_at(text, length, run.start) <= 0 && run.x != 0) {
        // a piece that continues a link starts its own line
        abort();
      }
      last_end = run.start + run.length;
    }
    next_run = line.first_run + line.run_count;
    y += line.height;
  }
  if (next_run != layout.run_count || y != height) abort();
  body_layout_free(&layout);
  return 0;
}
