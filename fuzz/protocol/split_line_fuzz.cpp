// split_line on arbitrary bytes: the field count stays within its limit,
// every field lies inside the line, unescaping never makes the fields
// longer than their bytes on the wire, and whatever add_field writes reads
// back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol/line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> line(data, data + size);
  line.push_back(0);
  const size_t wire_length = strlen(line.data());
  char* fields[LINE_MAX_FIELDS];
  int count = split_line(line.data(), fields, LINE_MAX_FIELDS);
  if (count < 0 || count > LINE_MAX_FIELDS) abort();
  if ((count == 0) != (wire_length == 0)) abort();
  size_t total = 0;
  for (int i = 0; i < count; i++) {
    if (fields[i] < line.data() || fields[i] > line.data() + wire_length) abort();
    size_t n = strlen(fields[i]);
    if (fields[i] + n > line.data() + wire_length) abort();
    total += n;
  }
  if (total + (count > 0 ? count - 1 : 0) > wire_length) abort();

  // What the builder writes, the splitter reads back unchanged.
  if (size > 0 && size < 4000) {
    static OutgoingLine out;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    begin_line(&out, "X", false);
    add_field(&out, text.data());
    std::vector<char> copy(out.text, out.text + out.length + 1);
    char* back[LINE_MAX_FIELDS];
    int n = split_line(copy.data(), back, LINE_MAX_FIELDS);
    if (n != 3 || strcmp(back[2], text.data()) != 0) abort();
  }
  return 0;
}
