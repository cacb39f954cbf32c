// zorvi-cli: the command-line face of the core. Signs in with the settings
// of a data folder (the same config.ini as the Windows program), prints one
// tab-separated line per event on stdout and takes commands on stdin.
//
// The main loop is the posix event loop: network messages go to the
// transport, lines read from stdin arrive as posted messages from a reader
// thread, and the session's timer runs every 1000 ms.
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/settings.h"
#include "cli/chat_commands.h"
#include "cli/cli.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "net/gateway.h"
#include "net/transport.h"
#include "platform/platform.h"
#include "protocol/commands.h"
#include "protocol/line.h"
#include "protocol/session.h"

bool cli_session_stopped = false;

namespace {

// Messages of the client's own, posted by the stdin reader thread.
enum : uint32_t {
  MSG_CLI_LINE = APP_MSG_BASE + 60,  // lparam: heap copy of one line (mem_free)
  MSG_CLI_EOF = APP_MSG_BASE + 61,
};

const int TickIntervalMs = 1000;
const int InputLineLimit = 65536;  // a longer stdin line is cut here

struct CliOptions {
  const char* data = nullptr;
  const char* host = nullptr;
  int port = 0;       // 0: from config.ini
  int mode = -1;      // -1: from config.ini
  const char* login = nullptr;
  int status = -1;    // -1: from config.ini
  bool store_secrets = false;
};

struct CliState {
  bool driven_clock = false;  // time moves only by the "advance" command
  bool quit = false;
  bool input_ended = false;
  char scratch_config[MAX_PATH_TEXT] = "";  // the run's copy of config.ini
};
CliState cli;

volatile sig_atomic_t interrupted = 0;

// ---- Printing ---------------------------------------------------------------------

void write_escaped(const char* text) {
  static char escaped[LINE_CAPACITY * 2];
  escape_text(text ? text : "", escaped, sizeof escaped);
  fputs(escaped, stdout);
}

}  // namespace

void cli_event(const char* event, std::initializer_list<const char*> fields) {
  fputs(event, stdout);
  for (const char* field : fields) {
    fputc('\t', stdout);
    write_escaped(field);
  }
  fputc('\n', stdout);
  fflush(stdout);
}

const char* cli_local_text(const char* local_text) { return to_utf8(local_text); }

