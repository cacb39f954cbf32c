// Secret protection and signature checks: DPAPI and CryptoAPI under Wine;
// natively both report "not available" so the core takes its fallbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/text.h"
#include "platform/platform.h"
#include "signature_fixture.h"

namespace {

bool verify(const std::string& data, const unsigned char* signature, int length) {
  return platform_verify_signature(SIGNATURE_KEY_BLOB, sizeof SIGNATURE_KEY_BLOB, data.data(), (int)data.size(),
                                   signature, length);
}

TEST(PlatformSignature, TamperedInputNeverPasses) {
  std::string data = SIGNED_DATA;
  unsigned char signature[sizeof SIGNATURE_BYTES];
  memcpy(signature, SIGNATURE_BYTES, sizeof signature);
  std::string changed = data;
  changed[3] ^= 1;
  EXPECT_FALSE(verify(changed, signature, sizeof signature));
  signature[10] ^= 0x40;
  EXPECT_FALSE(verify(data, signature, sizeof signature));
  EXPECT_FALSE(verify(data, SIGNATURE_BYTES, 128));
  EXPECT_FALSE(platform_verify_signature(SIGNATURE_KEY_BLOB, 20, data.data(), (int)data.size(), SIGNATURE_BYTES,
                                         sizeof SIGNATURE_BYTES));
}

#ifdef _WIN32

TEST(PlatformSignature, GoodSignaturePasses) {
  EXPECT_TRUE(verify(SIGNED_DATA, SIGNATURE_BYTES, sizeof SIGNATURE_BYTES));
}

TEST(PlatformProtect, RoundTrip) {
  ASSERT_TRUE(platform_protect_available());
  const char secret[] = "пароль secret 123";
  unsigned char* blob = nullptr;
  int blob_length = 0;
  ASSERT_TRUE(platform_protect(secret, (int)strlen(secret), &blob, &blob_length));
  ASSERT_NE(nullptr, blob);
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
  plain = (unsigned char*)1;
  EXPECT_FALSE(platform_unprotect(blob, blob_length, &plain, &plain_length));
  EXPECT_EQ(nullptr, plain);
  mem_free(blob);
  EXPECT_FALSE(platform_unprotect("not a blob", 10, &plain, &plain_length));
}

#else

TEST(PlatformSignature, PosixNeverVouchesForAFile) {
  EXPECT_FALSE(verify(SIGNED_DATA, SIGNATURE_BYTES, sizeof SIGNATURE_BYTES));
}

TEST(PlatformProtect, PosixOffersNoService) {
  EXPECT_FALSE(platform_protect_available());
  unsigned char* blob = (unsigned char*)1;
  int length = 5;
  EXPECT_FALSE(platform_protect("x", 1, &blob, &length));
  EXPECT_EQ(nullptr, blob);
  EXPECT_EQ(0, length);
}

#endif

}  // namespace
