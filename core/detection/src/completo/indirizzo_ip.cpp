#include "completo/indirizzo_ip.hpp"

#include <algorithm>
#include <string>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_IP{"ip_", "[INDIRIZZO_IP_", shared_types::EntityCategory::IndirizzoIp};

// A hexadecimal digit, or a letter text recognition reads for one (O I l S).
bool esadecimale(char c) {
  return cifra_ascii(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'O' || c == 'I' || c == 'l' ||
         c == 'S';
}

// The farthest the second colon of an IPv6 address can lie from its start:
// two groups of four characters with three separators inside each, and a
// separator before each colon.
constexpr std::size_t PORTATA_DUE_PUNTI = 20;
// The farthest its first colon can lie: one group and a separator.
constexpr std::size_t PRIMI_DUE_PUNTI = 8;

std::string pattern_ip() {
  const std::string prima(text::NOT_WORD_BEFORE), dopo(text::NOT_WORD_AFTER);
  // The octets as read: each digit may be a look-alike letter (O 0, I l 1,
  // S 5, B 8), at least one a digit, and a space may fall between two digits
  // ("2 4"; a full stop there would make a longer dotted run, which is not
  // an address); between octets a full stop, a space before it or a second
  // one after it.
  const std::string d = std::string(CIFRA_LETTA);
  const std::string x = " ?";
  const std::string ottetto = "(?=(?:[OIlSB] ?){0,2}[0-9])(?:2" + x + "[5S]" + x + "[0-5OIlS]|2" + x + "[0-4OIl]" +
                              x + d + "|[1Il]" + x + d + x + d + "|(?:[1-9IlSB]" + x + ")?" + d + ")";
  const std::string separatore = "(?: ?\\.\\.?)";
  // Not an amount: no decimal comma with one or two digits after it ("€
  // 4 5.6.7.4,9 3", a price read with stops and spaces put inside it).
  const std::string decimali = "(?! ?,[ .]?" + d + "{1,2}(?:[ .]" + d + ")?(?![0-9.]))";
  const std::string v4 =
      prima + "(?<!\\.)" + ottetto + "(?:" + separatore + ottetto + "){3}" + dopo + "(?!\\.[0-9])" + decimali;
  // A group of one to four hexadecimal digits as read, a space or full stop
  // maybe inside it ("c 16", "353.6") or before its colon ("ea :5f3").
  const std::string cifra_h = "[0-9A-Fa-fOIlS]";
  const std::string h = cifra_h + "(?:[ .]?" + cifra_h + "){0,3}";
  const std::string g = h + "[ .]?:";  // a group and its colon
  const std::string v6 = prima + "(?<!:)(?:(?:" + g + "){7}" + h + "|(?:" + g + "){1,7}:|(?:" + g + "){1,6}:" + h +
                         "|(?:" + g + "){1,5}(?::" + h + "){1,2}|(?:" + g + "){1,4}(?::" + h + "){1,3}|(?:" + g +
                         "){1,3}(?::" + h + "){1,4}|(?:" + g + "){1,2}(?::" + h + "){1,5}|" + g + "(?::" + h +
                         "){1,6}|:(?::" + h + "){1,7})" + dopo + "(?!:)";
  return "(?:" + v4 + ")|(?:" + v6 + ")";
}

// The number of colons in the run of hexadecimal digits, colons, spaces and
// full stops at `p` (no two spaces or stops in a row), counted up to two
// within PORTATA_DUE_PUNTI bytes, the first within PRIMI_DUE_PUNTI.
int due_punti_nella_serie(std::string_view t, std::size_t p) {
  // (A loop, not a library search: most places have no colon that near.)
  bool vicini = false;
  for (std::size_t k = p; k < t.size() && k - p <= PRIMI_DUE_PUNTI; ++k) vicini = vicini || t[k] == ':';
  if (!vicini) return 0;
  int colon = 0;
  bool separatore = false;
  for (std::size_t k = p; k < t.size() && k - p <= PORTATA_DUE_PUNTI && colon < 2; ++k) {
    if (colon == 0 && k - p > PRIMI_DUE_PUNTI) break;
    const bool sep = t[k] == ' ' || t[k] == '.';
    if (!(esadecimale(t[k]) || t[k] == ':' || (sep && !separatore))) break;
    separatore = sep;
    colon += t[k] == ':';
  }
  return colon;
}

}  // namespace

