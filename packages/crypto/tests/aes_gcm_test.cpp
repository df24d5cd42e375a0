// The RAND_METHOD hooks used to simulate a failing random source are
// deprecated, but still honoured by RAND_bytes.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "karvelon/crypto/aes_gcm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <openssl/rand.h>

#include <cstdint>
#include <string>

namespace karvelon::crypto {
namespace {

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// EXPECT instead of ASSERT, because a helper that returns a value cannot use ASSERT. On failure a
// default Key is returned so the test goes on and its later checks fail.
Key fresh_key() {
  auto key = generate_key();
  EXPECT_TRUE(key.has_value());
  return key.value_or(Key{});
}

Sealed seal_ok(const Key& key, const Bytes& plaintext) {
  auto sealed = seal(key, plaintext);
  EXPECT_TRUE(sealed.has_value());
  return sealed.value_or(Sealed{});
}

// The ciphertext of an empty plaintext is just the tag, and decrypt yields an empty buffer from
// it.
TEST(AesGcm, EmptyPlaintextSealsToTheTagAloneAndOpensToEmpty) {
  const Key key = fresh_key();
  const Sealed sealed = seal_ok(key, {});
  ASSERT_EQ(sealed.ciphertext.size(), TAG_SIZE);
  const auto opened = decrypt(key, sealed);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->empty());
}

class RoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RoundTrip, SealThenDecryptGivesThePlaintextBack) {
  const std::size_t size = GetParam();
  Bytes plaintext(size);
  // The bytes wrap modulo 256 (i = 9 gives 286, stored as 30), so the plaintext is not one
  // repeated value.
  for (std::size_t i = 0; i < size; ++i) plaintext[i] = static_cast<std::uint8_t>(i * 31 + 7);
  const Key key = fresh_key();
  const Sealed sealed = seal_ok(key, plaintext);
  EXPECT_EQ(sealed.ciphertext.size(), size + TAG_SIZE);
  // Below 16 bytes, a ciphertext could by chance equal the plaintext (one byte in 256 for size 1),
  // and the check would fail at random.
  if (size >= 16) {
    // The data part really is encrypted.
    EXPECT_FALSE(std::equal(plaintext.begin(), plaintext.end(), sealed.ciphertext.begin()));
  }
  const auto opened = decrypt(key, sealed);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, plaintext);
}

TEST_P(RoundTrip, DecryptingInPlaceGivesThePlaintextBackWhereTheCiphertextWas) {
  const std::size_t size = GetParam();
  Bytes plaintext(size);
  for (std::size_t i = 0; i < size; ++i) plaintext[i] = static_cast<std::uint8_t>(i * 13 + 1);
  const Key key = fresh_key();
  Sealed sealed = seal_ok(key, plaintext);
  const auto opened = decrypt_in_place(key, sealed.ciphertext, sealed.nonce);
  ASSERT_TRUE(opened.has_value());
  // The span returned points into the caller's buffer, so no copy was made.
  EXPECT_EQ(opened->data(), sealed.ciphertext.data());
  EXPECT_EQ(Bytes(opened->begin(), opened->end()), plaintext);
}

// The sizes lie on either side of the 16-byte block length, plus larger ones. None reaches PIECE,
// so update_all makes one EVP call per message.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(1, 15, 16, 17, 255, 4096, 1 << 20, (1 << 20) + 3));

TEST(AesGcm, TruncatedCiphertextsFail) {
  const Key key = fresh_key();
  const Sealed sealed = seal_ok(key, bytes_of("a secret"));
  // Each cut copy must be refused. Lengths shorter than TAG_SIZE fail the size check in decrypt
  // before a cipher context is made.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{15}}) {
    Sealed cut = sealed;
    cut.ciphertext.resize(size);
    EXPECT_EQ(decrypt(key, cut), std::unexpected(DecryptionError{})) << "length " << size;
  }
  // 16 bytes that are not the tag of an empty plaintext.
  Sealed last16 = sealed;
  // Keeps only the last 16 bytes, so what is left is read as a whole tag with no data part.
  last16.ciphertext.erase(last16.ciphertext.begin(), last16.ciphertext.end() - 16);
  EXPECT_FALSE(decrypt(key, last16).has_value());
  // A ciphertext that lost its last byte.
  Sealed short_by_one = sealed;
  // Dropping one byte shifts the window that open_into reads the tag from, so it takes in one data
  // byte.
  short_by_one.ciphertext.pop_back();
  EXPECT_FALSE(decrypt(key, short_by_one).has_value());
}

