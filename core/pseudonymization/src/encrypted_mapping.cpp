// Sealing a mapping's plaintext form, opening it again, and restoring a text
// with a sealed mapping.
#include <span>

#include "karvelon/pseudonymization/entity_mapping.hpp"
#include "karvelon/json/writer.hpp"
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

namespace {

// Restores with an opened plaintext, read in place when it is in the written
// form; overwrites the plaintext (and any mapping read from it) before it
// returns.
std::expected<std::string, crypto::DecryptionError> restore_with_plaintext(
    std::string_view protected_text, std::span<char> plaintext) {
  std::expected<std::string, crypto::DecryptionError> restored;
  if (const auto form = read_written_form(plaintext)) {
    // The entries are views into the plaintext.
    restored = restore_entries(protected_text, form->entries, form->bracketed);
  } else if (auto mapping = from_json(std::string_view(plaintext.data(), plaintext.size()))) {
    restored = pseudonymization::restore(protected_text, *mapping);
    wipe_entries(*mapping);
  } else {
    restored = std::unexpected(mapping.error());
  }
  crypto::wipe(plaintext.data(), plaintext.size());
  return restored;
}

// restore_with_plaintext answered as JSON string contents: the one-pass
// restore over the JSON form where it applies, otherwise the text restored
// and then escaped.
std::expected<std::string, crypto::DecryptionError> restore_json_with_plaintext(
    std::string_view protected_json, std::string_view protected_text, std::span<char> plaintext) {
  std::expected<std::string, crypto::DecryptionError> restored;
  std::string escaped;
  if (const auto form = read_written_form(plaintext)) {
    if (auto one_pass =
            restore_bracketed_json(protected_json, form->entries, form->bracketed, &form->escaped)) {
      restored = std::move(*one_pass);
    } else {
      json::append_escaped(escaped, restore_entries(protected_text, form->entries, form->bracketed));
      restored = std::move(escaped);
    }
  } else if (auto mapping = from_json(std::string_view(plaintext.data(), plaintext.size()))) {
    json::append_escaped(escaped, pseudonymization::restore(protected_text, *mapping));
    restored = std::move(escaped);
    wipe_entries(*mapping);
  } else {
    restored = std::unexpected(mapping.error());
  }
  crypto::wipe(plaintext.data(), plaintext.size());
  return restored;
}

std::span<char> as_chars(std::span<std::uint8_t> bytes) {
  return {reinterpret_cast<char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::expected<std::string, crypto::DecryptionError> EncryptedMapping::restore(
    std::string_view protected_text, const crypto::Key& key) const& {
  auto plaintext = crypto::decrypt(key, ciphertext, nonce);
  if (!plaintext) return std::unexpected(plaintext.error());
  return restore_with_plaintext(protected_text, as_chars(*plaintext));
}

std::expected<std::string, crypto::DecryptionError> EncryptedMapping::restore(
    std::string_view protected_text, const crypto::Key& key) && {
  auto plaintext = crypto::decrypt_in_place(key, ciphertext, nonce);
  if (!plaintext) return std::unexpected(plaintext.error());
  return restore_with_plaintext(protected_text, as_chars(*plaintext));
}

std::expected<std::string, crypto::DecryptionError> EncryptedMapping::restore_json(
    std::string_view protected_json, std::string_view protected_text, const crypto::Key& key) && {
  auto plaintext = crypto::decrypt_in_place(key, ciphertext, nonce);
  if (!plaintext) return std::unexpected(plaintext.error());
  return restore_json_with_plaintext(protected_json, protected_text, as_chars(*plaintext));
}

}  // namespace karvelon::pseudonymization
