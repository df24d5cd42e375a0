/*
 * Checks scan_completo, which merges the findings of a caller-supplied Riconoscitore with the
 * codes found by the built-in rules. ParolaFissa is a Riconoscitore that tags each occurrence of
 * one fixed word as NomeCompleto. The tests expect three things: nothing at all on text that is
 * not UTF-8, the recogniser's findings interleaved by start with the other findings, and a
 * validated codice fiscale winning over a recogniser span that overlaps it.
 */
#include "karvelon/detection/profilo_completo.hpp"

#include <gtest/gtest.h>

#include "karvelon/detection/scan.hpp"

namespace karvelon::detection {
namespace {

// A recogniser that reports every occurrence of one word.
class ParolaFissa : public Riconoscitore {
 public:
  explicit ParolaFissa(std::string parola) : parola_(std::move(parola)) {}
  void trova(std::string_view testo, shared_types::Entities& trovati) const override {
    int n = 0;
    // The search resumes at at + parola_.size(), so occurrences never overlap: looking for "aa" in
    // "aaa" yields only offset 0.
    for (std::size_t at = testo.find(parola_); at != std::string_view::npos;
         at = testo.find(parola_, at + parola_.size())) {
      shared_types::DetectedEntity e;
      e.id = "nome_" + std::to_string(n);
      e.text = parola_;
      // The placeholder number is one above the id number, so nome_0 gets [NOME_COMPLETO_1].
      e.placeholder = "[NOME_COMPLETO_" + std::to_string(n + 1) + "]";
      e.start = at;
      e.end = at + parola_.size();
      e.category = shared_types::EntityCategory::NomeCompleto;
      trovati.push_back(std::move(e));
      ++n;
    }
  }

 private:
  std::string parola_;
};

TEST(ScanCompleto, NotUtf8GivesNothing) {
  ParolaFissa r("Mario Rossi");
  EXPECT_TRUE(scan_completo("Mario Rossi \xff", &r).empty());
}

TEST(ScanCompleto, RecogniserFindingsJoinTheListInOrder) {
  const std::string testo =
      "Mario Rossi, C.F. RSSMRA85T10A562S, scrive a Mario Rossi: IBAN IT60X0542811101000000123456";
  ParolaFissa r("Mario Rossi");
  const shared_types::Entities lista = scan_completo(testo, &r);
  // Four findings: the two names, the codice fiscale and the IBAN.
  ASSERT_EQ(lista.size(), 4u);
  EXPECT_EQ(lista[0].category, shared_types::EntityCategory::NomeCompleto);
  EXPECT_EQ(lista[0].start, 0u);
  EXPECT_EQ(lista[1].category, shared_types::EntityCategory::CodiceFiscale);
  EXPECT_EQ(lista[2].category, shared_types::EntityCategory::NomeCompleto);
  // The second name keeps the id the recogniser gave it, so merging does not renumber recogniser
  // findings.
  EXPECT_EQ(lista[2].id, "nome_1");
  EXPECT_EQ(lista[3].category, shared_types::EntityCategory::Iban);
  // No two findings overlap, and they come in start order.
  for (std::size_t i = 1; i < lista.size(); ++i) EXPECT_LE(lista[i - 1].end, lista[i].start);
}

TEST(ScanCompleto, OverlapsWithCodesAreResolved) {
  // The recogniser claims a span that a validated code also covers: the code wins.
  ParolaFissa r("RSSMRA85");
  const shared_types::Entities lista = scan_completo("C.F. RSSMRA85T10A562S", &r);
  // The recogniser's span lies inside the code's span, so only the code remains.
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].category, shared_types::EntityCategory::CodiceFiscale);
}

}  // namespace
}  // namespace karvelon::detection