const ModelloAncorato& modello_indirizzo_ip() {
  static const ModelloAncorato modello(pattern_ip());
  return modello;
}

bool forse_ipv4(std::string_view t, std::size_t p) {
  const char prima = p == 0 ? ' ' : t[p - 1];
  if (cifra_letta(t[p]) >= 0 && prima != '.') {
    // An IPv4 address: four numbers of one to three digits as read, a space
    // maybe between two of their digits, and between two numbers a full
    // stop (a space before it, another after it). A number of the pattern
    // ends where this reading of it ends: a digit or a space and a digit
    // after it would leave no room for the full stop.
    std::size_t k = p;
    for (int numero = 0;; ++numero) {
      if (k >= t.size() || cifra_letta(t[k]) < 0) break;
      ++k;
      for (int i = 0; i < 2; ++i) {
        if (k < t.size() && cifra_letta(t[k]) >= 0) {
          ++k;
        } else if (k + 1 < t.size() && t[k] == ' ' && cifra_letta(t[k + 1]) >= 0) {
          k += 2;
        } else {
          break;
        }
      }
      if (numero == 3) return true;
      if (k < t.size() && t[k] == ' ') ++k;
      if (k >= t.size() || t[k] != '.') break;
      ++k;
      if (k < t.size() && t[k] == '.') ++k;
    }
  }
  return false;
}

bool forse_ipv6(std::string_view t, std::size_t p) {
  const char prima = p == 0 ? ' ' : t[p - 1];
  return esadecimale(t[p]) && prima != ':' && due_punti_nella_serie(t, p) >= 2;
}

bool forse_indirizzo_ip(std::string_view t, std::size_t p) { return forse_ipv4(t, p) || forse_ipv6(t, p); }

bool inizio_con_due_punti(std::string_view t, std::size_t c) {
  if (c > 0 && (t[c - 1] == ':' || parola_ascii(t[c - 1]))) return false;
  return due_punti_nella_serie(t, c) >= 2;
}

std::vector<std::size_t> inizi_con_due_punti(std::string_view t) {
  std::vector<std::size_t> out;
  for (std::size_t c = t.find(':'); c != std::string_view::npos; c = t.find(':', c + 1))
    if (inizio_con_due_punti(t, c)) out.push_back(c);
  return out;
}

shared_types::Entities find_indirizzo_ip(text::ValidUtf8 valido) {
  const std::vector<std::size_t> parole = inizi_di_parola(valido, forse_indirizzo_ip);
  const std::vector<std::size_t> due_punti = inizi_con_due_punti(valido.bytes());
  std::vector<std::size_t> posti(parole.size() + due_punti.size());
  std::merge(parole.begin(), parole.end(), due_punti.begin(), due_punti.end(), posti.begin());
  return find_indirizzo_ip(valido, posti);
}

std::vector<Riscontro> riscontri_indirizzo_ip(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  std::vector<Riscontro> out;
  for (const text::Match& m : modello_indirizzo_ip().cerca(valido, posti)) out.push_back({m, true});
  return out;
}

shared_types::Entities find_indirizzo_ip(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  shared_types::Entities out;
  for (const Riscontro& r : riscontri_indirizzo_ip(valido, posti)) aggiungi(out, valido.bytes(), r.span, MARCATURA_IP, r.validato);
  return out;
}

const Marcatura& marcatura_indirizzo_ip() { return MARCATURA_IP; }

}  // namespace karvelon::detection::completo
