// The pseudonym mapping of one protected text, its sealed form, and restore.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/crypto/aes_gcm.hpp"

namespace karvelon::pseudonymization {

struct MappingEntry {
  std::string placeholder;
  std::string original_value;
  friend bool operator==(const MappingEntry&, const MappingEntry&) = default;
};

struct EntityMapping {
  std::vector<MappingEntry> mappings;  // applied in this order
  friend bool operator==(const EntityMapping&, const EntityMapping&) = default;
};

// The JSON text of a mapping, object form:
// {"mappings":[{"placeholder":"…","original_value":"…"},…]}
std::string to_json(const EntityMapping& mapping);

// Reads the JSON text of a mapping (object or positional array form).
// Fails, without detail, on anything that is not such a text.
std::expected<EntityMapping, crypto::DecryptionError> from_json(std::string_view text);

struct EncryptedMapping {
  crypto::Bytes ciphertext;  // sealed JSON text, tag appended
  crypto::Nonce nonce{};

  // Seals `mapping` under `key` with a fresh nonce.
  static std::expected<EncryptedMapping, crypto::CryptoError> seal(const EntityMapping& mapping,
                                                                   const crypto::Key& key);

  // Opens and reads the mapping; every failure is the one decryption error.
  std::expected<EntityMapping, crypto::DecryptionError> decrypt(const crypto::Key& key) const;

  // restore(protected_text, *decrypt(key)), or decrypt's error, without
  // copying the mapping's texts out of the plaintext: a plaintext in the
  // form `to_json` writes is read in place (any other goes through
  // `from_json`), and it is overwritten before this returns.
  std::expected<std::string, crypto::DecryptionError> restore(std::string_view protected_text,
                                                              const crypto::Key& key) const&;
  // The same on a sealed mapping that is not needed afterwards (a copy):
  // it is opened where its ciphertext lies, which is left overwritten.
  std::expected<std::string, crypto::DecryptionError> restore(std::string_view protected_text,
                                                              const crypto::Key& key) &&;
  // The same restore, answered as what json::append_escaped writes for it.
  // `protected_text` is the text; `protected_json` is the same text as the
  // contents of a JSON string whose only escapes are \" \\ \b \f \n \r \t
  // (the caller's promise; those are the escapes json::append_escaped
  // writes for the bytes they stand for). Where the one-pass restore applies
  // it runs over `protected_json` and only the values are escaped, so the
  // text is not escaped again.
  std::expected<std::string, crypto::DecryptionError> restore_json(std::string_view protected_json,
                                                                   std::string_view protected_text,
                                                                   const crypto::Key& key) &&;
};

// Replaces, entry after entry, every occurrence of the placeholder in the
// current text by its original value (left to right, non-overlapping).
std::string restore(std::string_view protected_text, const EntityMapping& mapping);

}  // namespace karvelon::pseudonymization
