/*
 * Keeps conversations in memory and moves messages between the server, the history file and the
 * windows. A sent message waits under a local number until the server's answer finds it by that
 * number and it is filed. An incoming one is checked for repeats, listed and filed, then either
 * marked seen or counted as unread. The unread counts of the conversation, the contact and the
 * total must change together. Records outlive their windows: closing a tab only clears the
 * pointers, while an account change or a reset frees the records.
 */
#include "chat/conversation.h"

#include <cstdio>

#include "app/settings.h"
#include "app/sound_seam.h"
#include "app/tray_seam.h"
#include "chat/conversation_window_seam.h"
#include "chat/history_view_seam.h"
#include "contacts/contact_list_seam.h"
#include "contacts/roster.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "notify/toast_seam.h"
#include "protocol/commands.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "protocol/session.h"

Conversations conversations = {nullptr, 0, 0, 0, 0, 0, 0};

namespace {

// Only the pointer is kept, so the observer's record must stay alive while it is set.
const ConversationObserver* observer = nullptr;
const int DeliveredSearchDepth = 300;  // DELIVERED looks at this many newest messages
const int HistoryMergeDepth = 20;      // HM compares with this many newest messages
const int ServerHistoryCount = 20;
const int GeneralChatHistoryCount = 50;
const int OlderHistoryCount = 30;

// Observers may leave members null. The do/while form makes the macro a single statement, so it
// also fits an if without braces.
#define NOTIFY(member, ...) \
  do {                      \
    if (observer && observer->member) observer->member(__VA_ARGS__); \
  } while (0)

// A typing_until of 0 means "not typing", so a deadline that wraps to exactly 0 is moved to 1.
uint32_t tick_nonzero(uint32_t t) { return t ? t : 1; }

// Sets only the fields that start with a value; the others, such as window and unread, are read
// elsewhere as null or zero, which mem_alloc has to supply.
Conversation* create_conversation(int32_t uin) {
  Conversation* c = static_cast<Conversation*>(mem_alloc(sizeof(Conversation)));
  c->uin = uin;
  c->more_history = true;
  c->file_count = OpenLoadCount;
  history_load(uin, &c->messages, OpenLoadCount);
  // Capacity goes 16, 32, 64 and so on. The array holds pointers, so a Conversation keeps its
  // address when the array moves.
  if (conversations.count == conversations.capacity) {
    int next = conversations.capacity ? conversations.capacity * 2 : 16;
    conversations.items = static_cast<Conversation**>(
        mem_realloc(conversations.items, next * static_cast<int>(sizeof(Conversation*))));
    conversations.capacity = next;
  }
  conversations.items[conversations.count++] = c;
  return c;
}

// Keeps the pointer array and its capacity for the next account; reset_conversations frees that
// too.
void free_all_conversations() {
  for (int i = 0; i < conversations.count; ++i) {
    message_list_free(&conversations.items[i]->messages);
    mem_free(conversations.items[i]);
  }
  conversations.count = 0;
  conversations.total_unread = 0;
  conversations.general_chat_unread = 0;
}

// The UTF-8 form of a local text, on the heap (mem_free).
char* utf8_copy(const char* local, int length) {
  // Allows three UTF-8 bytes for each local byte, enough for a character of a single-byte code
  // page: 10 bytes get 34.
  int size = length * 3 + 4;
  // The text may be a piece from the middle of a longer one, so it is copied to get a terminator.
  char* chunk = static_cast<char*>(mem_alloc(length + 1));
  mem_copy(chunk, local, length);
  char* out = static_cast<char*>(mem_alloc(size));
  local_to_utf8(out, size, chunk);
  mem_free(chunk);
  return out;
}

void local_name(const Contact* contact, char* dst, int size) {
  utf8_to_local(dst, size, display_name(contact));
}

// Searches from the newest. Number 0 marks messages that wait for no answer, so it never matches.
Message* find_outgoing_by_seq(Conversation* c, uint32_t seq) {
  if (seq == 0) return nullptr;
  for (int i = c->messages.count - 1; i >= 0; --i) {
    Message* m = c->messages.items[i];
    if (m->direction == 'o' && m->local_seq == seq) return m;
  }
  return nullptr;
}

// A record whose time changed goes back to its place in the order.
void reposition(MessageList* list, Message* message) {
  // Takes the pointer out of the list and inserts it again without freeing the message. The new
  // time must be set before the call, since the insertion goes by it.
  for (int i = 0; i < list->count; ++i) {
    if (list->items[i] != message) continue;
    mem_move(list->items + i, list->items + i + 1, (list->count - i - 1) * static_cast<int>(sizeof(Message*)));
    list->count--;
    message_list_insert(list, message);
    return;
  }
}

bool online() { return is_online(); }

void request_profile_if_nameless(const Contact* contact) {
  if (contact && contact->membership != InList && !contact->nick[0] && online())
    request_info(contact->uin, KIND_INFO_CONTACT);
}

void layout_for(Conversation* c) {
  if (c && c->window) layout_window(c->window);
}

// A message counts as seen at once only when its tab is the active one of the foreground window.
bool is_front_tab(const Conversation* c) {
  return c->window && is_foreground_window(c->window) && active_conversation(c->window) == c;
}

bool is_chunk_gap(char ch) { return ch == ' ' || ch == '\n'; }

// The next chunk from pos: its start and length; pos moves past it and the
// spaces and newlines after it. False when nothing is left.
bool next_chunk(const char* text, int length, int* pos, int* start, int* size) {
  if (*pos >= length) return false;
  int at = *pos;
  int remaining = length - at;
  int n = remaining;
  if (remaining > SendChunkBytes) {
    n = SendChunkBytes;
    // Looks backwards for the last space or newline within the limit. Reading text[at +
    // SendChunkBytes] stays inside the text because more than that remains. Without a gap the cut
    // falls at the full limit, inside a word.
    for (int k = SendChunkBytes; k >= SendChunkSearchEnd; --k)
      if (is_chunk_gap(text[at + k])) {
        n = k;
        break;
      }
  }
  *start = at;
  *size = n;
  at += n;
  // The gap at the cut is dropped, so the next chunk does not begin with a space or newline.
  if (remaining > SendChunkBytes)
    while (at < length && is_chunk_gap(text[at])) ++at;
  *pos = at;
  return n > 0;
}

}  // namespace

