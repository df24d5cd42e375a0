#include "karvelon/crypto/aes_gcm.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace karvelon::crypto {

namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// EVP takes lengths as int: long inputs go through in pieces of this size.
constexpr std::size_t PIECE = std::size_t{1} << 30;

// Encrypts or decrypts `size` bytes from `in` into `out`, piece by piece.
bool update_all(EVP_CIPHER_CTX* ctx, bool encrypt, const std::uint8_t* in, std::size_t size,
                std::uint8_t* out) {
  while (size > 0) {
    const std::size_t piece = std::min(size, PIECE);
    int written = 0;
    const int ok = encrypt ? EVP_EncryptUpdate(ctx, out, &written, in, static_cast<int>(piece))
                           : EVP_DecryptUpdate(ctx, out, &written, in, static_cast<int>(piece));
    // GCM is a stream mode: every byte in gives one byte out at once.
    if (ok != 1 || static_cast<std::size_t>(written) != piece) return false;
    in += piece;
    out += piece;
    size -= piece;
  }
  return true;
}

Ctx new_context(bool encrypt, const Key& key, const Nonce& nonce) {
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  // 12 bytes is the default GCM nonce length of EVP.
  const int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                              key.bytes().data(), nonce.data())
                         : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                              key.bytes().data(), nonce.data());
  if (ok != 1) return nullptr;
  return ctx;
}

}  // namespace

Key::Key(std::span<const std::uint8_t, KEY_SIZE> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

Key::Key(const Key& other) : bytes_(other.bytes_) {}

Key& Key::operator=(const Key& other) {
  if (this != &other) {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_ = other.bytes_;
  }
  return *this;
}

Key::~Key() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

void wipe(void* data, std::size_t size) {
  if (size > 0) OPENSSL_cleanse(data, size);
}

std::expected<Key, CryptoError> generate_key() {
  Key key;
  if (RAND_bytes(key.mutable_bytes().data(), static_cast<int>(KEY_SIZE)) != 1) {
    return std::unexpected(CryptoError{});
  }
  return key;
}

std::expected<void, CryptoError> random_bytes(std::span<std::uint8_t> out) {
  // RAND_bytes takes an int count; larger requests go in pieces.
  for (std::size_t at = 0; at < out.size(); at += PIECE) {
    const std::size_t n = std::min(PIECE, out.size() - at);
    if (RAND_bytes(out.data() + at, static_cast<int>(n)) != 1) return std::unexpected(CryptoError{});
  }
  return {};
}

std::expected<Sealed, CryptoError> seal(const Key& key, std::span<const std::uint8_t> plaintext) {
  if (plaintext.size() > MAX_MESSAGE_SIZE) return std::unexpected(CryptoError{});
  Sealed sealed;
  if (RAND_bytes(sealed.nonce.data(), static_cast<int>(NONCE_SIZE)) != 1) {
    return std::unexpected(CryptoError{});
  }
  const Ctx ctx = new_context(true, key, sealed.nonce);
  if (!ctx) return std::unexpected(CryptoError{});

  sealed.ciphertext.resize(plaintext.size() + TAG_SIZE);
  int final_written = 0;
  if (!update_all(ctx.get(), true, plaintext.data(), plaintext.size(),
                  sealed.ciphertext.data()) ||
      EVP_EncryptFinal_ex(ctx.get(), sealed.ciphertext.data() + plaintext.size(),
                          &final_written) != 1 ||
      final_written != 0 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_SIZE),
                          sealed.ciphertext.data() + plaintext.size()) != 1) {
    return std::unexpected(CryptoError{});
  }
  return sealed;
}

std::expected<Bytes, DecryptionError> decrypt(const Key& key, const Sealed& sealed) {
  return decrypt(key, sealed.ciphertext, sealed.nonce);
}

namespace {

// Decrypts the `ciphertext` part of a sealed form (tag appended) into `out`
// (which may be where it lies) and checks the tag. On failure the bytes
// written to `out` are wiped.
bool open_into(const Key& key, std::span<const std::uint8_t> ciphertext, const Nonce& nonce,
               std::uint8_t* out) {
  const std::size_t data_size = ciphertext.size() - TAG_SIZE;
  const Ctx ctx = new_context(false, key, nonce);
  if (!ctx) return false;
  // EVP wants a writable tag buffer; the tag is read before any byte is
  // written, in case `out` is the ciphertext itself.
  std::array<std::uint8_t, TAG_SIZE> tag{};
  std::copy(ciphertext.begin() + static_cast<std::ptrdiff_t>(data_size), ciphertext.end(),
            tag.begin());
  int final_written = 0;
  const bool ok =
      update_all(ctx.get(), false, ciphertext.data(), data_size, out) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_SIZE),
                          tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out + data_size, &final_written) == 1 && final_written == 0;
  // The bytes decrypted before the tag check failed are not authentic.
  if (!ok) wipe(out, data_size);
  return ok;
}

bool acceptable_size(std::size_t total) {
  return total >= TAG_SIZE && total - TAG_SIZE <= MAX_MESSAGE_SIZE;
}

}  // namespace

std::expected<Bytes, DecryptionError> decrypt(const Key& key,
                                              std::span<const std::uint8_t> ciphertext,
                                              const Nonce& nonce) {
  if (!acceptable_size(ciphertext.size())) return std::unexpected(DecryptionError{});
  Bytes plaintext(ciphertext.size() - TAG_SIZE);
  if (!open_into(key, ciphertext, nonce, plaintext.data())) {
    return std::unexpected(DecryptionError{});
  }
  return plaintext;
}

std::expected<std::span<std::uint8_t>, DecryptionError> decrypt_in_place(
    const Key& key, std::span<std::uint8_t> ciphertext, const Nonce& nonce) {
  if (!acceptable_size(ciphertext.size())) return std::unexpected(DecryptionError{});
  if (!open_into(key, ciphertext, nonce, ciphertext.data())) {
    return std::unexpected(DecryptionError{});
  }
  return ciphertext.first(ciphertext.size() - TAG_SIZE);
}

}  // namespace karvelon::crypto