TEST(AesGcm, FlippingAnyBitOfCiphertextTagOrNonceFails) {
  const Key key = fresh_key();
  const Sealed sealed = seal_ok(key, bytes_of("Mario Rossi, RSSMRA85T10A562S"));
  // The loop covers the appended tag as well as the data, because both lie in `ciphertext`.
  for (std::size_t i = 0; i < sealed.ciphertext.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Sealed altered = sealed;
      altered.ciphertext[i] ^= static_cast<std::uint8_t>(1u << bit);
      // ASSERT stops at the first bit that is wrongly accepted, instead of reporting every later
      // one too.
      ASSERT_FALSE(decrypt(key, altered).has_value()) << "ciphertext byte " << i << " bit " << bit;
    }
  }
  for (std::size_t i = 0; i < NONCE_SIZE; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Sealed altered = sealed;
      altered.nonce[i] ^= static_cast<std::uint8_t>(1u << bit);
      ASSERT_FALSE(decrypt(key, altered).has_value()) << "nonce byte " << i << " bit " << bit;
    }
  }
  // The untouched copy still opens, so the refusals above come from the flips and not from a bad
  // seal.
  EXPECT_TRUE(decrypt(key, sealed).has_value());
}

// A failed check leaves none of the unauthenticated bytes where the
// ciphertext was.
TEST(AesGcm, DecryptingInPlaceFailsLikeDecryptAndWipesTheData) {
  const Key key = fresh_key();
  const Bytes plaintext(100, 0x41);
  // Indices 0 and 99 are the first and last data bytes of the 100, and 105 lies in the tag.
  for (const std::size_t flipped : {std::size_t{0}, std::size_t{99}, std::size_t{100 + 5}}) {
    Sealed sealed = seal_ok(key, plaintext);
    sealed.ciphertext[flipped] ^= 0x01;
    // decrypt writes into a new buffer, so `sealed.ciphertext` is unchanged and decrypt_in_place
    // sees the same altered bytes.
    EXPECT_FALSE(decrypt(key, sealed).has_value());
    EXPECT_FALSE(decrypt_in_place(key, sealed.ciphertext, sealed.nonce).has_value());
    // Only the 100 data bytes are checked, because open_into wipes data_size bytes and leaves the
    // tag alone.
    EXPECT_TRUE(std::all_of(sealed.ciphertext.begin(), sealed.ciphertext.begin() + 100,
                            [](std::uint8_t b) { return b == 0; }))
        << "byte " << flipped;
  }
  // Too short to hold a tag, so the size check refuses it first and the empty Nonce is never used.
  Bytes short_one(TAG_SIZE - 1, 0);
  EXPECT_FALSE(decrypt_in_place(key, short_one, Nonce{}).has_value());
}

TEST(AesGcm, AnotherKeyFails) {
  const Key key = fresh_key();
  const Sealed sealed = seal_ok(key, bytes_of("payload"));
  const Key other = fresh_key();
  EXPECT_FALSE(decrypt(other, sealed).has_value());
  // A copy of the right key that differs only in the lowest bit of byte 31.
  Key one_bit_off = key;
  one_bit_off.mutable_bytes()[31] ^= 0x01;
  EXPECT_FALSE(decrypt(one_bit_off, sealed).has_value());
  // The empty plaintext is authenticated too.
  const Sealed empty = seal_ok(key, {});
  // The tag depends on the key even when there is no data, so a wrong key is caught here too.
  EXPECT_FALSE(decrypt(other, empty).has_value());
}

