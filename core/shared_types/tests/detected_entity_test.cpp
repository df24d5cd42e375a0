/*
 * Checks that the printed names line up with the enum's stored positions, and that every one of
 * the 68 names is a non-empty, ASCII-letter-only name shared with no other category.
 */
#include "karvelon/shared_types/detected_entity.hpp"

#include <gtest/gtest.h>

namespace karvelon::shared_types {
namespace {

TEST(EntityCategory, PrintedNamesFollowTheDeclaredOrder) {
  EXPECT_EQ(nome_stampato(EntityCategory::Nome), "Nome");
  // Pinning the numeric positions catches a category inserted earlier in the enum: such an
  // insertion would move Cap off 11 even though its printed name would still match.
  EXPECT_EQ(static_cast<int>(EntityCategory::Cap), 11);
  EXPECT_EQ(nome_stampato(EntityCategory::Cap), "Cap");
  EXPECT_EQ(static_cast<int>(EntityCategory::CodiceFiscale), 19);
  EXPECT_EQ(nome_stampato(EntityCategory::CodiceFiscale), "CodiceFiscale");
  EXPECT_EQ(static_cast<int>(EntityCategory::Iban), 30);
  EXPECT_EQ(nome_stampato(EntityCategory::Iban), "Iban");
  EXPECT_EQ(static_cast<int>(EntityCategory::CartaCredito), 32);
  EXPECT_EQ(static_cast<int>(EntityCategory::NumeroContratto), 67);
  EXPECT_EQ(nome_stampato(EntityCategory::NumeroContratto), "NumeroContratto");
}

TEST(EntityCategory, EveryCategoryHasADistinctAsciiName) {
  std::vector<std::string_view> visti;
  for (std::size_t i = 0; i < NUMERO_CATEGORIE; ++i) {
    const auto nome = nome_stampato(static_cast<EntityCategory>(i));
    // Stops at the first empty name, which is what a table entry beyond the listed names would
    // hold.
    ASSERT_FALSE(nome.empty()) << i;
    for (char c : nome) {
      // Letters only, so the byte-by-byte tie-break orders plain ASCII.
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << nome;
    }
    // Compares each name with all earlier ones; quadratic, but only 68 names.
    for (auto v : visti) EXPECT_NE(v, nome);
    visti.push_back(nome);
  }
}

}  // namespace
}  // namespace karvelon::shared_types
