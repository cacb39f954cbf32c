// The dispatcher: every complete line the server sends goes through here
// and becomes calls on the module that owns its effect. Answers to tagged
// requests are matched through the pending-request table and routed by
// their request kind (the OK table, the ERR rules and their generic toast);
// untagged lines are routed by their command word. Keeps no state of its
// own. UI thread only.
#pragma once

// One received line without its LF (the transport's copy; it is not
// changed). Lines with no command word, too few fields for their rule, a
// tag that answers nothing, or a command this client does not handle are
// ignored without a message.
void dispatch_line(const char* line, int length);

// The same for a line already split (fields[0] is the command word).
void dispatch_fields(char** fields, int count);

// The toast text of the generic rule for an ERR answer (code and the
// server's text in UTF-8), in the display code page.
void format_error_text(int code, const char* text_utf8, char* dst, int size);
