// The event sounds: a WAV file of the sound's name in "Sounds" next to the
// program replaces the built-in WAVE resource. Asynchronous and without the
// system's default sound, so a machine without a sound device stays silent
// and nothing waits.
#include <windows.h>
#include <mmsystem.h>

#include "app/settings.h"
#include "app/shell.h"
#include "app/sound_rules.h"
#include "app/sound_seam.h"
#include "foundation/files.h"
#include "protocol/session.h"

void play_sound(int index) {
  if (!sound_may_play(index, session.own_status)) return;
  char path[MAX_PATH_TEXT];
  custom_sound_path(exe_folder(), index, path);
  if (file_exists(path)) {
    PlaySoundA(path, nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
  } else {
    PlaySoundA(MAKEINTRESOURCEA(SOUND_RESOURCE_BASE + index), shell.instance,
               SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
  }
}
