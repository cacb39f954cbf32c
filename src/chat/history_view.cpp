/*
 * Shows a conversation in a scrolling child window, with selection, links, a context menu, copying
 * and searching. refresh lays the messages out into tops and separators, settles the scroll
 * position and asks for a repaint; paint then draws the messages in sight and records the link
 * rectangles that clicks and the cursor shape are tested against. Heights and laid-out bodies are
 * cached, so scrolling and new messages cost little measuring. A laid_count that differs from the
 * message count marks a stale layout, and tops must not be used for new messages until refresh has
 * run. The state hangs on the window from WM_NCCREATE to WM_NCDESTROY.
 */
#include "chat/history_view.h"

#include <cstdio>

#include "app/shell.h"
#include "chat/conversation.h"
#include "chat/history_layout.h"
#include "chat/history_view_seam.h"
#include "contacts/roster.h"
#include "foundation/clipboard.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "foundation/wide_binding.h"
#include "notify/smileys.h"
#include "platform/platform.h"
#include "app/settings.h"
#include "protocol/commands.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "protocol/session.h"
#include "ui/controls.h"
#include "ui/popup_menu.h"
#include "ui/theme.h"

// ---- Smileys ---------------------------------------------------------------------------

// Bodies handed to the layout are zero-terminated, as the table's matcher wants.
int history_smiley_at(const char* text, int length, int* code_length) {
  *code_length = 0;
  if (length <= 0) return -1;
  // The matcher is not told the length and may look as far as the terminating zero, so a match
  // reaching past the given length is turned down afterwards.
  SmileyMatch match = match_smiley(text);
  if (match.index < 0 || match.length <= 0 || match.length > length) return -1;
  *code_length = match.length;
  return match.index;
}

namespace {

const char* const HistoryClass = "ZrvHist";
// Link pieces beyond this number in one paint are still drawn but do not react to the mouse.
const int LinkRecordLimit = 48;
// body_text_width takes 24 off the client width, so 14 on the left leaves 10 on the right.
const int BodyLeft = 14;

// One painted piece of a link, in client coordinates of the last paint. A link broken over three
// lines gives three records with the same link_start and link_length, so a click on any piece can
// open the whole.
struct LinkRecord {
  RECT rect;
  int message;
  int x;
  int link_start, link_length;  // the whole link in the message's display text
  char text[HistoryLinkPieceSize];
};

// A slot of the height table; a null message marks it free. A height of -1 asks for new measuring
// while the day stays usable.
struct HeightEntry {
  const Message* message;
  const char* text;   // a message whose text was replaced is laid out again
  int32_t text_length; // with its length: a freed record's address may come back
  int32_t height;
  int32_t day;        // local date as year * 512 + month * 32 + day: separators without a clock call each
};

// The bodies of the messages painted lately, laid out with their runs:
// scrolling by a notch paints mostly the same messages again.
const int BodyCacheSize = 64;
// An entry is valid only while message, source, source_length, width and font all still match. It
// owns its text and its layout.
struct BodyEntry {
  const Message* message;
  const char* source;  // the message's text pointer and length when laid out
  int source_length;
  int width;
  HFONT font;
  char* text;          // display code page, heap
  int length;
  BodyLayout layout;
  // The body_clock value of the last use. The entry with the smallest value is replaced first, so
  // unused entries, at 0, go before filled ones.
  unsigned used;
};

// One per window. It owns its arrays and cached bodies but not the conversation, which has to
// outlive the window.
struct HistoryViewState {
  Conversation* list;
  HWND hwnd;
  ScrollState scroll;
  int width;
  // An index into the message list, or -1 for none.
  int selected;
  LinkRecord links[LinkRecordLimit];
  int link_count;
  // Per message, from the last layout: where its area starts (day
  // separator included) and whether it has a separator.
  int* tops;
  bool* separators;
  // How many messages tops and separators describe, or -1 when the layout was put off. tops holds
  // one entry more, the end of the last message.
  int laid_count;
  int laid_capacity;
  // Heights by message for the width and font they were laid out with.
  HeightEntry* cache;
  int cache_capacity;  // a power of two, or 0
  int cache_width;
  HFONT cache_font;
  BodyEntry bodies[BodyCacheSize];
  unsigned body_clock;
  int link_font_height;  // of font_underline, taken at each paint
  bool pending_to_bottom;  // asked for while the view could not be laid out
  bool bar_set;            // the scroll bar values last sent
  int bar_max, bar_page, bar_pos;
};

// Gives null for a destroyed window, and also before WM_NCCREATE and after WM_NCDESTROY, so
// callers test the result instead of tracking the window's life.
HistoryViewState* state_of(HWND hwnd) {
  return hwnd && IsWindow(hwnd) ? reinterpret_cast<HistoryViewState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))
                                : nullptr;
}

// ---- Text measuring ---------------------------------------------------------------------

// Advance widths of the 256 display code page bytes in a font, taken once
// per font: a body is measured by adding them up, which is what the text
// output advances by, without a call into the system per word.
struct FontWidths {
  HFONT font;
  int widths[256];
};
struct MeasureState {
  FontWidths message;
  FontWidths link;
};
// Shared by the history windows, as they draw with the same theme fonts. The tables are reloaded
// when a font handle changes.
MeasureState measures;

void load_widths(HDC dc, HFONT font, FontWidths* out) {
  if (out->font == font) return;
  HGDIOBJ old = SelectObject(dc, font);
  for (int b = 0; b < 256; ++b) {
    INT w = 0;
    // With the wide functions a byte has to be measured as the Unicode character it stands for;
    // bytes without one are measured as a question mark.
    int code = cp1251_to_unicode(static_cast<unsigned char>(b));
    BOOL ok = wide_enabled ? GetCharWidth32W(dc, static_cast<UINT>(code > 0 ? code : '?'),
                                             static_cast<UINT>(code > 0 ? code : '?'), &w)
                           : GetCharWidth32A(dc, static_cast<UINT>(b), static_cast<UINT>(b), &w);
    // A failed query counts as zero width, so the table is complete in either case.
    out->widths[b] = ok ? w : 0;
  }
  SelectObject(dc, old);
  out->font = font;
}

int sum_widths(const int* widths, const char* text, int n) {
  int w = 0;
  // The cast matters: where char is signed, bytes from 0x80 up would index before the table.
  for (int i = 0; i < n; ++i) w += widths[static_cast<unsigned char>(text[i])];
  return w;
}

