/*
 * Keeps a set of byte positions as an open-addressing hash table keyed by block number (position /
 * 64), each slot holding that block's 64 bits. trova finds a block's slot by hashing and linear
 * probing, test and qualcuno only read through it, and set and set_tutti go through prendi, which
 * claims the slot and doubles the table first when needed.
 */
#include "bit_sparsi.hpp"

#include <algorithm>
#include <utility>

namespace karvelon::detection {

namespace {

// Marks an empty slot; a block number i / 64 never reaches all ones.
constexpr std::uint64_t VUOTO = ~std::uint64_t{0};

// Bits [da, a) of a block, 0 <= da < a <= 64.
std::uint64_t maschera(std::size_t da, std::size_t a) {
  // A shift by 64 is undefined, so a == 64 is taken apart; e.g. da = 3, a = 5 gives 0b11000.
  const std::uint64_t fino_ad_a = a == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << a) - 1;
  return fino_ad_a & ~((std::uint64_t{1} << da) - 1);
}

}  // namespace

BitSparsi::BitSparsi(std::size_t attesi) {
  // A power of two of at least 16 and at least twice `attesi` (20 gives 64), so trova's `& m`
  // works as a modulo.
  std::size_t capienza = 16;
  while (capienza < 2 * attesi) capienza *= 2;
  blocchi_.assign(capienza, VUOTO);
  bit_.assign(capienza, 0);
}

BitSparsi BitSparsi::per(std::size_t attesi, std::size_t lunghezza) {
  // E.g. 1000 positions in 640 bytes give at most 11 blocks.
  return BitSparsi(std::min(attesi, lunghezza / 64 + 1));
}

bool BitSparsi::test(std::size_t i) const {
  const std::size_t k = trova(i / 64);
  return blocchi_[k] != VUOTO && (bit_[k] >> (i % 64) & 1);
}

void BitSparsi::set(std::size_t i) { bit_[prendi(i / 64)] |= std::uint64_t{1} << (i % 64); }

bool BitSparsi::qualcuno(std::size_t s, std::size_t e) const {
  // Split at block borders: s = 60, e = 70 tests bits 60..63 of block 0, then bits 0..5 of block
  // 1.
  for (std::size_t b = s / 64; s < e; ++b) {
    const std::size_t fine = std::min(e, (b + 1) * 64);
    const std::size_t k = trova(b);
    if (blocchi_[k] != VUOTO && (bit_[k] & maschera(s % 64, fine - b * 64)) != 0) return true;
    s = fine;
  }
  return false;
}

void BitSparsi::set_tutti(std::size_t s, std::size_t e) {
  for (std::size_t b = s / 64; s < e; ++b) {
    const std::size_t fine = std::min(e, (b + 1) * 64);
    bit_[prendi(b)] |= maschera(s % 64, fine - b * 64);
    s = fine;
  }
}

std::size_t BitSparsi::trova(std::uint64_t blocco) const {
  const std::size_t m = blocchi_.size() - 1;
  // Multiplicative hashing spreads consecutive block numbers; probing ends because prendi keeps
  // the table at most half full.
  std::size_t k = static_cast<std::size_t>(blocco * 0x9E3779B97F4A7C15ULL >> 20) & m;
  while (blocchi_[k] != VUOTO && blocchi_[k] != blocco) k = (k + 1) & m;
  return k;
}

std::size_t BitSparsi::prendi(std::uint64_t blocco) {
  // Grows before claiming, so at least one slot stays empty.
  if (2 * (usati_ + 1) > blocchi_.size()) cresci();
  const std::size_t k = trova(blocco);
  if (blocchi_[k] == VUOTO) {
    blocchi_[k] = blocco;
    ++usati_;
  }
  return k;
}

void BitSparsi::cresci() {
  std::vector<std::uint64_t> vecchi_blocchi = std::move(blocchi_), vecchi_bit = std::move(bit_);
  blocchi_.assign(vecchi_blocchi.size() * 2, VUOTO);
  bit_.assign(vecchi_blocchi.size() * 2, 0);
  // Slots depend on the mask, so every block is placed again.
  for (std::size_t j = 0; j < vecchi_blocchi.size(); ++j) {
    if (vecchi_blocchi[j] == VUOTO) continue;
    const std::size_t k = trova(vecchi_blocchi[j]);
    blocchi_[k] = vecchi_blocchi[j];
    bit_[k] = vecchi_bit[j];
  }
}

}  // namespace karvelon::detection
