// Secret protection and signature checks: DPAPI and CryptoAPI under Wine;
// natively the backend's own RSA/SHA-1 check, and no protection service
// (the core then takes its fallback).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/text.h"
#include "platform/platform.h"
#include "signature_fixture.h"

namespace {

// Checks against the complete key blob, so a test that uses this helper varies only the data, the
// signature or the stated length.
bool verify(const std::string& data, const unsigned char* signature, int length) {
  return platform_verify_signature(SIGNATURE_KEY_BLOB, sizeof SIGNATURE_KEY_BLOB, data.data(), (int)data.size(),
                                   signature, length);
}

TEST(PlatformSignature, TamperedInputNeverPasses) {
  std::string data = SIGNED_DATA;
  unsigned char signature[sizeof SIGNATURE_BYTES];
  memcpy(signature, SIGNATURE_BYTES, sizeof signature);
  // The change goes into a copy. The original data stays good for the later checks, so each of
  // them fails for one reason only.
  std::string changed = data;
  changed[3] ^= 1;
  EXPECT_FALSE(verify(changed, signature, sizeof signature));
  signature[10] ^= 0x40;
  EXPECT_FALSE(verify(data, signature, sizeof signature));
  // The bytes are the good ones here; only the stated length is wrong.
  EXPECT_FALSE(verify(data, SIGNATURE_BYTES, 128));
  // A key cut to 20 bytes keeps the two headers, 8 and 12 bytes long, and has no modulus left.
  EXPECT_FALSE(platform_verify_signature(SIGNATURE_KEY_BLOB, 20, data.data(), (int)data.size(), SIGNATURE_BYTES,
                                         sizeof SIGNATURE_BYTES));
}

TEST(PlatformSignature, GoodSignaturePasses) {
  EXPECT_TRUE(verify(SIGNED_DATA, SIGNATURE_BYTES, sizeof SIGNATURE_BYTES));
  std::string large((size_t)LARGE_SIGNED_LENGTH, '\0');
  // The signature was made over exactly these bytes, so the loop and large_signed_byte must go on
  // producing the same sequence.
  for (int i = 0; i < LARGE_SIGNED_LENGTH; i++) large[(size_t)i] = (char)large_signed_byte(i);
  EXPECT_TRUE(verify(large, LARGE_SIGNATURE_BYTES, sizeof LARGE_SIGNATURE_BYTES));
  // Flipping a bit in the very last byte shows that the check reads large data to its end.
  large[LARGE_SIGNED_LENGTH - 1] ^= 1;
  EXPECT_FALSE(verify(large, LARGE_SIGNATURE_BYTES, sizeof LARGE_SIGNATURE_BYTES));
}

TEST(PlatformSignature, MalformedKeyFails) {
  unsigned char key[sizeof SIGNATURE_KEY_BLOB];
  // Offset 13 is the second byte of the little-endian bit length that starts at 12, so the flip
  // alters the length by thousands of bits.
  const int offsets[] = {0 /* blob type */, 1 /* version */, 8 /* magic */, 13 /* bit length */};
  for (int offset : offsets) {
    // The key is copied anew on each pass, so one header field is wrong at a time.
    memcpy(key, SIGNATURE_KEY_BLOB, sizeof key);
    key[offset] ^= 0x11;
    EXPECT_FALSE(platform_verify_signature(key, sizeof key, SIGNED_DATA, (int)strlen(SIGNED_DATA), SIGNATURE_BYTES,
                                           sizeof SIGNATURE_BYTES))
        << offset;
  }
}

#ifdef _WIN32

TEST(PlatformProtect, RoundTrip) {
  ASSERT_TRUE(platform_protect_available());
  const char secret[] = "пароль secret 123";
  unsigned char* blob = nullptr;
  int blob_length = 0;
  ASSERT_TRUE(platform_protect(secret, (int)strlen(secret), &blob, &blob_length));
  ASSERT_NE(nullptr, blob);
  // The blob has to be longer than the secret, and the search below makes sure that the readable
  // ASCII part does not show up in it.
  EXPECT_GT(blob_length, (int)strlen(secret));
  std::string stored((const char*)blob, (size_t)blob_length);
  EXPECT_EQ(std::string::npos, stored.find("secret"));

  unsigned char* plain = nullptr;
  int plain_length = 0;
  ASSERT_TRUE(platform_unprotect(blob, blob_length, &plain, &plain_length));
  EXPECT_EQ(std::string(secret), std::string((const char*)plain, (size_t)plain_length));
  mem_free(plain);

  // A damaged blob reads as nothing.
  blob[blob_length / 2] ^= 0x55;
  // A non-null start value proves that a failed call resets the pointer itself. The earlier buffer
  // has already been released with mem_free.
  plain = (unsigned char*)1;
  EXPECT_FALSE(platform_unprotect(blob, blob_length, &plain, &plain_length));
  EXPECT_EQ(nullptr, plain);
  mem_free(blob);
  EXPECT_FALSE(platform_unprotect("not a blob", 10, &plain, &plain_length));
}

#else

TEST(PlatformProtect, PosixOffersNoService) {
  EXPECT_FALSE(platform_protect_available());
  // Both outputs start with junk, so the null and the zero below must have been written by the
  // refusing call.
  unsigned char* blob = (unsigned char*)1;
  int length = 5;
  EXPECT_FALSE(platform_protect("x", 1, &blob, &length));
  EXPECT_EQ(nullptr, blob);
  EXPECT_EQ(0, length);
}

#endif

}  // namespace
