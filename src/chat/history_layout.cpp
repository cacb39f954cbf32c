/*
 * Turns message text into lines of positioned runs, and keeps the scroll, search, quote and list
 * rules that a history window applies to them. layout_body walks the text once and cuts it into
 * blanks, links, smileys and words, tried in that order. place_breakable and add_run position the
 * pieces through a shared BodyBuilder, while end_line closes lines and adds up the height. The
 * scroll functions hold a ScrollState within its content and remember whether it follows the
 * bottom. Clearing and reloading first lift pending own messages out of the list, because emptying
 * it frees what is still there, and insert them again afterwards.
 */
#include "chat/history_layout.h"

#include <cstdio>

#include "chat/conversation.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "platform/platform.h"
#include "protocol/session.h"

// ---- Links ---------------------------------------------------------------------------

namespace {

const char* const LinkPrefixes[] = {"http://", "https://", "www.", "zorvi://"};

bool ends_link(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0; }

bool starts_with(const char* text, int length, const char* prefix) {
  int n = text_length(prefix);
  // The length is tested first, so the comparison does not run past the bytes that are left.
  return n <= length && text_compare_n(text, prefix, n) == 0;
}

}  // namespace

int link_length_at(const char* text, int length, int pos) {
  if (!text || pos < 0 || pos >= length) return 0;
  if (pos > 0) {
    char before = text[pos - 1];
    if (before != '\n' && before != ' ' && before != '(') return 0;
  }
  bool prefixed = false;
  for (const char* prefix : LinkPrefixes) prefixed = prefixed || starts_with(text + pos, length - pos, prefix);
  if (!prefixed) return 0;
  int end = pos;
  while (end < length && !ends_link(text[end])) ++end;
  while (end - pos > 1) {
    char last = text[end - 1];
    if (last != '!' && last != ',' && last != '.' && last != '?') break;
    --end;
  }
  return end - pos;
}

// ---- Body layout ----------------------------------------------------------------------

