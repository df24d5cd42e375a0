#include "rules/email.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/unicode.hpp"
#include "karvelon/text/unicode_pattern.hpp"
#include "test_support.hpp"

namespace karvelon::detection {
namespace {

using test::Atteso;
using test::riassunto;
using text::Match;

// EMAIL_REGEX as the regular-expression engine runs it: the reference the
// linear matcher must agree with.
const text::Regex& regex_di_riferimento() {
  static const text::Regex regex = text::Regex::compile_or_die(text::unicode_pattern(EMAIL_REGEX));
  return regex;
}

std::vector<Match> riferimento(std::string_view testo) {
  std::vector<Match> out;
  for (const Match& m : regex_di_riferimento().matches(testo)) out.push_back(m);
  return out;
}

// ---------------------------------------------------------------------------
// The matcher against hand-worked cases.

struct CasoMatcher {
  std::string testo;
  std::vector<Match> atteso;
};

void PrintTo(const CasoMatcher& c, std::ostream* os) { *os << '"' << c.testo << '"'; }

class MatcherEmail : public ::testing::TestWithParam<CasoMatcher> {};

TEST_P(MatcherEmail, Tabella) {
  EXPECT_EQ(email::corrispondenze(GetParam().testo), GetParam().atteso);
  // The engine agrees on every hand-worked case too.
  EXPECT_EQ(riferimento(GetParam().testo), GetParam().atteso);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, MatcherEmail,
    ::testing::Values(
        CasoMatcher{"", {}},
        CasoMatcher{"a@b.cd", {{0, 6}}},
        // The domain gives back characters to the last dot followed by two
        // letters; the letters after that dot are all taken.
        CasoMatcher{"a@b.cd.e", {{0, 6}}},
        CasoMatcher{"a@b.c.de", {{0, 8}}},
        CasoMatcher{"a@b..cc", {{0, 7}}},
        CasoMatcher{"a@b.cc-dd", {{0, 6}}},
        CasoMatcher{"a@b.cc.dd", {{0, 9}}},
        CasoMatcher{"a@b.c1de", {}},
        CasoMatcher{"a@b.c", {}},
        CasoMatcher{"a@bcd", {}},
        CasoMatcher{"a@.cc", {}},       // the domain needs a character before its dot
        CasoMatcher{"a@..cc", {{0, 6}}},
        CasoMatcher{"a@-.cc", {{0, 6}}},
        CasoMatcher{"mario.rossi@example.com.", {{0, 23}}},  // trailing full stop left out
        CasoMatcher{"@b.cc", {}},
        CasoMatcher{"a@@b.cc", {}},
        // A failed "@" lets the search go on right after it.
        CasoMatcher{"a@b@c.de", {{2, 8}}},
        CasoMatcher{"a@b.c@d.ee", {{2, 10}}},  // "b.c" is the next local part
        // After a match the next one starts at its end at the earliest.
        CasoMatcher{"a@b.cc@d.ee", {{0, 6}}},
        CasoMatcher{"a@b.ccx@d.ee", {{0, 7}}},
        CasoMatcher{"a@b.cc1@d.ee", {{0, 6}, {6, 12}}},
        CasoMatcher{"a@b.cc x@d.ee", {{0, 6}, {7, 13}}},
        // Non-ASCII letters end the local part; offsets are bytes.
        CasoMatcher{"\xC3\xA8" "a@b.cc", {{2, 8}}},
        CasoMatcher{"\xC3\xA8" " a@b.cc", {{3, 9}}},
        CasoMatcher{"jos\xC3\xA9@b.cc", {}},
        CasoMatcher{"a@b\xC3\xA8.cc", {}},
        CasoMatcher{"a@b.c\xC3\xA8", {}},
        CasoMatcher{"a@b.cc\xC3\xA8", {{0, 6}}},
        CasoMatcher{"x_%+-.y@ex-ample.IT", {{0, 19}}},
        CasoMatcher{"a%b@c_d.ee", {}},           // "_" is no domain character
        CasoMatcher{"a b@c.de", {{2, 8}}}));

// ---------------------------------------------------------------------------
// The matcher against the engine on many short strings.

// Compares both on the strings genera(0) … genera(quanti - 1); returns how
// many of them hold a match.
template <typename Genera>
std::size_t confronta(Genera genera, std::size_t quanti) {
  std::size_t con_corrispondenze = 0;
  for (std::size_t i = 0; i < quanti; ++i) {
    const std::string s = genera(i);
    const auto attese = riferimento(s);
    const auto trovate = email::corrispondenze(s);
    if (trovate != attese) {
      ADD_FAILURE() << "string \"" << s << "\": matcher and engine differ";
      return con_corrispondenze;
    }
    if (!attese.empty()) ++con_corrispondenze;
  }
  return con_corrispondenze;
}

// One piece of each class the pattern tells apart (letter, digit, dot, "-",
// "_%+", "@", blank, non-ASCII letter); letters, "." and "@" come more often,
// so that many strings hold addresses or nearly do.
const std::vector<std::string> PEZZI = {"a", "a", "a", "a", "a", "a", "B", "B", "B", "B", "1",
                                        ".", ".", ".", "-", "_", "@", "@", "%", "+", " ",
                                        "\xC3\xA8"};

std::string stringa_casuale(std::mt19937_64& rng, std::size_t lunghezza_massima) {
  std::string s;
  const std::size_t lunghezza = rng() % (lunghezza_massima + 1);
  for (std::size_t k = 0; k < lunghezza; ++k) s += PEZZI[rng() % PEZZI.size()];
  return s;
}

TEST(MatcherEmail, UgualeAlMotoreSuStringheCasualiCorte) {
  std::mt19937_64 rng(20240611);
  const std::size_t con =
      confronta([&](std::size_t) { return stringa_casuale(rng, 12); }, 200'000);
  // The comparison is only worth something if matches occur.
  EXPECT_GT(con, 500u);
}

TEST(MatcherEmail, UgualeAlMotoreSuFrammentiCasuali) {
  // Pieces of addresses, so that strings hold several addresses, and failed
  // ones between them, more often.
  const std::vector<std::string> frammenti = {
      "a", "B", "1", ".", "-", "_", "@", "%", " ", "\xC3\xA8", ".aa", ".B", "@b", "a@",
      ".cc.", "..", "@@", "x.y@z", ".c1"};
  std::mt19937_64 rng(7);
  std::size_t piu_di_una = 0;
  confronta(
      [&](std::size_t) {
        std::string s;
        const std::size_t pezzi = rng() % 13;
        for (std::size_t k = 0; k < pezzi; ++k) s += frammenti[rng() % frammenti.size()];
        if (email::corrispondenze(s).size() > 1) ++piu_di_una;
        return s;
      },
      200'000);
  EXPECT_GT(piu_di_una, 500u);
}

TEST(MatcherEmail, UgualeAlMotoreSuTutteLeStringheCorte) {
  // Every string of up to 8 characters over one character of each class.
  const std::vector<std::string> pezzi = {"a", "1", ".", "_", "@", "\xC3\xA8"};
  std::size_t totale = 0;
  for (std::size_t l = 0, potenza = 1; l <= 8; ++l, potenza *= pezzi.size()) {
    totale += confronta(
        [&](std::size_t indice) {
          std::string s;
          for (std::size_t k = 0; k < l; ++k, indice /= pezzi.size()) s += pezzi[indice % pezzi.size()];
          return s;
        },
        potenza);
  }
  EXPECT_GT(totale, 1'000u);
}

TEST(MatcherEmail, TestiLunghiSenzaIndirizzo) {
  // The inputs on which a backtracking engine needs quadratic time.
  const std::size_t n = 1 << 20;
  EXPECT_TRUE(email::corrispondenze(std::string(n, 'a') + "@").empty());
  std::string punti;
  while (punti.size() < n) punti += "a.";
  EXPECT_TRUE(email::corrispondenze(punti + "@").empty());
  EXPECT_TRUE(email::corrispondenze(std::string(n, '@')).empty());
  EXPECT_TRUE(email::corrispondenze("a@" + std::string(n, 'b')).empty());
  EXPECT_TRUE(email::corrispondenze("a@" + punti + "1").empty());

  std::string ripetuto;
  while (ripetuto.size() < n) ripetuto += "a@b@";
  EXPECT_TRUE(email::corrispondenze(ripetuto).empty());
}

TEST(MatcherEmail, TestiLunghiConIndirizzi) {
  const std::size_t n = 1 << 20;
  EXPECT_EQ(email::corrispondenze(std::string(n, 'a') + "@b.cc"), (std::vector<Match>{{0, n + 5}}));
  EXPECT_EQ(email::corrispondenze("a@" + std::string(n, 'b') + ".cc"),
            (std::vector<Match>{{0, n + 5}}));
  std::string molti;
  std::vector<Match> attese;
  while (molti.size() < n) {
    attese.push_back({molti.size(), molti.size() + 6});
    molti += "a@b.cc ";
  }
  EXPECT_EQ(email::corrispondenze(molti), attese);
}

// ---------------------------------------------------------------------------
// is_pec

struct CasoPec {
  std::string indirizzo;
  bool pec;
};

void PrintTo(const CasoPec& c, std::ostream* os) { *os << '"' << c.indirizzo << '"'; }

class IsPec : public ::testing::TestWithParam<CasoPec> {};

TEST_P(IsPec, Tabella) { EXPECT_EQ(is_pec(GetParam().indirizzo), GetParam().pec); }

INSTANTIATE_TEST_SUITE_P(
    Casi, IsPec,
    ::testing::Values(CasoPec{"mario@pec.it", true},
                      CasoPec{"mario@PEC.it", true},
                      CasoPec{"mario@Pec.Example.IT", true},
                      CasoPec{"ufficio@legalmail.pec.it", true},
                      CasoPec{"a@specchio.it", true},      // any "pec" in the domain
                      CasoPec{"pec@gmail.com", false},     // only the domain counts
                      CasoPec{"PEC.rossi@mail.it", false},
                      CasoPec{"nopec.it", false},          // no "@"
                      CasoPec{"", false},
                      CasoPec{"a@b@pec.it", false},        // the domain ends at the next "@"
                      CasoPec{"a@pec@b.it", true},
                      CasoPec{"a@", false},
                      // Full lower-casing of characters outside ASCII.
                      CasoPec{"a@\xC3\x80PEC.it", true},     // "ÀPEC" -> "àpec"
                      CasoPec{"a@P\xC3\x89" "C.it", false},  // "PÉC" -> "péc"
                      CasoPec{"\xC3\x88@PEC.it", true}));

// ---------------------------------------------------------------------------
// find_email and find_pec

// Against its literal reading (the whole address lower-cased, the domain
// after the first "@" up to the next one, "pec" in it), on ASCII addresses
// short and long (past the length read byte by byte), with "@" anywhere and
// "pec" in every case.
TEST(IsPec, SameAsTheLiteralReading) {
  const std::vector<std::string> pezzi = {"@", "pec", "PEC", "Pec", "pe", "c", "p", "ec", ".", "it", "x", "mario.rossi",
                                          "-", "legalmail", "P", "E", "C", std::string(40, 'a')};
  std::mt19937_64 rng(57);
  std::size_t pec = 0, no = 0;
  for (int giro = 0; giro < 50'000; ++giro) {
    std::string indirizzo;
    const std::size_t quanti = rng() % 12;
    for (std::size_t k = 0; k < quanti; ++k) indirizzo += pezzi[rng() % pezzi.size()];
    const std::string l = text::to_lower(indirizzo);
    const std::size_t chiocciola = l.find('@');
    bool atteso = false;
    if (chiocciola != std::string::npos) {
      std::string dominio = l.substr(chiocciola + 1);
      dominio = dominio.substr(0, dominio.find('@'));
      atteso = dominio.find("pec") != std::string::npos;
    }
    ASSERT_EQ(is_pec(indirizzo), atteso) << indirizzo;
    (atteso ? pec : no) += 1;
  }
  EXPECT_GT(pec, 3'000u);
  EXPECT_GT(no, 5'000u);
}

TEST(FindEmailPec, DueOrdinarieEUnaPecInMezzo) {
  const std::string testo =
      "Scrivere a mario.rossi@example.com oppure a studio@pec.legale.it, "
      "copia a anna@ditta.it.";
  EXPECT_EQ(riassunto(find_email(testo)),
            (std::vector<Atteso>{{"email_0", "mario.rossi@example.com", 11, true},
                                 {"email_1", "anna@ditta.it", 74, true}}));
  EXPECT_EQ(riassunto(find_pec(testo)),
            (std::vector<Atteso>{{"pec_0", "studio@pec.legale.it", 44, true}}));

  const auto ordinarie = find_email(testo);
  ASSERT_EQ(ordinarie.size(), 2u);
  EXPECT_EQ(ordinarie[0].placeholder, "[EMAIL_1]");
  EXPECT_EQ(ordinarie[1].placeholder, "[EMAIL_2]");
  EXPECT_EQ(ordinarie[0].category, shared_types::EntityCategory::Email);
  EXPECT_EQ(ordinarie[1].end, 87u);
  const auto pec = find_pec(testo);
  ASSERT_EQ(pec.size(), 1u);
  EXPECT_EQ(pec[0].placeholder, "[PEC_1]");
  EXPECT_EQ(pec[0].category, shared_types::EntityCategory::Pec);
  EXPECT_EQ(pec[0].end, 64u);
}

struct CasoRicerca {
  std::string testo;
  std::vector<Atteso> email;
  std::vector<Atteso> pec;
};

void PrintTo(const CasoRicerca& c, std::ostream* os) { *os << '"' << c.testo << '"'; }

class FindEmail : public ::testing::TestWithParam<CasoRicerca> {};

TEST_P(FindEmail, Tabella) {
  const auto& caso = GetParam();
  const auto ordinarie = find_email(caso.testo);
  const auto pec = find_pec(caso.testo);
  EXPECT_EQ(riassunto(ordinarie), caso.email);
  EXPECT_EQ(riassunto(pec), caso.pec);
  for (const auto& e : ordinarie) {
    EXPECT_EQ(e.end, e.start + e.text.size());
    EXPECT_EQ(caso.testo.substr(e.start, e.end - e.start), e.text);
  }
  for (const auto& e : pec) EXPECT_EQ(caso.testo.substr(e.start, e.end - e.start), e.text);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, FindEmail,
    ::testing::Values(
        CasoRicerca{"", {}, {}},
        CasoRicerca{"nessun indirizzo qui", {}, {}},
        CasoRicerca{"PEC: studio.rossi@pec.it", {}, {{"pec_0", "studio.rossi@pec.it", 5, true}}},
        CasoRicerca{"PEC: studio.rossi@PEC.IT", {}, {{"pec_0", "studio.rossi@PEC.IT", 5, true}}},
        CasoRicerca{"pec.rossi@gmail.com", {{"email_0", "pec.rossi@gmail.com", 0, true}}, {}},
        CasoRicerca{"\xC3\xA8 a@b.it", {{"email_0", "a@b.it", 3, true}}, {}},
        CasoRicerca{"citt\xC3\xA0" "a@b.it", {{"email_0", "a@b.it", 6, true}}, {}},
        CasoRicerca{"\xC3\xA8@b.it", {}, {}},
        CasoRicerca{"scrivi a mario@localhost o a mario@x.y", {}, {}},
        CasoRicerca{"mario@mail.it.", {{"email_0", "mario@mail.it", 0, true}}, {}},
        CasoRicerca{"mario@mail.it.x", {{"email_0", "mario@mail.it", 0, true}}, {}},
        // Numbering skips the addresses of the other rule.
        CasoRicerca{"a@pec.it b@c.it d@pec.it e@f.it",
                    {{"email_0", "b@c.it", 9, true}, {"email_1", "e@f.it", 25, true}},
                    {{"pec_0", "a@pec.it", 0, true}, {"pec_1", "d@pec.it", 16, true}}}));

TEST(FindEmailPec, TestoNonUtf8NonHaIndirizzi) {
  const std::string testo = "mario@example.com \xFF";
  EXPECT_TRUE(find_email(testo).empty());
  EXPECT_TRUE(find_pec("a@pec.it \xC3").empty());
}

TEST(FindEmailPec, OgniChiamataRicominciaDaZero) {
  EXPECT_EQ(find_email("a@b.it")[0].id, "email_0");
  EXPECT_EQ(find_email("x c@d.it")[0].id, "email_0");
}

}  // namespace
}  // namespace karvelon::detection
