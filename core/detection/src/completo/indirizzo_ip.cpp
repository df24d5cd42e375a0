#include "completo/indirizzo_ip.hpp"

#include <string>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_IP{"ip_", "[INDIRIZZO_IP_", EntityCategory::IndirizzoIp};

bool esadecimale(char c) { return cifra_ascii(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string pattern_ip() {
  const std::string prima(text::NOT_WORD_BEFORE), dopo(text::NOT_WORD_AFTER);
  const std::string ottetto = "(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";
  const std::string v4 = prima + "(?<!\\.)" + ottetto + "(?:\\." + ottetto + "){3}" + dopo + "(?!\\.[0-9])";
  const std::string h = "[0-9A-Fa-f]{1,4}";
  const std::string v6 = prima + "(?<!:)(?:(?:" + h + ":){7}" + h + "|(?:" + h + ":){1,7}:|(?:" + h + ":){1,6}:" +
                         h + "|(?:" + h + ":){1,5}(?::" + h + "){1,2}|(?:" + h + ":){1,4}(?::" + h + "){1,3}|(?:" +
                         h + ":){1,3}(?::" + h + "){1,4}|(?:" + h + ":){1,2}(?::" + h + "){1,5}|" + h + ":(?::" + h +
                         "){1,6}|:(?::" + h + "){1,7})" + dopo + "(?!:)";
  return "(?:" + v4 + ")|(?:" + v6 + ")";
}

// The next place at or after `pos` where an address may begin: a digit that
// may begin a word and has no full stop before it, or the start of a run of
// hexadecimal digits and colons that holds at least two colons.
std::size_t prossimo_ip(std::string_view t, std::size_t pos) {
  const std::size_t n = t.size();
  std::size_t i = pos;
  while (i < n) {
    const char c = t[i];
    if (!esadecimale(c) && c != ':') {
      ++i;
      continue;
    }
    const char prima = i == 0 ? ' ' : t[i - 1];
    if (parola_ascii(prima)) {
      ++i;
      continue;
    }
    if (cifra_ascii(c) && prima != '.') {
      // An IPv4 address: one to three digits, then a full stop and a digit.
      std::size_t k = i;
      while (k < n && k < i + 4 && cifra_ascii(t[k])) ++k;
      if (k < i + 4 && k + 1 < n && t[k] == '.' && cifra_ascii(t[k + 1])) return i;
    }
    if (prima == ':') {
      ++i;
      continue;
    }
    std::size_t fine = i, colon = 0;
    while (fine < n && (esadecimale(t[fine]) || t[fine] == ':')) colon += t[fine++] == ':';
    if (colon >= 2) return i;
    // Inside the run only a digit after a colon can begin an address.
    ++i;
  }
  return NESSUNO;
}

}  // namespace

const ModelloAncorato& modello_indirizzo_ip() {
  static const ModelloAncorato modello(pattern_ip());
  return modello;
}

Entities find_indirizzo_ip(text::ValidUtf8 valido) {
  const std::string_view t = valido.bytes();
  Entities out;
  for (const text::Match& m :
       modello_indirizzo_ip().cerca(valido, [&](std::size_t pos) { return prossimo_ip(t, pos); }))
    aggiungi(out, t, m, MARCATURA_IP, true);
  return out;
}

}  // namespace karvelon::detection::completo