// ---- Records and windows ------------------------------------------------------------

Conversation* find_conversation(int32_t uin) {
  for (int i = 0; i < conversations.count; ++i)
    if (conversations.items[i]->uin == uin) return conversations.items[i];
  return nullptr;
}

// Unlike find_conversation this never reports "none": it creates the record and loads its newest
// history from the file.
Conversation* get_conversation(int32_t uin) {
  Conversation* c = find_conversation(uin);
  return c ? c : create_conversation(uin);
}

// Gets the record, gives it a window if it has none, asks for server history and then shows the
// window, in front or quietly. It may be called again for a conversation that is already open.
void open_conversation(int32_t uin, bool activate) {
  if (uin <= 0) return;
  Conversation* c = get_conversation(uin);
  Contact* contact = get_or_create_contact(uin);
  request_profile_if_nameless(contact);
  if (!c->window) {
    // With tabs on, the conversation joins the newest window; a new one is created only when there
    // is none.
    MessageWindow* w = settings.tabs ? newest_message_window() : nullptr;
    if (!w) w = create_message_window();
    if (!w) return;
    add_conversation_tab(w, c);
    // Everything below works through c->window, so it is filled in if adding the tab has not done
    // so.
    if (!c->window) c->window = w;
  }
  // Asked once per record, not per opening, since closing the tab leaves the flag set. When
  // offline the flag stays clear and a later opening asks.
  if (!c->server_history_requested && online()) {
    request_history(uin, 0, uin == GeneralChatUin ? GeneralChatHistoryCount : ServerHistoryCount);
    c->server_history_requested = true;
  }
  MessageWindow* w = c->window;
  // A window's only tab is activated even for a quiet opening, as there is no other tab to show.
  if (window_tab_count(w) == 1 || activate) activate_conversation_tab(w, c);
  if (activate) {
    bring_window_to_front(w);
    mark_seen(c);
  } else {
    show_window_quietly(w);
  }
  if (c->history_view) refresh_history_view(c->history_view, true);
  update_window_title(w);
  load_contact_avatar(contact);
}

