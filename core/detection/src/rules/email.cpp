#include "rules/email.hpp"

#include <array>
#include <cstring>
#include <string>

#include "karvelon/text/unicode.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

namespace {

// The three ASCII classes of the pattern, as byte tables (a byte of a
// multi-byte character is never in any of them).
struct Classi {
  std::array<bool, 256> locale{};   // [a-zA-Z0-9._%+-]
  std::array<bool, 256> dominio{};  // [a-zA-Z0-9.-]
  std::array<bool, 256> lettera{};  // [a-zA-Z]
};

constexpr Classi costruisci_classi() {
  Classi c;
  for (int b = 0; b < 256; ++b) {
    const bool lettera = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    const bool cifra = b >= '0' && b <= '9';
    c.lettera[b] = lettera;
    c.dominio[b] = lettera || cifra || b == '.' || b == '-';
    c.locale[b] = c.dominio[b] || b == '_' || b == '%' || b == '+';
  }
  return c;
}

constexpr Classi CLASSI = costruisci_classi();

inline unsigned char byte_at(std::string_view t, std::size_t i) {
  return static_cast<unsigned char>(t[i]);
}

// Whether the text is all ASCII, so that lower-casing changes A–Z alone.
bool tutto_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// is_pec for an address of ASCII characters only, where lower-casing changes
// A–Z alone and keeps every offset: the domain is read in place and compared
// without regard to case (an address may be megabytes long).
bool is_pec_ascii(std::string_view indirizzo) {
  // A short address (the usual one) is read byte by byte, a long one with
  // find.
  constexpr std::size_t CORTO = 64;
  auto chiocciola_in = [](std::string_view s) {
    if (s.size() > CORTO) return s.find('@');
    for (std::size_t i = 0; i < s.size(); ++i)
      if (s[i] == '@') return i;
    return std::string_view::npos;
  };
  const std::size_t chiocciola = chiocciola_in(indirizzo);
  if (chiocciola == std::string_view::npos) return false;
  std::string_view dominio = indirizzo.substr(chiocciola + 1);
  dominio = dominio.substr(0, chiocciola_in(dominio));
  for (std::size_t i = 0; i + 3 <= dominio.size(); ++i) {
    if ((dominio[i] | 0x20) == 'p' && (dominio[i + 1] | 0x20) == 'e' &&
        (dominio[i + 2] | 0x20) == 'c') {
      return true;
    }
  }
  return false;
}


// One pass of the matcher, keeping the PEC addresses or the others. Every
// match is ASCII.
shared_types::Entities trova(std::string_view testo, bool pec) {
  std::vector<text::Match> tenute = email::corrispondenze(testo);
  std::erase_if(tenute, [&](const text::Match& m) {
    return is_pec_ascii(testo.substr(m.start, m.end - m.start)) != pec;
  });
  shared_types::Entities out;
  out.reserve(tenute.size());
  for (const text::Match& m : tenute) aggiungi(out, testo, m, pec ? MARCATURA_PEC : MARCATURA_EMAIL, true);
  return out;
}

}  // namespace

void indirizzi_tenuti(text::ValidUtf8 testo, std::vector<text::Match>& email, std::vector<text::Match>& pec) {
  indirizzi_divisi(testo, email::corrispondenze(testo.bytes()), email, pec);
}

void indirizzi_divisi(text::ValidUtf8 testo, const std::vector<text::Match>& corrispondenze,
                      std::vector<text::Match>& email, std::vector<text::Match>& pec) {
  // The addresses' bytes may have left the caches since they were matched:
  // each is asked for a few addresses ahead.
  constexpr std::size_t AVANTI = 8;
  const char* const d = testo.bytes().data();
  for (std::size_t i = 0; i < corrispondenze.size(); ++i) {
    if (i + AVANTI < corrispondenze.size()) {
      __builtin_prefetch(d + corrispondenze[i + AVANTI].start);
      __builtin_prefetch(d + corrispondenze[i + AVANTI].end - 1);
    }
    const text::Match& m = corrispondenze[i];
    (is_pec_ascii(testo.bytes().substr(m.start, m.end - m.start)) ? pec : email).push_back(m);
  }
}

