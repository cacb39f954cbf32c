// Win32 secret protection (DPAPI from crypt32.dll) and signature checks
// (CryptoAPI from advapi32.dll). Both libraries are bound at run time:
// Windows 95 has neither, and a missing one simply means "not available".
#include "platform/platform.h"
#include "foundation/text.h"

#include <windows.h>
#include <wincrypt.h>

namespace {

typedef BOOL(WINAPI* ProtectFunction)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, PVOID, DWORD, DATA_BLOB*);
typedef BOOL(WINAPI* UnprotectFunction)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, PVOID, DWORD, DATA_BLOB*);

typedef BOOL(WINAPI* AcquireContextFunction)(HCRYPTPROV*, LPCSTR, LPCSTR, DWORD, DWORD);
typedef BOOL(WINAPI* ReleaseContextFunction)(HCRYPTPROV, DWORD);
typedef BOOL(WINAPI* ImportKeyFunction)(HCRYPTPROV, const BYTE*, DWORD, HCRYPTKEY, DWORD, HCRYPTKEY*);
typedef BOOL(WINAPI* DestroyKeyFunction)(HCRYPTKEY);
typedef BOOL(WINAPI* CreateHashFunction)(HCRYPTPROV, ALG_ID, HCRYPTKEY, DWORD, HCRYPTHASH*);
typedef BOOL(WINAPI* HashDataFunction)(HCRYPTHASH, const BYTE*, DWORD, DWORD);
typedef BOOL(WINAPI* DestroyHashFunction)(HCRYPTHASH);
typedef BOOL(WINAPI* VerifySignatureFunction)(HCRYPTHASH, const BYTE*, DWORD, HCRYPTKEY, LPCSTR, DWORD);

const DWORD UI_FORBIDDEN = 0x1;  // CRYPTPROTECT_UI_FORBIDDEN
const int BLOB_LIMIT = 64 * 1024;

// The two pointers are either both set or both null, so run_dpapi and platform_protect_available
// test protect alone.
struct Security {
  bool dpapi_looked_up = false;
  ProtectFunction protect = nullptr;
  UnprotectFunction unprotect = nullptr;
};

Security& security() {
  static Security state;
  return state;
}

void look_up_dpapi() {
  Security& s = security();
  if (s.dpapi_looked_up) return;
  // Set before the attempt, so a failed lookup is remembered as well and later calls do not load
  // the library again.
  s.dpapi_looked_up = true;
  // Windows 9x reports itself with the high bit of GetVersion set and has
  // no data protection even when a crypt32.dll is present.
  if (GetVersion() & 0x80000000u) return;
  // The handle is not released on purpose of the pointers: s.protect and s.unprotect point into
  // the library and are used for the rest of the run.
  HMODULE library = LoadLibraryA("crypt32.dll");
  if (!library) return;
  s.protect = (ProtectFunction)(void*)GetProcAddress(library, "CryptProtectData");
  s.unprotect = (UnprotectFunction)(void*)GetProcAddress(library, "CryptUnprotectData");
  // Half a pair counts as none; otherwise run_dpapi, which tests only protect, could call a null
  // unprotect.
  if (!s.protect || !s.unprotect) s.protect = nullptr, s.unprotect = nullptr;
}

// Copies a system buffer into one from mem_alloc, which then belongs to the caller. The outputs
// are written only on success. The extra byte keeps the request above zero for an empty blob; it
// is not filled in, so the length has to be taken from out_length.
bool copy_blob(const DATA_BLOB& blob, unsigned char** out, int* out_length) {
  // Tested as a DWORD, before the casts to int below: a size of 0x80000000 or more would turn
  // negative there.
  if (blob.cbData > (DWORD)BLOB_LIMIT) return false;
  unsigned char* copy = (unsigned char*)mem_alloc((int)blob.cbData + 1);
  if (!copy) return false;
  mem_copy(copy, blob.pbData, (int)blob.cbData);
  *out = copy;
  *out_length = (int)blob.cbData;
  return true;
}

