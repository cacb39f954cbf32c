// A fresh empty folder per test, in the system's temporary folder, as a
// local path; removed with its files by the destructor.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

class TempFolder {
 public:
  TempFolder() {
#ifdef _WIN32
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    static int counter;
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%szorvi-test-%lu-%d", base, GetCurrentProcessId(), ++counter);
    CreateDirectoryA(name, nullptr);
    path_ = name;
#else
    char name[] = "/tmp/zorvi-test-XXXXXX";
    if (mkdtemp(name)) path_ = name;
#endif
  }
  ~TempFolder() {
#ifdef _WIN32
    remove_tree(path_);
#else
    if (path_.size() > 16) {
      std::string command = "rm -rf '" + path_ + "'";
      if (system(command.c_str()) != 0) {
      }
    }
#endif
  }
  const char* path() const { return path_.c_str(); }
  // dir + "\" + name, the program's own separator on both systems.
  std::string join(const char* name) const { return path_ + "\\" + name; }

 private:
#ifdef _WIN32
  static void remove_tree(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string full = dir + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          remove_tree(full);
        } else {
          DeleteFileA(full.c_str());
        }
      } while (FindNextFileA(find, &found));
      FindClose(find);
    }
    RemoveDirectoryA(dir.c_str());
  }
#endif
  std::string path_;
};
