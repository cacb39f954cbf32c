/*
 * Keeps the toast records and decides where each one belongs, how it moves and when its time is
 * up, without touching a window. A record from make_toast belongs to the caller, who stores it in
 * the slot given by take_toast_slot and then restacks to give it a target. toast_step then runs
 * once per timer tick until it returns true.
 */
#include "notify/toast_slots.h"

#include "foundation/clock.h"
#include "foundation/text.h"

ToastSlots toast_slots;

int toast_lifetime(int kind) { return kind == 5 ? 15000 : 8000; }

Toast* make_toast(const char* title, const char* text, int icon, int kind, int key, const char* link) {
  Toast* t = (Toast*)mem_alloc(sizeof(Toast));
  text_copy(t->title, title ? title : "", sizeof t->title);
  text_copy(t->text, text ? text : "", sizeof t->text);
  text_copy(t->link, link ? link : "", sizeof t->link);
  t->icon = icon;
  t->kind = kind;
  t->key = key;
  t->remaining_ms = toast_lifetime(kind);
  // Counts from 1; take_toast_slot compares these numbers to find the oldest.
  t->born = ++toast_slots.next_born;
  t->last_tick = tick_now();
  return t;
}

int find_merge_slot(int kind, int key) {
  if (kind <= 1 || key == 0) return -1;
  for (int i = 0; i < TOAST_SLOT_COUNT; i++) {
    Toast* t = toast_slots.slots[i];
    if (t && t->kind == kind && t->key == key) return i;
  }
  return -1;
}

void merge_toast(Toast* toast, const char* text) {
  text_copy(toast->text, text ? text : "", sizeof toast->text);
  // Set, not added, whatever time was left.
  toast->remaining_ms = 7000;
}

int take_toast_slot(int* evicted) {
  *evicted = -1;
  for (int i = 0; i < TOAST_SLOT_COUNT; i++)
    if (!toast_slots.slots[i]) return i;
  int oldest = 0;
  // The signed difference keeps the order when the counter wraps: 0xFFFFFFFF against 1 gives -2,
  // so the former is older.
  for (int i = 1; i < TOAST_SLOT_COUNT; i++)
    if ((int32_t)(toast_slots.slots[i]->born - toast_slots.slots[oldest]->born) < 0) oldest = i;
  *evicted = oldest;
  return oldest;
}

void restack_toast_slots(int work_bottom) {
  int n = 0;
  for (int i = 0; i < TOAST_SLOT_COUNT; i++) {
    Toast* t = toast_slots.slots[i];
    if (!t) continue;
    // With the bottom at 1040 the first toast goes to 938 and the second to 840, which leaves 6
    // pixels between them.
    t->target_y = work_bottom - n * 98 - 102;
    n++;
  }
}

bool toast_step(Toast* toast) {
  int distance = toast->target_y - toast->current_y;
  if (distance != 0) {
    int move = distance / 3;
    // A distance of 2 divides to 0, and the toast would stop short of its place.
    if (move == 0) move = distance > 0 ? 1 : -1;
    toast->current_y += move;
  }
  uint32_t now = tick_now();
  uint32_t elapsed = now - toast->last_tick;
  // Updated while hovered too, so the time spent hovering is not charged afterwards.
  toast->last_tick = now;
  // A stalled timer (a suspended machine) must not count for more than a few steps.
  if (elapsed > 10 * TOAST_STEP_MS) elapsed = 10 * TOAST_STEP_MS;
  if (!toast->hovered) toast->remaining_ms -= (int32_t)elapsed;
  return toast->remaining_ms <= 0;
}

void toast_mouse_enter(Toast* toast) { toast->hovered = true; }

void toast_mouse_leave(Toast* toast) {
  toast->hovered = false;
  if (toast->remaining_ms < 2000) toast->remaining_ms = 2000;
}

// The cross takes x from 245 and y up to 23.
bool toast_click_acts(int x, int y) { return !(x > TOAST_WIDTH - 24 && y < 24); }

bool update_toast_slot_of_kind(int kind, int key, const char* text) {
  for (int i = 0; i < TOAST_SLOT_COUNT; i++) {
    Toast* t = toast_slots.slots[i];
    if (t && t->kind == kind) {
      text_copy(t->text, text ? text : "", sizeof t->text);
      t->key = key;
      t->remaining_ms = 15000;
      return true;
    }
  }
  return false;
}

int toast_slot_of(const Toast* toast) {
  for (int i = 0; i < TOAST_SLOT_COUNT; i++)
    if (toast && toast_slots.slots[i] == toast) return i;
  return -1;
}

void reset_toast_slots() {
  for (Toast*& t : toast_slots.slots) {
    mem_free(t);
    t = nullptr;
  }
  toast_slots.next_born = 0;
}
