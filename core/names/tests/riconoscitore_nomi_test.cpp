#include "karvelon/names/riconoscitore_nomi.hpp"

#include <gtest/gtest.h>

namespace karvelon::nomi {
namespace {

TEST(RiconoscitoreNomi, Carica) {
  auto r = RiconoscitoreNomi::carica({});
  ASSERT_TRUE(r.has_value()) << r.error();
  Entities e;
  (*r)->trova("Il sig. Mario Rossi abita in via Garibaldi.", e);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].text, "Mario Rossi");
}

}  // namespace
}  // namespace karvelon::nomi