// Detaches the record from its window; messages and unread counts stay. A "typing" notice still
// standing is withdrawn first.
void close_conversation_tab(Conversation* c) {
  if (!c) return;
  if (c->typing_sent && online()) send_typing(c->uin, false);
  c->typing_sent = false;
  c->window = nullptr;
  c->history_view = nullptr;
  c->input_box = nullptr;
}

void on_tab_activated(Conversation* c) {
  if (!c) return;
  // Switching tabs in a background window does not count as reading.
  if (c->window && is_foreground_window(c->window)) mark_seen(c);
  if (c->history_view) refresh_history_view(c->history_view, true);
  load_contact_avatar(find_contact(c->uin));
}

// Clears the unread counts and tells the server how far the messages were read.
void mark_seen(Conversation* c) {
  if (!c) return;
  // The general chat has a counter of its own and sends no read notice.
  if (c->uin == GeneralChatUin) {
    conversations.general_chat_unread = 0;
    repaint_list();
    return;
  }
  const Message* newest = nullptr;
  for (int i = c->messages.count - 1; i >= 0 && !newest; --i) {
    const Message* m = c->messages.items[i];
    // Only incoming messages with a server id can be named in a read notice.
    if (m->direction == 'i' && m->id > 0) newest = m;
  }
  Contact* contact = find_contact(c->uin);
  if (c->unread > 0 || (contact && contact->unread > 0)) {
    // Must happen before c->unread is cleared, as the total goes down by exactly that amount.
    conversations.total_unread -= c->unread;
    if (conversations.total_unread < 0) conversations.total_unread = 0;
    c->unread = 0;
    if (contact) contact->unread = 0;
    rebuild_rows();
    tray_update();
  }
  // The same id is not reported twice. When offline last_read_sent stays as it was, so a later
  // call sends the notice.
  if (newest && newest->id != c->last_read_sent && online()) {
    send_read(c->uin, newest->id);
    c->last_read_sent = newest->id;
  }
}

// The line goes only into the list in memory; nothing here writes it to the history file.
void add_system_line(int32_t uin, const char* text) {
  if (uin <= 0) return;
  Conversation* c = get_conversation(uin);
  char* utf8 = utf8_copy(text ? text : "", text_length(text));
  Message* m = make_message('s', 0, 0, "", utf8, 0);
  mem_free(utf8);
  message_list_insert(&c->messages, m);
  if (c->history_view) refresh_history_view(c->history_view, true);
  NOTIFY(system_line, uin, text ? text : "");
}

void refresh_conversation(Conversation* c, bool to_bottom) {
  if (!c) return;
  if (c->history_view) refresh_history_view(c->history_view, to_bottom);
  if (c->window) repaint_window(c->window);
}

void refresh_contact_windows(int32_t uin) {
  // A change of the own contact can concern every window, not just one conversation.
  if (uin != 0 && uin == session.own_uin) {
    relayout_all_windows();
    return;
  }
  Conversation* c = find_conversation(uin);
  if (!c || !c->window) return;
  layout_window(c->window);
  update_window_title(c->window);
  repaint_window(c->window);
  if (c->history_view) refresh_history_view(c->history_view, false);
}

// Conversations in memory come first, then contacts that have an unread count. Only the first
// match is opened.
void open_first_unread() {
  for (int i = 0; i < conversations.count; ++i)
    if (conversations.items[i]->unread > 0) {
      open_conversation(conversations.items[i]->uin, true);
      return;
    }
  for (int i = 0; i < roster.contact_count; ++i)
    if (roster.contacts[i]->unread > 0) {
      open_conversation(roster.contacts[i]->uin, true);
      return;
    }
}

// ---- Account -------------------------------------------------------------------------------

void conversations_begin_account(int32_t own_uin) {
  // Signing in again with the same account keeps everything, and a first sign-in has nothing to
  // clear.
  if (own_uin == 0 || own_uin == conversations.account_uin) return;
  if (conversations.account_uin != 0) {
    // Another account signed in: nothing of the previous one may show.
    close_all_conversation_windows();
    // Comes after the windows are closed, because their tabs refer to the records freed here.
    free_all_conversations();
    clear_roster();
    rebuild_rows();
    tray_update();
  }
  conversations.account_uin = own_uin;
}