namespace {

// The running state of one layout pass. x and y are the next free position, and line_first_run is
// the index in out->runs where the open line begins. With a null out the same steps run and just
// the height is kept.
struct BodyBuilder {
  const char* text;
  int length;
  int width;
  const TextMeasure* measure;
  BodyLayout* out;
  int y;
  int x;
  int line_runs;
  bool line_has_smiley;
  bool first_line;
  int line_first_run;
};

int measure(const BodyBuilder* b, int kind, int start, int n) {
  if (n <= 0) return 0;
  const TextMeasure* m = b->measure;
  return (kind == RunLink && m->link_width ? m->link_width : m->width)(m->context, b->text + start, n);
}

int line_height(const BodyBuilder* b) {
  int h = b->measure->height + 1;
  // A smiley is 20 pixels high and a line has one pixel to spare, hence 21. With a 16-pixel font a
  // plain line takes 17 pixels and a line with a smiley 21.
  if (b->line_has_smiley && h < 21) h = 21;
  return h;
}

template <typename T>
void grow(T** items, int* capacity, int needed) {
  if (needed <= *capacity) return;
  int cap = *capacity ? *capacity : 16;
  while (cap < needed) cap *= 2;
  *items = static_cast<T*>(mem_realloc(*items, cap * static_cast<int>(sizeof(T))));
  *capacity = cap;
}

// Closes the current line, even an empty one (an empty line still takes its
// height: it stands for a blank line of the text).
void end_line(BodyBuilder* b) {
  int h = line_height(b);
  if (b->out) {
    grow(&b->out->lines, &b->out->line_capacity, b->out->line_count + 1);
    BodyLine* line = &b->out->lines[b->out->line_count++];
    line->first_run = b->line_first_run;
    line->run_count = b->line_runs;
    line->y = b->y;
    line->height = h;
    // The next run is stored at this index, so lines cover the run array without gaps.
    b->line_first_run = b->out->run_count;
  }
  b->y += h;
  b->x = 0;
  b->line_runs = 0;
  b->line_has_smiley = false;
  b->first_line = false;
}

void add_run(BodyBuilder* b, int kind, int start, int n, int w, int smiley) {
  // A full line is closed before the run is stored, so the run lands at x 0 of the next line.
  if (b->line_runs >= HistoryLineRunLimit) end_line(b);
  if (b->out) {
    grow(&b->out->runs, &b->out->run_capacity, b->out->run_count + 1);
    BodyRun* run = &b->out->runs[b->out->run_count++];
    run->kind = kind;
    run->start = start;
    run->length = n;
    run->x = b->x;
    run->width = w;
    run->smiley = smiley;
  }
  b->x += w;
  b->line_runs += 1;
  if (kind == RunSmiley) b->line_has_smiley = true;
}

int remaining(const BodyBuilder* b) { return b->width - b->x; }

// How many bytes from start (at least one) fit into `room` pixels.
int fitting_bytes(const BodyBuilder* b, int kind, int start, int n, int room) {
  // The search starts at 1 without measuring it, so the result is 1 even when a single byte is too
  // wide. place_breakable checks that case itself.
  int lo = 1, hi = n;
  while (lo < hi) {  // the largest count whose width fits
    // Rounding up is needed: with lo 1 and hi 2 a mid of 1 would leave lo unchanged and loop
    // forever.
    int mid = (lo + hi + 1) / 2;
    if (measure(b, kind, start, mid) <= room) lo = mid; else hi = mid - 1;
  }
  return lo;
}

// A word or a link: on this line when it fits; on a new line when it fits
// there; else cut at character boundaries, a piece per line.
// min_room: a link never starts in less room on a non-empty line; a word
// too long for any line is cut only when at least that much is left.
void place_breakable(BodyBuilder* b, int kind, int start, int n, int min_room, bool always) {
  if (always && b->line_runs > 0 && remaining(b) < min_room) end_line(b);
  int w = measure(b, kind, start, n);
  if (w <= remaining(b)) {
    add_run(b, kind, start, n, w, -1);
    return;
  }
  if (b->line_runs > 0 && w <= b->width) {
    end_line(b);
    add_run(b, kind, start, n, w, -1);
    return;
  }
  if (b->line_runs > 0 && remaining(b) < min_room) end_line(b);
  while (n > 0) {
    int room = remaining(b);
    int fit = room > 0 ? fitting_bytes(b, kind, start, n, room) : 0;
    // A single byte too wide for a used line moves to the next one. On an empty line it is placed
    // regardless, which lets the loop move on however narrow the body is.
    if (fit <= 0 || (fit == 1 && measure(b, kind, start, 1) > room && b->line_runs > 0)) {
      end_line(b);
      continue;
    }
    int piece_width = measure(b, kind, start, fit);
    add_run(b, kind, start, fit, piece_width, -1);
    start += fit;
    n -= fit;
    // The last piece leaves its line open, so the text after a cut word goes on beside it.
    if (n > 0) end_line(b);
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_word(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int layout_body(const char* text, int length, int width, const TextMeasure* m, SmileyMatcher smileys,
                BodyLayout* out) {
  // Counts are cleared before the input checks, so empty input leaves an empty layout. The arrays
  // keep their capacity for the next use.
  if (out) {
    out->run_count = 0;
    out->line_count = 0;
    out->height = 0;
  }
  if (!text || length <= 0 || !m || !m->width) return 0;
  // place_breakable needs at least one pixel on an empty line, or its loop would close lines
  // without end.
  if (width < 1) width = 1;
  BodyBuilder b{text, length, width, m, out, 0, 0, 0, false, true, 0};
  int i = 0;
  while (i < length) {
    char c = text[i];
    // Skipping the carriage return makes "\r\n" a single line break.
    if (c == '\r') {
      ++i;
      continue;
    }
    if (c == '\n') {
      end_line(&b);
      ++i;
      continue;
    }
    if (is_blank(c)) {
      int j = i;
      while (j < length && is_blank(text[j])) ++j;
      // Blanks at the start of any line but the first are dropped, so a wrapped line begins with
      // its word. A blank run may pass the right edge; the next word then finds no room and wraps.
      // A tab counts as one space.
      if (b.line_runs > 0 || b.first_line) add_run(&b, RunSpace, i, j - i, m->space_width * (j - i), -1);
      i = j;
      continue;
    }
    // Links go before smileys, so a smiley code inside an address stays part of the link.
    int link = link_length_at(text, length, i);
    if (link > 0) {
      place_breakable(&b, RunLink, i, link, 40, true);
      i += link;
      continue;
    }
    int code_length = 0;
    int smiley = smileys ? smileys(text + i, length - i, &code_length) : -1;
    if (smiley >= 0 && code_length > 0) {
      if (b.line_runs > 0 && HistorySmileySize > remaining(&b)) end_line(&b);
      add_run(&b, RunSmiley, i, code_length, HistorySmileySize, smiley);
      i += code_length;
      continue;
    }
    int j = i + 1;
    while (j < length && !ends_word(text[j])) {
      int ignored = 0;
      if (link_length_at(text, length, j) > 0) break;
      if (smileys && smileys(text + j, length - j, &ignored) >= 0 && ignored > 0) break;
      ++j;
    }
    place_breakable(&b, RunText, i, j - i, 30, false);
    i = j;
  }
  // A final newline adds no blank line: "a\n" gives one line, while "a\n\nb" gives three.
  if (b.line_runs > 0) end_line(&b);
  if (out) out->height = b.y;
  return b.y;
}

void body_layout_free(BodyLayout* layout) {
  if (!layout) return;
  mem_free(layout->runs);
  mem_free(layout->lines);
  *layout = BodyLayout{};
}

// ---- Vertical layout -------------------------------------------------------------------

int history_content_top(int message_count, bool more_history) {
  return message_count > 0 && more_history ? HistoryPagingRowHeight : 4;
}

bool has_day_separator(const MessageList* list, int index) {
  if (!list || index < 0 || index >= list->count) return false;
  if (index == 0) return true;
  return !same_day(list->items[index - 1]->time, list->items[index]->time);
}

int system_line_height(int text_height) { return text_height + 8; }
// The 26 pixels are 18 for the header above the body and 8 below it, so a 17-pixel body makes a
// block of 43. The painting code starts the body at the same 18.
int message_block_height(int body_height) { return body_height + 26; }

// ---- Scrolling -------------------------------------------------------------------------

int max_scroll(const ScrollState* s) {
  int m = s->content_height - s->view_height;
  return m > 0 ? m : 0;
}

namespace {
void clamp_scroll(ScrollState* s) {
  if (s->scroll_y > max_scroll(s)) s->scroll_y = max_scroll(s);
  // The lower bound comes last, so content shorter than the view ends up at 0.
  if (s->scroll_y < 0) s->scroll_y = 0;
}
}  // namespace

void scroll_after_layout(ScrollState* s, int new_height, bool to_bottom) {
  int old_height = s->content_height;
  s->content_height = new_height;
  if (s->stick_to_bottom || to_bottom) {
    s->scroll_y = max_scroll(s);
    s->stick_to_bottom = true;
  } else if (old_height != 0 && s->scroll_y < 24) {
    // Keeps the same messages in sight when older ones are put above them: at 10, growth from 500
    // to 900 moves the position to 410. A zero old height means there was no earlier layout to
    // follow.
    s->scroll_y += new_height - old_height;
  }
  clamp_scroll(s);
}

void scroll_to(ScrollState* s, int y) {
  s->scroll_y = y;
  clamp_scroll(s);
  // Four pixels of slack count as the bottom: with content 1000 and view 400, any position from
  // 596 on sticks.
  s->stick_to_bottom = s->scroll_y >= s->content_height - s->view_height - 4;
}

int wheel_scroll_delta(int notches) { return -48 * notches; }

// ---- Texts -----------------------------------------------------------------------------

void format_header_rest(const Message* m, const char* time_text, char* dst, int size) {
  char text[160];
  std::snprintf(text, sizeof text, " (%s)%s%s", time_text ? time_text : "",
                flags_have(m, 'a') ? tr("  auto-reply", "  автоответ") : "",
                m->direction == 'i' && flags_have(m, 'o')
                    ? tr("  - while you were offline", "  - пока вас не было")
                    : "");
  text_copy(dst, text, size);
}

void format_copy_time(uint32_t time, char* dst, int size) {
  format_time(time, !same_day(time, now_server()), dst, size);
}

void append_copy_text(const Message* m, const char* name, ByteBuffer* out) {
  const char* utf8 = m->text ? m->text : "";
  // No character takes more bytes in the single-byte display code page than in UTF-8, so the
  // source length plus the zero is enough.
  int size = text_length(utf8) + 1;
  char* body = static_cast<char*>(mem_alloc(size));
  utf8_to_local(body, size, utf8);
  if (m->direction == 's') {
    buffer_append_text(out, "*** ");
  } else {
    char when[40];
    char rest[200];
    format_copy_time(m->time, when, sizeof when);
    format_header_rest(m, when, rest, sizeof rest);
    buffer_append_text(out, name ? name : "");
    buffer_append_text(out, rest);
    buffer_append_text(out, "\n");
  }
  buffer_append_text(out, body);
  buffer_append_text(out, "\n");
  mem_free(body);
}

// Writes at most size - 1 bytes and then the zero, cutting off what does not fit. "a\nb" becomes
// "> a\r\n> b\r\n", 10 bytes.
int make_quote(const char* text, char* dst, int size) {
  if (!dst || size <= 0) return 0;
  int n = 0;
  auto put = [&](const char* s) {
    for (; *s && n < size - 1; ++s) dst[n++] = *s;
  };
  put("> ");
  for (const char* p = text ? text : ""; *p && n < size - 1; ++p) {
    if (*p == '\n') {
      put("\r\n> ");
    } else if (*p != '\r') {
      dst[n++] = *p;
    }
  }
  put("\r\n");
  dst[n] = 0;
  return n;
}

// ---- Search ----------------------------------------------------------------------------

int find_message_backwards(const MessageList* list, int selected, const char* needle) {
  if (!list || list->count == 0 || !needle || !needle[0]) return -1;
  // With message 0 selected the start is -1, which the wrap below turns into the last message.
  int start = selected >= 0 && selected < list->count ? selected - 1 : list->count - 1;
  char* shown = nullptr;
  int shown_size = 0;
  int found = -1;
  for (int k = 0; k < list->count && found < 0; ++k) {
    // The remainder of a negative number is negative in C++, so the count is added back: start 1,
    // step 3, count 5 gives -2 and then 3. The selected message is tried last.
    int i = ((start - k) % list->count + list->count) % list->count;
    const char* text = list->items[i]->text ? list->items[i]->text : "";
    int need = text_length(text) + 1;
    if (need > shown_size) {
      mem_free(shown);
      shown_size = need;
      shown = static_cast<char*>(mem_alloc(shown_size));
    }
    utf8_to_local(shown, shown_size, text);
    if (text_find_nocase(shown, needle)) found = i;
  }
  mem_free(shown);
  return found;
}

// ---- List operations of the view ---------------------------------------------------------

namespace {

bool waiting_for_ok(const Message* m) { return m->direction == 'o' && m->local_seq != 0 && m->state == StatePending; }

// Takes the pending own messages out of the list (not freed); returns them
// in a heap array of *count pointers.
Message** take_pending(MessageList* list, int* count) {
  *count = 0;
  // The extra slot keeps the size above zero for an empty list.
  Message** kept = static_cast<Message**>(mem_alloc((list->count + 1) * static_cast<int>(sizeof(Message*))));
  int w = 0;
  for (int i = 0; i < list->count; ++i) {
    Message* m = list->items[i];
    // The others close up towards the front in their old order, and the shortened count then hides
    // the leftover pointers behind them.
    if (waiting_for_ok(m)) kept[(*count)++] = m; else list->items[w++] = m;
  }
  list->count = w;
  return kept;
}

void put_back(MessageList* list, Message** kept, int count) {
  for (int i = 0; i < count; ++i) message_list_insert(list, kept[i]);
  mem_free(kept);
}

}  // namespace

void clear_keeping_pending(MessageList* list) {
  if (!list) return;
  int count = 0;
  Message** kept = take_pending(list, &count);
  message_list_clear(list);
  put_back(list, kept, count);
}

void reload_older_from_file(Conversation* c) {
  if (!c) return;
  int count = 0;
  Message** kept = take_pending(&c->messages, &count);
  int before = 0;
  // Counted while the old messages are still listed, with system lines and pending ones left out,
  // so that it compares with what the file returns.
  for (int i = 0; i < c->messages.count; ++i)
    if (c->messages.items[i]->direction != 's') ++before;
  message_list_clear(&c->messages);
  c->file_count += PagingStep;
  history_load(c->uin, &c->messages, c->file_count);
  // Must come before put_back, or the pending messages would pass for older ones from the file. If
  // 100 were listed and 100 come back, there is nothing more to page to.
  c->more_history = c->messages.count > before;
  put_back(&c->messages, kept, count);
  refresh_conversation(c, false);
}

void page_back(Conversation* c) {
  if (!c) return;
  bool has_server_id = false;
  for (int i = 0; i < c->messages.count && !has_server_id; ++i) has_server_id = c->messages.items[i]->id > 0;
  if (has_server_id && is_online()) {
    fetch_older_messages(c);
  } else {
    reload_older_from_file(c);
  }
}
