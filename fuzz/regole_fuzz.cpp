// libFuzzer target for the detector's fast matchers: on any UTF-8 text each
// one yields exactly what its pattern, run by PCRE2 as written, yields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "karvelon/text/regex.hpp"
#include "karvelon/text/unicode_pattern.hpp"
#include "karvelon/text/utf8.hpp"
#include "rules/cap.hpp"
#include "rules/carta_credito.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/email.hpp"
#include "rules/iban.hpp"
#include "rules/partita_iva.hpp"
#include "rules/telefono.hpp"

namespace {

using namespace karvelon;
using namespace karvelon::detection;
using karvelon::fuzz::check;
using text::Match;

// Finds a rule's compiled pattern by comparing the pattern text against each rule constant. Any
// text not listed falls through to the payment-card pattern, so a new rule needs both a static and
// a comparison here.
const text::Regex& pattern(std::string_view common) {
  // One compiled pattern per rule, built on first use.
  static const text::Regex email = text::Regex::compile_or_die(text::unicode_pattern(EMAIL_REGEX));
  static const text::Regex cap = text::Regex::compile_or_die(text::unicode_pattern(CAP_REGEX));
  static const text::Regex telefono = text::Regex::compile_or_die(text::unicode_pattern(TELEFONO_REGEX));
  static const text::Regex cf = text::Regex::compile_or_die(text::unicode_pattern(CF_REGEX));
  static const text::Regex cf_stretta = text::Regex::compile_or_die(text::unicode_pattern(CF_REGEX_STRETTA));
  static const text::Regex pi = text::Regex::compile_or_die(text::unicode_pattern(PI_REGEX));
  static const text::Regex iban = text::Regex::compile_or_die(text::unicode_pattern(IBAN_REGEX));
  static const text::Regex carta = text::Regex::compile_or_die(text::unicode_pattern(CARTA_CREDITO_REGEX));
  if (common == EMAIL_REGEX) return email;
  if (common == CAP_REGEX) return cap;
  if (common == TELEFONO_REGEX) return telefono;
  if (common == CF_REGEX) return cf;
  if (common == CF_REGEX_STRETTA) return cf_stretta;
  if (common == PI_REGEX) return pi;
  if (common == IBAN_REGEX) return iban;
  return carta;
}

// Copies the pattern's matches, in the order it yields them, into a vector so they can be compared
// with == against a matcher's own output.
std::vector<Match> all_matches(std::string_view common, std::string_view testo) {
  std::vector<Match> out;
  for (const Match& m : pattern(common).matches(testo)) out.push_back(m);
  return out;
}

// The rules that report every match of their pattern, or a filtered set, as
// written in their headers.
shared_types::Entities cf_come_scritto(std::string_view testo) {
  shared_types::Entities lista;
  for (const Match& m : all_matches(CF_REGEX, testo)) {
    const std::string codice(testo.substr(m.start, m.end - m.start));
    const auto v = come_validato(codice);
    // A candidate is kept when come_validato accepts it or, failing that, when the strict pattern
    // matches the whole code. The validated flag records only the first test, so a code kept
    // through the strict pattern alone has validated false.
    if (!v && !pattern(CF_REGEX_STRETTA).matches_whole(codice)) continue;
    const auto n = lista.size();
    // Numbering counts kept entries, not matches. If the first match is dropped, the second still
    // becomes "cf_0" with "[CODICE_FISCALE_1]", leaving no gap.
    lista.push_back({"cf_" + std::to_string(n), codice, "[CODICE_FISCALE_" + std::to_string(n + 1) + "]",
                     m.start, m.end, v.has_value(), shared_types::EntityCategory::CodiceFiscale});
  }
  return lista;
}

shared_types::Entities pi_come_scritto(std::string_view testo) {
  shared_types::Entities lista;
  for (const Match& m : all_matches(PI_REGEX, testo)) {
    const std::string c(testo.substr(m.start, m.end - m.start));
    // Every match is reported; it counts as validated when either the checksum or the misread
    // check accepts it.
    const bool v = validate_pi_checksum(c) || piva_valida_anche_se_letta_male(c);
    const auto n = lista.size();
    lista.push_back({"pi_" + std::to_string(n), c, "[PARTITA_IVA_" + std::to_string(n + 1) + "]", m.start,
                     m.end, v, shared_types::EntityCategory::PartitaIva});
  }
  return lista;
}

shared_types::Entities iban_come_scritto(std::string_view testo) {
  shared_types::Entities lista;
  for (const Match& m : all_matches(IBAN_REGEX, testo)) {
    const std::string c(testo.substr(m.start, m.end - m.start));
    // As for the partita IVA, every match is kept and either check marks it validated.
    const bool v = validate_iban_checksum(c) || iban_valido_anche_se_letto_male(c);
    const auto n = lista.size();
    lista.push_back({"iban_" + std::to_string(n), c, "[IBAN_" + std::to_string(n + 1) + "]", m.start, m.end,
                     v, shared_types::EntityCategory::Iban});
  }
  return lista;
}

shared_types::Entities carta_come_scritta(std::string_view testo) {
  shared_types::Entities lista;
  for (const Match& m : all_matches(CARTA_CREDITO_REGEX, testo)) {
    // Spans shorter than 13 or longer than 19 bytes are dropped before numbering; validated is the
    // Luhn result.
    if (m.end - m.start < 13 || m.end - m.start > 19) continue;
    const std::string c(testo.substr(m.start, m.end - m.start));
    const auto n = lista.size();
    lista.push_back({"cc_" + std::to_string(n), c, "[CARTA_CREDITO_" + std::to_string(n + 1) + "]", m.start,
                     m.end, validate_luhn(c), shared_types::EntityCategory::CartaCredito});
  }
  return lista;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view testo(reinterpret_cast<const char*>(data), size);
  // The checked wrapper is what the postal-code and phone matchers take, in place of a raw view.
  const auto valido = text::ValidUtf8::check(testo);
  if (!valido) return 0;  // no rule looks at text that is not UTF-8

  check(email::corrispondenze(testo) == all_matches(EMAIL_REGEX, testo), "e-mail matcher");

  std::vector<Match> cap;
  for (const Match& m : all_matches(CAP_REGEX, testo))
    if (m.end - m.start == 5) cap.push_back(m);
  check(corrispondenze_cap(*valido) == cap, "postal-code matcher");

  check(corrispondenze_telefono(*valido) == all_matches(TELEFONO_REGEX, testo), "phone matcher");
  // The lists are compared whole with DetectedEntity's defaulted ==, so ids, placeholders,
  // offsets, validated flags and categories must all agree.
  check(find_codice_fiscale(testo) == cf_come_scritto(testo), "codice fiscale rule");
  check(find_partita_iva(testo) == pi_come_scritto(testo), "partita IVA rule");
  check(find_iban(testo) == iban_come_scritto(testo), "IBAN rule");
  check(find_carta_credito(testo) == carta_come_scritta(testo), "payment-card rule");
  return 0;
}
