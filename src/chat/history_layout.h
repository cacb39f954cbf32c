// The arithmetic of the history view, apart from any window: where links
// start and end, how a message body breaks into runs and lines by pixel
// width (the measure is injected, so the same code lays out for the screen
// and for tests), where day separators fall and how tall the content is,
// the texts of copying and quoting, the search, and the list operations the
// view performs (clearing and reloading keep own messages still waiting for
// their OK).
#pragma once

#include <cstdint>

#include "chat/history_file.h"
#include "foundation/text.h"

struct Conversation;

const int HistoryLinkPieceSize = 300;  // bytes of one recorded link piece, with its zero
const int HistoryLinkJoinLimit = 900;  // bytes of a link rebuilt from its pieces
const int HistoryLineRunLimit = 160;
const int HistorySmileySize = 20;
const int HistoryPagingRowHeight = 22;
const int HistoryDaySeparatorHeight = 22;

// ---- Links ---------------------------------------------------------------------------
// When a link starts at text[pos] (a prefix "http://", "https://", "www." or
// "zorvi://" in exact case, at the start or after a newline, a space or "("),
// its length without the trailing "!", ",", "." and "?" (the first character
// always stays); otherwise 0.
int link_length_at(const char* text, int length, int pos);

// ---- Body layout ----------------------------------------------------------------------
// Pixel widths in the body's font. `width` measures n bytes of text;
// `height` is the font height (a line is one pixel taller).
struct TextMeasure {
  int (*width)(void* context, const char* text, int n);
  void* context;
  int height;
  int space_width;
  // Links are drawn in their own font; null measures them like text.
  int (*link_width)(void* context, const char* text, int n);
};
// A smiley code at text (of `length` bytes left): its index, and the code's
// length in *code_length; -1 when none starts there.
typedef int (*SmileyMatcher)(const char* text, int length, int* code_length);

enum BodyRunKind : int32_t { RunText = 0, RunSpace = 1, RunSmiley = 2, RunLink = 3 };

struct BodyRun {
  int32_t kind;     // BodyRunKind
  int32_t start;    // byte offset in the text
  int32_t length;
  int32_t x;        // from the body's left edge
  int32_t width;
  int32_t smiley;   // smiley index for RunSmiley
};
struct BodyLine {
  int32_t first_run;
  int32_t run_count;
  int32_t y;        // from the body's top
  int32_t height;
};
struct BodyLayout {
  BodyRun* runs; int run_count; int run_capacity;
  BodyLine* lines; int line_count; int line_capacity;
  int32_t height;
};

// Lays out `length` bytes of display text within `width` pixels and returns
// the body's height. `out` (may be null when only the height is wanted) is
// refilled; free it with body_layout_free.
int layout_body(const char* text, int length, int width, const TextMeasure* measure,
                SmileyMatcher smileys, BodyLayout* out);
void body_layout_free(BodyLayout* layout);

// ---- Vertical layout -------------------------------------------------------------------
// The content's first y: 22 when the paging row shows (a non-empty list with
// more history), else 4.
int history_content_top(int message_count, bool more_history);
// The first message, or one on another local day than the one before it.
bool has_day_separator(const MessageList* list, int index);
// A system line's height from its wrapped text height; another message's
// from its body height.
int system_line_height(int text_height);
int message_block_height(int body_height);
// Body widths for a view of client width w.
inline int system_text_width(int w) { return w - 16; }
inline int body_text_width(int w) { return w - 24; }

// ---- Scrolling -------------------------------------------------------------------------
struct ScrollState {
  int32_t scroll_y;
  int32_t content_height;
  int32_t view_height;
  bool stick_to_bottom;
};
int max_scroll(const ScrollState* s);
// After a new layout of height new_height: bottom when sticking or asked,
// otherwise near-top positions follow content inserted above; then clamped.
void scroll_after_layout(ScrollState* s, int new_height, bool to_bottom);
// Moves to y (clamped) and works out stick_to_bottom again.
void scroll_to(ScrollState* s, int y);
// Offset for a notch count of the wheel (positive = away from the user = up).
int wheel_scroll_delta(int notches);

// ---- Texts -----------------------------------------------------------------------------
// The header after the name, " (time)" plus the auto-reply and offline
// markers, with the given time text.
void format_header_rest(const Message* message, const char* time_text, char* dst, int size);
// The copying time: "%02d:%02d" today, "%02d.%02d.%04d %02d:%02d" otherwise.
void format_copy_time(uint32_t time, char* dst, int size);
// One message as copying writes it (display code page), appended to the
// buffer (not terminated); `name` is the sender as the header shows it.
void append_copy_text(const Message* message, const char* name, ByteBuffer* out);
// "> " before the first line, "\r\n> " for every newline, "\r\n" at the end.
// Returns the length written.
int make_quote(const char* text, char* dst, int size);

// ---- Search ----------------------------------------------------------------------------
// Backwards from one before `selected` (or from the last message when -1),
// wrapping around once, the first message whose display text holds `needle`
// without regard to case; -1 when none does or the needle is empty.
int find_message_backwards(const MessageList* list, int selected, const char* needle);

// ---- List operations of the view ---------------------------------------------------------
// Frees the in-memory messages except own ones still waiting for their OK,
// which stay listed; the file is not touched.
void clear_keeping_pending(MessageList* list);
// Page back from the file: frees what is loaded (pending own messages
// kept), reads the newest previous+100 and sets more_history when more
// came than before. Used when offline or when no server id is known.
void reload_older_from_file(Conversation* conversation);
// Paging back as the view's top row asks: from the server when connected
// and a message carries a server id, otherwise from the file.
void page_back(Conversation* conversation);
