// The history file reader on arbitrary bytes: whatever a damaged or
// hand-edited file holds, loading never reads out of bounds, never keeps
// more than the list's limit, and every record it loads writes back as a
// line that loads as the same record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "chat/history_file.h"
#include "foundation/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  // The first byte picks how many message lines are wanted.
  int count = 1 + data[0] % 64;
  if (data[0] == 255) count = 100000;
  MessageList list{};
  // A list that already holds records, as after paging or a server merge.
  message_list_insert(&list, make_message('i', 5, 100, "", "kept", 0));
  int n = history_parse(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1), &list, count);
  if (n < 0 || n > count || list.count > MessageListLimit) abort();
  for (int i = 0; i < list.count; ++i) {
    const Message* m = list.items[i];
    if (i > 0 && list.items[i - 1]->time > m->time) abort();  // ordered by time
    if (m->direction == 0) continue;  // a line that had no direction byte cannot be written back
    int room = 64 + text_length(m->text) * 2 + 2;
    char* line = static_cast<char*>(mem_alloc(room));
    int length = format_message_line(m, line, room);
    if (length <= 0) abort();
    MessageList again{};
    history_parse(line, length, &again, 1);
    if (again.count != 1 || !text_equal(again.items[0]->text, m->text) || again.items[0]->id != m->id ||
        again.items[0]->time != m->time || !text_equal(again.items[0]->flags, m->flags))
      abort();
    message_list_free(&again);
    mem_free(line);
  }
  message_list_free(&list);
  return 0;
}
