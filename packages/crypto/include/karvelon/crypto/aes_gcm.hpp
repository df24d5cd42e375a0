// AES-256-GCM sealing and opening of byte strings (OpenSSL EVP), 12-byte
// nonces, 16-byte tags appended to the ciphertext, no associated data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace karvelon::crypto {

inline constexpr std::size_t KEY_SIZE = 32;
inline constexpr std::size_t NONCE_SIZE = 12;
inline constexpr std::size_t TAG_SIZE = 16;
// The longest message GCM may seal under one nonce: 2^39 - 256 bits.
inline constexpr std::size_t MAX_MESSAGE_SIZE = (std::size_t{1} << 36) - 32;

using Bytes = std::vector<std::uint8_t>;
using Nonce = std::array<std::uint8_t, NONCE_SIZE>;

// A 256-bit key. Its bytes are wiped when it is destroyed or overwritten.
class Key {
 public:
  Key() = default;  // all zero
  explicit Key(std::span<const std::uint8_t, KEY_SIZE> bytes);
  Key(const Key& other);
  Key& operator=(const Key& other);
  ~Key();

  std::span<const std::uint8_t, KEY_SIZE> bytes() const { return bytes_; }
  std::span<std::uint8_t, KEY_SIZE> mutable_bytes() { return bytes_; }

 private:
  std::array<std::uint8_t, KEY_SIZE> bytes_{};
};

// The sealed form: ciphertext with the tag appended, and the nonce.
struct Sealed {
  Bytes ciphertext;  // plaintext length + 16
  Nonce nonce{};
};

// The one failure of `decrypt`: wrong key, altered data or nonce, truncation.
struct DecryptionError {
  friend bool operator==(DecryptionError, DecryptionError) = default;
};

// The operating system's random source could not give bytes, or the cipher
// could not be set up.
struct CryptoError {
  friend bool operator==(CryptoError, CryptoError) = default;
};

// A fresh key from the operating system's random source.
std::expected<Key, CryptoError> generate_key();

// Fills `out` from the operating system's random source.
std::expected<void, CryptoError> random_bytes(std::span<std::uint8_t> out);

// Seals `plaintext` under `key` with a fresh random nonce (12 bytes from the
// operating system's random source). Fails when the random source fails or
// the plaintext is longer than MAX_MESSAGE_SIZE.
std::expected<Sealed, CryptoError> seal(const Key& key, std::span<const std::uint8_t> plaintext);

// Opens a sealed form; no partial plaintext is ever returned. Fails when the
// ciphertext is shorter than the tag, longer than MAX_MESSAGE_SIZE + 16, or
// does not verify under the key and nonce.
std::expected<Bytes, DecryptionError> decrypt(const Key& key, const Sealed& sealed);
// The same on a sealed form held elsewhere (ciphertext with tag, and nonce).
std::expected<Bytes, DecryptionError> decrypt(const Key& key,
                                              std::span<const std::uint8_t> ciphertext,
                                              const Nonce& nonce);
// The same, decrypting where the ciphertext lies: the plaintext is its first
// bytes (all but the tag's). On failure those bytes are wiped, so no
// unauthenticated plaintext is left there either.
std::expected<std::span<std::uint8_t>, DecryptionError> decrypt_in_place(
    const Key& key, std::span<std::uint8_t> ciphertext, const Nonce& nonce);

// Overwrites `size` bytes at `data` in a way the compiler cannot drop.
void wipe(void* data, std::size_t size);

}  // namespace karvelon::crypto
