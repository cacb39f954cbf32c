/*
 * Decides whether an event sound may start and builds the path of its replacement file.
 * sound_may_play checks the range first, then the switches and status, and the debounce last, so a
 * sound refused earlier leaves the shared gate unchanged.
 */
#include "app/sound_rules.h"

#include "app/settings.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/text.h"

// The order must match SoundIndex, whose values index this table.
static const char* const sound_names[SOUND_COUNT] = {"msg_in", "msg_out", "online", "offline",
                                                     "auth",   "buzz",    "mail",   "error"};
static const int SOUND_BUZZ = 5;
static const int STATUS_DND = 5;

struct SoundGate {
  // Needed beside the time, since 0 is a valid tick count.
  bool played[SOUND_COUNT];
  uint32_t last_played[SOUND_COUNT];
};
static SoundGate gate;

const char* sound_file_name(int index) {
  return index >= 0 && index < SOUND_COUNT ? sound_names[index] : nullptr;
}

bool sound_may_play(int index, int own_status) {
  if (index < 0 || index >= SOUND_COUNT) return false;
  if (!settings.sound_enabled || !settings.sound_on[index]) return false;
  if (own_status == STATUS_DND && index != SOUND_BUZZ) return false;
  uint32_t now = tick_now();
  // Unsigned difference: correct across the wrap of the tick count.
  if (gate.played[index] && now - gate.last_played[index] < (uint32_t)SOUND_DEBOUNCE_MS) return false;
  gate.played[index] = true;
  gate.last_played[index] = now;
  return true;
}

void custom_sound_path(const char* exe_folder, int index, char* dst) {
  char name[64] = "";
  const char* file = sound_file_name(index);
  // For an index out of range the name stays empty and only the folder is joined.
  if (file) {
    text_copy(name, "Sounds\\", sizeof name);
    text_append(name, file, sizeof name);
    text_append(name, ".wav", sizeof name);
  }
  path_join(dst, exe_folder, name);
}

void reset_sound_gate() { mem_fill(&gate, 0, (int)sizeof gate); }
