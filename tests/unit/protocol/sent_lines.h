// Captures the lines the protocol layer sends, for the tests of this
// folder: installs the capture of pending.h and keeps what reaches it.
#pragma once

#include <string>
#include <vector>

#include "protocol/pending.h"

struct SentLines {
  std::vector<std::string> lines;
  bool accept = true;  // false plays a closed transport
};
extern SentLines sent;

inline bool capture_line(const char* text, int length) {
  if (!sent.accept) return false;
  sent.lines.emplace_back(text, static_cast<size_t>(length));
  return true;
}

// A clean protocol state with the capture installed.
inline void reset_protocol() {
  protocol = ProtocolState{};
  sent = SentLines{};
  protocol_capture_sent(capture_line);
}
