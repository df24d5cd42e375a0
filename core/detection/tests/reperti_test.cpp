// The span-and-number form of the final list against scan_da_scansione.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "karvelon/detection/reperto.hpp"
#include "karvelon/detection/scan.hpp"

namespace karvelon::detection {
namespace {

// Converts each Reperto in order with come_entita(r, testo), so the span-and-number list can be
// compared element by element with scan_da_scansione.
shared_types::Entities come_entita(const std::vector<Reperto>& reperti, std::string_view testo) {
  shared_types::Entities lista;
  for (const Reperto& r : reperti) lista.push_back(come_entita(r, testo));
  return lista;
}

// Every generated text must pass ValidUtf8::check; on a mismatch the text itself is printed to
// make the failure reproducible.
void confronta(const std::string& testo) {
  const auto valido = text::ValidUtf8::check(testo);
  ASSERT_TRUE(valido.has_value());
  ASSERT_EQ(come_entita(reperti_da_scansione(*valido), testo), scan_da_scansione(testo)) << testo;
}

// Random concatenations of the pieces below mix labels, codes with and without spaces, and
// fragments that overlap across rules.
TEST(Reperti, SameFindingsAsTheEntities) {
  // Every rule, labels with broken codes, overlaps between rules.
  const std::vector<std::string> pezzi = {
      "cf: ", "C.F. ", "codice fiscale ", "rssmra85t10a562s", "RSSMRA85T10A562S", "rssmra 85t10 a562s",
      "xxxyyy00a01z000s", "333", "1234567", "06 ", "tel. ", "+39 347 1234567 ", "Via Roma 1, ", "00185 ",
      "Roma ", "12345678903", "cap ", " ", "\n", "a@b.it ", "x@pec.esempio.it ", "1234567812345670 ",
      "IT60X0542811101000000123456 ", "IT60 X054 2811 1010 0000 0123 456 ", "è ", "\"", "rssmra85t1",
      "0a562s", "4111 1111 1111 1111 "};
  // The fixed seed 7 makes every run produce the same 3000 texts of 0 to 30 pieces each, the empty
  // text included.
  std::mt19937 rng(7);
  for (int giro = 0; giro < 3000; ++giro) {
    std::string testo;
    const int n = std::uniform_int_distribution<>(0, 30)(rng);
    for (int i = 0; i < n; ++i) testo += pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
    confronta(testo);
  }
}

}  // namespace
}  // namespace karvelon::detection
