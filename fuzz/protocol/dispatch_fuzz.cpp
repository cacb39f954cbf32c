// The dispatcher fed arbitrary lines in every session state, over the real
// session, roster and conversation modules (the windows are the recording
// doubles). The first byte picks the session state; the rest is split at
// LF the way the transport splits received bytes. The pending table holds
// a request of every kind the dispatcher routes, tagged t1 upwards, so
// answers and data lines reach their handlers too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/settings.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "doubles/messaging_seams_double.h"
#include "doubles/session_seams_double.h"
#include "foundation/texts.h"
#include "platform/platform.h"
#include "protocol/dispatcher.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "protocol/session.h"

namespace {

const int32_t Kinds[] = {
    KIND_LOGIN, KIND_ROSTER, KIND_READY, KIND_MSG, KIND_BUZZ, KIND_HIST, KIND_INFO_CONTACT, KIND_INFO_OWN,
    KIND_PROFILE, KIND_SETTINGS, KIND_SEARCH, KIND_RANDOM, KIND_CADD, KIND_CDEL, KIND_CMOVE, KIND_CALIAS,
    KIND_GROUPADD, KIND_GROUPREN, KIND_GROUPDEL, KIND_AUTHREQ, KIND_AUTHREPLY, KIND_LISTSET, KIND_AVATAR,
    KIND_AVATARSET, KIND_PING, KIND_STATUS, KIND_PASSWD, KIND_REPORT, KIND_HISTDEL, KIND_INFO_PROFILE,
    KIND_SERVICE_FIRST, KIND_BANNERS, KIND_CHAT_SUB, KIND_CHAT_MUTE, KIND_CHAT_BAN, KIND_ROSTER_RELOAD,
    KIND_ELSEWHERE,
};

bool accept_line(const char*, int) { return true; }
void drop_event(uint32_t, msg_wparam, msg_lparam) {}

void prepare_once() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  static char folder[] = "/tmp/zorvi-fuzz-dispatch-XXXXXX";
  if (!mkdtemp(folder)) abort();
  atexit([] { std::filesystem::remove_all(folder); });
  choose_app_paths(folder, nullptr, true);
  if (!platform_make_dir(data_folder())) abort();
  english = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_once();
  reset_messaging_seam_doubles();  // first: the fake windows hold the conversations' tabs
  reset_session_seam_doubles();
  reset_conversations();
  reset_roster();
  reset_session();
  protocol = ProtocolState{};
  protocol_capture_sent(accept_line);
  session.state = static_cast<SessionState>(size ? data[0] % 5 : 0);
  session.registration_mode = size > 1 && data[1] == 0xFF;
  session.own_uin = 10001;
  int arg = 1;
  for (int32_t kind : Kinds) {
    OutgoingLine line;
    begin_line(&line, "X", true);
    send_request(&line, kind, kind == KIND_HIST && arg % 2 ? 2 : 500 + arg % 4, 500 + arg % 3);
    arg++;
  }
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t start = size ? 1 : 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    size_t length = end - start;
    if (length && bytes[end - 1] == '\r') length--;
    if (length) dispatch_line(bytes.data() + start, static_cast<int>(length));
    start = end + 1;
  }
  platform_run_events(0, drop_event);  // what the handlers posted to the main window
  return 0;
}
