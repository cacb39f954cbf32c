// The event sounds as the core asks for them (debounce, Do-not-disturb and
// the replaceable files are the sound player's business).
#pragma once

enum SoundIndex {
  SoundMessageIn = 0,
  SoundMessageOut = 1,
  SoundOnline = 2,
  SoundOffline = 3,
  SoundAuth = 4,
  SoundBuzz = 5,
  SoundMail = 6,
  SoundError = 7,
};

void play_sound(int index);
