// The posix INI reader/writer on arbitrary file contents (config.ini is a
// file people edit by hand): reading never fails, a written key reads
// back, and writing or deleting one key leaves every key of the other
// sections reading as it did before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/platform.h"

namespace {

std::string scratch_path;
void remove_scratch() { unlink(scratch_path.c_str()); }

std::string scratch_file() {
  // A memory file system keeps the many rewrites cheap where there is one.
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  char path[256];
  snprintf(path, sizeof path, "%s/zorvi-ini-fuzz-%d.ini", folder, (int)getpid());
  scratch_path = path;
  atexit(remove_scratch);
  return path;
}

std::string read(const std::string& file, const char* section, const char* key) {
  char out[128];
  platform_ini_read_string(file.c_str(), section, key, "<none>", out, sizeof out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = scratch_file();
  FILE* out = fopen(file.c_str(), "wb");
  if (!out) return 0;
  fwrite(data, 1, size, out);
  fclose(out);

  const char* sections[] = {"Net", "Main", "A"};
  const char* keys[] = {"Host", "x", "Port"};
  std::string before[3][3];
  for (int s = 0; s < 3; s++)
    for (int k = 0; k < 3; k++) before[s][k] = read(file, sections[s], keys[k]);
  platform_ini_read_int(file.c_str(), "Net", "Port", 5190);

  if (!platform_ini_write_string(file.c_str(), "Fz", "Key", "value 1")) abort();
  if (read(file, "Fz", "Key") != "value 1") abort();
  for (int s = 0; s < 3; s++)
    for (int k = 0; k < 3; k++)
      if (read(file, sections[s], keys[k]) != before[s][k]) abort();

  // Deleting removes the key just written; a repeated "Key" further down
  // the same section (as Windows also keeps) may then show through.
  if (!platform_ini_write_string(file.c_str(), "Fz", "Key", nullptr)) abort();
  if (read(file, "Fz", "Key") == "value 1" && !memmem(data, size, "value 1", 7)) abort();
  for (int s = 0; s < 3; s++)
    for (int k = 0; k < 3; k++)
      if (read(file, sections[s], keys[k]) != before[s][k]) abort();
  return 0;
}
