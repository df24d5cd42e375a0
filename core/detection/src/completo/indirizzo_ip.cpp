#include "completo/indirizzo_ip.hpp"

#include <algorithm>
#include <string>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_IP{"ip_", "[INDIRIZZO_IP_", EntityCategory::IndirizzoIp};

// A hexadecimal digit, or a letter text recognition reads for one (O I l S).
bool esadecimale(char c) {
  return cifra_ascii(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'O' || c == 'I' || c == 'l' ||
         c == 'S';
}

std::string pattern_ip() {
  const std::string prima(text::NOT_WORD_BEFORE), dopo(text::NOT_WORD_AFTER);
  // The octets as read: each digit may be a look-alike letter (O 0, I l 1,
  // S 5, B 8), at least one a digit; between octets a full stop, a space
  // before it or a second one after it.
  const std::string d = std::string(CIFRA_LETTA);
  const std::string ottetto = "(?=[OIlSB]{0,2}[0-9])(?:2[5S][0-5OIlS]|2[0-4OIl]" + d + "|[1Il]" + d + d +
                              "|[1-9IlSB]?" + d + ")";
  const std::string separatore = "(?: ?\\.\\.?)";
  const std::string v4 = prima + "(?<!\\.)" + ottetto + "(?:" + separatore + ottetto + "){3}" + dopo + "(?!\\.[0-9])";
  const std::string h = "[0-9A-Fa-fOIlS]{1,4}";
  const std::string v6 = prima + "(?<!:)(?:(?:" + h + ":){7}" + h + "|(?:" + h + ":){1,7}:|(?:" + h + ":){1,6}:" +
                         h + "|(?:" + h + ":){1,5}(?::" + h + "){1,2}|(?:" + h + ":){1,4}(?::" + h + "){1,3}|(?:" +
                         h + ":){1,3}(?::" + h + "){1,4}|(?:" + h + ":){1,2}(?::" + h + "){1,5}|" + h + ":(?::" + h +
                         "){1,6}|:(?::" + h + "){1,7})" + dopo + "(?!:)";
  return "(?:" + v4 + ")|(?:" + v6 + ")";
}

// The number of colons in the run of hexadecimal digits and colons at `p`,
// counted up to two.
int due_punti_nella_serie(std::string_view t, std::size_t p) {
  int colon = 0;
  for (std::size_t k = p; k < t.size() && (esadecimale(t[k]) || t[k] == ':') && colon < 2; ++k) colon += t[k] == ':';
  return colon;
}

}  // namespace

const ModelloAncorato& modello_indirizzo_ip() {
  static const ModelloAncorato modello(pattern_ip());
  return modello;
}

bool forse_indirizzo_ip(std::string_view t, std::size_t p) {
  const char c = t[p];
  const char prima = p == 0 ? ' ' : t[p - 1];
  if (cifra_letta(c) >= 0 && prima != '.') {
    // An IPv4 address: one to three digits as read, then a full stop (a
    // space before it, another after it) and a digit as read.
    std::size_t k = p;
    while (k < t.size() && k < p + 4 && cifra_letta(t[k]) >= 0) ++k;
    if (k < p + 4) {
      if (k < t.size() && t[k] == ' ') ++k;
      if (k < t.size() && t[k] == '.') {
        ++k;
        if (k < t.size() && t[k] == '.') ++k;
        if (k < t.size() && cifra_letta(t[k]) >= 0) return true;
      }
    }
  }
  return esadecimale(c) && prima != ':' && due_punti_nella_serie(t, p) >= 2;
}

std::vector<std::size_t> inizi_con_due_punti(std::string_view t) {
  std::vector<std::size_t> out;
  for (std::size_t c = t.find(':'); c != std::string_view::npos; c = t.find(':', c + 1)) {
    if (c > 0 && (t[c - 1] == ':' || parola_ascii(t[c - 1]))) continue;
    if (due_punti_nella_serie(t, c) >= 2) out.push_back(c);
  }
  return out;
}

Entities find_indirizzo_ip(text::ValidUtf8 valido) {
  const std::vector<std::size_t> parole = inizi_di_parola(valido, forse_indirizzo_ip);
  const std::vector<std::size_t> due_punti = inizi_con_due_punti(valido.bytes());
  std::vector<std::size_t> posti(parole.size() + due_punti.size());
  std::merge(parole.begin(), parole.end(), due_punti.begin(), due_punti.end(), posti.begin());
  return find_indirizzo_ip(valido, posti);
}

Entities find_indirizzo_ip(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  Entities out;
  for (const text::Match& m : modello_indirizzo_ip().cerca(valido, posti))
    aggiungi(out, valido.bytes(), m, MARCATURA_IP, true);
  return out;
}

}  // namespace karvelon::detection::completo
