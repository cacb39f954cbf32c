// zorvi-cli plays no sounds.
#include "app/sound_seam.h"

void play_sound(int index) {}
