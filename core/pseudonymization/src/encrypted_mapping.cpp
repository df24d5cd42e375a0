// Sealing a mapping's plaintext form, opening it again, and restoring a text
// with a sealed mapping.
#include <span>

#include "karvelon/pseudonymization/entity_mapping.hpp"
#include "restore_forms.hpp"

namespace karvelon::pseudonymization {

namespace {

// Overwrites the texts of a mapping read by the general reader.
void wipe_entries(EntityMapping& mapping) {
  for (MappingEntry& entry : mapping.mappings) {
    crypto::wipe(entry.placeholder.data(), entry.placeholder.size());
    crypto::wipe(entry.original_value.data(), entry.original_value.size());
  }
}

}  // namespace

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
  auto plaintext = crypto::decrypt(key, ciphertext, nonce);
  if (!plaintext) return std::unexpected(plaintext.error());
  auto mapping = from_json(
      std::string_view(reinterpret_cast<const char*>(plaintext->data()), plaintext->size()));
  crypto::wipe(plaintext->data(), plaintext->size());
  return mapping;
}

std::expected<std::string, crypto::DecryptionError> EncryptedMapping::restore(
    std::string_view protected_text, const crypto::Key& key) const {
  auto plaintext = crypto::decrypt(key, ciphertext, nonce);
  if (!plaintext) return std::unexpected(plaintext.error());
  const std::span<char> bytes(reinterpret_cast<char*>(plaintext->data()), plaintext->size());
  std::expected<std::string, crypto::DecryptionError> restored;
  if (const auto form = read_written_form(bytes)) {
    // The entries are views into the plaintext.
    restored = restore_entries(protected_text, form->entries, form->bracketed);
  } else if (auto mapping = from_json(std::string_view(bytes.data(), bytes.size()))) {
    restored = pseudonymization::restore(protected_text, *mapping);
    wipe_entries(*mapping);
  } else {
    restored = std::unexpected(mapping.error());
  }
  crypto::wipe(bytes.data(), bytes.size());
  return restored;
}

}  // namespace karvelon::pseudonymization
