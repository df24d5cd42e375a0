#include "annunciati.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace karvelon::detection {
namespace {

TEST(Etichette, TheWholeListInOrder) {
  const std::vector<std::string> attese = {
      // 17
      "codice.  fiscale.",
      // 16
      "codice.  fiscale", "codice. fiscale.",
      // 15
      "codice fiscale.", "codice. fiscale", "codice.fiscale.",
      // 14
      "cod.  fiscale.", "codice fiscale", "codice.  fisc.", "codice.fiscale", "codicefiscale.",
      // 13
      "cod.  fiscale", "cod. fiscale.", "codice.  fisc", "codice. fisc.", "codicefiscale",
      // 12
      "c.  fiscale.", "cod fiscale.", "cod. fiscale", "cod.fiscale.", "codice fisc.", "codice. fisc", "codice.fisc.",
      // 11
      "c.  fiscale", "c. fiscale.", "cod fiscale", "cod.  fisc.", "cod.fiscale", "codfiscale.", "codice fisc", "codice.  f.", "codice.fisc", "codicefisc.",
      // 10
      "c fiscale.", "c. fiscale", "c.fiscale.", "cod.  fisc", "cod. fisc.", "codfiscale", "codice.  f", "codice. f.", "codicefisc",
      // 9
      "c fiscale", "c.  fisc.", "c.fiscale", "cod fisc.", "cod. fisc", "cod.fisc.", "codice f.", "codice. f", "codice.f.",
      // 8
      "c.  fisc", "c. fisc.", "cod fisc", "cod.  f.", "cod.fisc", "codfisc.", "codice f", "codice.f", "codicef.",
      // 7
      "c fisc.", "c. fisc", "c.fisc.", "cod.  f", "cod. f.", "codfisc", "codicef",
      // 6
      "c fisc", "c.  f.", "c.fisc", "cod f.", "cod. f", "cod.f.",
      // 5
      "c.  f", "c. f.", "cod f", "cod.f", "codf.",
      // 4
      "c f.", "c. f", "c.f.", "codf",
      // 3
      "c f", "c.f", "cf.",
      // 2
      "cf",
  };
  ASSERT_EQ(attese.size(), 86u);
  EXPECT_EQ(ETICHETTE(), attese);
}

// The label search tests every occurrence of a label on its own; that equals
// searching each label again from the end of its last occurrence only
// because an occurrence that begins inside the previous one of the same label
// always follows a letter or digit of it, and so fails the word test.
// What the search for a label's first "c" relies on to pass over most of
// them: a label goes on with "o" then "d", with "f", with a space or with a
// dot.
TEST(Etichette, SecondAndThirdBytes) {
  for (const std::string& e : ETICHETTE()) {
    ASSERT_GE(e.size(), 2u) << e;
    EXPECT_EQ(e[0], 'c') << e;
    EXPECT_NE(std::string_view("of .").find(e[1]), std::string_view::npos) << e;
    if (e[1] == 'o') {
      EXPECT_TRUE(e.size() >= 3 && e[2] == 'd') << e;
    }
  }
}

TEST(Etichette, AnOverlappingOccurrenceFollowsALetter) {
  int sovrapposizioni = 0;
  for (const std::string& e : ETICHETTE()) {
    for (std::size_t d = 1; d < e.size(); ++d) {
      if (e.compare(d, std::string::npos, e, 0, e.size() - d) != 0) continue;
      ++sovrapposizioni;
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(e[d - 1]))) << e << " at " << d;
    }
  }
  EXPECT_GT(sovrapposizioni, 0);  // "c.fisc" and the like do overlap themselves
}

TEST(Separatori, LeadInAndInner) {
  const std::u32string iniziali = U"\t\n\r \"-.:=\u00A0\u00BB\u2013";
  for (char32_t c = 0; c < 0x3000; ++c) {
    const bool iniziale = iniziali.find(c) != std::u32string::npos;
    EXPECT_EQ(separatore_iniziale(c), iniziale) << static_cast<unsigned>(c);
    EXPECT_EQ(separatore_interno(c), iniziale && c != U'\n' && c != U'\r') << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace karvelon::detection
