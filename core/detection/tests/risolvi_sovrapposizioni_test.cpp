/*
 * Tests risolvi_sovrapposizioni, which picks a non-overlapping subset of a pool of detected
 * entities. A table of small pools pins each tie-break rule. A randomized test checks the result
 * against risolvi_come_descritto, a direct reference implementation. The reference sorts by
 * priority: validated first, then longer span, earlier start, and smaller printed category name.
 * It then keeps each candidate that overlaps nothing already kept, and finally orders the result
 * by start. Further tests check that survivors come back unchanged and that backward spans follow
 * the same reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "karvelon/detection/scan.hpp"
#include "test_support.hpp"

namespace karvelon::detection {
namespace {

// The text is end - start copies of 'x', so its length matches the span. This requires end >=
// start; otherwise the unsigned difference wraps, which is why the backward-span test sets start
// and end after construction.
shared_types::DetectedEntity entita(std::string id, std::uint64_t start, std::uint64_t end, bool validated,
                      shared_types::EntityCategory categoria = shared_types::EntityCategory::Telefono) {
  shared_types::DetectedEntity e;
  e.id = std::move(id);
  e.text = std::string(end - start, 'x');
  e.placeholder = std::string("[").append(e.id).append("]");
  e.start = start;
  e.end = end;
  e.validated = validated;
  e.category = categoria;
  return e;
}

std::vector<std::string> ids(const shared_types::Entities& lista) {
  std::vector<std::string> out;
  for (const auto& e : lista) out.push_back(e.id);
  return out;
}

// The pool goes into the resolution, and sopravvissuti lists the expected ids in output order.
struct Caso {
  std::string nome;
  shared_types::Entities pool;
  std::vector<std::string> sopravvissuti;
};

class Risoluzione : public ::testing::TestWithParam<Caso> {};

TEST_P(Risoluzione, Tabella) {
  EXPECT_EQ(ids(risolvi_sovrapposizioni(GetParam().pool)), GetParam().sopravvissuti);
}

// Instances are named after nome, so each nome must be unique and usable as a test name. The cases
// show a validated span beating a longer one, the smaller printed category name winning on an
// identical span, and a name that is a prefix of another counting as smaller.
INSTANTIATE_TEST_SUITE_P(
    Casi, Risoluzione,
    ::testing::Values(
        Caso{"vuoto", {}, {}},
        Caso{"validatoBatteIlPiuLungo",
             {entita("lungo", 0, 30, false), entita("valido", 25, 35, true)},
             {"valido"}},
        Caso{"stessoSpanNomeStampato",
             {entita("tel", 0, 11, false, shared_types::EntityCategory::Telefono),
              entita("pi", 0, 11, false, shared_types::EntityCategory::PartitaIva)},
             {"pi"}},
        Caso{"ugualiSiTieneQuelloASinistra",
             {entita("destra", 5, 15, false), entita("sinistra", 0, 10, false)},
             {"sinistra"}},
        // Y over 5–20 is the longest; X (0–8) and Z (18–22) both lose to it.
        Caso{"selezioneGolosa",
             {entita("X", 0, 8, false), entita("Y", 5, 20, false), entita("Z", 18, 22, false)},
             {"Y"}},
        Caso{"dueValidatiAttornoAUnNonValidato",
             {entita("Y", 8, 20, false), entita("X", 0, 10, true), entita("Z", 18, 25, true)},
             {"X", "Z"}},
        Caso{"spanCheSiToccano",
             {entita("b", 10, 20, false), entita("a", 0, 10, false)},
             {"a", "b"}},
        // Same validation, span and category: pool order decides.
        Caso{"ordineDelPool",
             {entita("primo", 3, 9, true, shared_types::EntityCategory::Cap), entita("secondo", 3, 9, true, shared_types::EntityCategory::Cap)},
             {"primo"}},
        Caso{"nomeChePrefissoEPiuPiccolo",
             {entita("cartacredito", 0, 5, false, shared_types::EntityCategory::CartaCredito),
              entita("cap", 0, 5, false, shared_types::EntityCategory::Cap)},
             {"cap"}}),
    [](const auto& p) { return p.param.nome; });

// The unvalidated iban_0 (0–27) overlaps the validated cf_0 (20–36) and loses to it; iban_1
// (40–67) overlaps nothing.
TEST(Risoluzione, SurvivorsKeepTheirNumbers) {
  shared_types::Entities pool = {entita("iban_0", 0, 27, false, shared_types::EntityCategory::Iban),
                   entita("cf_0", 20, 36, true, shared_types::EntityCategory::CodiceFiscale),
                   entita("iban_1", 40, 67, true, shared_types::EntityCategory::Iban)};
  // A placeholder that does not match its id shows that the resolution never renumbers the
  // entities it keeps.
  pool[2].placeholder = "[IBAN_2]";
  const auto risultato = risolvi_sovrapposizioni(pool);
  ASSERT_EQ(ids(risultato), (std::vector<std::string>{"cf_0", "iban_1"}));
  EXPECT_EQ(risultato[1].placeholder, "[IBAN_2]");
  // The whole entity is compared, not just its id and placeholder.
  EXPECT_EQ(risultato[1], pool[2]);  // untouched
}

// The resolution exactly as described: two stable sorts, then each
// candidate compared with every entity kept so far.
shared_types::Entities risolvi_come_descritto(shared_types::Entities pool) {
  // Both sorts are stable, so entities that tie on every key keep their pool order, which the
  // ordineDelPool case relies on.
  std::stable_sort(pool.begin(), pool.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  std::stable_sort(pool.begin(), pool.end(), [](const shared_types::DetectedEntity& a, const shared_types::DetectedEntity& b) {
    if (a.validated != b.validated) return a.validated;
    // Length is the unsigned difference end - start. For start 7 and end 2 it wraps to 2^64 - 5,
    // so a backward span sorts as the longest.
    if (a.end - a.start != b.end - b.start) return a.end - a.start > b.end - b.start;
    if (a.start != b.start) return a.start < b.start;
    return shared_types::nome_stampato(a.category) < shared_types::nome_stampato(b.category);
  });
  shared_types::Entities tenuti;
  for (auto& c : pool) {
    // The overlap test treats spans as half-open, so spans that merely touch, like 0–10 and 10–20,
    // are both kept.
    const bool libero = std::none_of(tenuti.begin(), tenuti.end(), [&](const shared_types::DetectedEntity& k) {
      return k.start < c.end && c.start < k.end;
    });
    if (libero) tenuti.push_back(std::move(c));
  }
  std::stable_sort(tenuti.begin(), tenuti.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return tenuti;
}

// The seed is fixed at 23. Pools have 0 to 40 entities starting within 5 to 120 bytes, with
// lengths 0 to 12, and about one in three is validated through rng() % 3 == 0.
TEST(Risoluzione, SameAsComparingWithEveryKeptEntity) {
  std::mt19937 rng(23);
  for (int giro = 0; giro < 3000; ++giro) {
    const int n = std::uniform_int_distribution<>(0, 40)(rng);
    const int campo = std::uniform_int_distribution<>(5, 120)(rng);
    shared_types::Entities pool;
    for (int i = 0; i < n; ++i) {
      const auto s = static_cast<std::uint64_t>(std::uniform_int_distribution<>(0, campo)(rng));
      // Empty spans included: they are not made by the rules, but the
      // resolution must treat them as described too.
      const auto l = static_cast<std::uint64_t>(std::uniform_int_distribution<>(0, 12)(rng));
      const shared_types::EntityCategory categorie[] = {shared_types::EntityCategory::Cap, shared_types::EntityCategory::CartaCredito,
                                          shared_types::EntityCategory::CodiceFiscale, shared_types::EntityCategory::Email,
                                          shared_types::EntityCategory::Iban, shared_types::EntityCategory::PartitaIva,
                                          shared_types::EntityCategory::Pec, shared_types::EntityCategory::Telefono};
      const auto cat = categorie[std::uniform_int_distribution<>(0, 7)(rng)];
      pool.push_back(entita(std::string("e").append(std::to_string(i)), s, s + l, rng() % 3 == 0, cat));
    }
    // Whole entities are compared, so order, numbering and every field must match the reference.
    ASSERT_EQ(risolvi_sovrapposizioni(pool), risolvi_come_descritto(pool)) << "giro " << giro;
  }
}

// The entity c runs from 7 back to 2. Its wrapped length makes it the first candidate, and the
// half-open test then applies to it unchanged.
TEST(Risoluzione, BackwardSpansAreResolvedAsDescribedToo) {
  shared_types::Entities pool = {entita("a", 0, 5, false), entita("b", 3, 9, false)};
  pool.push_back(entita("c", 0, 0, false));
  pool.back().start = 7;  // end before start
  pool.back().end = 2;
  EXPECT_EQ(risolvi_sovrapposizioni(pool), risolvi_come_descritto(pool));
}

}  // namespace
}  // namespace karvelon::detection
