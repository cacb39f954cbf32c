// zorvi-cli's messaging: the stdin commands msg, read, typing and buzz, and
// the observers that print what the roster and the conversations report
// (msg, accepted, refused, delivered, read, typing, status, roster, system).
#pragma once

void cmd_msg(const char* arguments);     // msg <uin> <text with \t \n \\ escapes>
void cmd_read(const char* arguments);    // read <uin>
void cmd_typing(const char* arguments);  // typing <uin> <0|1>
void cmd_buzz(const char* arguments);    // buzz <uin>