int measure_width(void* context, const char* text, int n) {
  return sum_widths(static_cast<const MeasureState*>(context)->message.widths, text, n);
}

int measure_link_width(void* context, const char* text, int n) {
  return sum_widths(static_cast<const MeasureState*>(context)->link.widths, text, n);
}

// The measure of the message font (dc is only asked for the font's metrics).
TextMeasure measure_for(HDC dc) {
  load_widths(dc, theme.font_message, &measures.message);
  load_widths(dc, theme.font_underline, &measures.link);
  HGDIOBJ old = SelectObject(dc, theme.font_message);
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  // The result points at the shared tables and not at dc, so it stays usable after the context is
  // deleted.
  return TextMeasure{measure_width, &measures, static_cast<int>(metrics.tmHeight), measures.message.widths[' '],
                     measure_link_width};
}

// The message's text in the display code page (heap; the caller frees it).
char* display_text(const Message* m, int* length) {
  const char* utf8 = m->text ? m->text : "";
  int size = text_length(utf8) + 1;
  char* text = static_cast<char*>(mem_alloc(size));
  *length = utf8_to_local(text, size, utf8);
  return text;
}

// ---- Names and headers --------------------------------------------------------------------

void sender_name(const Conversation* c, const Message* m, char* dst, int size) {
  // Own messages show the own nickname. Others prefer the name stored with the message, then the
  // contact's display name, then "?".
  if (m->direction == 'o') {
    text_copy(dst, session.own_nick[0] ? from_utf8(session.own_nick) : tr("Me", "Я"), size);
  } else if (m->sender[0]) {
    text_copy(dst, from_utf8(m->sender), size);
  } else {
    const Contact* contact = find_contact(c->uin);
    text_copy(dst, contact ? from_utf8(display_name(contact)) : "?", size);
  }
}

COLORREF header_color(const Message* m) {
  if (m->direction == 'o') return theme.color_outgoing;
  if (flags_have(m, 'b')) return RGB(30, 130, 60);
  return theme.color_incoming;
}

// ---- Layout -------------------------------------------------------------------------------

unsigned pointer_hash(const void* p) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  v ^= v >> 15;
  v *= 0x2c1b3c6dU;
  v ^= v >> 12;
  return static_cast<unsigned>(v);
}

const HeightEntry* cached_entry(const HistoryViewState* s, const Message* m) {
  if (!s->cache_capacity) return nullptr;
  unsigned mask = static_cast<unsigned>(s->cache_capacity - 1);
  // Linear probing ends at the message or at a free slot. layout_messages makes the table at least
  // twice as large as the list, so a free slot exists.
  for (unsigned i = pointer_hash(m) & mask;; i = (i + 1) & mask) {
    const HeightEntry& e = s->cache[i];
    if (!e.message) return nullptr;
    // The address alone is not enough: text pointer and length must match too, or the message
    // counts as unknown and is measured again.
    if (e.message == m) return e.text == m->text && e.text_length == text_length(m->text) ? &e : nullptr;
  }
}

// Needs a free slot or an entry for the same message, as the loop has no other end.
void cache_put(HeightEntry* table, int capacity, const Message* m, int height, int day) {
  unsigned mask = static_cast<unsigned>(capacity - 1);
  for (unsigned i = pointer_hash(m) & mask;; i = (i + 1) & mask) {
    if (!table[i].message || table[i].message == m) {
      table[i] = HeightEntry{m, m->text, text_length(m->text), height, day};
      return;
    }
  }
}

int local_day(uint32_t t) {
  LocalTime lt = unix_to_local(t);
  // Different dates give different numbers: month * 32 + day is at most 12 * 32 + 31 = 415, below
  // the 512 that one year adds.
  return lt.year * 512 + lt.month * 32 + lt.day;
}

