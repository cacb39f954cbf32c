// When an event sound plays and from where: the per-sound and global
// switches, Do-not-disturb (only the wake-up sound), the 300 ms debounce of
// each sound, and the replaceable "Sounds\<name>.wav" next to the program.
// sounds.cpp plays what these rules allow.
#pragma once

#include <cstdint>

const int SOUND_DEBOUNCE_MS = 300;
const int SOUND_RESOURCE_BASE = 201;  // the built-in WAVE resource of sound i is 201 + i

const char* sound_file_name(int index);  // "msg_in"...; null above 7
// Whether sound index may start now (tick_now), given the own status; when it
// may, its start is remembered for the debounce.
bool sound_may_play(int index, int own_status);
// "<exe folder>\Sounds\<name>.wav" (dst holds 260 bytes).
void custom_sound_path(const char* exe_folder, int index, char* dst);
void reset_sound_gate();  // a fresh process's memory of started sounds (tests)
