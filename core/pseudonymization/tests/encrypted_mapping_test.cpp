/*
 * Checks that EncryptedMapping::seal and decrypt round-trip a mapping, and that every way of
 * failing to open gives the one DecryptionError value. The failures covered are a wrong key,
 * altered or cut ciphertext, and authentic plaintext that is not a mapping. seal_text seals
 * arbitrary text, so decrypt's reading step sees authentic bytes.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "karvelon/pseudonymization/entity_mapping.hpp"
#include "sealing_support.hpp"

namespace karvelon::pseudonymization {
namespace {

using test::fresh_key;
using test::seal_text;

// The second value holds a multibyte character, quotes and a line feed, so the sealed JSON must
// carry escapes intact.
const EntityMapping kMapping{{{"[CF_1]", "RSSMRA85T10A562S"}, {"[NOME_1]", "Zoë \"Z\"\n"}}};

TEST(EncryptedMapping, SealedMappingOpensUnderItsKey) {
  const crypto::Key key = fresh_key();
  const auto sealed = EncryptedMapping::seal(kMapping, key);
  ASSERT_TRUE(sealed.has_value());
  // The ciphertext is exactly the JSON text plus the tag, because the nonce is kept in its own
  // member.
  EXPECT_EQ(sealed->ciphertext.size(), to_json(kMapping).size() + crypto::TAG_SIZE);
  const auto opened = sealed->decrypt(key);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, kMapping);
}

TEST(EncryptedMapping, EveryFailureIsTheSameDecryptionError) {
  const crypto::Key key = fresh_key();
  const auto sealed = EncryptedMapping::seal(kMapping, key);
  ASSERT_TRUE(sealed.has_value());
  const crypto::DecryptionError error;

  EXPECT_EQ(sealed->decrypt(fresh_key()), std::unexpected(error));

  EncryptedMapping damaged = *sealed;
  damaged.ciphertext[3] ^= 0x40;
  EXPECT_EQ(damaged.decrypt(key), std::unexpected(error));

  EncryptedMapping truncated = *sealed;
  truncated.ciphertext.resize(15);
  EXPECT_EQ(truncated.decrypt(key), std::unexpected(error));

  // Authentic plaintexts that are not mappings.
  for (std::string_view text :
       {R"({"mappings":[{"placeholder":"[A]"}]})", R"({"mappings":"[A]"})", "not json", "",
        "{\"mappings\":[]}\xFF", R"({"mappings":[]}{"mappings":[]})"}) {
    // Each text decrypts correctly, so only reading the mapping fails.
    EXPECT_EQ(seal_text(text, key).decrypt(key), std::unexpected(error)) << text;
  }
}

TEST(EncryptedMapping, ExtraMembersInTheSealedTextAreSkipped) {
  const crypto::Key key = fresh_key();
  const auto sealed = seal_text(
      R"({"mappings":[{"placeholder":"[A]","original_value":"a","score":0.9}],"created":"now"})",
      key);
  const auto opened = sealed.decrypt(key);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, (EntityMapping{{{"[A]", "a"}}}));
}

TEST(EncryptedMapping, EachSealingDrawsAFreshNonce) {
  const crypto::Key key = fresh_key();
  const auto a = EncryptedMapping::seal(kMapping, key);
  const auto b = EncryptedMapping::seal(kMapping, key);
  ASSERT_TRUE(a && b);
  // Equal nonces under one key would break the cipher's guarantees.
  EXPECT_NE(a->nonce, b->nonce);
}

}  // namespace
}  // namespace karvelon::pseudonymization
