#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "karvelon/detection/scan.hpp"
#include "karvelon/text/utf8.hpp"
#include "regole_predefinite.hpp"
#include "test_support.hpp"

namespace karvelon::detection {
namespace {

std::vector<std::string> ids(const shared_types::Entities& lista) {
  std::vector<std::string> out;
  for (const auto& e : lista) out.push_back(e.id);
  return out;
}

// The scan as described: every rule run on its own, its list appended to the
// pool in table order, then the overlap resolution. (The table cases below
// pin the order itself.)
shared_types::Entities scan_come_descritto(const std::string& testo, std::size_t* trovate = nullptr) {
  shared_types::Entities pool;
  const auto t = text::ValidUtf8::check(testo);
  if (!t) return pool;
  for (const RegolaPredefinita& r : regole_predefinite()) {
    shared_types::Entities lista = r.da_sola(*t);
    pool.insert(pool.end(), std::make_move_iterator(lista.begin()), std::make_move_iterator(lista.end()));
  }
  if (trovate != nullptr) *trovate = pool.size();
  return risolvi_sovrapposizioni(std::move(pool));
}

struct Caso {
  std::string nome;
  std::string testo;
  std::vector<std::string> ids;
};

class ScanDeterministic : public ::testing::TestWithParam<Caso> {};

TEST_P(ScanDeterministic, Tabella) { EXPECT_EQ(ids(scan_deterministic(GetParam().testo)), GetParam().ids); }

INSTANTIATE_TEST_SUITE_P(
    Casi, ScanDeterministic,
    ::testing::Values(
        Caso{"vuoto", "", {}},
        Caso{"nienteDiPersonale", "La riunione è fissata per lunedì alle 10.", {}},
        // Eleven digits after "tel.": an unvalidated partita IVA and a phone
        // number over the same bytes; PartitaIva sorts before Telefono.
        Caso{"partitaIvaControTelefono", "tel. 31234567890", {"pi_0"}},
        // A validated partita IVA beats the longer phone number around it.
        Caso{"validatoControPiuLungo", "tel. 12345678903", {"pi_0"}},
        Caso{"numerazioneConBuchi",
             "IT69A1234512345000000000002 tel. 12345678903 IT69A1234512345000000000001",
             {"iban_0", "pi_0", "iban_1"}},
        Caso{"tuttiIGeneri",
             "RSSMRA85T10A562S, P.IVA 12345678903, IBAN IT69A1234512345000000000001, a@b.it, "
             "x@pec.it, +39 333 1234567, Via Roma 1, 00185 Roma, carta 1234567812345670",
             {"cf_0", "pi_0", "iban_0", "email_0", "pec_0", "tel_0", "cap_0", "cc_0"}}),
    [](const auto& p) { return p.param.nome; });

TEST(ScanDeterministic, TextThatIsNotUtf8YieldsNothing) {
  EXPECT_TRUE(scan_deterministic("RSSMRA85T10A562S \xF0\x9F").empty());
}

TEST(ScanDeterministic, SameAsPoolingEveryRuleAndResolving) {
  const std::vector<std::string> pezzi = {
      "RSSMRA85T10A562S", "XXXYYY00A01Z000T", "12345678903", "31234567890", "IT69A1234512345000000000001",
      "IT69A12345123450000000000", "a@b.it", "x@pec.it", "tel. ", "+39 ", "333 1234567", "06-1234567",
      "Via Roma 1, ", "00185 ", "Roma ", "cap ", "1234567812345670", "1234567812345678", "0", "9", " ", "\n",
      "-", "è", "\u0663", "A", "x", "."};
  std::mt19937 rng(37);
  int con_scarti = 0;
  for (int giro = 0; giro < 10000; ++giro) {
    std::string testo;
    const int n = std::uniform_int_distribution<>(0, 20)(rng);
    for (int i = 0; i < n; ++i) testo += pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
    std::size_t trovate = 0;
    const shared_types::Entities atteso = scan_come_descritto(testo, &trovate);
    con_scarti += trovate > atteso.size();
    ASSERT_EQ(scan_deterministic(testo), atteso) << testo;
  }
  EXPECT_GT(con_scarti, 400);  // the overlap resolution had work to do
}

}  // namespace
}  // namespace karvelon::detection
