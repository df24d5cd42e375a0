// Keys and sealed plaintexts shared by the mapping tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "karvelon/crypto/aes_gcm.hpp"
#include "karvelon/pseudonymization/entity_mapping.hpp"

namespace karvelon::pseudonymization::test {

inline crypto::Key fresh_key() {
  auto key = crypto::generate_key();
  EXPECT_TRUE(key.has_value());
  return key.value_or(crypto::Key{});
}

// A sealed plaintext that is not necessarily a mapping.
inline EncryptedMapping seal_text(std::string_view text, const crypto::Key& key) {
  auto sealed = crypto::seal(
      key, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(sealed.has_value());
  if (!sealed) return {};
  return EncryptedMapping{sealed->ciphertext, sealed->nonce};
}

}  // namespace karvelon::pseudonymization::test