// No answer can be matched to messages sent over the lost connection, so those still pending
// become unconfirmed.
void conversations_connection_lost() {
  for (int k = 0; k < conversations.count; ++k) {
    Conversation* c = conversations.items[k];
    bool changed = false;
    for (int i = 0; i < c->messages.count; ++i) {
      Message* m = c->messages.items[i];
      if (m->direction != 'o' || m->local_seq == 0 || m->state != StatePending) continue;
      history_append_message(c->uin, m);
      m->state = StateUnconfirmed;
      // A nonzero local_seq means "waiting for an answer and not yet in the file". Each place that
      // files a waiting message clears it, and fetch_older_messages relies on that.
      m->local_seq = 0;
      changed = true;
    }
    if (changed) refresh_conversation(c, false);
  }
}

// ---- Sending ---------------------------------------------------------------------------

int clean_outgoing_text(const char* text, char* dst, int size) {
  // Drops carriage returns, newlines at the start, and newlines and spaces at the end; leading
  // spaces stay. "\r\n hi \n" becomes " hi". Text is only removed, so a buffer of the input's
  // length plus one is enough.
  if (size <= 0) return 0;
  const char* p = text ? text : "";
  int n = 0;
  bool leading = true;
  for (; *p && n < size - 1; ++p) {
    if (*p == '\r') continue;
    if (leading && *p == '\n') continue;
    leading = false;
    dst[n++] = *p;
  }
  while (n > 0 && (dst[n - 1] == '\n' || dst[n - 1] == ' ')) --n;
  dst[n] = 0;
  return n;
}

// Counts all chunks even when more than max exist, so a result above max tells the caller that the
// arrays hold only the first ones. Sending uses the same next_chunk, so the same cleaned text
// splits alike.
int split_message_text(const char* text, int length, int* starts, int* lengths, int max) {
  int pos = 0, start = 0, size = 0, count = 0;
  while (next_chunk(text, length, &pos, &start, &size)) {
    if (count < max) {
      starts[count] = start;
      lengths[count] = size;
    }
    count++;
  }
  return count;
}

// False means that nothing was taken and the caller should keep the text. True means that it was
// taken, even if single chunks end as refused.
bool send_conversation_text(Conversation* c, const char* text) {
  if (!c) return false;
  int length = text_length(text);
  char* clean = static_cast<char*>(mem_alloc(length + 1));
  int n = clean_outgoing_text(text, clean, length + 1);
  if (n == 0) {
    mem_free(clean);
    return false;
  }
  if (!online()) {
    mem_free(clean);
    add_system_line(c->uin, tr("No connection to the server - the message was not sent. It is still in the input box.",
                               "Нет связи с сервером - сообщение не отправлено. Оно осталось в поле ввода."));
    play_sound(SoundError);
    return false;
  }
  int pos = 0, start = 0, size = 0;
  while (next_chunk(clean, n, &pos, &start, &size)) {
    char* utf8 = utf8_copy(clean + start, size);
    Message* m = make_message('o', 0, 0, "", utf8, StatePending);
    // Counting up before use makes the first number 1 and leaves 0 to mean "none".
    m->local_seq = ++conversations.local_seq;
    // Listed before it is sent, so that the server's answer finds it.
    message_list_insert(&c->messages, m);
    uint32_t seq = m->local_seq;
    if (!send_message(c->uin, utf8, static_cast<int32_t>(seq))) {
      // The line never left: say so instead of showing it as pending forever.
      m->state = StateRefused;
      m->local_seq = 0;
      history_append_message(c->uin, m);
    }
    mem_free(utf8);
  }
  mem_free(clean);
  // The message itself ends the typing, so the notice is withdrawn now and not after the idle
  // time.
  if (c->typing_sent) {
    send_typing(c->uin, false);
    c->typing_sent = false;
  }
  play_sound(SoundMessageOut);
  refresh_conversation(c, true);
  return true;
}

void on_input_changed(Conversation* c, bool text_empty) {
  if (!c) return;
  uint32_t now = tick_now();
  // Noted even when no notice goes out, because conversations_tick measures the typing pause from
  // here.
  c->last_input_at = now;
  if (text_empty || !online() || !settings.send_typing) return;
  // Keystrokes in between send nothing: the notice is repeated only after TypingRepeatMs.
  if (!c->typing_sent || now - c->typing_sent_at > TypingRepeatMs) {
    send_typing(c->uin, true);
    c->typing_sent_at = now;
    c->typing_sent = true;
  }
}

