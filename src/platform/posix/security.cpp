// Secrets and signatures on posix. There is no per-user protection service
// to call, so protection reports itself unavailable (the core then stores
// its own scrambled form). Signatures are checked here as CryptoAPI checks
// them, with no library: the key is a PUBLICKEYBLOB, the signature an RSA
// PKCS#1 v1.5 block over the SHA-1 of the data, least significant byte
// first; anything malformed fails like a wrong signature.
#include "platform/platform.h"

#include <string.h>

#include <vector>

namespace {

// ---- SHA-1 ---------------------------------------------------------------------

struct Sha1 {
  uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  unsigned char block[64];
  int used = 0;
  unsigned long long total = 0;
};

uint32_t rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void sha1_block(Sha1* h, const unsigned char* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; i++)
    w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
  for (int i = 16; i < 80; i++) w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h->state[0], b = h->state[1], c = h->state[2], d = h->state[3], e = h->state[4];
  for (int i = 0; i < 80; i++) {
    uint32_t f, k;
    if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999u;
    else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1u;
    else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
    else f = b ^ c ^ d, k = 0xCA62C1D6u;
    uint32_t t = rotate(a, 5) + f + e + k + w[i];
    e = d, d = c, c = rotate(b, 30), b = a, a = t;
  }
  h->state[0] += a, h->state[1] += b, h->state[2] += c, h->state[3] += d, h->state[4] += e;
}

void sha1_add(Sha1* h, const unsigned char* data, size_t n) {
  h->total += n;
  while (n > 0) {
    size_t take = 64 - (size_t)h->used;
    if (take > n) take = n;
    memcpy(h->block + h->used, data, take);
    h->used += (int)take, data += take, n -= take;
    if (h->used == 64) sha1_block(h, h->block), h->used = 0;
  }
}

void sha1_finish(Sha1* h, unsigned char digest[20]) {
  unsigned long long bits = h->total * 8;
  unsigned char pad = 0x80;
  sha1_add(h, &pad, 1);
  pad = 0;
  while (h->used != 56) sha1_add(h, &pad, 1);
  unsigned char length[8];
  for (int i = 0; i < 8; i++) length[i] = (unsigned char)(bits >> (56 - 8 * i));
  sha1_add(h, length, 8);
  for (int i = 0; i < 20; i++) digest[i] = (unsigned char)(h->state[i / 4] >> (24 - 8 * (i % 4)));
}

// ---- Modular arithmetic on little-endian 32-bit limbs ------------------------------
// Verification uses the public exponent only (17 multiplications for 65537),
// so plain shift-and-add multiplication is fast enough and easy to trust.

typedef std::vector<uint32_t> Number;

bool at_least(const Number& a, const Number& b) {  // same length
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] > b[i];
  return true;
}

void subtract(Number* a, const Number& b) {
  unsigned long long borrow = 0;
  for (size_t i = 0; i < a->size(); i++) {
    unsigned long long d = (unsigned long long)(*a)[i] - b[i] - borrow;
    (*a)[i] = (uint32_t)d;
    borrow = (d >> 63) & 1;
  }
}

// r = 2r mod n, then r = r + a mod n when add; r, a < n; one spare limb.
void double_add(Number* r, const Number& a, const Number& n, bool add) {
  uint32_t carry = 0;
  for (size_t i = 0; i < r->size(); i++) {
    uint32_t next = (*r)[i] >> 31;
    (*r)[i] = (*r)[i] << 1 | carry;
    carry = next;
  }
  if (at_least(*r, n)) subtract(r, n);
  if (add) {
    unsigned long long sum = 0;
    for (size_t i = 0; i < r->size(); i++) {
      sum += (unsigned long long)(*r)[i] + a[i];
      (*r)[i] = (uint32_t)sum;
      sum >>= 32;
    }
    if (at_least(*r, n)) subtract(r, n);
  }
}

Number multiply_mod(const Number& a, const Number& b, const Number& n) {
  Number r(n.size(), 0);
  for (size_t i = b.size(); i-- > 0;)
    for (int bit = 31; bit >= 0; bit--) double_add(&r, a, n, (b[i] >> bit) & 1);
  return r;
}

Number power_mod(const Number& base, uint32_t exponent, const Number& n) {
  Number result(n.size(), 0);
  result[0] = 1;
  int top = 31;
  while (top >= 0 && !((exponent >> top) & 1)) top--;
  for (int bit = top; bit >= 0; bit--) {
    result = multiply_mod(result, result, n);
    if ((exponent >> bit) & 1) result = multiply_mod(result, base, n);
  }
  return result;
}

// Little-endian bytes into limbs, with one spare limb on top.
Number from_bytes(const unsigned char* bytes, int length) {
  Number out((size_t)(length + 3) / 4 + 1, 0);
  for (int i = 0; i < length; i++) out[(size_t)i / 4] |= (uint32_t)bytes[i] << (8 * (i % 4));
  return out;
}

uint32_t read_u32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The DER prefix of a SHA-1 DigestInfo.
const unsigned char SHA1_DIGEST_INFO[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                            0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};

}  // namespace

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
  const unsigned char* key = (const unsigned char*)key_blob;
  if (!key || key_length < 20 || !signature || length < 0 || (length > 0 && !data)) return false;
  // BLOBHEADER: PUBLICKEYBLOB, version 2, an RSA algorithm; then RSAPUBKEY.
  uint32_t algorithm = read_u32(key + 4);
  if (key[0] != 0x06 || key[1] != 0x02 || (algorithm != 0x2400 && algorithm != 0xA400)) return false;
  if (memcmp(key + 8, "RSA1", 4) != 0) return false;
  uint32_t bits = read_u32(key + 12);
  uint32_t exponent = read_u32(key + 16);
  if (bits < 512 || bits > 4096 || bits % 8 != 0 || exponent < 3) return false;
  int size = (int)(bits / 8);
  if (key_length < 20 + size || signature_length != size) return false;

  Number modulus = from_bytes(key + 20, size);
  Number value = from_bytes((const unsigned char*)signature, size);
  if ((modulus[0] & 1) == 0 || at_least(value, modulus)) return false;  // an RSA modulus is odd
  Number opened = power_mod(value, exponent, modulus);

  // Expected block, most significant byte first: 00 01 FF.. 00 DigestInfo hash.
  unsigned char digest[20];
  Sha1 hash;
  sha1_add(&hash, (const unsigned char*)data, (size_t)length);
  sha1_finish(&hash, digest);
  std::vector<unsigned char> expected((size_t)size, 0xFF);
  int tail = (int)sizeof SHA1_DIGEST_INFO + 20;
  if (size < tail + 11) return false;
  expected[0] = 0x00;
  expected[1] = 0x01;
  expected[(size_t)(size - tail - 1)] = 0x00;
  memcpy(&expected[(size_t)(size - tail)], SHA1_DIGEST_INFO, sizeof SHA1_DIGEST_INFO);
  memcpy(&expected[(size_t)(size - 20)], digest, 20);

  bool same = true;
  for (int i = 0; i < size; i++) {
    int from_low = size - 1 - i;  // byte i counted from the top
    unsigned char got = (unsigned char)(opened[(size_t)from_low / 4] >> (8 * (from_low % 4)));
    same = same && got == expected[(size_t)i];
  }
  return same;
}
