// Tagged requests and the table of those still waiting for their answer:
// the tag counter, the 256 pending entries that tell the dispatcher what a
// reply answers, and send_request, the one way a built line leaves the
// protocol layer (through send_line to the open transport).
#pragma once

#include <cstdint>

struct OutgoingLine;

// What the answer to a tagged request means; the dispatcher routes by it.
enum RequestKind : int32_t {
  KIND_ELSEWHERE = 0,  // answered to a module that matches its own tags
  KIND_LOGIN = 1,
  KIND_ROSTER = 2,     // the first load after sign-in
  KIND_READY = 3,
  KIND_MSG = 4,
  KIND_BUZZ = 5,
  KIND_HIST = 6,
  KIND_INFO_CONTACT = 7,
  KIND_INFO_OWN = 8,
  KIND_PROFILE = 9,
  KIND_SETTINGS = 10,
  KIND_SEARCH = 11,
  KIND_RANDOM = 12,
  KIND_CADD = 13,
  KIND_CDEL = 14,
  KIND_CMOVE = 15,
  KIND_CALIAS = 16,
  KIND_GROUPADD = 17,
  KIND_GROUPREN = 18,
  KIND_GROUPDEL = 19,
  KIND_AUTHREQ = 20,
  KIND_AUTHREPLY = 21,
  KIND_LISTSET = 22,
  KIND_AVATAR = 23,
  KIND_AVATARSET = 24,
  KIND_PING = 25,
  KIND_STATUS = 28,
  KIND_PASSWD = 29,
  KIND_REPORT = 30,
  KIND_HISTDEL = 31,
  KIND_INFO_PROFILE = 32,
  KIND_SERVICE_FIRST = 100,
  KIND_BANNERS = 128,
  KIND_SERVICE_LAST = 133,
  KIND_CHAT_SUB = 400,
  KIND_CHAT_MUTE = 401,
  KIND_CHAT_UNMUTE = 402,
  KIND_CHAT_BAN = 403,
  KIND_CHAT_UNBAN = 404,
  KIND_ROSTER_RELOAD = 1002,
};

struct PendingRequest {
  uint32_t tag;      // 0 marks a free entry
  int32_t kind;      // RequestKind
  int32_t arg1;      // what the sender wants back with the reply (usually a UIN)
  int32_t arg2;
  uint32_t sent_at;  // tick when the line was handed to the transport
};

const int PENDING_CAPACITY = 256;
const int32_t TAG_WRAP = 900000000;  // a tag taken above this resets the counter to 1

// Where sent lines go instead of the transport, for tests of the layers
// above the transport: gets the line without its LF and answers whether a
// transport accepted it. Null sends to the real transport.
typedef bool (*LineSink)(const char* text, int length);

struct ProtocolState {
  int32_t next_tag;      // the last tag taken; 0 at start
  uint32_t last_send_at; // tick of the last send_request (the session's PING timer)
  PendingRequest pending_requests[PENDING_CAPACITY];
  LineSink capture;
};
extern ProtocolState protocol;

// Takes the counter plus one; past TAG_WRAP the counter restarts at 1.
int32_t take_next_tag();

// Records a tagged line in the table (evicting the oldest entry when full),
// stamps last_send_at and sends. Returns the tag (1 for an untagged line)
// when a transport took the line, 0 when none is open.
int send_request(const OutgoingLine* line, int32_t kind, int32_t arg1, int32_t arg2);
// Hands a finished line to the open transport (or the test capture).
bool send_line(const OutgoingLine* line);

// The entry for field 2 of a received line, or null: the field must be "t"
// and a number, and a number of 0 or less matches nothing (so a stray "t0"
// can never pick up a free entry).
PendingRequest* find_pending(const char* tag_field);
void free_pending(PendingRequest* entry);
void clear_pending();

// Test hook: lines go to sink instead of the transport (null restores it).
void protocol_capture_sent(LineSink sink);
