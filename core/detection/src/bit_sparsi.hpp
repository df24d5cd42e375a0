// A set of byte positions of a text, stored only for the 64-byte blocks that
// hold one, so that its memory follows the number of positions set, not the
// length of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace karvelon::detection {

class BitSparsi {
 public:
  // Room for about `attesi` blocks before the table grows.
  explicit BitSparsi(std::size_t attesi);
  // For `attesi` positions in a text of `lunghezza` bytes: never more
  // blocks than the text has.
  static BitSparsi per(std::size_t attesi, std::size_t lunghezza);

  // Whether position i is in the set.
  bool test(std::size_t i) const;
  void set(std::size_t i);
  // Whether any position in [s, e) is in the set; the set is not changed.
  bool qualcuno(std::size_t s, std::size_t e) const;
  // Puts every position of [s, e) in the set.
  void set_tutti(std::size_t s, std::size_t e);

 private:
  // The slot of a block: where it is, or the empty slot where it would go.
  std::size_t trova(std::uint64_t blocco) const;
  // The slot of a block, taken when it was empty.
  std::size_t prendi(std::uint64_t blocco);
  void cresci();

  // An open-addressing table from block number to the block's 64 bits.
  std::vector<std::uint64_t> blocchi_;
  std::vector<std::uint64_t> bit_;
  std::size_t usati_ = 0;
};

}  // namespace karvelon::detection