// Font, width and wrapping flags must agree with the drawing in paint_message, or a system line
// would be cut off or leave a gap.
int system_text_height(HDC dc, const char* text, int width) {
  HGDIOBJ old = SelectObject(dc, theme.font_small);
  RECT r{0, 0, width, 0};
  // DT_CALCRECT draws nothing; it extends the rectangle's bottom to the wrapped text.
  wide_draw_text(dc, text, -1, &r, DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  return r.bottom - r.top;
}

int measure_message(HDC dc, const TextMeasure& measure, const Message* m, int width) {
  int length = 0;
  char* text = display_text(m, &length);
  int h;
  if (m->direction == 's') {
    h = system_line_height(system_text_height(dc, text, system_text_width(width)));
  } else {
    // The null layout asks for the height alone. Runs are built later, in laid_out_body, for the
    // messages that get painted.
    h = message_block_height(layout_body(text, length, body_text_width(width), &measure, history_smiley_at, nullptr));
  }
  mem_free(text);
  return h;
}

// Lays every message out again, reusing cached heights; returns the content height.
int layout_messages(HistoryViewState* s) {
  RECT client;
  GetClientRect(s->hwnd, &client);
  s->width = client.right;
  s->scroll.view_height = client.bottom;
  const MessageList* list = &s->list->messages;
  if (s->cache_width != s->width || s->cache_font != theme.font_message) {
    for (int i = 0; i < s->cache_capacity; ++i) s->cache[i].height = -1;  // the dates still hold
    s->cache_width = s->width;
    s->cache_font = theme.font_message;
  }
  // One entry beyond the count is needed for the end of the last message; the 64 spare ones save
  // reallocating at each new message.
  if (s->laid_capacity < list->count + 1) {
    s->laid_capacity = list->count + 64;
    s->tops = static_cast<int*>(mem_realloc(s->tops, s->laid_capacity * static_cast<int>(sizeof(int))));
    s->separators = static_cast<bool*>(mem_realloc(s->separators, s->laid_capacity));
  }
  // Doubling keeps the capacity a power of two, which the probing mask requires, and at most half
  // full: 100 messages get 256 slots.
  int capacity = 64;
  while (capacity < list->count * 2) capacity *= 2;
  // A fresh table is filled from the current list, so entries of messages no longer listed fall
  // away. Its free slots are recognised by a null message, which relies on mem_alloc returning
  // zeroed memory.
  HeightEntry* table = static_cast<HeightEntry*>(mem_alloc(capacity * static_cast<int>(sizeof(HeightEntry))));
  HDC dc = nullptr;  // only a message not measured before needs one
  TextMeasure measure{};
  int y = history_content_top(list->count, s->list->more_history);
  int previous_day = -1;
  for (int i = 0; i < list->count; ++i) {
    const Message* m = list->items[i];
    const HeightEntry* known = cached_entry(s, m);
    int h = known ? known->height : -1;
    if (h < 0) {
      if (!dc) {
        // A memory context: measuring needs no screen, and on some systems
        // every call on a window's context is a trip to the display server.
        dc = CreateCompatibleDC(nullptr);
        measure = measure_for(dc);
      }
      h = measure_message(dc, measure, m, s->width);
    }
    // An entry whose height was reset to -1 still supplies its day, so a change of width converts
    // no dates again.
    int day = known ? known->day : local_day(m->time);
    // Stored before the separator is added, so the separator belongs to the area of the message
    // below it.
    s->tops[i] = y;
    s->separators[i] = i == 0 || day != previous_day;  // has_day_separator, from the cached dates
    previous_day = day;
    if (s->separators[i]) y += HistoryDaySeparatorHeight;
    cache_put(table, capacity, m, h, day);
    y += h;
  }
  if (dc) DeleteDC(dc);
  // The closing entry lets message_at and the painting code read tops[i + 1] for the last message
  // too.
  s->tops[list->count] = y;
  s->laid_count = list->count;
  mem_free(s->cache);
  s->cache = table;
  s->cache_capacity = capacity;
  // Leaves 4 pixels free under the last message.
  return y + 4;
}

void update_scroll_bar(HistoryViewState* s) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  // Always shown (greyed while everything fits): a bar that came and went
  // would change the width and lay every message out twice.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  // nMax is inclusive. With content 1000 and view 400 the range is 0 to 999 and the furthest
  // position 999 - 400 + 1 = 600, the same as max_scroll.
  info.nMax = s->scroll.content_height > 0 ? s->scroll.content_height - 1 : 0;
  info.nPage = static_cast<UINT>(s->scroll.view_height > 0 ? s->scroll.view_height : 0);
  info.nPos = s->scroll.scroll_y;
  // Drawing the bar is the dearest part of a scroll step on some systems:
  // nothing is sent when nothing changed.
  if (s->bar_set && s->bar_max == info.nMax && s->bar_page == static_cast<int>(info.nPage) && s->bar_pos == info.nPos)
    return;
  s->bar_set = true;
  s->bar_max = info.nMax;
  s->bar_page = static_cast<int>(info.nPage);
  s->bar_pos = info.nPos;
  SetScrollInfo(s->hwnd, SB_VERT, &info, TRUE);
}

// A view too narrow to read (a control just made, before its first
// placement) or hidden is laid out when it is shown: a 10-pixel width would
// cut every word into letters.
bool ready_for_layout(const HistoryViewState* s) {
  RECT client;
  GetClientRect(s->hwnd, &client);
  return IsWindowVisible(s->hwnd) && client.right >= 60;
}

// The common way to a valid layout after messages, size or fonts change. The order matters: the
// new height has to be known before the scroll position is settled, and the position before the
// bar is set.
void refresh(HistoryViewState* s, bool to_bottom) {
  // An index past the end would otherwise be used for painting and copying after the list has
  // shrunk.
  if (s->selected >= s->list->messages.count) s->selected = -1;
  if (!ready_for_layout(s)) {
    // -1 equals no message count, so the next paint or the message posted on showing runs the
    // layout. A wish to go to the bottom is remembered until then.
    s->laid_count = -1;
    s->pending_to_bottom = s->pending_to_bottom || to_bottom;
    return;
  }
  to_bottom = to_bottom || s->pending_to_bottom;
  s->pending_to_bottom = false;
  int height = layout_messages(s);
  scroll_after_layout(&s->scroll, height, to_bottom);
  update_scroll_bar(s);
  InvalidateRect(s->hwnd, nullptr, FALSE);
}

// The message whose area holds content y, or -1.
int message_at(const HistoryViewState* s, int content_y) {
  // Binary search for the last area starting at or above content_y. With tops 4, 47 and an end of
  // 90, y 50 finds index 1. A y above the first area, such as the paging row, leaves found at -1,
  // and so does a layout that was put off.
  int lo = 0, hi = s->laid_count - 1, found = -1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (s->tops[mid] <= content_y) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // Earlier messages end where the next begins, so this turns down only a y below the last
  // message.
  if (found >= 0 && content_y >= s->tops[found + 1]) return -1;
  return found;
}

// ---- Painting -----------------------------------------------------------------------------

void draw_text_at(HDC dc, HFONT font, COLORREF color, int x, int y, const char* text, int n) {
  SelectObject(dc, font);
  SetTextColor(dc, color);
  wide_text_out(dc, x, y, text, n);
}

void record_link(HistoryViewState* s, int index, const char* text, const BodyLayout* layout, int r, int x, int y,
                 int line_height) {
  if (s->link_count >= LinkRecordLimit) return;
  const BodyRun& run = layout->runs[r];
  // The whole link: the pieces right before and after that continue it.
  int first = r, last = r;
  while (first > 0 && layout->runs[first - 1].kind == RunLink &&
         layout->runs[first - 1].start + layout->runs[first - 1].length == layout->runs[first].start)
    --first;
  while (last + 1 < layout->run_count && layout->runs[last + 1].kind == RunLink &&
         layout->runs[last].start + layout->runs[last].length == layout->runs[last + 1].start)
    ++last;
  LinkRecord* link = &s->links[s->link_count++];
  // The rectangle takes the full line height, so the link also reacts just above and below its
  // letters.
  link->rect = RECT{x + run.x, y, x + run.x + run.width, y + line_height};
  link->message = index;
  link->x = run.x;
  link->link_start = layout->runs[first].start;
  link->link_length = layout->runs[last].start + layout->runs[last].length - link->link_start;
  // Cuts the piece to 299 bytes and the zero. This copy is a fallback; the whole link is normally
  // rebuilt from link_start and link_length.
  int n = run.length < HistoryLinkPieceSize - 1 ? run.length : HistoryLinkPieceSize - 1;
  mem_copy(link->text, text + run.start, n);
  link->text[n] = 0;
}

bool follows(const BodyRun& a, const BodyRun& b) { return b.start == a.start + a.length; }

