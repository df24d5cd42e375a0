#include "rules/cap.hpp"

#include <cstdint>
#include <string>

#include "karvelon/text/utf8.hpp"
#include "karvelon/text/word_runs.hpp"
#include "rules/contesto.hpp"
#include "rules/entita.hpp"
#include "rules/maschere_cifre.hpp"

namespace karvelon::detection {

namespace {


bool cifra_ascii(char c) { return c >= '0' && c <= '9'; }

bool parola_ascii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || cifra_ascii(c) || c == '_';
}

// Whether the character that ends at byte `pos` is a word character.
bool parola_prima(text::ValidUtf8 valido, std::size_t pos) {
  const std::string_view t = valido.bytes();
  if (pos == 0) return false;
  if (static_cast<unsigned char>(t[pos - 1]) < 0x80) return parola_ascii(t[pos - 1]);
  std::size_t lunghezza = 0;
  return text::is_word_character(text::decode_at(t, text::previous_character_start(t, pos), lunghezza));
}

// Whether the character that starts at byte `pos` is a word character.
bool parola_dopo(text::ValidUtf8 valido, std::size_t pos) {
  const std::string_view t = valido.bytes();
  if (pos >= t.size()) return false;
  const auto b = static_cast<unsigned char>(t[pos]);
  if (b < 0x80) return parola_ascii(t[pos]);
  std::size_t lunghezza = 0;
  return text::is_word_character(text::decode_at(t, pos, lunghezza));
}

}  // namespace

bool cinque_isolate(text::ValidUtf8 valido, std::size_t i) {
  return !parola_prima(valido, i) && !parola_dopo(valido, i + 5);
}

// Blocks of 64 bytes are read as digit masks; d holds this block's mask and
// the next one's above it, so that a run crossing into the next block is seen
// whole. A run of exactly five digits starts at bit k when bits k…k+4 of d
// are set and bits k-1 and k+5 are not.
std::vector<text::Match> corrispondenze_cap(text::ValidUtf8 valido) {
  using u128 = unsigned __int128;
  const std::string_view t = valido.bytes();
  const std::size_t n = t.size();
  std::vector<text::Match> out;
  std::uint64_t questo = maschere_cifre(t, 0).cifre;
  std::uint64_t prima = 0;  // bit 0: the byte before the block is a digit
  for (std::size_t pos = 0; pos < n; pos += 64) {
    const std::uint64_t dopo = maschere_cifre(t, pos + 64).cifre;
    if (questo == 0) {
      // A run starting in this block begins with one of its digits: none.
      prima = 0;
      questo = dopo;
      continue;
    }
    const u128 d = static_cast<u128>(questo) | static_cast<u128>(dopo) << 64;
    const u128 cinque = d & (d >> 1) & (d >> 2) & (d >> 3) & (d >> 4) & ~(d >> 5) & ~((d << 1) | prima);
    for (auto inizi = static_cast<std::uint64_t>(cinque); inizi != 0; inizi &= inizi - 1) {
      const std::size_t i = pos + static_cast<std::size_t>(__builtin_ctzll(inizi));
      if (cinque_isolate(valido, i)) out.push_back({i, i + 5});
    }
    prima = questo >> 63;
    questo = dopo;
  }
  return out;
}

shared_types::Entities find_cap(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_cap(*valido) : shared_types::Entities{};
}

std::vector<text::Match> cap_tenuti(text::ValidUtf8 valido) {
  return cap_tenuti_da(valido, corrispondenze_cap(valido));
}

std::vector<text::Match> cap_tenuti_da(text::ValidUtf8 valido, const std::vector<text::Match>& corrispondenze) {
  // Matches holding a digit outside ASCII (longer than 5 bytes) are not
  // among the candidates: they are never postal codes.
  std::vector<text::Match> tenute;
  contesto::ContestoCap contesto(valido.bytes());
  for (const text::Match& m : corrispondenze) {
    if (contesto.sembra_un_cap(m.start, m.end)) tenute.push_back(m);
  }
  return tenute;
}

shared_types::Entities find_cap(text::ValidUtf8 valido) {
  const std::string_view testo = valido.bytes();
  const std::vector<text::Match> tenute = cap_tenuti(valido);
  shared_types::Entities out;
  out.reserve(tenute.size());
  for (const text::Match& m : tenute) aggiungi(out, testo, m, MARCATURA_CAP, false);
  return out;
}

}  // namespace karvelon::detection
