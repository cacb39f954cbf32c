#include "protocol/pending.h"

#include "foundation/clock.h"
#include "foundation/text.h"
#include "net/transport.h"
#include "protocol/line.h"

ProtocolState protocol;

int32_t take_next_tag() {
  int32_t tag = protocol.next_tag + 1;
  protocol.next_tag = tag > TAG_WRAP ? 1 : tag;
  return tag;
}

namespace {

// The oldest entry is the one with the greatest age; ages, unlike raw
// ticks, keep their order when the tick count wraps after 49 days.
PendingRequest* entry_for_new_tag(uint32_t tag, uint32_t now) {
  PendingRequest* free_entry = nullptr;
  PendingRequest* oldest = &protocol.pending_requests[0];
  for (PendingRequest& entry : protocol.pending_requests) {
    // After the counter wraps, a request that never got its answer may
    // still hold the same number; the new request takes its place so that
    // one reply can never be matched to two requests.
    if (entry.tag == tag) return &entry;
    if (entry.tag == 0) {
      if (!free_entry) free_entry = &entry;
    } else if (now - entry.sent_at > now - oldest->sent_at) {
      oldest = &entry;
    }
  }
  return free_entry ? free_entry : oldest;
}

}  // namespace

bool send_line(const OutgoingLine* line) {
  if (protocol.capture) return protocol.capture(line->text, line->length);
  return transport_send_line(line->text) != 0;
}

int send_request(const OutgoingLine* line, int32_t kind, int32_t arg1, int32_t arg2) {
  uint32_t now = tick_now();
  if (line->tag != 0) {
    PendingRequest* entry = entry_for_new_tag(static_cast<uint32_t>(line->tag), now);
    *entry = PendingRequest{};
    entry->tag = static_cast<uint32_t>(line->tag);
    entry->kind = kind;
    entry->arg1 = arg1;
    entry->arg2 = arg2;
    entry->sent_at = now;
  }
  protocol.last_send_at = now;
  if (!send_line(line)) return 0;
  return line->tag != 0 ? line->tag : 1;
}

PendingRequest* find_pending(const char* tag_field) {
  if (!tag_field || tag_field[0] != 't') return nullptr;
  int32_t tag = field_number(tag_field + 1);
  if (tag <= 0) return nullptr;
  for (PendingRequest& entry : protocol.pending_requests)
    if (entry.tag == static_cast<uint32_t>(tag)) return &entry;
  return nullptr;
}

void free_pending(PendingRequest* entry) {
  if (entry) entry->tag = 0;
}

void clear_pending() {
  for (PendingRequest& entry : protocol.pending_requests) entry = PendingRequest{};
}

void protocol_capture_sent(LineSink sink) { protocol.capture = sink; }
