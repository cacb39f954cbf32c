// zorvi-cli's messaging: the stdin commands msg, read, typing and buzz, and
// the observers that print what the roster and the conversations report.
//
// Events, fields after the word:
//   msg <uin> <id> <time> <text>   a new incoming message (a repeat of an id is not printed)
//   accepted <seq> <id>            the server took an own message (seq counts from 1 per run)
//   refused <seq> <reason>         the server refused it
//   delivered <id>                 an own message reached the other side
//   read <uin> <id>                that contact read own messages up to id
//   typing <uin> <0|1>             the contact started or stopped typing
//   status <uin> <word>            a contact's status changed
//   roster <contacts> <groups>     a roster answer completed (contacts in the list)
//   system <uin> <text>            a line the conversation window would show
//   toast <title> <text>           what a pop-up would show
// Texts are UTF-8 with the wire's escapes. Typed text goes through the
// Windows-1251 input path of the program: characters the code page lacks
// arrive as "?".
#pragma once

void cmd_msg(const char* arguments);     // msg <uin> <text with \t \n \\ escapes>
void cmd_read(const char* arguments);    // read <uin>
void cmd_typing(const char* arguments);  // typing <uin> <0|1>
void cmd_buzz(const char* arguments);    // buzz <uin>