namespace {

void print_state(SessionState state) {
  if (state == RetryWait) {
    // The wait before the next attempt, in whole seconds.
    char seconds[16];
    int_to_text((int)((session.retry_at - tick_now()) / 1000), seconds, sizeof seconds);
    cli_event("state", {session_state_name(state), seconds});
    return;
  }
  cli_event("state", {session_state_name(state)});
  if (state == Online) {
    char uin[16];
    int_to_text(session.own_uin, uin, sizeof uin);
    cli_event("account", {uin, session.own_nick});
  }
}

// ---- Commands ------------------------------------------------------------------------

// The code of a wire status word, matched exactly; -1 when unknown.
int status_from_word(const char* word) {
  for (int code = 0; code <= 7; code++) {
    if (text_equal(word, wire_status_word(code))) return code;
  }
  return -1;
}

// Splits "word rest" into the first word (copied) and the rest after one space.
const char* first_word(const char* text, char* word, int size) {
  int n = 0;
  while (text[n] && text[n] != ' ') n++;
  int copy = n < size - 1 ? n : size - 1;
  mem_copy(word, text, copy);
  word[copy] = 0;
  const char* rest = text + n;
  if (*rest == ' ') rest++;
  return rest;
}

void cmd_status(const char* arguments) {
  char word[32];
  const char* text = first_word(arguments, word, sizeof word);
  int code = status_from_word(word);
  if (code < 0) {
    cli_event("error", {"unknown status word", word});
    return;
  }
  if (code == 7) {
    sign_out();
    return;
  }
  session.wanted_status = code;
  text_copy(session.status_text, text, sizeof session.status_text);
  cli_event("status", {wire_status_word(code), session.status_text});
  if (session.state == Online) {
    session.own_status = code;
    send_status_code(code, session.status_text);
  } else if (session.state == Offline) {
    start_session();
  }
  // Connecting, Handshake, RetryWait: the next LOGIN carries the new status.
}

void cmd_quit(const char*) { cli.quit = true; }

// With a driven clock (scripts and tests that must not wait for the 5 s to
// 60 s of the schedule), time moves only here, and the session's timer runs
// once after each move.
void cmd_advance(const char* arguments) {
  if (!cli.driven_clock) {
    cli_event("error", {"advance needs ZORVI_CLI_DRIVEN_CLOCK=1"});
    return;
  }
  if (!*arguments || !is_all_digits(arguments) || text_length(arguments) > 9) {
    cli_event("error", {"advance takes milliseconds", arguments});
    return;
  }
  clock_advance((uint32_t)parse_int(arguments));
  session_tick();
}

// The commands read from stdin: one entry per command word.
const CliCommand cli_commands[] = {
    {"status", cmd_status, "status <word> [text]"},
    {"quit", cmd_quit, "quit"},
    {"advance", cmd_advance, "advance <milliseconds>"},
    {"msg", cmd_msg, "msg <uin> <text>"},
    {"read", cmd_read, "read <uin>"},
    {"typing", cmd_typing, "typing <uin> <0|1>"},
    {"buzz", cmd_buzz, "buzz <uin>"},
};

void run_command(char* line) {
  int n = text_length(line);
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
  const char* start = line;
  while (*start == ' ') start++;
  if (!*start) return;
  char word[32];
  const char* arguments = first_word(start, word, sizeof word);
  for (const CliCommand& command : cli_commands) {
    if (text_equal(word, command.word)) {
      command.run(arguments);
      return;
    }
  }
  cli_event("error", {"unknown command", word});
}

// ---- stdin -----------------------------------------------------------------------------

void post_line(const char* data, int length) {
  char* copy = (char*)mem_alloc(length + 1);
  mem_copy(copy, data, length);
  copy[length] = 0;
  // A full queue means the loop is behind: wait for it rather than drop a command.
  while (!platform_post(MSG_CLI_LINE, 0, (msg_lparam)copy)) platform_sleep_ms(10);
}

void stdin_reader(void*) {
  static char buffer[InputLineLimit];
  int length = 0;
  bool skipping = false;  // the rest of a line that was already cut
  int c;
  while ((c = fgetc(stdin)) != EOF) {
    if (c == '\n') {
      if (!skipping) post_line(buffer, length);
      length = 0;
      skipping = false;
    } else if (!skipping) {
      if (length < InputLineLimit - 1) {
        buffer[length++] = (char)c;
      } else {
        post_line(buffer, length);
        length = 0;
        skipping = true;
      }
    }
  }
  if (length > 0 && !skipping) post_line(buffer, length);
  while (!platform_post(MSG_CLI_EOF, 0, 0)) platform_sleep_ms(10);
}

void handle_event(uint32_t message, msg_wparam wparam, msg_lparam lparam) {
  if (on_network_message(message, wparam, lparam)) return;
  if (message == MSG_CLI_LINE) {
    char* line = (char*)lparam;
    if (line) run_command(line);
    mem_free(line);
  } else if (message == MSG_CLI_EOF) {
    cli.input_ended = true;
  }
  // MSG_COMMAND 1 (the sign-in follow-ups) has nothing to run here.
}

void on_signal(int) { interrupted = 1; }

// ---- Start-up -------------------------------------------------------------------------

int usage_error(const char* problem, const char* detail) {
  fprintf(stderr, "zorvi-cli: %s%s%s\n", problem, detail ? ": " : "", detail ? detail : "");
  fprintf(stderr,
          "usage: zorvi-cli --data DIR [--host H] [--port N] [--mode auto|tcp|http] [--login L] "
          "[--status WORD]\n"
          "       zorvi-cli --data DIR --store-secrets\n"
          "The password comes from the environment variable ZORVI_PASSWORD or from the value "
          "stored in DIR/config.ini.\n");
  return 2;
}

// 0 when the options are good, else the exit code (2) after a message.
int parse_options(int argc, char** argv, CliOptions* o) {
  for (int i = 1; i < argc; i++) {
    const char* flag = argv[i];
    if (text_equal(flag, "--store-secrets")) {
      o->store_secrets = true;
      continue;
    }
    bool known = text_equal(flag, "--data") || text_equal(flag, "--host") || text_equal(flag, "--port") ||
                 text_equal(flag, "--mode") || text_equal(flag, "--login") || text_equal(flag, "--status");
    if (!known) {
      if (text_equal(flag, "--password")) {
        return usage_error("the password is never taken from the command line; set ZORVI_PASSWORD", nullptr);
      }
      return usage_error("unknown argument", flag);
    }
    if (i + 1 >= argc) return usage_error("missing value after", flag);
    const char* value = argv[++i];
    if (text_equal(flag, "--data")) {
      o->data = value;
    } else if (text_equal(flag, "--host")) {
      if (!*value || text_length(value) >= 128) return usage_error("bad host name", value);
      o->host = value;
    } else if (text_equal(flag, "--port")) {
      int port = is_all_digits(value) && text_length(value) <= 5 ? parse_int(value) : 0;
      if (port < 1 || port > 65535) return usage_error("bad port (1-65535)", value);
      o->port = port;
    } else if (text_equal(flag, "--mode")) {
      if (text_equal(value, "auto")) o->mode = 0;
      else if (text_equal(value, "tcp")) o->mode = 1;
      else if (text_equal(value, "http")) o->mode = 2;
      else return usage_error("bad mode (auto, tcp or http)", value);
    } else if (text_equal(flag, "--login")) {
      if (!*value || text_length(value) >= 128) return usage_error("bad login", value);
      o->login = value;
    } else if (text_equal(flag, "--status")) {
      int code = status_from_word(value);
      if (code < 0 || code == 7) {
        return usage_error("bad status (online, ffc, away, na, occupied, dnd or invisible)", value);
      }
      o->status = code;
    }
  }
  if (!o->data) return usage_error("--data DIR is required", nullptr);
  struct stat st;
  if (stat(o->data, &st) != 0 || !S_ISDIR(st.st_mode)) return usage_error("no such data folder", o->data);
  if (text_length(o->data) > MAX_PATH_TEXT - 40) return usage_error("data folder path too long", o->data);
  return 0;
}

// Flags and ZORVI_PASSWORD hold for this run only, so config.ini is read
// but never written: the core reads and saves a copy of it that lives only
// as long as the run. False when no copy could be made.
bool use_scratch_config(const char* config) {
  const char* tmp = getenv("TMPDIR");
  snprintf(cli.scratch_config, sizeof cli.scratch_config, "%s/zorvi-cli-XXXXXX", tmp && *tmp ? tmp : "/tmp");
  int fd = mkstemp(cli.scratch_config);
  if (fd < 0) return false;
  int length = 0;
  char* text = read_whole_file(config, &length);
  bool ok = true;
  if (text && length > 0) ok = write(fd, text, (size_t)length) == (ssize_t)length;
  mem_free(text);
  close(fd);
  if (!ok) {
    unlink(cli.scratch_config);
    return false;
  }
  ini_set_file(cli.scratch_config);
  return true;
}

int finish(int code) {
  if (cli.scratch_config[0]) unlink(cli.scratch_config);
  // A sign-out through the gateway hands QUIT and the close request to its
  // threads: give them their moment before the process ends.
  gateway_wait_threads(GATEWAY_EXIT_WAIT_MS);
  fflush(stdout);
  fflush(stderr);
  // Worker threads (the stdin reader, a connect attempt) may still run:
  // end the process without tearing down what they could still touch.
  _exit(code);
}

void choose_paths(const char* data) {
  text_copy(app_paths.data_folder, data, sizeof app_paths.data_folder);
  path_join(app_paths.config_path, data, "config.ini");
  // Portable: the language and everything else stay inside the data
  // folder; nothing is read from or written to the registry store.
  app_paths.portable = true;
  ini_set_file(app_paths.config_path);
}

// Stores ZORVI_PASSWORD as Main/Password and ZORVI_PROXY_PASSWORD as
// Net/ProxyPass in their protected form; nothing else in the file changes.
int store_secrets() {
  struct Secret {
    const char* variable;
    const char* section;
    const char* key;
  } secrets[] = {{"ZORVI_PASSWORD", "Main", "Password"}, {"ZORVI_PROXY_PASSWORD", "Net", "ProxyPass"}};
  int stored = 0;
  for (const Secret& secret : secrets) {
    const char* value = getenv(secret.variable);
    if (!value || !*value) continue;
    char local[SECRET_PLAIN_LIMIT + 1];
    utf8_to_local(local, sizeof local, value);
    char protected_text[SECRET_TEXT_SIZE];
    protect_secret(local, protected_text, sizeof protected_text);
    mem_fill(local, 0, sizeof local);
    if (!protected_text[0]) {
      fprintf(stderr, "zorvi-cli: %s could not be protected\n", secret.variable);
      return 1;
    }
    ini_write_string(secret.section, secret.key, protected_text);
    stored++;
  }
  if (stored == 0) return usage_error("--store-secrets needs ZORVI_PASSWORD or ZORVI_PROXY_PASSWORD", nullptr);
  return 0;
}

void choose_language() {
  char value[16];
  ini_read_string("Ui", "Language", "", value, sizeof value);
  english = !text_equal(value, "ru");
}

void choose_system_name() {
  struct utsname name;
  set_session_system_name(uname(&name) == 0 ? name.sysname : "posix");
}

void run_loop() {
  uint32_t next_tick = tick_now() + TickIntervalMs;
  while (!cli.quit && !cli.input_ended && !cli_session_stopped && !interrupted) {
    if (cli.driven_clock) {
      platform_run_events(TickIntervalMs, handle_event);
      continue;
    }
    int32_t wait = static_cast<int32_t>(next_tick - tick_now());
    if (wait < 0) wait = 0;
    if (wait > TickIntervalMs) wait = TickIntervalMs;
    platform_run_events(wait, handle_event);
    if (static_cast<int32_t>(tick_now() - next_tick) >= 0) {
      session_tick();
      next_tick += TickIntervalMs;
      // After a long stall, do not run a burst of ticks to catch up.
      if (static_cast<int32_t>(tick_now() - next_tick) > TickIntervalMs) next_tick = tick_now() + TickIntervalMs;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CliOptions options;
  int bad = parse_options(argc, argv, &options);
  if (bad) return bad;

  choose_paths(options.data);
  if (options.store_secrets) return store_secrets();
  choose_language();
  if (!use_scratch_config(app_paths.config_path)) {
    fprintf(stderr, "zorvi-cli: no room for the run's copy of config.ini\n");
    return 1;
  }
  load_settings();

  if (options.host) text_copy(settings.host, options.host, sizeof settings.host);
  if (options.port) settings.port = options.port;
  if (options.mode >= 0) settings.mode = options.mode;
  if (options.login) utf8_to_local(settings.login, sizeof settings.login, options.login);
  if (options.status >= 0) settings.status = options.status;
  const char* password = getenv("ZORVI_PASSWORD");
  if (password && *password) utf8_to_local(settings.password, sizeof settings.password, password);

  if (!settings.login[0]) return finish(usage_error("no login: give --login or set Main/Login in config.ini", nullptr));
  if (!settings.password[0]) {
    return finish(usage_error("no password: set ZORVI_PASSWORD or store one in config.ini", nullptr));
  }

  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);

  const char* driven = getenv("ZORVI_CLI_DRIVEN_CLOCK");
  if (driven && text_equal(driven, "1")) {
    cli.driven_clock = true;
    clock_drive(platform_tick_ms(), platform_unix_time());
  }
  reset_session();
  choose_system_name();
  load_session_account();
  set_session_state_observer(print_state);
  if (!network_init(nullptr)) {
    fprintf(stderr, "zorvi-cli: the network could not be started\n");
    return finish(1);
  }
  if (!platform_start_thread(stdin_reader, nullptr)) {
    fprintf(stderr, "zorvi-cli: could not start reading commands\n");
    return finish(1);
  }

  cli_event("state", {session_state_name(session.state)});
  start_session();
  run_loop();

  if (cli_session_stopped) return finish(1);
  sign_out();
  return finish(0);
}