void send_wake_up(Conversation* c) {
  if (!c) return;
  if (online())
    send_buzz(c->uin);
  else
    add_system_line(c->uin, tr("No connection to the server", "Нет связи с сервером"));
}

// Asks the server for messages before the oldest known id, or, offline or without any id, reads a
// longer stretch of the history file.
void fetch_older_messages(Conversation* c) {
  if (!c) return;
  const Message* oldest = nullptr;
  for (int i = 0; i < c->messages.count && !oldest; ++i)
    if (c->messages.items[i]->id > 0) oldest = c->messages.items[i];
  if (oldest && online()) {
    request_history(c->uin, oldest->id, OlderHistoryCount);
    // Off while the request runs; on_history_done sets it from the server's answer.
    c->more_history = false;
  } else {
    // Own messages still waiting for their answer are not in the file yet:
    // they stay, or their OK would find nothing to confirm.
    MessageList waiting{};
    int kept = 0;
    for (int i = 0; i < c->messages.count; ++i) {
      Message* m = c->messages.items[i];
      if (m->direction == 'o' && m->local_seq != 0) {
        // Moves the pointer and copies nothing; the other messages close up in place, so the
        // clearing below does not touch the waiting ones.
        message_list_insert(&waiting, m);
      } else {
        c->messages.items[kept++] = m;
      }
    }
    c->messages.count = kept;
    int before = c->messages.count;
    message_list_clear(&c->messages);
    c->file_count += PagingStep;
    history_load(c->uin, &c->messages, c->file_count);
    // The file had more if the list grew: 50 before and 80 now gives true, 50 again gives false.
    c->more_history = c->messages.count > before;
    for (int i = 0; i < waiting.count; ++i) message_list_insert(&c->messages, waiting.items[i]);
    // The messages belong to c->messages again, so the list must look empty before it is freed, or
    // they would be freed with it.
    waiting.count = 0;
    message_list_free(&waiting);
  }
  refresh_conversation(c, false);
}

// ---- The offer bar --------------------------------------------------------------------

bool offer_bar_shown(const Conversation* c) {
  if (!c || c->uin == ServiceUin || c->uin == session.own_uin || c->add_state == AddClosed) return false;
  // Once an add is under way the bar stays to show its outcome, whatever the contact's membership
  // has become.
  if (c->add_state != AddOffered) return true;
  const Contact* contact = find_contact(c->uin);
  return contact && contact->membership != InList && !contact_is_ignored(contact);
}

void offer_add_contact(Conversation* c) {
  if (!c) return;
  if (!online()) {
    add_system_line(c->uin, tr("No connection to the server", "Нет связи с сервером"));
    return;
  }
  OutgoingLine line;
  begin_line(&line, "CADD", true);
  add_number_field(&line, c->uin);
  add_number_field(&line, 0);
  add_field(&line, "");
  add_field(&line, "");
  send_request(&line, KIND_CADD, c->uin, 0);
  // Marks the request as running; on_add_result accepts an answer only in this state.
  c->add_state = Adding;
  layout_for(c);
}

void offer_block_confirmed(Conversation* c) {
  if (!c) return;
  if (!online()) {
    add_system_line(c->uin, tr("No connection to the server", "Нет связи с сервером"));
    return;
  }
  OutgoingLine line;
  begin_line(&line, "LISTSET", true);
  add_number_field(&line, c->uin);
  add_field(&line, "g");
  add_field(&line, "1");
  send_request(&line, KIND_LISTSET, c->uin, 0);
  Contact* contact = get_or_create_contact(c->uin);
  int n = text_length(contact->lists);
  // Leaves room for the letter and the terminator: with 5 letters present the writes reach index
  // 6. The contact is marked at once, without waiting for the server's answer.
  if (n <= 5 && !contact_is_ignored(contact)) {
    contact->lists[n] = 'g';
    contact->lists[n + 1] = 0;
  }
  c->add_state = AddClosed;
  add_system_line(c->uin, tr("Contact blocked. To unblock: Menu » People » Ignored.",
                             "Контакт заблокирован. Разблокировать: Меню » Люди » Игнорируемые."));
  rebuild_rows();
  layout_for(c);
}

