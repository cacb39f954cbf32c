// A fixed-width measure (every byte 6 pixels, a 13-pixel font, spaces 3)
// and a small smiley matcher, so that layouts can be worked out by hand.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "chat/history_layout.h"

inline int fixed_width(void*, const char*, int n) { return 6 * n; }
inline TextMeasure fixed_measure() { return TextMeasure{fixed_width, nullptr, 13, 3, nullptr}; }

inline int test_smileys(const char* text, int length, int* code_length) {
  static const char* const codes[][2] = {{":-)", "0"}, {":)", "0"}, {"=)", "0"}, {"xD", "10"}, {":/", "11"}};
  int best = -1, best_length = 0;
  for (const auto& code : codes) {
    int n = static_cast<int>(std::strlen(code[0]));
    if (n > length || std::strncmp(text, code[0], n) != 0 || n <= best_length) continue;
    if (std::strcmp(code[0], ":/") == 0 && length >= 3 && text[2] == '/') continue;
    best = std::atoi(code[1]);
    best_length = n;
  }
  *code_length = best_length;
  return best;
}

struct LaidOut {
  BodyLayout layout{};
  int height = 0;
  LaidOut(const std::string& text, int width) {
    TextMeasure m = fixed_measure();
    height = layout_body(text.data(), static_cast<int>(text.size()), width, &m, test_smileys, &layout);
  }
  ~LaidOut() { body_layout_free(&layout); }
  // The runs of line k as "kind:text" words.
  std::vector<std::string> line(const std::string& text, int k) const {
    std::vector<std::string> out;
    const BodyLine& l = layout.lines[k];
    for (int r = l.first_run; r < l.first_run + l.run_count; ++r) {
      const BodyRun& run = layout.runs[r];
      const char* kinds = "TSML";
      out.push_back(std::string(1, kinds[run.kind]) + ":" + text.substr(run.start, run.length));
    }
    return out;
  }
};
