// Sealing a mapping's plaintext form and opening it again.
#include <span>

#include "karvelon/pseudonymization/entity_mapping.hpp"

namespace karvelon::pseudonymization {

std::expected<EncryptedMapping, crypto::CryptoError> EncryptedMapping::seal(
    const EntityMapping& mapping, const crypto::Key& key) {
  std::string plaintext = to_json(mapping);
  auto sealed = crypto::seal(
      key, std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()));
  crypto::wipe(plaintext.data(), plaintext.size());
  if (!sealed) return std::unexpected(sealed.error());
  return EncryptedMapping{std::move(sealed->ciphertext), sealed->nonce};
}

std::expected<EntityMapping, crypto::DecryptionError> EncryptedMapping::decrypt(
    const crypto::Key& key) const {
  // The cipher reads a sealed form; the copy of the ciphertext is public data.
  const crypto::Sealed sealed{ciphertext, nonce};
  auto plaintext = crypto::decrypt(key, sealed);
  if (!plaintext) return std::unexpected(plaintext.error());
  auto mapping = from_json(
      std::string_view(reinterpret_cast<const char*>(plaintext->data()), plaintext->size()));
  crypto::wipe(plaintext->data(), plaintext->size());
  return mapping;
}

}  // namespace karvelon::pseudonymization