void offer_close(Conversation* c) {
  if (!c) return;
  c->add_state = AddClosed;
  layout_for(c);
}

void offer_check_tick() {
  uint32_t now = tick_now();
  for (int i = 0; i < conversations.count; ++i) {
    Conversation* c = conversations.items[i];
    // A finished add stays visible for OfferDoneMs, then the bar closes. The unsigned difference
    // holds across a wrap of the tick count.
    if ((c->add_state == Added || c->add_state == AwaitingAuth) && now - c->add_state_at >= OfferDoneMs) {
      c->add_state = AddClosed;
      layout_for(c);
    }
  }
}

void on_add_result(int32_t uin, const char* word, const char* error) {
  Conversation* c = find_conversation(uin);
  // An answer that comes after the bar was closed must not open it again.
  if (!c || c->add_state != Adding) return;
  if (error) {
    // Back to the offer, so the user can try again.
    c->add_state = AddOffered;
  } else {
    // A missing word counts as "ok"; any other word means that the contact still has to agree.
    c->add_state = text_equal(word ? word : "ok", "ok") ? Added : AwaitingAuth;
    c->add_state_at = tick_now();
    start_offer_check(c->window);
  }
  layout_for(c);
}

// ---- Timers ----------------------------------------------------------------------------------

void conversations_tick() {
  // Each window flashes once, however many of its tabs wait.
  MessageWindow* flashed[16];
  int flashed_count = 0;
  for (int i = 0; i < conversations.count; ++i) {
    Conversation* c = conversations.items[i];
    if (c->unread <= 0 || !c->window || is_foreground_window(c->window)) continue;
    bool done = false;
    for (int k = 0; k < flashed_count; ++k) done = done || flashed[k] == c->window;
    if (done) continue;
    flash_window(c->window);
    // Only 16 windows are remembered; a later one may flash once for each waiting tab.
    if (flashed_count < 16) flashed[flashed_count++] = c->window;
  }
  uint32_t now = tick_now();
  for (int i = 0; i < conversations.count; ++i) {
    Conversation* c = conversations.items[i];
    // No input for longer than TypingIdleMs ends the notice. The flag is cleared even when
    // offline, where nothing can be sent.
    if (!c->typing_sent || now - c->last_input_at <= TypingIdleMs) continue;
    if (online()) send_typing(c->uin, false);
    c->typing_sent = false;
  }
}

// ---- Server events -----------------------------------------------------------------------

void on_message(int32_t id, int32_t sender_uin, uint32_t time, const char* flags, const char* text) {
  // Ignored senders are dropped before a conversation is created, so they leave no trace in the
  // list, file or counts.
  if (sender_uin < 1) return;
  Contact* contact = get_or_create_contact(sender_uin);
  if (contact_is_ignored(contact)) return;
  Conversation* c = get_conversation(sender_uin);
  // Messages without a server id cannot be compared, so they are neither checked for repeats here
  // nor filed below.
  if (id >= 1 && message_list_contains(&c->messages, id)) return;  // a repeat
  Message* m = make_message('i', id, time, flags, text, 0);
  message_list_insert(&c->messages, m);
  if (id >= 1) history_append_message(sender_uin, m);
  NOTIFY(message, sender_uin, m);
  bool auto_reply = flags_have(m, 'a');
  contact->typing_until = 0;
  request_profile_if_nameless(contact);
  // Opens quietly, so the message still counts as unread unless its tab is already in front.
  if (!c->window && (settings.open_on_message || (settings.tabs && newest_message_window())))
    open_conversation(sender_uin, false);
  // A message seen at once skips the unread counts and the popup.
  if (is_front_tab(c)) {
    mark_seen(c);
    if (!auto_reply) play_sound(SoundMessageIn);
    refresh_conversation(c, true);
    rebuild_rows();
    return;
  }
  // mark_seen later takes these three back, so they go up together.
  c->unread++;
  contact->unread++;
  conversations.total_unread++;
  if (c->window) flash_window(c->window);
  // Automatic replies count as unread but bring neither a popup nor a sound.
  if (settings.popups && !auto_reply) {
    load_contact_avatar(contact);
    char title[160];
    char body[400];
    local_name(contact, title, sizeof title);
    utf8_to_local(body, sizeof body, text ? text : "");
    show_toast(title, body, sender_uin == ServiceUin ? 11 : status_icon(contact), ToastMessage, sender_uin);
  }
  if (!auto_reply) play_sound(SoundMessageIn);
  refresh_conversation(c, true);
  rebuild_rows();
  tray_update();
}

