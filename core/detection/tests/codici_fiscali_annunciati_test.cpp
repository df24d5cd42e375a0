/*
 * Tests codici_fiscali_annunciati, which finds codici fiscali that follow a label, and checks them
 * against a step-by-step reference search written here. A named table pins the spans, ids,
 * placeholders and category of each entity, including the separator, boundary and length limits.
 * Two randomized tests then compare the function with the reference on generated texts, with fixed
 * seeds so that any failure can be reproduced. A further test covers overlapping occurrences of
 * one label.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "annunciati.hpp"
#include "karvelon/detection/scan.hpp"
#include "karvelon/text/unicode.hpp"
#include "karvelon/text/utf8.hpp"
#include "rules/codice_fiscale.hpp"
#include "test_support.hpp"

namespace karvelon::detection {
namespace {

using test::Atteso;
using test::riassunto;

// One table row; nome becomes the gtest case name through the lambda at the end of the
// instantiation.
struct Caso {
  std::string nome;
  std::string testo;
  std::vector<Atteso> atteso;
};

class Annunciati : public ::testing::TestWithParam<Caso> {};

TEST_P(Annunciati, Tabella) {
  const auto trovati = codici_fiscali_annunciati(GetParam().testo);
  EXPECT_EQ(riassunto(trovati), GetParam().atteso);
  // Placeholders count from 1 in result order, and each entity's text must be exactly its byte
  // span of the input.
  for (std::size_t i = 0; i < trovati.size(); ++i) {
    EXPECT_EQ(trovati[i].category, shared_types::EntityCategory::CodiceFiscale);
    EXPECT_EQ(trovati[i].placeholder, "[CODICE_FISCALE_" + std::to_string(i + 1) + "]");
    EXPECT_EQ(trovati[i].text, GetParam().testo.substr(trovati[i].start, trovati[i].end - trovati[i].start));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casi, Annunciati,
    ::testing::Values(
        Caso{"vuoto", "", {}},
        Caso{"maiuscolo", "C.F.: RSSMRA85T10A562S", {{"cf_etichetta_0", "RSSMRA85T10A562S", 6, true}}},
        Caso{"minuscolo", "codice fiscale: rssmra85t10a562s", {{"cf_etichetta_0", "rssmra85t10a562s", 16, true}}},
        Caso{"etichettaMista", "Codice Fiscale rssmra85t10a562s", {{"cf_etichetta_0", "rssmra85t10a562s", 15, true}}},
        Caso{"quattroSeparatori", "CF: RSSMRA 85T10.A562-S",
             {{"cf_etichetta_0", "RSSMRA 85T10.A562-S", 4, true}}},
        Caso{"separatoriUnicode", "CF \u00BB RSS\u00A0MRA\u201385T10A562S",
             {{"cf_etichetta_0", "RSS\u00A0MRA\u201385T10A562S", 6, true}}},
        Caso{"cinqueSeparatori", "CF: RSS MRA 85T 10A 56 2S", {}},
        Caso{"rigaDopo", "Codice fiscale:\r\n  RSSMRA85T10A562S", {{"cf_etichetta_0", "RSSMRA85T10A562S", 19, true}}},
        Caso{"aCapoNelCodice", "CF: RSSMRA85\nT10A562S", {}},
        Caso{"seiSeparatoriIniziali", "cf:- . =RSSMRA85T10A562S", {{"cf_etichetta_0", "RSSMRA85T10A562S", 8, true}}},
        Caso{"setteSeparatoriIniziali", "cf:- . = RSSMRA85T10A562S", {}},
        Caso{"diciassette", "CF RSSMRA85T10A562SX", {}},
        Caso{"sediciPoiSpazio", "CF RSSMRA85T10A562S XYZ", {{"cf_etichetta_0", "RSSMRA85T10A562S", 3, true}}},
        Caso{"sediciPoiSeparatoreELettere", "CF RSSMRA85T10A562S.XYZ", {{"cf_etichetta_0", "RSSMRA85T10A562S", 3, true}}},
        Caso{"letteraPrima", "xcf: RSSMRA85T10A562S", {}},
        Caso{"cifraDopo", "cf1 RSSMRA85T10A562S", {}},
        Caso{"accentataPrima", "\u00E8cf: RSSMRA85T10A562S", {}},
        Caso{"numeroPrima", "\u00B2cf: RSSMRA85T10A562S", {}},
        Caso{"cfiscaleNonEEtichetta", "cfiscale RSSMRA85T10A562S", {}},
        Caso{"codiceNonAscii", "cf: \u00C8SSMRA85T10A562S", {}},
        Caso{"altroCarattere", "cf: (RSSMRA85T10A562S)", {}},
        Caso{"testoFinito", "cf: ", {}},
        Caso{"troppoCorto", "cf: RSSMRA85T10A562", {}},
        Caso{"nonValido", "cf: RSSMRA85T10A562T", {}},
        Caso{"confusione", "cf: rssmra85t1oa562s", {{"cf_etichetta_0", "rssmra85t1oa562s", 4, true}}},
        // "c.f." and "c.f" reach the same code: one entity.
        Caso{"stessoSpan", "C.F. RSSMRA85T10A562S", {{"cf_etichetta_0", "RSSMRA85T10A562S", 5, true}}},
        // Label by label: "codice fiscale" is searched before "cf".
        Caso{"ordineDelleEtichette", "cf: XXXYYY00A01Z000S, codice fiscale: RSSMRA85T10A562S",
             {{"cf_etichetta_0", "RSSMRA85T10A562S", 38, true},
              {"cf_etichetta_1", "XXXYYY00A01Z000S", 4, true}}},
        Caso{"nonUtf8", "cf: RSSMRA85T10A562S \xFF", {}}),
    [](const auto& p) { return p.param.nome; });

// The search exactly as described: a lower-case copy, each label searched
// for separately from the end of its last occurrence, and every accepted
// code compared with all those accepted before.
shared_types::Entities annunciati_come_descritti(const std::string& testo) {
  // Only ASCII A-Z are lowered, so every byte offset in the copy is the same offset in testo.
  std::string copia = testo;
  for (char& c : copia)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  auto carattere = [&](std::size_t pos, std::size_t& n) { return text::decode_at(testo, pos, n); };
  auto prima = [&](std::size_t pos) {
    // Precondition pos > 0: steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte
    // of the preceding character.
    std::size_t i = pos - 1;
    while ((static_cast<unsigned char>(testo[i]) & 0xC0) == 0x80) --i;
    std::size_t n = 0;
    return text::decode_at(testo, i, n);
  };
  auto ascii_alnum = [](char32_t c) { return c < 0x80 && std::isalnum(static_cast<int>(c)); };
  shared_types::Entities lista;
  for (const std::string& etichetta : ETICHETTE()) {
    // The search resumes at the end of each occurrence, so an occurrence overlapping the previous
    // one of the same label is never seen.
    std::size_t da = 0;
    for (;;) {
      const std::size_t s = copia.find(etichetta, da);
      if (s == std::string::npos) break;
      const std::size_t e = s + etichetta.size();
      da = e;
      std::size_t n = 0;
      // The label needs a non-alphanumeric character, in the Unicode sense, on both sides: "xcf",
      // "cf1", "ècf" and "²cf" are all rejected here.
      if (s > 0 && text::is_alphanumeric(prima(s))) continue;
      if (e < testo.size() && text::is_alphanumeric(carattere(e, n))) continue;
      std::size_t pos = e;
      // Up to six leading separators are skipped; the seventh gives up. In "cf:- . =RSS…" the six
      // characters ":- . =" pass, and one more blank fails.
      int separatori = 0;
      bool ok = false;
      while (pos < testo.size()) {
        const char32_t c = carattere(pos, n);
        if (separatore_iniziale(c)) {
          if (++separatori == 7) break;
          pos += n;
          continue;
        }
        // If the text ends among the separators, ok stays false and the occurrence is dropped.
        ok = text::is_alphanumeric(c);
        break;
      }
      if (!ok) continue;
      // The first character of the code must also be ASCII: "È" is alphanumeric but ends the
      // search.
      if (!ascii_alnum(carattere(pos, n))) continue;
      const std::size_t inizio = pos;
      std::string candidato;
      int interni = 0;
      // Collects up to 16 ASCII letters and digits, stepping over at most four interior
      // separators. The fifth, or any other character, stops the loop with a short candidate. The
      // loop stops as soon as 16 are read, so pos ends right after the 16th and trailing
      // separators stay outside the span.
      while (pos < testo.size() && candidato.size() < 16) {
        const char32_t c = carattere(pos, n);
        if (ascii_alnum(c)) candidato += static_cast<char>(c);
        else if (separatore_interno(c)) { if (++interni == 5) break; }
        else break;
        pos += n;
      }
      // Rejects a 17th letter or digit glued to the code ("…562SX"). A separator followed by
      // letters is accepted.
      if (candidato.size() < 16) continue;
      if (pos < testo.size() && ascii_alnum(carattere(pos, n))) continue;
      // Candidates are upper-cased before validation, so lower-case codes pass. come_validato also
      // accepts omocodia and look-alike repairs, and every accepted entity is marked valid.
      for (char& c : candidato) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (!come_validato(candidato)) continue;
      bool gia = false;
      // Two labels can reach the same code, as "c.f." and "c.f" do; only the first entity for a
      // given span is kept.
      for (const auto& x : lista) gia = gia || (x.start == inizio && x.end == pos);
      if (gia) continue;
      // Numbering follows acceptance order: label order first, then text order within a label.
      // This is why a later "codice fiscale" code can get cf_etichetta_0.
      const auto k = lista.size();
      lista.push_back({"cf_etichetta_" + std::to_string(k), testo.substr(inizio, pos - inizio),
                       "[CODICE_FISCALE_" + std::to_string(k + 1) + "]", inizio, pos, true,
                       shared_types::EntityCategory::CodiceFiscale});
    }
  }
  return lista;
}

// Builds texts of 0 to 30 pieces: label fragments in mixed case, separators, codes whole and
// split, look-alike codes and non-ASCII characters.
std::string testo_casuale(std::mt19937& rng) {
  static const std::vector<std::string> pezzi = {
      "c", "C", "cf", "CF", "c.f.", "C.F", "cod", "Cod.", "codice", "CODICE", "fiscale", "fisc", "F",
      "f.", "c f", "cod.  fisc.", " ", "  ", ".", ":", "-", "=", "\"", "\t", "\n", "\r", "\u00A0",
      "\u00BB", "\u2013", "RSSMRA85T10A562S", "rssmra85t10a562s", "XXXYYY00A01Z000S", "RSSMRA",
      "85T10", "A562S", "xxxyyy0oa01z000s", "è", "\u00B2", "1", "x", "(", "\u3000"};
  std::string t;
  const int n = std::uniform_int_distribution<>(0, 30)(rng);
  for (int i = 0; i < n; ++i) t += pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
  return t;
}

TEST(Annunciati, SameAsSearchingLabelByLabel) {
  // A fixed seed makes any failing text reproducible; the text is printed with the failed
  // assertion.
  std::mt19937 rng(29);
  int con_codici = 0;
  for (int giro = 0; giro < 20000; ++giro) {
    const std::string testo = testo_casuale(rng);
    const auto atteso = annunciati_come_descritti(testo);
    con_codici += !atteso.empty();
    ASSERT_EQ(codici_fiscali_annunciati(testo), atteso) << testo;
  }
  EXPECT_GT(con_codici, 500);  // the generator reaches codes, not only misses
}

// Labels and near misses ("co", "coD", "c-") at every place of the 64-byte
// blocks the search reads: after fillers of every length, ASCII and not.
TEST(Annunciati, SameAsSearchingLabelByLabelAtEveryAlignment) {
  // Label prefixes that should not match, mixed with real labels.
  static const std::vector<std::string> quasi = {"co", "cO", "coD", "Co d", "c-", "c\n", "c\t", "c",
                                                 "C.", "c f", "cf", "co.", "cod", "c.f."};
  std::mt19937 rng(31);
  int con_codici = 0;
  for (int giro = 0; giro < 6000; ++giro) {
    std::string testo;
    const int pezzi = std::uniform_int_distribution<>(1, 6)(rng);
    for (int p = 0; p < pezzi; ++p) {
      const std::size_t riempi = std::uniform_int_distribution<std::size_t>(0, 70)(rng);
      // Fillers are one in five a blank, otherwise mostly "x" with some two-byte "è". Byte offsets
      // therefore drift away from character counts, and a label right after "x" is rejected at its
      // boundary.
      for (std::size_t i = 0; i < riempi; ++i) testo += (rng() % 5 == 0 ? " " : rng() % 7 == 0 ? "\u00E8" : "x");
      testo += quasi[std::uniform_int_distribution<std::size_t>(0, quasi.size() - 1)(rng)];
      testo += testo_casuale(rng);
    }
    const auto atteso = annunciati_come_descritti(testo);
    con_codici += !atteso.empty();
    ASSERT_EQ(codici_fiscali_annunciati(testo), atteso) << testo;
  }
  EXPECT_GT(con_codici, 500);
}

// The reference skips overlapping occurrences, so this checks that the function also finds at most
// the non-overlapping ones.
TEST(Annunciati, OverlappingOccurrencesOfOneLabel) {
  // "c.fisc.fisc" holds "c.fisc" at 0 and, overlapping, at 5 (preceded by "s").
  for (const std::string t : {"c.fisc.fisc RSSMRA85T10A562S", "c.fisc.fisc: RSSMRA85T10A562S",
                              " cf.cf.cf. RSSMRA85T10A562S"})
    EXPECT_EQ(codici_fiscali_annunciati(t), annunciati_come_descritti(t)) << t;
}

}  // namespace
}  // namespace karvelon::detection
