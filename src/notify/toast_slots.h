// The toasts' rules without windows: the four slots, merging a newer toast
// of the same kind and key into one still shown, taking a slot (a fifth
// toast pushes out the oldest), where each one stacks, and its movement and
// countdown. Time comes from foundation/clock.h. UI thread only.
#pragma once

#include <cstdint>

const int TOAST_SLOT_COUNT = 4;
const int TOAST_WIDTH = 268;
const int TOAST_HEIGHT = 92;
const int TOAST_STEP_MS = 30;

struct Toast {
  char title[160];
  char text[400];
  char link[300];
  int32_t icon;
  int32_t kind;
  int32_t key;
  int32_t target_y;
  int32_t current_y;
  int32_t remaining_ms;
  bool hovered;
  uint32_t born;       // order of creation: the smallest is the oldest
  uint32_t last_tick;  // when the countdown last ran
};

struct ToastSlots {
  Toast* slots[TOAST_SLOT_COUNT];  // null: empty
  uint32_t next_born;
};
extern ToastSlots toast_slots;

// 15000 ms for an authorization request, 8000 otherwise.
int toast_lifetime(int kind);
// A new record (not yet in a slot), texts cut to their fields.
Toast* make_toast(const char* title, const char* text, int icon, int kind, int key, const char* link);
// The slot of a shown toast that a new one of this kind and key merges into,
// or -1: only kinds above 1 with a key merge.
int find_merge_slot(int kind, int key);
// A merged toast keeps its title and takes the new text and 7000 ms.
void merge_toast(Toast* toast, const char* text);
// The first empty slot; when all four are taken, *evicted gets the slot of
// the oldest toast (which the caller destroys and which the new one then
// takes), else -1.
int take_toast_slot(int* evicted);
// The n-th shown toast (n from 0, in slot order) goes to bottom - n * 98 - 102.
void restack_toast_slots(int work_bottom);
// One step of the 30 ms timer: a third of the way to target_y (at least a
// pixel) and, unless hovered, the time since the last step off the
// countdown. True when the time is up.
bool toast_step(Toast* toast);
void toast_mouse_enter(Toast* toast);
// Leaving with less than 2 s left gives it 2 s.
void toast_mouse_leave(Toast* toast);
// A left click at (x, y) performs the kind's action unless it hit the close
// cross in the top-right corner.
bool toast_click_acts(int x, int y);
// The first toast of the kind takes the text and key and 15000 ms; false when none.
bool update_toast_slot_of_kind(int kind, int key, const char* text);
int toast_slot_of(const Toast* toast);  // -1 when in none
void reset_toast_slots();  // tests: frees every record
