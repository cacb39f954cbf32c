// The platform seam: everything the core needs from the operating system.
// Two real backends implement all of it: win32/ (Winsock 1.1 with
// WSAAsyncSelect, PostMessage, the profile API, DPAPI, CryptoAPI, the
// registry) and posix/ (BSD sockets, a poll loop on the UI thread,
// std::thread, its own INI reader/writer with the same observable
// behaviour). The core never includes a system header for these.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Events delivered to the UI thread -------------------------------------
// Application message numbers, relative to WM_APP (0x8000). Worker threads
// post them; the UI thread receives them in order.
enum : uint32_t {
  APP_MSG_BASE = 0x8000,
  MSG_CONNECTED = APP_MSG_BASE + 1,      // generation, socket or -1 for the gateway
  MSG_CONNECT_FAILED = APP_MSG_BASE + 2, // generation, 1 TCP / 2 gateway
  MSG_SOCKET = APP_MSG_BASE + 3,         // socket, socket event in the low word
  MSG_GATEWAY_LINE = APP_MSG_BASE + 4,   // generation, heap copy of one line
  MSG_TRANSPORT_FAILED = APP_MSG_BASE + 5, // generation, reason code
  MSG_TRAY = APP_MSG_BASE + 6,
  MSG_HTTP_DONE = APP_MSG_BASE + 7,
  MSG_COMMAND = APP_MSG_BASE + 8,
  MSG_DOWNLOAD_PROGRESS = APP_MSG_BASE + 9,
  MSG_DOWNLOAD_DONE = APP_MSG_BASE + 10,
};

// Socket events in the low word of MSG_SOCKET's lparam (the Winsock values).
enum : int { SOCKET_EV_READ = 1, SOCKET_EV_WRITE = 2, SOCKET_EV_CLOSE = 32 };

typedef uintptr_t msg_wparam;
typedef intptr_t msg_lparam;

// Sets where posted messages go: the main window's handle on Windows (an
// HWND), ignored by the posix backend.
void platform_set_target(void* window);
// Posts a message to the UI thread from any thread. False when it could not
// be posted (the caller then frees whatever lparam owned).
bool platform_post(uint32_t msg, msg_wparam wparam, msg_lparam lparam);

// Posix event loop (the Windows message loop plays this role there): waits
// up to timeout_ms for posted messages and watched-socket events and calls
// the handler for each, in order. Returns the number of events delivered.
typedef void (*PlatformEventHandler)(uint32_t msg, msg_wparam wparam, msg_lparam lparam);
int platform_run_events(int timeout_ms, PlatformEventHandler handler);

// ---- Sockets ---------------------------------------------------------------
typedef intptr_t plat_socket;
const plat_socket PLAT_INVALID_SOCKET = -1;

bool platform_net_init();  // WSAStartup(1.1) on Windows
// IPv4 address in network byte order; false when neither a dotted address
// nor a DNS look-up gives one.
bool platform_resolve_ipv4(const char* host, uint32_t* address);
plat_socket platform_socket_open();  // non-blocking IPv4 stream socket
// 0 connected, 1 in progress, -1 failed.
int platform_socket_connect(plat_socket s, uint32_t address, int port);
// 1 ready, 0 time-out, -1 error or exception set (a failed connect).
int platform_socket_wait(plat_socket s, bool for_write, int timeout_ms);
// Byte count, 0 when the peer closed (recv only), PLAT_WOULD_BLOCK, or -1.
const int PLAT_WOULD_BLOCK = -2;
int platform_socket_send(plat_socket s, const void* data, int length);
int platform_socket_recv(plat_socket s, void* buffer, int size);
void platform_socket_shutdown_send(plat_socket s);
void platform_socket_close(plat_socket s);
// Delivers MSG_SOCKET events for s to the UI thread (WSAAsyncSelect with
// FD_READ, FD_WRITE and FD_CLOSE); unwatch cancels them.
bool platform_socket_watch(plat_socket s);
void platform_socket_unwatch(plat_socket s);

// ---- Threads, lock, event ----------------------------------------------------
typedef void (*PlatformThreadMain)(void* argument);
bool platform_start_thread(PlatformThreadMain main, void* argument);  // detached
struct PlatformLock;
PlatformLock* platform_lock_create();
void platform_lock_enter(PlatformLock* lock);
void platform_lock_leave(PlatformLock* lock);
void platform_lock_destroy(PlatformLock* lock);
struct PlatformEvent;  // auto-reset
PlatformEvent* platform_event_create();
void platform_event_set(PlatformEvent* event);
bool platform_event_wait(PlatformEvent* event, int timeout_ms);  // true when set
void platform_event_destroy(PlatformEvent* event);
void platform_sleep_ms(int ms);

// ---- Time --------------------------------------------------------------------
uint32_t platform_tick_ms();      // milliseconds since start, wraps
uint32_t platform_unix_time();    // system clock, Unix seconds
// Local calendar time of t (Unix seconds).
struct LocalTime { int year, month, day, hour, minute, second, weekday; };
LocalTime platform_local_time(uint32_t t);

// ---- Files (paths are local text; "\" separates folders on both) -------------
// Returns a FILE*-like handle: open modes "rb" (read, shared for read and
// write), "wb" (create/truncate), "ab" (open or create, append).
struct PlatformFile;
PlatformFile* platform_file_open(const char* path, const char* mode);
long long platform_file_size(PlatformFile* file);
// Moves the read/write position to offset bytes from the start of the file.
bool platform_file_seek(PlatformFile* file, long long offset);
int platform_file_read(PlatformFile* file, void* buffer, int size);
int platform_file_write(PlatformFile* file, const void* data, int size);
void platform_file_close(PlatformFile* file);
bool platform_file_exists(const char* path);
bool platform_make_dir(const char* path);
bool platform_delete_file(const char* path);

// ---- INI files (the Windows profile API's behaviour) -------------------------
// Sections and keys match without regard to ASCII case; a missing file or
// key gives the default; writing a null value deletes the key.
int platform_ini_read_int(const char* file, const char* section, const char* key, int fallback);
int platform_ini_read_string(const char* file, const char* section, const char* key,
                             const char* fallback, char* out, int size);
bool platform_ini_write_string(const char* file, const char* section, const char* key,
                               const char* value);

// ---- Secrets, signatures, registry -------------------------------------------
// Protects bytes for the current user (DPAPI on Windows). False when the
// system offers no such service; out receives a heap block (mem_free).
bool platform_protect_available();
bool platform_protect(const void* data, int length, unsigned char** out, int* out_length);
bool platform_unprotect(const void* data, int length, unsigned char** out, int* out_length);
// RSA PKCS#1 v1.5 over SHA-1; key is a PUBLICKEYBLOB, signature as CryptoAPI
// expects it (little-endian).
bool platform_verify_signature(const void* key_blob, int key_length, const void* data, int length,
                               const void* signature, int signature_length);
// Registry values under HKEY_CURRENT_USER (root 0) or HKEY_CLASSES_ROOT (root 1).
bool platform_registry_read(int root, const char* path, const char* name, char* out, int size);
bool platform_registry_write(int root, const char* path, const char* name, const char* value);
bool platform_registry_delete_value(int root, const char* path, const char* name);