void on_message_accepted(uint32_t local_seq, int32_t uin, int32_t id, uint32_t time) {
  Conversation* c = find_conversation(uin);
  if (!c) return;
  Message* m = find_outgoing_by_seq(c, local_seq);
  if (!m) return;
  message_list_set_id(&c->messages, m, id);
  // The state only moves forward.
  if (m->state < StateSent) m->state = StateSent;
  // With the number retired, a second answer finds no message.
  m->local_seq = 0;
  // The server's time replaces the local one, and a new time may mean a new place in the order. A
  // time of 0 keeps the old one.
  if (time && time != m->time) {
    m->time = time;
    reposition(&c->messages, m);
  }
  // Filed only now, when id, time and state are settled.
  history_append_message(uin, m);
  refresh_conversation(c, false);
  NOTIFY(accepted, local_seq, id);
}

void on_message_refused(uint32_t local_seq, int32_t uin, const char* reason) {
  Conversation* c = find_conversation(uin);
  if (!c) return;
  Message* m = find_outgoing_by_seq(c, local_seq);
  if (!m) return;
  m->state = StateRefused;
  // The message stays visible as refused and goes to the file; the system line added below gives
  // the reason.
  m->local_seq = 0;
  history_append_message(uin, m);
  char local_reason[400];
  char line[512];
  utf8_to_local(local_reason, sizeof local_reason, reason ? reason : "");
  std::snprintf(line, sizeof line, tr("Message not delivered: %s", "Сообщение не доставлено: %s"), local_reason);
  add_system_line(uin, line);
  play_sound(SoundError);
  NOTIFY(refused, local_seq, reason ? reason : "");
}

// Such a message arrives with its id and waits for no answer, so it is listed as sent and filed
// straight away.
void on_sent_elsewhere(int32_t id, int32_t uin, uint32_t time, const char* text) {
  if (uin <= 0) return;
  Conversation* c = get_conversation(uin);
  if (message_list_contains(&c->messages, id)) return;
  Message* m = make_message('o', id, time, "", text, StateSent);
  message_list_insert(&c->messages, m);
  history_append_message(uin, m);
  refresh_conversation(c, true);
}

void on_delivered(int32_t id) {
  if (id <= 0) return;
  for (int k = 0; k < conversations.count; ++k) {
    Conversation* c = conversations.items[k];
    // The notice names no conversation, so each is searched over its newest messages: with 1000,
    // indexes 999 down to 700.
    int stop = c->messages.count - DeliveredSearchDepth;
    for (int i = c->messages.count - 1; i >= 0 && i >= stop; --i) {
      Message* m = c->messages.items[i];
      if (m->direction != 'o' || m->id != id) continue;
      // A late notice must not turn a read message back into a delivered one.
      if (m->state < StateDelivered) {
        m->state = StateDelivered;
        history_append_state(c->uin, id, StateDelivered);
        refresh_conversation(c, false);
        NOTIFY(delivered, id);
      }
      return;
    }
  }
}

// A read notice covers every own message up to its id: with 11, 12 and 15 sent, reading 12 marks
// 12 and 11 but not 15.
void on_read(int32_t uin, int32_t id) {
  Conversation* c = find_conversation(uin);
  if (!c || id <= 0) return;
  bool changed = false;
  for (int i = c->messages.count - 1; i >= 0; --i) {
    Message* m = c->messages.items[i];
    if (m->direction != 'o' || m->id <= 0 || m->id > id) continue;
    // Older ones were covered when this one was marked, so the search can stop.
    if (m->state == StateRead) break;
    if (m->state < StateRead) {
      m->state = StateRead;
      changed = true;
    }
  }
  if (!changed) return;
  // One entry with the highest id stands for all messages marked here.
  history_append_state(uin, id, StateRead);
  refresh_conversation(c, false);
  NOTIFY(read, uin, id);
}

