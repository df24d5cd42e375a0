#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <random>
#include <string>
#include <vector>

#include "karvelon/detection/scan.hpp"
#include "test_support.hpp"

namespace karvelon::detection {
namespace {

std::vector<std::string> ids(const shared_types::Entities& lista) {
  std::vector<std::string> out;
  for (const auto& e : lista) out.push_back(e.id);
  return out;
}

struct Caso {
  std::string nome;
  std::string testo;
  std::vector<std::string> ids;
};

class ScanDaScansione : public ::testing::TestWithParam<Caso> {};

TEST_P(ScanDaScansione, Tabella) {
  const auto risultato = scan_da_scansione(GetParam().testo);
  EXPECT_EQ(ids(risultato), GetParam().ids);
  for (std::size_t i = 1; i < risultato.size(); ++i) EXPECT_LE(risultato[i - 1].end, risultato[i].start);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, ScanDaScansione,
    ::testing::Values(
        Caso{"vuoto", "", {}},
        Caso{"nienteDiPersonale", "Gentile cliente, la fattura è allegata.", {}},
        // The deterministic rule finds the code in capitals; the announced copy is dropped.
        Caso{"annunciatoEDeterministico", "Codice fiscale: RSSMRA85T10A562S", {"cf_0"}},
        Caso{"soloAnnunciato", "Codice fiscale: rssmra85t10a562s", {"cf_etichetta_0"}},
        Caso{"spezzato", "C.F. RSSMRA 85T10 A562S, tel. 06 1234567",
             {"cf_etichetta_0", "tel_0"}},
        Caso{"ordinePerPosizione",
             "mail a@b.it; cf: rssmra85t10a562s; P.IVA 12345678903; IBAN IT69A1234512345000000000001",
             {"email_0", "cf_etichetta_0", "pi_0", "iban_0"}},
        Caso{"nonUtf8", "RSSMRA85T10A562S \xC3", {}}),
    [](const auto& p) { return p.param.nome; });

// An announced code never displaces a finding of the deterministic scan,
// even an unvalidated one: each text below holds a label-announced code
// (validated after misread digits are read as letters) that shares bytes
// with a phone number or a postal code.
struct CasoScontro {
  std::string testo;
  std::string sopravvive;
};

class AnnunciatoControDeterministico : public ::testing::TestWithParam<CasoScontro> {};

TEST_P(AnnunciatoControDeterministico, TheDeterministicFindingStays) {
  const auto& c = GetParam();
  const auto annunciati = codici_fiscali_annunciati(c.testo);
  const auto base = scan_deterministic(c.testo);
  ASSERT_EQ(annunciati.size(), 1u);
  ASSERT_EQ(ids(base), (std::vector<std::string>{c.sopravvive}));
  EXPECT_LT(base[0].start, annunciati[0].end);
  EXPECT_LT(annunciati[0].start, base[0].end);
  EXPECT_EQ(scan_da_scansione(c.testo), base);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, AnnunciatoControDeterministico,
    ::testing::Values(
        // RSSMRA33S10I046G with 5, 1 and 6 read for S, I and G.
        CasoScontro{"tel. cf: RSSMRA3351010466", "tel_0"},
        // XXXYYY00B01Z000R with 8 for B; "Via" and "Z000R" make 00801 a postal code.
        CasoScontro{"Via Roma cf: XXXYYY 00801 Z000R", "cap_0"}));

// The codice fiscale rule and the label search number their findings each
// on their own: one result can hold two "[CODICE_FISCALE_1]".
TEST(ScanDaScansione, TwoRulesNumberCodiciFiscaliApart) {
  const auto r = scan_da_scansione("RSSMRA85T10A562S e C.F.: xxxyyy00a01z000s");
  ASSERT_EQ(ids(r), (std::vector<std::string>{"cf_0", "cf_etichetta_0"}));
  EXPECT_EQ(r[0].placeholder, "[CODICE_FISCALE_1]");
  EXPECT_EQ(r[1].placeholder, "[CODICE_FISCALE_1]");
  EXPECT_TRUE(r[1].validated);
  EXPECT_EQ(r[1].text, "xxxyyy00a01z000s");
}

// Two announced codes that overlap: "c f" (longer, so searched first) reads
// GSVNSGN9V05Q6L UC, "cf" reads c f GSVNSGN9V05Q6L from inside it; both
// validate, and the one found first stays.
TEST(ScanDaScansione, OfTwoOverlappingAnnouncedCodesTheFirstFoundStays) {
  const std::string testo = "cf: c f GSVNSGN9V05Q6L UC";
  const auto annunciati = codici_fiscali_annunciati(testo);
  ASSERT_EQ(annunciati.size(), 2u);
  EXPECT_EQ(annunciati[0].text, "GSVNSGN9V05Q6L UC");
  EXPECT_EQ(annunciati[1].text, "c f GSVNSGN9V05Q6L");
  const auto r = scan_da_scansione(testo);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], annunciati[0]);
}

TEST(ScanDaScansione, BytesBeforeCountInOffsets) {
  const auto r = scan_da_scansione("è mario@esempio.it");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].start, 3u);
  EXPECT_EQ(r[0].text, "mario@esempio.it");
}

// The merge as described: each announced code compared with everything in
// the list so far, then a stable sort by start.
shared_types::Entities unisci_come_descritto(shared_types::Entities base, const shared_types::Entities& annunciati) {
  for (const auto& a : annunciati) {
    const bool tocca = std::any_of(base.begin(), base.end(), [&](const shared_types::DetectedEntity& b) {
      return b.start < a.end && a.start < b.end;
    });
    if (!tocca) base.push_back(a);
  }
  std::stable_sort(base.begin(), base.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
  return base;
}

TEST(ScanDaScansione, SameAsComparingWithTheWholeList) {
  const std::vector<std::string> pezzi = {
      "cf: ", "C.F. ", "codice fiscale ", "rssmra85t10a562s", "RSSMRA85T10A562S", "rssmra 85t10 a562s",
      "xxxyyy00a01z000s", "333", "1234567", "06 ", "tel. ", "Via Roma 1, ", "00185 ", "Roma ",
      "12345678903", "cap ", " ", "\n", "a@b.it ", "1234567812345670 ", "rssmra85t1", "0a562s"};
  std::mt19937 rng(31);
  int con_annunciati = 0;
  for (int giro = 0; giro < 3000; ++giro) {
    std::string testo;
    const int n = std::uniform_int_distribution<>(0, 25)(rng);
    for (int i = 0; i < n; ++i) testo += pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
    const auto annunciati = codici_fiscali_annunciati(testo);
    con_annunciati += !annunciati.empty();
    ASSERT_EQ(scan_da_scansione(testo), unisci_come_descritto(scan_deterministic(testo), annunciati))
        << testo;
  }
  EXPECT_GT(con_annunciati, 100);  // the generator reaches announced codes
}

}  // namespace
}  // namespace karvelon::detection