// The layout gives a tab the width of one space, but text output need not do so. A gap with a tab
// in it therefore ends a joined drawing call.
bool only_spaces(const char* text, const BodyRun& run) {
  for (int i = run.start; i < run.start + run.length; ++i)
    if (text[i] != ' ') return false;
  return true;
}

// Returns the cached body or lays it out in the place of the least recently used entry. The entry
// stays the view's property and may be refilled by a later call, so the pointer is for immediate
// use.
BodyEntry* laid_out_body(HistoryViewState* s, HDC dc, const Message* m, const TextMeasure& measure) {
  int width = body_text_width(s->width);
  BodyEntry* oldest = &s->bodies[0];
  for (BodyEntry& e : s->bodies) {
    if (e.message == m && e.source == m->text && e.source_length == text_length(m->text) && e.width == width &&
        e.font == theme.font_message) {
      e.used = ++s->body_clock;
      return &e;
    }
    if (e.used < oldest->used) oldest = &e;
  }
  BodyEntry* e = oldest;
  mem_free(e->text);
  e->text = display_text(m, &e->length);
  e->message = m;
  e->source = m->text;
  e->source_length = text_length(m->text);
  e->width = width;
  e->font = theme.font_message;
  e->used = ++s->body_clock;
  (void)dc;  // measure holds it, with the message font selected
  // layout_body reuses the arrays of the replaced entry, so a warmed-up cache allocates little for
  // layouts.
  layout_body(e->text, e->length, width, &measure, history_smiley_at, &e->layout);
  return e;
}

void paint_body(HistoryViewState* s, HDC dc, int index, const Message* m, int top, int view_height,
                const TextMeasure& measure) {
  SelectObject(dc, theme.font_message);
  BodyEntry* body = laid_out_body(s, dc, m, measure);
  const char* text = body->text;
  const BodyLayout& layout = body->layout;
  COLORREF color = m->direction == 'o' ? static_cast<COLORREF>(settings.font_color) : theme.color_text;
  for (int k = 0; k < layout.line_count; ++k) {
    const BodyLine& line = layout.lines[k];
    int y = top + line.y;
    // Lines come in order of y, so nothing after this one can be in view. Lines above the view are
    // merely skipped.
    if (y > view_height) break;
    if (y + line.height < 0) continue;
    // Centres the text in a line made taller by a smiley: 21 pixels with a 16-pixel font puts it 2
    // lower.
    int text_y = y + (line.height - measure.height) / 2;
    int end = line.first_run + line.run_count;
    for (int r = line.first_run; r < end; ++r) {
      const BodyRun& run = layout.runs[r];
      int x = BodyLeft + run.x;
      if (run.kind == RunSpace) continue;  // blanks are gaps
      if (run.kind == RunText) {
        // A word and the words after it that only blanks of spaces separate
        // go out in one call: such blanks are as wide as the font's spaces
        // either way, and text output is the dearest part of a paint.
        int last = r;
        while (last + 2 < end && layout.runs[last + 1].kind == RunSpace && layout.runs[last + 2].kind == RunText &&
               follows(layout.runs[last], layout.runs[last + 1]) && follows(layout.runs[last + 1], layout.runs[last + 2]) &&
               only_spaces(text, layout.runs[last + 1]))
          last += 2;
        const BodyRun& to = layout.runs[last];
        // The byte count runs from the first word's start to the last word's end, so the spaces
        // between are drawn with it.
        draw_text_at(dc, theme.font_message, color, x, text_y, text + run.start, to.start + to.length - run.start);
        // The loop's own step then goes on behind the joined words.
        r = last;
        continue;
      }
      if (run.kind == RunLink) {
        // Links are centred by the height of their own font, which may differ from the message
        // font.
        draw_text_at(dc, theme.font_underline, theme.color_accent, x, y + (line.height - s->link_font_height) / 2,
                     text + run.start, run.length);
        record_link(s, index, text, &layout, r, BodyLeft, y, line.height);
      } else if (run.kind == RunSmiley) {
        draw_strip_icon(theme.smiley_icons, run.smiley, dc, x, y + (line.height - HistorySmileySize) / 2);
      }
    }
  }
}