void on_typing(int32_t uin, bool typing) {
  Contact* contact = find_contact(uin);
  if (!contact) return;
  // Stores a deadline, so the sign can lapse even if no "stopped" notice arrives.
  contact->typing_until = typing ? tick_nonzero(tick_now() + TypingShownMs) : 0;
  repaint_list();
  Conversation* c = find_conversation(uin);
  if (c && c->window) repaint_window(c->window);
  NOTIFY(typing, uin, typing);
}

void on_buzz(int32_t uin, uint32_t time) {
  if (uin <= 0) return;
  Contact* contact = get_or_create_contact(uin);
  if (contact_is_ignored(contact)) return;
  // Opened first, so the line below has a window to appear in.
  open_conversation(uin, false);
  char name[100];
  char line[200];
  local_name(contact, name, sizeof name);
  std::snprintf(line, sizeof line, tr("*** %s is waking you up! ***", "*** %s будит вас! ***"), name);
  add_system_line(uin, line);
  play_sound(SoundBuzz);
  Conversation* c = find_conversation(uin);
  MessageWindow* w = c ? c->window : nullptr;
  raise_window(w);
  activate_conversation_tab(w, c);
  if (settings.allow_shake) start_shake(w);
  flash_window(w);
}

void on_buzz_result(int32_t uin, int code, const char* text) {
  char line[512];
  // Known codes get a translated text; any other shows the server's own, converted from UTF-8.
  switch (code) {
    case 0: text_copy(line, tr("You woke up your contact", "Вы разбудили собеседника"), sizeof line); break;
    case 403:
      text_copy(line, tr("The contact has turned off \"Wake up\"", "Собеседник отключил «Разбудить»"), sizeof line);
      break;
    case 409:
      text_copy(line, tr("The contact is offline - cannot wake them up", "Собеседник не в сети - разбудить нельзя"),
                sizeof line);
      break;
    case 429:
      text_copy(line, tr("You can wake someone up once in 15 seconds at most", "Будить можно не чаще раза в 15 секунд"),
                sizeof line);
      break;
    default: {
      char reason[400];
      utf8_to_local(reason, sizeof reason, text ? text : "");
      std::snprintf(line, sizeof line, tr("Could not wake up: %s", "Не удалось разбудить: %s"), reason);
    }
  }
  add_system_line(uin, line);
}

// Adds one message of a requested history batch. It changes no unread count and repaints nothing;
// on_history_done refreshes the window once at the end.
void on_history_message(int32_t uin, int32_t id, int32_t sender_uin, int32_t recipient_uin, uint32_t time,
                        const char* flags, const char* text) {
  if (uin <= 0) return;
  Conversation* c = get_conversation(uin);
  if (message_list_contains(&c->messages, id)) return;
  bool outgoing = sender_uin != 0 && sender_uin == session.own_uin;
  if (outgoing) {
    // The server's copy of a message still waiting for its OK: the OK will
    // confirm it. A refused one is not that message.
    int stop = c->messages.count - HistoryMergeDepth;
    for (int i = c->messages.count - 1; i >= 0 && i >= stop; --i) {
      const Message* m = c->messages.items[i];
      // The waiting message has no id yet, so only its text can be compared.
      if (m->direction == 'o' && m->id == 0 && m->state == StatePending && m->local_seq != 0 &&
          text_equal(m->text, text ? text : ""))
        return;
    }
  }
  Message* m = make_message(outgoing ? 'o' : 'i', id, time, flags, text, 0);
  // Read is tested first because it outranks delivered.
  if (outgoing) m->state = flags_have(m, 'r') ? StateRead : flags_have(m, 'd') ? StateDelivered : StateSent;
  message_list_insert(&c->messages, m);
  history_append_message(uin, m);
}

void on_history_done(int32_t uin, int count, bool more) {
  Conversation* c = find_conversation(uin);
  if (!c) return;
  c->more_history = more;
  refresh_conversation(c, false);
}

void set_conversation_observer(const ConversationObserver* o) { observer = o; }

void reset_conversations() {
  free_all_conversations();
  mem_free(conversations.items);
  // Also zeroes account_uin, so the next conversations_begin_account treats its account as the
  // first.
  conversations = Conversations{};
  observer = nullptr;
}
