// Secrets and signatures on posix: there is no per-user protection service
// to call, so protection reports itself unavailable (the core then stores
// its own scrambled form), and signatures never verify, so no update is
// ever installed on the strength of an unchecked file.
#include "platform/platform.h"

bool platform_protect_available() { return false; }

bool platform_protect(const void* data, int length, unsigned char** out, int* out_length) {
  if (out) *out = nullptr;
  if (out_length) *out_length = 0;
  return false;
}

bool platform_unprotect(const void* data, int length, unsigned char** out, int* out_length) {
  if (out) *out = nullptr;
  if (out_length) *out_length = 0;
  return false;
}

bool platform_verify_signature(const void* key_blob, int key_length, const void* data, int length,
                               const void* signature, int signature_length) {
  return false;
}