// How the pattern matches, and why this walk finds the same matches:
//
// Local part. "[a-zA-Z0-9._%+-]+" cannot hold "@", so from a start s it must
// run exactly to the first character outside the class, and that character
// must be the "@". A match therefore needs an "@" whose preceding run of
// local characters is not empty, and every start inside that run leads to
// the same "@" and the same domain attempt. The leftmost start is the start
// of that run, but never before the search position (the end of the previous
// match, or 0).
//
// Domain part. Let [d, m) be the maximal run of "[a-zA-Z0-9.-]" after the "@"
// (d is just after it). "[a-zA-Z0-9.-]+" takes all of it first and gives back
// one character at a time; the first length k (counting down from m - d) at
// which "\.[a-zA-Z]{2,}" can follow wins. A dot and letters are domain
// characters, so that dot lies inside the run at d + k with k >= 1, and
// "[a-zA-Z]{2,}" then takes every letter that follows it (the rest of the
// pattern is empty, so the greedy count is the one kept). Hence the match
// uses the last dot in [d + 1, m) that is followed by two ASCII letters, and
// ends after the run of letters after that dot. Without such a dot the
// attempt fails for every start before this "@", the "@" itself cannot start
// a match, and the search goes on with the characters after it.
//
// Each run between two "@" is read a bounded number of times (backwards for a
// local part, forwards and backwards for a domain), so the walk is linear.
std::vector<text::Match> email::corrispondenze(std::string_view testo) {
  std::vector<text::Match> out;
  Ricerca ricerca(testo);
  const std::size_t n = testo.size();
  while (ricerca.da() < n) {
    const void* trovato = std::memchr(testo.data() + ricerca.da(), '@', n - ricerca.da());
    if (trovato == nullptr) break;
    ricerca.chiocciola(static_cast<std::size_t>(static_cast<const char*>(trovato) - testo.data()), out);
  }
  return out;
}

void email::Ricerca::chiocciola(std::size_t chiocciola, std::vector<text::Match>& out) {
  const std::string_view testo = testo_;
  const std::size_t n = testo.size();
  da_ = chiocciola + 1;

  std::size_t s = chiocciola;
  while (s > ricerca_ && CLASSI.locale[byte_at(testo, s - 1)]) --s;
  if (s == chiocciola) return;

  const std::size_t d = chiocciola + 1;
  std::size_t m = d;
  while (m < n && CLASSI.dominio[byte_at(testo, m)]) ++m;

  std::size_t fine = 0;
  for (std::size_t k = m; k > d + 1;) {
    --k;
    if (testo[k] == '.' && k + 2 < m && CLASSI.lettera[byte_at(testo, k + 1)] &&
        CLASSI.lettera[byte_at(testo, k + 2)]) {
      fine = k + 3;
      while (fine < n && CLASSI.lettera[byte_at(testo, fine)]) ++fine;
      break;
    }
  }
  if (fine == 0) return;

  out.push_back({s, fine});
  ricerca_ = fine;
  da_ = fine;
}

bool is_pec(std::string_view indirizzo) {
  if (tutto_ascii(indirizzo)) return is_pec_ascii(indirizzo);
  const std::string minuscolo = text::to_lower(indirizzo);
  const std::string_view l = minuscolo;
  const std::size_t chiocciola = l.find('@');
  if (chiocciola == std::string_view::npos) return false;
  std::string_view dominio = l.substr(chiocciola + 1);
  dominio = dominio.substr(0, dominio.find('@'));
  return dominio.find("pec") != std::string_view::npos;
}

shared_types::Entities find_email(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_email(*valido) : shared_types::Entities{};
}

shared_types::Entities find_email(text::ValidUtf8 testo) { return trova(testo.bytes(), false); }

shared_types::Entities find_pec(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_pec(*valido) : shared_types::Entities{};
}

shared_types::Entities find_pec(text::ValidUtf8 testo) { return trova(testo.bytes(), true); }

}  // namespace karvelon::detection
