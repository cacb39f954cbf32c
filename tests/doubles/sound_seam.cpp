/*
 * Logs requested sound indexes in order; past 64 only the total grows, so sounds_played misses
 * later ones.
 */
#include "app/sound_seam.h"
#include "doubles/messaging_seams_double.h"

SoundDouble sound_double;

void play_sound(int index) {
  if (sound_double.count < 64) sound_double.played[sound_double.count] = index;
  sound_double.count++;
}

int sounds_played(int index) {
  int n = 0;
  for (int i = 0; i < sound_double.count && i < 64; ++i) n += sound_double.played[i] == index;
  return n;
}