TEST(AesGcm, GeneratedKeysAndNoncesDiffer) {
  const Key a = fresh_key();
  const Key b = fresh_key();
  EXPECT_FALSE(std::equal(a.bytes().begin(), a.bytes().end(), b.bytes().begin()));
  // Checks that RAND_bytes really filled the key and did not leave it as constructed.
  EXPECT_FALSE(std::all_of(a.bytes().begin(), a.bytes().end(), [](auto x) { return x == 0; }));
  const Bytes plaintext = bytes_of("same text");
  const Sealed s1 = seal_ok(a, plaintext);
  const Sealed s2 = seal_ok(a, plaintext);
  // Each seal draws a new nonce, so the same key and text give different output.
  EXPECT_NE(s1.nonce, s2.nonce);
  EXPECT_NE(s1.ciphertext, s2.ciphertext);
}

TEST(AesGcm, KnownAnswerMatchesThePublishedCipher) {
  // GCM test case 13 of the original GCM submission: AES-256, zero key,
  // zero 96-bit IV, empty plaintext.
  const Key key;
  // Only the ciphertext with its tag is set. The key and the nonce are the default-constructed
  // ones.
  Sealed sealed;
  sealed.ciphertext = {0x53, 0x0f, 0x8a, 0xfb, 0xc7, 0x45, 0x36, 0xb9,
                       0xa9, 0x63, 0xb4, 0xf1, 0xc4, 0xcb, 0x73, 0x8b};
  const auto opened = decrypt(key, sealed);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->empty());
  // Test case 14: one zero block.
  sealed.ciphertext = {0xce, 0xa7, 0x40, 0x3d, 0x4d, 0x60, 0x6b, 0x6e, 0x07, 0x4e, 0xc5,
                       0xd3, 0xba, 0xf3, 0x9d, 0x18, 0xd0, 0xd1, 0xc8, 0xa7, 0x99, 0x99,
                       0x6b, 0xf0, 0x26, 0x5b, 0x98, 0xb5, 0xd4, 0x8a, 0xb9, 0x19};
  // 16 data bytes followed by 16 tag bytes, so the result is one 16-byte block.
  const auto block = decrypt(key, sealed);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(*block, Bytes(16, 0));
}

TEST(Key, CopiesCarryTheBytesAndAssignmentOverwrites) {
  const Key a = fresh_key();
  Key b;
  // Goes through the copy assignment, which wipes b's old bytes before copying.
  b = a;
  EXPECT_TRUE(std::equal(a.bytes().begin(), a.bytes().end(), b.bytes().begin()));
  // Built through the span constructor from a's bytes.
  const Key c(a.bytes());
  EXPECT_TRUE(std::equal(a.bytes().begin(), a.bytes().end(), c.bytes().begin()));
}

// A random source that always fails.
int failing_bytes(unsigned char*, int) { return 0; }
// Both hooks report failure, so RAND_bytes does not return 1 and callers take their error path.
int failing_status() { return 0; }

class FailingRandomSource : public ::testing::Test {
 protected:
  void SetUp() override {
    method_.bytes = failing_bytes;
    method_.status = failing_status;
    // ASSERT in SetUp skips the test if the method could not be installed.
    ASSERT_EQ(RAND_set_rand_method(&method_), 1);
  }
  // Passing nullptr puts the default method back so later tests get real random bytes.
  void TearDown() override { RAND_set_rand_method(nullptr); }

  // The method is registered by address, so it must outlive the test. As a member it lives until
  // TearDown.
  RAND_METHOD method_{};
};

TEST_F(FailingRandomSource, KeyGenerationAndSealingReportTheFailure) {
  EXPECT_EQ(generate_key(), std::unexpected(CryptoError{}));
  const Key key;
  // seal fails while drawing the nonce, before any cipher context is made.
  EXPECT_EQ(seal(key, bytes_of("x")), std::unexpected(CryptoError{}));
}

}  // namespace
}  // namespace karvelon::crypto
