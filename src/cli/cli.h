// What the command-line client shares between its files: printing one
// event line on stdout, and the type of its stdin commands. Each event is
// one line: the event word, then its fields, separated by TAB; fields are
// UTF-8 with TAB, LF, CR and backslash escaped as on the wire, so an event
// is always exactly one line. stdout is flushed after every event.
#pragma once

#include <initializer_list>

// Fields in UTF-8 (null prints as empty).
void cli_event(const char* event, std::initializer_list<const char*> fields);
// The same for a field in local text (Windows-1251), converted first.
const char* cli_local_text(const char* local_text);  // rotating buffer, UTF-8

// A stdin command: the words after the command word, in UTF-8, never null.
typedef void (*CliCommandHandler)(const char* arguments);
struct CliCommand {
  const char* word;
  CliCommandHandler run;
  const char* usage;  // shown for a command the client does not know
};