// top is the client y of the message's area and may be negative when it is partly scrolled out.
// Separator, selection, header and body are drawn from top to bottom, with the selection before
// the text that lies on it.
void paint_message(HistoryViewState* s, HDC dc, int index, int top, int view_height, const TextMeasure& measure) {
  const Conversation* c = s->list;
  const Message* m = c->messages.items[index];
  int w = s->width;
  if (s->separators[index]) {
    int mid = top + HistoryDaySeparatorHeight / 2;
    draw_hline(dc, 8, w - 8, mid, RGB(220, 228, 240));
    char date[40];
    format_time(m->time, true, date, sizeof date);
    // Keeps the ten characters of the date, "dd.mm.yyyy", and drops the time behind it.
    date[10] = 0;
    SelectObject(dc, theme.font_small);
    int tw = text_width(dc, theme.font_small, date);
    // A white box, 6 pixels wider than the date on both sides, interrupts the line drawn before
    // it.
    RECT box{(w - tw) / 2 - 6, top + 3, (w + tw) / 2 + 6, top + HistoryDaySeparatorHeight - 3};
    fill_solid(dc, &box, RGB(255, 255, 255));
    SetTextColor(dc, theme.color_grey);
    RECT r{0, top, w, top + HistoryDaySeparatorHeight};
    wide_draw_text(dc, date, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // What follows is placed below the separator, so the selection does not cover it.
    top += HistoryDaySeparatorHeight;
  }
  int bottom = s->tops[index + 1] - s->scroll.scroll_y;
  if (index == s->selected) {
    RECT r{2, top, w - 2, bottom};
    fill_round_rect(dc, &r, 6, RGB(232, 241, 253), RGB(180, 205, 240));
  }
  if (m->direction == 's') {
    int length = 0;
    char* text = display_text(m, &length);
    SelectObject(dc, theme.font_small);
    SetTextColor(dc, RGB(150, 110, 30));
    // Eight pixels on either side match the 16 that system_text_width takes off for measuring.
    RECT r{8, top + 4, w - 8, bottom};
    wide_draw_text(dc, text, length, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    mem_free(text);
    return;
  }
  // Header: the name cut to leave room for the rest, then time and markers.
  char name[160], when[40], rest[200];
  sender_name(c, m, name, sizeof name);
  format_smart_time(m->time, true, when, sizeof when);
  format_header_rest(m, when, rest, sizeof rest);
  int rest_width = text_width(dc, theme.font_bold_alt, rest);
  // Own messages keep 80 pixels for the delivery mark or the "not sent" note. With width 400 and a
  // rest of 90 the name gets 400 - 16 - 80 - 90 = 214.
  int room = w - 16 - (m->direction == 'o' ? 80 : 0) - rest_width;
  int name_width = text_width(dc, theme.font_bold_alt, name);
  // In a narrow window the name keeps up to 40 pixels, even if the time then runs past the edge.
  if (room < 40) room = 40;
  if (name_width > room) name_width = room;
  SelectObject(dc, theme.font_bold_alt);
  SetTextColor(dc, header_color(m));
  RECT name_rect{8, top + 3, 8 + name_width, top + 18};
  draw_text_ellipsis(dc, name, &name_rect, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  wide_text_out(dc, 8 + name_width, top + 3, rest, text_length(rest));
  int header_end = 8 + name_width + rest_width;
  if (m->direction == 'o') {
    if (m->state == StateRefused) {
      const char* refused = tr("not sent", "не отправлено");
      draw_text_at(dc, theme.font_small, RGB(200, 30, 30), header_end + 6, top + 4, refused, text_length(refused));
    } else if (m->state != StateUnconfirmed) {
      // States above 3 share mark 3.
      int mark = m->state > 3 ? 3 : m->state;
      draw_strip_icon(theme.delivery_marks, mark, dc, header_end + 5, top + 4);
    }
  }
  paint_body(s, dc, index, m, top + 18, view_height, measure);
}

void paint(HistoryViewState* s) {
  OffscreenPaint op;
  HDC dc = begin_offscreen_paint(s->hwnd, &op);
  if (!dc) return;
  FillRect(dc, &op.client, theme.brush_white);
  SetBkMode(dc, TRANSPARENT);
  // The rectangles hold for one paint only. They are collected anew as visible links are drawn, so
  // they follow scrolling.
  s->link_count = 0;
  const Conversation* c = s->list;
  int view_height = op.client.bottom;
  int w = op.client.right;
  if (s->laid_count != c->messages.count) refresh(s, false);  // shown since, or changed without a refresh
  if (c->messages.count == 0) {
    SelectObject(dc, theme.font_normal);
    SetTextColor(dc, theme.color_grey);
    RECT r{8, 30, w - 8, view_height};
    wide_draw_text(dc, tr("Your conversation will be here.\nWrite something!", "Здесь будет ваша переписка.\nНапишите что-нибудь!"),
                   -1, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  } else {
    // The row scrolls with the content, so it is out of sight once the position reaches its height
    // of 22.
    if (c->more_history && s->scroll.scroll_y < HistoryPagingRowHeight) {
      SelectObject(dc, theme.font_small);
      SetTextColor(dc, theme.color_accent);
      RECT r{0, -s->scroll.scroll_y, w, HistoryPagingRowHeight - s->scroll.scroll_y};
      wide_draw_text(dc,
                     is_online() ? tr("« show earlier messages »", "« показать более ранние сообщения »")
                                 : tr("« show older ones from the log »", "« показать старые из журнала »"),
                     -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    TEXTMETRICA link_metrics;
    SelectObject(dc, theme.font_underline);
    GetTextMetricsA(dc, &link_metrics);
    s->link_font_height = link_metrics.tmHeight;
    SelectObject(dc, theme.font_message);
    TextMeasure measure = measure_for(dc);
    int first = message_at(s, s->scroll.scroll_y);
    // At the very top the position lies above the first message, where message_at finds none.
    if (first < 0) first = 0;
    for (int i = first; i < s->laid_count; ++i) {
      int top = s->tops[i] - s->scroll.scroll_y;
      if (top > view_height) break;  // nothing further down shows
      if (s->tops[i + 1] - s->scroll.scroll_y < 0) continue;
      paint_message(s, dc, i, top, view_height, measure);
    }
  }
  end_offscreen_paint(s->hwnd, &op);
}

// ---- Scrolling ----------------------------------------------------------------------------

void scroll_view(HistoryViewState* s, int y) {
  int before = s->scroll.scroll_y;
  scroll_to(&s->scroll, y);
  if (s->scroll.scroll_y == before) return;
  update_scroll_bar(s);
  InvalidateRect(s->hwnd, nullptr, FALSE);
}

void on_vscroll(HistoryViewState* s, int code) {
  int y = s->scroll.scroll_y;
  // A page is 20 pixels less than the view, so a strip of the old page stays in sight.
  int page = s->scroll.view_height - 20;
  if (page < 20) page = 20;
  switch (code) {
    case SB_LINEUP: y -= 20; break;
    case SB_LINEDOWN: y += 20; break;
    case SB_PAGEUP: y -= page; break;
    case SB_PAGEDOWN: y += page; break;
    case SB_TOP: y = 0; break;
    // Deliberately too far: clamping brings it to the last position, which also makes the view
    // stick to the bottom.
    case SB_BOTTOM: y = s->scroll.content_height; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(s->hwnd, SB_VERT, &info);
      y = info.nTrackPos;  // 32 bits, unlike the message's 16-bit position
      break;
    }
    default: return;
  }
  scroll_view(s, y);
}

// ---- Actions ------------------------------------------------------------------------------

// What a menu acts on, taken when the menu opened: the list may change
// while the menu is up (a message arrives, the oldest are dropped).
struct MenuTarget {
  const Message* message;  // compared only, never followed, unless found listed again
  int32_t id;
  uint32_t local_seq;
  int32_t sender_uin;
  int32_t uin;             // the conversation's contact
  char direction;
  char* text;              // UTF-8 copy, heap
  char name[160];
};

int find_target(const HistoryViewState* s, const MenuTarget* t) {
  const MessageList* list = &s->list->messages;
  for (int i = 0; i < list->count; ++i) {
    const Message* m = list->items[i];
    if (m != t->message) continue;
    // A new message may have been given the old address, so direction, text and one of the two
    // numbers have to agree as well.
    if (m->direction == t->direction && (m->id == t->id || t->local_seq == m->local_seq) &&
        text_equal(m->text, t->text))
      return i;
  }
  return -1;
}

// Adds the terminating zero that the clipboard call needs and frees the buffer, so the caller must
// not use it afterwards.
void copy_buffer_to_clipboard(HWND hwnd, ByteBuffer* buffer) {
  buffer_append(buffer, "", 1);
  copy_text_to_clipboard(hwnd, buffer->data);
  buffer_free(buffer);
}

void quote_into_input(const Conversation* c, const char* utf8) {
  HWND input = static_cast<HWND>(c->input_box);
  if (!input || !IsWindow(input)) return;
  int size = text_length(utf8) + 1;
  char* text = static_cast<char*>(mem_alloc(size));
  utf8_to_local(text, size, utf8);
  // Five bytes for each source byte cover the four that a newline becomes. Ten newlines need 2 +
  // 40 + 2 + 1 = 45 bytes and get 11 * 5 + 8 = 63.
  int quoted_size = size * 5 + 8;  // every newline may grow to "\r\n> "
  char* quoted = static_cast<char*>(mem_alloc(quoted_size));
  make_quote(text, quoted, quoted_size);
  // Replaces the input's selection, or inserts at the caret if there is none; TRUE lets the user
  // undo it.
  wide_send_message(input, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(quoted));
  SetFocus(input);
  mem_free(quoted);
  mem_free(text);
}

void clear_window(HistoryViewState* s) {
  clear_keeping_pending(&s->list->messages);
  s->selected = -1;
  // Brings the paging row back, through which the cleared messages can be loaded again.
  s->list->more_history = true;
  refresh(s, true);
}

// A one-line question in a small modal dialog built in memory; false on Cancel.
struct PromptState {
  const char* question;
  const char* title;
  // The caller's buffer; size counts its terminating zero.
  char* answer;
  int size;
};

INT_PTR CALLBACK prompt_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    PromptState* p = reinterpret_cast<PromptState*>(lparam);
    // Kept on the dialog because WM_COMMAND does not carry the pointer passed at creation.
    SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
    wide_set_window_text(dialog, p->title);
    wide_set_dlg_item_text(dialog, 10, p->question);
    SendDlgItemMessageA(dialog, 11, EM_LIMITTEXT, static_cast<WPARAM>(p->size - 1), 0);
    wide_set_dlg_item_text(dialog, IDOK, "OK");
    wide_set_dlg_item_text(dialog, IDCANCEL, tr("Cancel", "Отмена"));
    center_window(dialog, GetParent(dialog));
    SetFocus(GetDlgItem(dialog, 11));
    // FALSE tells the dialog manager that the focus has already been set, here to the edit field.
    return FALSE;
  }
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    PromptState* p = reinterpret_cast<PromptState*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    if (LOWORD(wparam) == IDOK) wide_get_dlg_item_text(dialog, 11, p->answer, p->size);
    EndDialog(dialog, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

// Appends one control to a DLGTEMPLATE being built (word aligned items).
WORD* add_dialog_item(WORD* at, DWORD style, short x, short y, short cx, short cy, WORD id, WORD class_atom) {
  // Windows requires dialog items on 4-byte boundaries: an address ending in 0x12 moves up to
  // 0x14, one ending in 0x14 stays.
  at = reinterpret_cast<WORD*>((reinterpret_cast<uintptr_t>(at) + 3) & ~static_cast<uintptr_t>(3));
  DLGITEMTEMPLATE* item = reinterpret_cast<DLGITEMTEMPLATE*>(at);
  item->style = style | WS_CHILD | WS_VISIBLE;
  item->dwExtendedStyle = 0;
  item->x = x;
  item->y = y;
  item->cx = cx;
  item->cy = cy;
  item->id = id;
  // The variable part starts right behind the fixed structure. 0xFFFF announces that the class is
  // given as a number and not as a name.
  at = reinterpret_cast<WORD*>(item + 1);
  *at++ = 0xFFFF;
  *at++ = class_atom;
  *at++ = 0;  // no text: set at WM_INITDIALOG through the binding
  *at++ = 0;  // no creation data
  return at;
}

bool prompt_text(HWND owner, const char* title, const char* question, char* answer, int size) {
  WORD buffer[512] = {};
  DLGTEMPLATE* t = reinterpret_cast<DLGTEMPLATE*>(buffer);
  // DS_SETFONT makes the dialog manager expect a font size and a face name after the title, so
  // those two have to be written below.
  t->style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // Has to equal the number of add_dialog_item calls below.
  t->cdit = 4;
  t->cx = 220;
  t->cy = 74;
  WORD* at = reinterpret_cast<WORD*>(t + 1);
  *at++ = 0;  // menu
  *at++ = 0;  // class
  *at++ = 0;  // title
  *at++ = 8;  // font size
  const wchar_t* face = L"MS Shell Dlg";
  for (const wchar_t* f = face; *f; ++f) *at++ = static_cast<WORD>(*f);
  *at++ = 0;
  // Class numbers 0x0082, 0x0081 and 0x0080 are the system's static text, edit field and button.
  // Ids 10 and 11 are the ones prompt_proc fills and reads.
  at = add_dialog_item(at, SS_LEFT, 7, 7, 206, 10, 10, 0x0082);
  at = add_dialog_item(at, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 21, 206, 14, 11, 0x0081);
  at = add_dialog_item(at, BS_DEFPUSHBUTTON | WS_TABSTOP, 109, 52, 50, 14, IDOK, 0x0080);
  add_dialog_item(at, BS_PUSHBUTTON | WS_TABSTOP, 163, 52, 50, 14, IDCANCEL, 0x0080);
  // The answer is an empty string if the dialog is cancelled.
  answer[0] = 0;
  PromptState p{question, title, answer, size};
  // The call returns when the dialog is closed, so the template and p can live on the stack.
  return DialogBoxIndirectParamW(shell.instance, t, owner, prompt_proc, reinterpret_cast<LPARAM>(&p)) == IDOK;
}

void report_message(HistoryViewState* s, const MenuTarget* t) {
  char answer[201];
  // The dialog lets other messages run meanwhile, so what follows works from the copied target and
  // not from the message list.
  if (!prompt_text(GetParent(s->hwnd), tr("Report", "Жалоба"),
                   tr("What is wrong with this message?", "Что не так с этим сообщением?"), answer, sizeof answer))
    return;
  if (!is_online()) {
    add_system_line(t->uin, tr("No connection to the server.", "Нет связи с сервером."));
    return;
  }
  // In the general chat the report is about the message's sender; in other conversations it is
  // about the contact.
  int32_t about = t->uin == GeneralChatUin ? t->sender_uin : t->uin;
  OutgoingLine line;
  begin_line(&line, "REPORT", true);
  add_number_field(&line, about);
  add_number_field(&line, t->id);
  add_text_field(&line, answer[0] ? answer : "spam");
  send_request(&line, KIND_REPORT, about, 0);
}

void show_menu(HistoryViewState* s, int x, int y, bool keyboard) {
  POINT screen{x, y};
  int index = -1;
  // A menu opened by key acts on the selected message and has no mouse position, so it opens at a
  // fixed point near the window's corner.
  if (keyboard) {
    index = s->selected;
    screen = POINT{20, 20};
    ClientToScreen(s->hwnd, &screen);
  } else {
    POINT client = screen;
    ScreenToClient(s->hwnd, &client);
    index = message_at(s, client.y + s->scroll.scroll_y);
    // A right click also selects, which shows what the menu will act on; a click beside the
    // messages clears the selection.
    s->selected = index;
    InvalidateRect(s->hwnd, nullptr, FALSE);
  }
  Conversation* c = s->list;
  MenuTarget t{};
  t.uin = c->uin;
  if (index >= 0 && index < c->messages.count) {
    const Message* m = c->messages.items[index];
    t.message = m;
    t.id = m->id;
    t.local_seq = m->local_seq;
    t.sender_uin = m->sender_uin;
    t.direction = m->direction;
    t.text = text_dup(m->text);
    sender_name(c, m, t.name, sizeof t.name);
  }
  bool has = t.message != nullptr;
  // Only incoming messages can be reported, not those of the service contact, and in the general
  // chat only with a known sender.
  bool reportable = has && t.direction == 'i' && c->uin != ServiceUin &&
                    (c->uin != GeneralChatUin || t.sender_uin > 0);
  HMENU menu = create_popup_menu();
  append_menu_item(menu, 1, -1, tr("Copy message\tCtrl+C", "Копировать сообщение\tCtrl+C"), has ? 0 : MF_GRAYED);
  append_menu_item(menu, 2, -1, tr("Quote", "Цитировать"), has && c->input_box ? 0 : MF_GRAYED);
  append_menu_item(menu, 3, -1, tr("Copy the whole conversation", "Копировать всю переписку"), 0);
  append_menu_separator(menu);
  append_menu_item(menu, 4, -1, tr("Clear window", "Очистить окно"), 0);
  if (reportable) append_menu_item(menu, 5, -1, tr("Report this message...", "Пожаловаться на сообщение..."), 0);
  int command = track_popup_menu(menu, s->hwnd, screen.x, screen.y, 0);
  if (!IsWindow(s->hwnd) || state_of(s->hwnd) != s) {
    mem_free(t.text);
    return;
  }
  switch (command) {
    case 1: {
      if (!has) break;
      // The message as it was when the menu opened, even if it has gone since.
      Message copy{};
      int now = find_target(s, &t);
      ByteBuffer buffer;
      if (now >= 0) {
        append_copy_text(c->messages.items[now], t.name, &buffer);
      } else {
        copy.direction = t.direction;
        copy.text = t.text;
        append_copy_text(&copy, t.name, &buffer);
      }
      copy_buffer_to_clipboard(s->hwnd, &buffer);
      break;
    }
    case 2:
      if (has) quote_into_input(c, t.text);
      break;
    case 3: copy_messages(s->hwnd, -1); break;
    case 4: clear_window(s); break;
    case 5: report_message(s, &t); break;
    default: break;
  }
  mem_free(t.text);
}

// Links are tested first, then the paging row, then the messages, as a link lies inside a
// message's area.
void on_left_button(HistoryViewState* s, int x, int y) {
  SetFocus(s->hwnd);
  for (int i = 0; i < s->link_count; ++i) {
    const LinkRecord& link = s->links[i];
    if (x < link.rect.left || x >= link.rect.right || y < link.rect.top || y >= link.rect.bottom) continue;
    // The records date from the last paint and the list may have become shorter since.
    if (link.message < 0 || link.message >= s->list->messages.count) return;
    int length = 0;
    char* text = display_text(s->list->messages.items[link.message], &length);
    char full[HistoryLinkJoinLimit + 1];
    int n = link.link_length < HistoryLinkJoinLimit ? link.link_length : HistoryLinkJoinLimit;
    // The whole link is cut from the current text, up to 900 bytes. If the recorded range no
    // longer fits in it, the piece kept at painting is opened instead.
    if (link.link_start + n <= length) {
      mem_copy(full, text + link.link_start, n);
      full[n] = 0;
    } else {
      text_copy(full, link.text, sizeof full);
    }
    mem_free(text);
    open_link(full);
    return;
  }
  Conversation* c = s->list;
  // Adding the scroll position turns the client y into a content y, where the row takes up the
  // first 22 pixels.
  if (c->more_history && c->messages.count > 0 && y + s->scroll.scroll_y < HistoryPagingRowHeight) {
    page_back(c);  // refreshes the view without jumping to the bottom
    return;
  }
  int index = message_at(s, y + s->scroll.scroll_y);
  if (index != s->selected) {
    s->selected = index;
    InvalidateRect(s->hwnd, nullptr, FALSE);
  }
}

// Has to accept the same places as on_left_button, so that the hand appears just where a click
// opens a link or pages back.
bool over_link_or_paging(const HistoryViewState* s, int x, int y) {
  for (int i = 0; i < s->link_count; ++i) {
    const RECT& r = s->links[i].rect;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return s->list->more_history && s->list->messages.count > 0 && y + s->scroll.scroll_y < HistoryPagingRowHeight;
}

void free_state(HistoryViewState* s) {
  mem_free(s->tops);
  mem_free(s->separators);
  mem_free(s->cache);
  for (BodyEntry& e : s->bodies) {
    mem_free(e.text);
    body_layout_free(&e.layout);
  }
  mem_free(s);
}

LRESULT CALLBACK history_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  HistoryViewState* s = state_of(hwnd);
  switch (message) {
    case WM_NCCREATE: {
      CREATESTRUCTA* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
      // Fields not set below, such as the caches and counters, have to start at zero, which is
      // taken from mem_alloc.
      HistoryViewState* fresh = static_cast<HistoryViewState*>(mem_alloc(sizeof(HistoryViewState)));
      fresh->list = static_cast<Conversation*>(create->lpCreateParams);
      fresh->hwnd = hwnd;
      fresh->selected = -1;
      fresh->scroll.stick_to_bottom = true;
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(fresh));
      // Goes on to DefWindowProcA, whose result lets the creation continue.
      break;
    }
    case WM_NCDESTROY:
      if (s) {
        // Detached before freeing, so state_of gives null for whatever arrives later.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        free_state(s);
      }
      break;
    // paint fills the whole background off screen; erasing here as well would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      if (s) {
        paint(s);
        return 0;
      }
      break;
    case WM_SIZE:
      if (s) refresh(s, false);
      return 0;
    case WM_SHOWWINDOW:
      if (s && wparam) PostMessageA(hwnd, WM_APP + 60, 0, 0);  // visible only once this message is done
      break;
    case WM_APP + 60:
      // Does nothing if a paint has already brought the layout up to date.
      if (s && s->laid_count != s->list->messages.count) refresh(s, false);
      return 0;
    case WM_VSCROLL:
      if (s) on_vscroll(s, LOWORD(wparam));
      return 0;
    case WM_MOUSEWHEEL:
      if (s) {
        int notches = static_cast<short>(HIWORD(wparam)) / WHEEL_DELTA;
        // Fine wheels send less than a full notch: a delta of 40 divides to 0 and still counts as
        // one notch in its direction.
        if (notches == 0) notches = static_cast<short>(HIWORD(wparam)) > 0 ? 1 : -1;
        scroll_view(s, s->scroll.scroll_y + wheel_scroll_delta(notches));
      }
      return 0;
    case WM_LBUTTONDOWN:
      if (s) on_left_button(s, static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      return 0;
    case WM_SETCURSOR:
      if (s && LOWORD(lparam) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        SetCursor(LoadCursor(nullptr, over_link_or_paging(s, p.x, p.y) ? IDC_HAND : IDC_ARROW));
        // TRUE ends the handling; the default would put the class cursor back.
        return TRUE;
      }
      break;
    case WM_CONTEXTMENU:
      if (s) {
        // Windows sends -1 in place of a position when the menu is opened from the keyboard.
        bool keyboard = lparam == -1;
        show_menu(s, static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)), keyboard);
      }
      return 0;
    // Inside a dialog the arrow keys would otherwise move the focus between controls and not reach
    // WM_KEYDOWN.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (!s) break;
      if (GetKeyState(VK_CONTROL) < 0 && wparam == 'C') {
        if (s->selected >= 0) copy_messages(hwnd, s->selected);
        return 0;
      }
      if (GetKeyState(VK_CONTROL) < 0 && wparam == 'A') {
        copy_messages(hwnd, -1);
        return 0;
      }
      switch (wparam) {
        case VK_PRIOR: on_vscroll(s, SB_PAGEUP); return 0;
        case VK_NEXT: on_vscroll(s, SB_PAGEDOWN); return 0;
        case VK_HOME: on_vscroll(s, SB_TOP); return 0;
        case VK_END: on_vscroll(s, SB_BOTTOM); return 0;
        case VK_UP: on_vscroll(s, SB_LINEUP); return 0;
        case VK_DOWN: on_vscroll(s, SB_LINEDOWN); return 0;
        default: break;
      }
      break;
    default: break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

bool register_history_class() {
  static bool registered = false;
  // The class is registered once per process; a failed attempt is repeated at the next call.
  if (registered) return true;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = history_proc;
  wc.hInstance = shell.instance ? shell.instance : GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = HistoryClass;
  registered = RegisterClassA(&wc) != 0;
  return registered;
}

}  // namespace

// ---- Interfaces ---------------------------------------------------------------------------

HWND create_history_view(HWND parent, Conversation* list, int control_id) {
  if (!list || !register_history_class()) return nullptr;
  // Created at 10 by 10 pixels, below the 60 that ready_for_layout asks for, so the first layout
  // waits until the parent has placed the control. The conversation reaches WM_NCCREATE as the
  // creation parameter.
  return wide_create_window(WS_EX_CLIENTEDGE, HistoryClass, "", WS_CHILD | WS_VSCROLL | WS_TABSTOP | WS_CLIPCHILDREN,
                            0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id)),
                            shell.instance ? shell.instance : GetModuleHandleA(nullptr), list);
}

void refresh_history_view(void* view, bool to_bottom) {
  HistoryViewState* s = state_of(static_cast<HWND>(view));
  if (s) refresh(s, to_bottom);
}

void reset_history_view_layout(HWND view) {
  HistoryViewState* s = state_of(view);
  if (!s) return;
  // No client width is -1, so refresh drops every cached height even if width and font handle are
  // unchanged.
  s->cache_width = -1;
  refresh(s, false);
}

bool find_in_history_view(HWND view, const char* text) {
  HistoryViewState* s = state_of(view);
  if (!s) return false;
  int found = find_message_backwards(&s->list->messages, s->selected, text);
  if (found < 0) return false;
  // The search starts before the selection, so repeating it goes on to the next older match.
  s->selected = found;
  // tops must describe the current list before it is indexed with the found message.
  if (s->laid_count != s->list->messages.count) refresh(s, false);
  // Places the match a third of the way down: top 2000 in a view of 600 scrolls to 1800, leaving
  // some earlier messages in sight.
  if (s->laid_count == s->list->messages.count) scroll_view(s, s->tops[found] - s->scroll.view_height / 3);
  InvalidateRect(view, nullptr, FALSE);
  return true;
}

// A negative index copies the whole conversation, otherwise the one message.
void copy_messages(HWND view, int index) {
  HistoryViewState* s = state_of(view);
  if (!s) return;
  const MessageList* list = &s->list->messages;
  ByteBuffer buffer;
  for (int i = 0; i < list->count; ++i) {
    if (index >= 0 && i != index) continue;
    char name[160];
    sender_name(s->list, list->items[i], name, sizeof name);
    append_copy_text(list->items[i], name, &buffer);
  }
  // With nothing to copy, the clipboard keeps what it holds.
  if (buffer.length == 0) {
    buffer_free(&buffer);
    return;
  }
  copy_buffer_to_clipboard(view, &buffer);
}