// Shared body of both directions. Input is limited to BLOB_LIMIT here and output in copy_blob;
// protected data is longer than its source, so an input close to 65536 bytes can pass this check
// and still be refused on the way out.
bool run_dpapi(bool protect, const void* data, int length, unsigned char** out, int* out_length) {
  // Cleared before the arguments are checked, so each failing return leaves null and 0 in
  // whichever outputs were given.
  if (out) *out = nullptr;
  if (out_length) *out_length = 0;
  if (!out || !out_length || !data || length < 0 || length > BLOB_LIMIT) return false;
  look_up_dpapi();
  Security& s = security();
  if (!s.protect) return false;
  DATA_BLOB input = {(DWORD)length, (BYTE*)data};
  DATA_BLOB result = {0, nullptr};
  // No extra entropy is passed and the machine flag is not set, so the data is tied to the current
  // Windows user. UI_FORBIDDEN makes the call fail where it would otherwise show a prompt.
  BOOL ok = protect ? s.protect(&input, nullptr, nullptr, nullptr, nullptr, UI_FORBIDDEN, &result)
                    : s.unprotect(&input, nullptr, nullptr, nullptr, nullptr, UI_FORBIDDEN, &result);
  if (!ok) return false;
  // The result is kept rather than returned at once, because the system's buffer has to be
  // released even when the copy fails.
  bool copied = copy_blob(result, out, out_length);
  if (result.pbData) {
    // After unprotect this buffer holds the plain secret. It is wiped before LocalFree gives the
    // memory back, with a call the optimizer may not drop as a dead store.
    SecureZeroMemory(result.pbData, result.cbData);
    LocalFree(result.pbData);
  }
  return copied;
}

}  // namespace

bool platform_protect_available() {
  look_up_dpapi();
  return security().protect != nullptr;
}

bool platform_protect(const void* data, int length, unsigned char** out, int* out_length) {
  return run_dpapi(true, data, length, out, out_length);
}

bool platform_unprotect(const void* data, int length, unsigned char** out, int* out_length) {
  return run_dpapi(false, data, length, out, out_length);
}

// Hashes the data with SHA-1 and checks the signature against the imported key. False covers a
// wrong signature as well as a missing library, an unreadable key or a failed call; the caller
// cannot tell them apart. CryptoAPI expects the signature bytes in little-endian order, the
// reverse of what many other tools write.
bool platform_verify_signature(const void* key_blob, int key_length, const void* data, int length,
                               const void* signature, int signature_length) {
  // Empty data is accepted, even with a null pointer: the loop below then feeds nothing and the
  // signature is checked against the hash of an empty message.
  if (!key_blob || key_length <= 0 || !signature || signature_length <= 0 || length < 0 ||
      (length > 0 && !data))
    return false;
  HMODULE library = LoadLibraryA("advapi32.dll");
  if (!library) return false;
  AcquireContextFunction acquire = (AcquireContextFunction)(void*)GetProcAddress(library, "CryptAcquireContextA");
  ReleaseContextFunction release = (ReleaseContextFunction)(void*)GetProcAddress(library, "CryptReleaseContext");
  ImportKeyFunction import_key = (ImportKeyFunction)(void*)GetProcAddress(library, "CryptImportKey");
  DestroyKeyFunction destroy_key = (DestroyKeyFunction)(void*)GetProcAddress(library, "CryptDestroyKey");
  CreateHashFunction create_hash = (CreateHashFunction)(void*)GetProcAddress(library, "CryptCreateHash");
  HashDataFunction hash_data = (HashDataFunction)(void*)GetProcAddress(library, "CryptHashData");
  DestroyHashFunction destroy_hash = (DestroyHashFunction)(void*)GetProcAddress(library, "CryptDestroyHash");
  VerifySignatureFunction verify =
      (VerifySignatureFunction)(void*)GetProcAddress(library, "CryptVerifySignatureA");
  bool passed = false;
  // The cleanup functions are required up front too, so no handle is opened that could not be
  // closed again.
  if (acquire && release && import_key && destroy_key && create_hash && hash_data && destroy_hash && verify) {
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT asks for a temporary context without a stored key container, which is
    // enough because the key comes from key_blob.
    if (acquire(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
      HCRYPTKEY key = 0;
      if (import_key(provider, (const BYTE*)key_blob, (DWORD)key_length, 0, 0, &key)) {
        HCRYPTHASH hash = 0;
        if (create_hash(provider, CALG_SHA1, 0, 0, &hash)) {
          // Hashed in slices: CryptHashData takes a DWORD, and a large
          // file is better fed in pieces anyway.
          const BYTE* at = (const BYTE*)data;
          int left = length;
          bool hashed = true;
          while (hashed && left > 0) {
            // At most 1048576 bytes a turn: 2500000 bytes go in as 1048576, 1048576 and 402848.
            int slice = left > (1 << 20) ? (1 << 20) : left;
            hashed = hash_data(hash, at, (DWORD)slice, 0) != 0;
            at += slice;
            left -= slice;
          }
          // After a failed slice the hash covers only part of the data, so passed stays false
          // without asking.
          if (hashed)
            passed = verify(hash, (const BYTE*)signature, (DWORD)signature_length, key, nullptr, 0) != 0;
          // Handles are closed in reverse order of creation: hash, key, then the provider both
          // belong to.
          destroy_hash(hash);
        }
        destroy_key(key);
      }
      release(provider, 0);
    }
  }
  // Comes last, since the function pointers above may no longer be called once the library is
  // released.
  FreeLibrary(library);
  return passed;
}
