/*
 * Maps version numbers to a short name; Windows 10 and 11 share major 10, so only the build
 * separates them, and unlisted NT versions become "Windows".
 */
#include "app/system_name.h"

const char* system_name_for(bool nt_family, int major, int minor, int build) {
  if (!nt_family) {
    if (minor > 89) return "WinME";
    if (minor < 10) return "Win95";
    return "Win98";
  }
  if (major >= 10) return build >= 22000 ? "Win11" : "Win10";
  if (major == 4) return "WinNT4";
  if (major == 5) return minor == 0 ? "Win2000" : "WinXP";
  if (major == 6) {
    switch (minor) {
      case 0: return "Vista";
      case 1: return "Win7";
      case 2: return "Win8";
      default: return "Win8.1";
    }
  }
  return "Windows";
}
