# The two backends of platform.h; each build links exactly one of them.
zorvi_posix(
  posix/event_loop.cpp
  posix/threads.cpp
  posix/time.cpp
  posix/files.cpp
  posix/ini.cpp
  posix/registry.cpp
  posix/security.cpp)
zorvi_win32(
  win32/event_loop.cpp
  win32/threads.cpp
  win32/time.cpp
  win32/files.cpp
  win32/ini.cpp
  win32/registry.cpp
  win32/security.cpp)
