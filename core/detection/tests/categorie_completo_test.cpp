// The categories the full profile adds: a table of cases per rule (what is
// found, with its span as written, and what is not), each rule's quick
// search equal to its literal pattern on random texts, and the rules inside
// scan_completo.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "completo/categorie.hpp"
#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/detection/scan.hpp"
#include "test_support.hpp"

namespace karvelon::detection::completo {
namespace {

using Regola = shared_types::Entities (*)(text::ValidUtf8);

// One expected finding: only its text and validated flag. The span is checked separately, in
// trova, against the input.
struct Trovato {
  std::string text;
  bool validated;
  friend bool operator==(const Trovato&, const Trovato&) = default;
};

// Prints a finding as quoted text followed by V (validated) or -, so a failing table comparison
// shows which entries differ.
std::ostream& operator<<(std::ostream& os, const Trovato& t) {
  return os << "\"" << t.text << "\"" << (t.validated ? " V" : " -");
}

// One table row: the input and the findings expected from it, in order.
struct Caso {
  std::string testo;
  std::vector<Trovato> atteso;
};

// gtest prints a parameterised case by its input text, so a failure names the row.
void PrintTo(const Caso& c, std::ostream* os) { *os << '"' << c.testo << '"'; }

// Runs a rule and reduces its findings to Trovato. The result of ValidUtf8::check is dereferenced,
// so every table input must be valid UTF-8.
std::vector<Trovato> trova(Regola regola, const std::string& testo) {
  std::vector<Trovato> out;
  const shared_types::Entities lista = regola(*text::ValidUtf8::check(testo));
  for (const auto& e : lista) {
    // Each finding's text must equal the bytes between its start and end, so a wrong span fails
    // even when the text looks right.
    EXPECT_EQ(e.text, testo.substr(e.start, e.end - e.start));
    out.push_back({e.text, e.validated});
  }
  return out;
}

// Ids and placeholders number the rule's own list.
void numerazione(Regola regola, const std::string& testo, const std::string& prefisso, const std::string& tag) {
  // Ids count from 0 after the prefix; placeholders count from 1 after the tag and close with a
  // bracket. For example, the second address is indirizzo_1 with [INDIRIZZO_2].
  const shared_types::Entities lista = regola(*text::ValidUtf8::check(testo));
  for (std::size_t i = 0; i < lista.size(); ++i) {
    EXPECT_EQ(lista[i].id, prefisso + std::to_string(i));
    EXPECT_EQ(lista[i].placeholder, tag + std::to_string(i + 1) + "]");
  }
}

// Every address found is marked validated. A trailing comma, postal code or city is left outside
// the span, as in "P.zza San Marco 1, 30124 Venezia". Text recognition damage (split words, 1 or l
// for l, O for 0, stray stops) is accepted. Seven words between Via and the number give nothing,
// while the row beginning "Via Via" is found whole.
class Indirizzi : public ::testing::TestWithParam<Caso> {};
TEST_P(Indirizzi, Tabella) { EXPECT_EQ(trova(find_indirizzo, GetParam().testo), GetParam().atteso); }
INSTANTIATE_TEST_SUITE_P(
    Casi, Indirizzi,
    ::testing::Values(
        Caso{"Via Roma 12", {{"Via Roma 12", true}}},
        Caso{"residente in via Giuseppe Garibaldi, 5/A - 00100 Roma", {{"via Giuseppe Garibaldi, 5/A", true}}},
        Caso{"Viale della Repubblica n. 112", {{"Viale della Repubblica n. 112", true}}},
        Caso{"P.zza San Marco 1, 30124 Venezia", {{"P.zza San Marco 1", true}}},
        Caso{"V.le Europa 44B", {{"V.le Europa 44B", true}}},
        Caso{"C.so Vittorio Emanuele II, 23", {{"C.so Vittorio Emanuele II, 23", true}}},
        Caso{"Località Case Nuove 5", {{"Località Case Nuove 5", true}}},
        Caso{"Loc.Boschetto 7", {{"Loc.Boschetto 7", true}}},
        Caso{"Fraz. Ponte 3 bis", {{"Fraz. Ponte 3 bis", true}}},
        Caso{"Largo dell'Industria 9", {{"Largo dell'Industria 9", true}}},
        Caso{"Vicolo Sant'Antonio n° 4", {{"Vicolo Sant'Antonio n° 4", true}}},
        Caso{"VIA XX SETTEMBRE 20", {{"VIA XX SETTEMBRE 20", true}}},
        Caso{"Corso Italia snc \xE2\x80\x93 65125 PESCARA", {{"Corso Italia snc", true}}},
        Caso{"Località Case Sparse, s.n.c.", {{"Località Case Sparse, s.n.c.", true}}},
        Caso{"Via Roma sncx", {}},
        // As text recognition leaves them.
        Caso{"V ia Cavour 183/A", {{"V ia Cavour 183/A", true}}},
        Caso{"F.razione Gius eppe Mazzini 162", {{"F.razione Gius eppe Mazzini 162", true}}},
        Caso{"via de1le Rose 15O/D", {{"via de1le Rose 15O/D", true}}},
        Caso{"Via1e della Repubb1ica snc", {{"Via1e della Repubb1ica snc", true}}},
        Caso{"P .zza G.. Verdi l96, 40121", {{"P .zza G.. Verdi l96", true}}},
        Caso{"C.s.o dei. Mille 6 7 - 00185", {{"C.s.o dei. Mille 6 7", true}}},
        Caso{"Localit.à Roma n.. 17", {{"Localit.à Roma n.. 17", true}}},
        Caso{"Corso. Eur.o.pa 197/D", {{"Corso. Eur.o.pa 197/D", true}}},
        Caso{"Piazza 1V Novembre 13", {{"Piazza 1V Novembre 13", true}}},
        Caso{"Largo Sant 'Antonio s.nc", {{"Largo Sant 'Antonio s.nc", true}}},
        Caso{"Via XX Settembre snc 1612l Genova", {{"Via XX Settembre snc", true}}},
        Caso{"via Cavour n. 1I0, 3712I Verona", {{"via Cavour n. 1I0", true}}},
        Caso{"Via Roma Bl", {}},
        Caso{"Via Roma 15O", {{"Via Roma 15O", true}}},
        Caso{"Via Roma e poi altro 12", {}},
        Caso{"Piazza G. Verdi 3 e Via Po 2",
             {{"Piazza G. Verdi 3", true}, {"Via Po 2", true}}},
        // Not addresses.
        Caso{"inviato via e-mail 12 volte", {}},
        Caso{"Piazza Affari, senza numero", {}},
        Caso{"nel corso del 2023", {}},
        Caso{"Via Roma", {}},
        Caso{"Svia Roma 12", {}},
        Caso{"Via Roma 12345", {}},
        Caso{"Via Roma 0", {}},
        Caso{"Via Uno Due Tre Quattro Cinque Sei Sette 8", {}},
        Caso{"Via Via Uno Due Tre Quattro Cinque 8", {{"Via Via Uno Due Tre Quattro Cinque 8", true}}},
        Caso{"Via Roma\n12", {}}));

// Three addresses must be numbered 0 to 2 and 1 to 3. Two addresses separated only by a comma must
// also count as two findings.
TEST(Indirizzi, Numerazione) {
  numerazione(find_indirizzo, "Via Roma 1, Via Po 2, Corso Italia 3", "indirizzo_", "[INDIRIZZO_");
  EXPECT_EQ(find_indirizzo(*text::ValidUtf8::check("Via Roma 1, Via Po 2")).size(), 2u);
}

// A date is found only after an announcement such as "nato il", "data di nascita" or "d.n.",
// damaged forms included. validated tells whether the date exists: 31/04 and 32/01 are found but
// not validated. Dates without an announcement, a year alone, or a run of five year digits give
// nothing.
class DateDiNascita : public ::testing::TestWithParam<Caso> {};
TEST_P(DateDiNascita, Tabella) { EXPECT_EQ(trova(find_data_nascita, GetParam().testo), GetParam().atteso); }
INSTANTIATE_TEST_SUITE_P(
    Casi, DateDiNascita,
    ::testing::Values(
        Caso{"Mario Rossi, nato il 12/03/1985", {{"12/03/1985", true}}},
        Caso{"nata il 1.2.85.", {{"1.2.85", true}}},
        Caso{"Nato/a il: 05-11-1970", {{"05-11-1970", true}}},
        Caso{"nato a Reggio nell'Emilia (RE) il 31/12/1999", {{"31/12/1999", true}}},
        Caso{"nata in data 3 marzo 1962", {{"3 marzo 1962", true}}},
        Caso{"Data di nascita:\n14/07/1990", {{"14/07/1990", true}}},
        Caso{"DATA NASCITA 1° Gennaio 2001", {{"1° Gennaio 2001", true}}},
        Caso{"d.n. 29/02/1980", {{"29/02/1980", true}}},
        Caso{"D. N.: 12/O3/l985", {{"12/O3/l985", true}}},
        Caso{"nato il 12 /03/ 19 85", {{"12 /03/ 19 85", true}}},
        Caso{"nata il 1.2/03/1985", {{"1.2/03/1985", true}}},
        // Announcements as text recognition leaves them.
        Caso{"na ta a 8ologna i1 5/5/1955", {{"5/5/1955", true}}},
        Caso{"Da.ta di na scita: 1/1/1990", {{"1/1/1990", true}}},
        Caso{"NAT0 IL 1/1/1990", {{"1/1/1990", true}}},
        Caso{"nato. a Roma i1 13..07.1967", {{"13..07.1967", true}}},
        Caso{"d .n. 3./12/99", {{"3./12/99", true}}},
        Caso{"d..n. 10-02.-1953", {{"10-02.-1953", true}}},
        Caso{"Data. di. nascita: 11 giu.gno  1973", {{"11 giu.gno  1973", true}}},
        Caso{"nata a. Bari (BA) il 9 maggio. 1940", {{"9 maggio. 1940", true}}},
        Caso{"nato il 31..04.1985", {{"31..04.1985", false}}},
        Caso{"nat  o il 1/1/1990", {}},
        Caso{"nato il 32/01/1985", {{"32/01/1985", false}}},
        Caso{"nato il 31/04/1985", {{"31/04/1985", false}}},
        Caso{"nato il nato il 12/03/1985", {{"12/03/1985", true}}},
        // Dates that are not dates of birth, times, amounts.
        Caso{"Fattura del 12/03/2024, scadenza 30/04/2024", {}},
        Caso{"ore 12:30 del 01/02/2023", {}},
        Caso{"nato il giorno dopo", {}},
        Caso{"è nato il progetto da 1.250,00 euro", {}},
        Caso{"data di nascita 1985", {}},
        Caso{"agnato il 12/03/1985", {}},
        Caso{"nato il 12/03/19851", {}}));

// Two announced dates in one text must be numbered data_nascita_0 and data_nascita_1, with
// [DATA_NASCITA_1] and [DATA_NASCITA_2].
TEST(DateDiNascita, Numerazione) {
  numerazione(find_data_nascita, "nato il 1/1/1950, nata il 2/2/1960", "data_nascita_", "[DATA_NASCITA_");
}

// data_esistente reads l and O as 1 and 0 and skips full stops inside numbers, so "3.1/1.2/1985"
// is 31/12/1985 and exists. "3.1/1.3/1985" would be month 13 and does not. Named months such as
// Marzo are read too.
TEST(DateDiNascita, DataEsistente) {
  EXPECT_TRUE(data_esistente("12/03/1985"));
  EXPECT_TRUE(data_esistente("29/02/1981"));
  EXPECT_FALSE(data_esistente("30/02/1981"));
  EXPECT_FALSE(data_esistente("00/01/1981"));
  EXPECT_FALSE(data_esistente("10/13/1981"));
  EXPECT_TRUE(data_esistente("3 Marzo 1962"));
  EXPECT_TRUE(data_esistente("l2/O3/l985"));
  EXPECT_TRUE(data_esistente("3.1/1.2/1985"));
  EXPECT_FALSE(data_esistente("3.1/1.3/1985"));
}

class Targhe : public ::testing::TestWithParam<Caso> {};
TEST_P(Targhe, Tabella) { EXPECT_EQ(trova(find_targa, GetParam().testo), GetParam().atteso); }
INSTANTIATE_TEST_SUITE_P(
    Casi, Targhe,
    ::testing::Values(Caso{"Targa AB 123 CD", {{"AB 123 CD", false}}},
                      Caso{"targa: FG456HJ.", {{"FG456HJ", false}}},
                      Caso{"EX-7O1-ZZ", {{"EX-7O1-ZZ", false}}},
                      Caso{"AB 123 CD e AB123CD", {{"AB 123 CD", false}, {"AB123CD", false}}},
                      // Text recognition: a space or stop inside, a misread digit.
                      Caso{"A B 1.23 C D", {{"A B 1.23 C D", false}}},
                      Caso{"AB 1O2 CD", {{"AB 1O2 CD", false}}},
                      // Letters never used, too many characters, no digit.
                      Caso{"AI 123 CD", {}}, Caso{"AB 123 CO", {}}, Caso{"AB 1234 CD", {}},
                      Caso{"XAB 123 CD", {}}, Caso{"AB 123 CDE", {}}, Caso{"AB SOB CD", {}},
                      Caso{"ab 123 cd", {}}, Caso{"AB   123 CD", {}},
                      // Letters read as 5 or 8, wider gaps between the groups.
                      Caso{"targata 5Y484YA,", {{"5Y484YA", false}}},
                      Caso{"targata 8E 493 WA.", {{"8E 493 WA", false}}},
                      Caso{"AB  123 CD", {{"AB  123 CD", false}}},
                      Caso{"targato WC 489. MF.", {{"WC 489. MF", false}}},
                      Caso{"XS 126 D5", {{"XS 126 D5", false}}},
                      Caso{"58 123 CD", {}}, Caso{"AB 123 58", {}}, Caso{"BNC.LR161R5", {}},
                      Caso{"targ.AB 123 CD", {}}, Caso{"targa. AB 123 CD", {{"AB 123 CD", false}}}));

// Identity card numbers are two letters, five digits and two letters, never validated. S and O may
// stand for 5 and 0 in the digit group, and stray spaces and stops inside are kept in the span.
// Six or four digits, lowercase, or extra letters around the number give nothing.
class CarteIdentita : public ::testing::TestWithParam<Caso> {};
TEST_P(CarteIdentita, Tabella) { EXPECT_EQ(trova(find_carta_identita, GetParam().testo), GetParam().atteso); }
INSTANTIATE_TEST_SUITE_P(
    Casi, CarteIdentita,
    ::testing::Values(Caso{"C.I. n. CA12345AB", {{"CA12345AB", false}}},
                      Caso{"CIE CA 12345 AB rilasciata", {{"CA 12345 AB", false}}},
                      Caso{"CA1234SAB", {{"CA1234SAB", false}}},
                      Caso{"C A123 45A.B", {{"C A123 45A.B", false}}},
                      Caso{"CA123456AB", {}}, Caso{"CA1234AB", {}}, Caso{"CASOSBOAB", {}},
                      Caso{"ca12345ab", {}}, Caso{"XCA12345AB", {}}, Caso{"CA12345ABC", {}}));

// Health card numbers are 20 digits beginning 80380. Groups may be split by a single space or
// stop, and B, O and S may stand for 8, 0 and 5. Changing only the last digit from 2 to 3 turns
// validated off. 19 or 21 digits, a leading 1, 80381, or a double space give nothing.
class TessereSanitarie : public ::testing::TestWithParam<Caso> {};
TEST_P(TessereSanitarie, Tabella) { EXPECT_EQ(trova(find_tessera_sanitaria, GetParam().testo), GetParam().atteso); }
INSTANTIATE_TEST_SUITE_P(
    Casi, TessereSanitarie,
    ::testing::Values(Caso{"Tessera sanitaria 80380000012345678902", {{"80380000012345678902", true}}},
                      Caso{"TS: 80380 00001 23456 78902.", {{"80380 00001 23456 78902", true}}},
                      Caso{"80380.0000.1234.5678.902", {{"80380.0000.1234.5678.902", true}}},
                      Caso{"8038000001234S678902", {{"8038000001234S678902", true}}},
                      Caso{"BO38O 000012345678902", {{"BO38O 000012345678902", true}}},
                      Caso{"80380000012345678903", {{"80380000012345678903", false}}},
                      Caso{"8038000001234567890", {}}, Caso{"803800000123456789021", {}},
                      Caso{"180380000012345678902", {}}, Caso{"80381000012345678902", {}},
                      Caso{"80380  000012345678902", {}}));

class IndirizziIp : public ::testing::TestWithParam<Caso> {};
TEST_P(IndirizziIp, Tabella) { EXPECT_EQ(trova(find_indirizzo_ip, GetParam().testo), GetParam().atteso); }
INSTANTIATE_TEST_SUITE_P(
    Casi, IndirizziIp,
    ::testing::Values(Caso{"IP 192.168.1.10.", {{"192.168.1.10", true}}},
                      Caso{"([28.219.2 4.128])", {{"28.219.2 4.128", true}}},
                      Caso{"IP: fe80:8:c 16:aa0:62aa:a2b:e :c0|", {{"fe80:8:c 16:aa0:62aa:a2b:e :c0", true}}},
                      Caso{"IP: 2001:db8:a.c65:ecd.7::4a.", {{"2001:db8:a.c65:ecd.7::4a", true}}},
                      Caso{"canone di € 4 5.6.7.4,9 3, da versare", {}},
                      Caso{"totale 1.2.3.4,50 euro", {}},
                      Caso{"server 10.0.0.1,10.0.0.2", {{"10.0.0.1", true}, {"10.0.0.2", true}}},
                      Caso{"da 10.0.0.1 e 255.255.255.255", {{"10.0.0.1", true}, {"255.255.255.255", true}}},
                      Caso{"2001:db8:85a3:0:0:8a2e:370:7334", {{"2001:db8:85a3:0:0:8a2e:370:7334", true}}},
                      Caso{"host fe80::1ff:fe23:4567:890a ok", {{"fe80::1ff:fe23:4567:890a", true}}},
                      Caso{"::1", {{"::1", true}}},
                      // As text recognition leaves them.
                      Caso{"from ([163.81.90.I9])", {{"163.81.90.I9", true}}},
                      Caso{"rete 66.91.189..71 e", {{"66.91.189..71", true}}},
                      Caso{"rete 20S.118.50 .81 e", {{"20S.118.50 .81", true}}},
                      Caso{"IP: 2001:db8:784:cO::c8d0", {{"2001:db8:784:cO::c8d0", true}}},
                      Caso{"S.O.S.B", {}}, Caso{"I.l.I.l", {}}, Caso{"2S6.1.1.1", {}},
                      // Not addresses: octets out of range, leading zeros, longer
                      // dotted runs, dates, prices, times, MAC addresses.
                      Caso{"256.1.1.1", {}}, Caso{"01.2.3.4", {}}, Caso{"1.2.3.4.5", {}},
                      Caso{"v1.2.3.4", {}}, Caso{"12.03.2024", {}}, Caso{"1.250.000,00", {}},
                      Caso{"ore 10:30:45", {}}, Caso{"00:1A:2B:3C:4D:5E", {}}, Caso{"::", {}},
                      Caso{"1:2:3:4:5:6:7:8:9", {}}));

// The quick search of each rule gives exactly the matches of its literal
// pattern, on random texts made of pieces near its edges.
using RegolaConPosti = shared_types::Entities (*)(text::ValidUtf8, const std::vector<std::size_t>&);

// One rule under the equivalence check: the model whose literal pattern is the reference, the
// plain form of the rule, and the form taking precomputed places. It also holds the pieces used to
// build texts near that rule's matches.
struct Equivalenza {
  const char* nome;
  const ModelloAncorato& (*modello)();
  Regola regola;
  RegolaConPosti con_posti;           // the form scan_completo calls
  // Member pointer that picks, from a Posti built on the text, the list of places this rule
  // expects. The identity card rule, for example, takes the maiuscole list.
  std::vector<std::size_t> Posti::*posti;  // with these places
  std::vector<std::string> pezzi;
};

// gtest prints an Equivalenza by its rule name, and the name generator below uses the same field
// for test names.
void PrintTo(const Equivalenza& e, std::ostream* os) { *os << e.nome; }

class Equivalenze : public ::testing::TestWithParam<Equivalenza> {};

TEST_P(Equivalenze, RicercaRapidaUgualeAlModelloLetterale) {
  const auto& caso = GetParam();
  // Shared filler: spaces, a newline, punctuation, letters, multi-byte UTF-8 characters and
  // digits. These fall at the edges of matches.
  const std::vector<std::string> comuni = {" ", " ", "\n", ",", ".", "-", "/", ":", "_", "a", "\xC3\xA8",
                                           "\xC2\xAB", "\xE2\x80\x8D", "1", "0"};
  // A fixed seed keeps the 60,000 texts the same on every run.
  std::mt19937_64 rng(20261213);
  std::size_t trovati = 0;
  for (int i = 0; i < 60'000; ++i) {
    std::string s;
    // Each text has 0 to 13 pieces. Two in three come from the rule's own pieces, which makes
    // matches frequent.
    const std::size_t n = rng() % 14;
    for (std::size_t k = 0; k < n; ++k) {
      const bool proprio = rng() % 3 != 0;
      const auto& da = proprio ? caso.pezzi : comuni;
      s += da[rng() % da.size()];
    }
    const auto valido = *text::ValidUtf8::check(s);
    std::vector<text::Match> attese;
    // Expected spans are every match of the model's literal pattern over the whole text, in order.
    for (const text::Match& m : caso.modello().letterale().matches(valido)) attese.push_back(m);
    std::vector<text::Match> avute;
    // Findings are reduced to start and end. Ordered lists are compared, so a missing, extra or
    // reordered match fails.
    for (const auto& e : caso.regola(valido)) avute.push_back({e.start, e.end});
    ASSERT_EQ(avute, attese) << "\"" << s << "\"";
    // The places of the one pass scan_completo makes give the same list.
    const Posti posti(valido);
    ASSERT_EQ(caso.con_posti(valido, posti.*caso.posti), caso.regola(valido)) << "\"" << s << "\"";
    trovati += attese.size();
  }
  // Requires more than 1,000 matches in total across all texts, so the equivalence is not met just
  // by both sides finding nothing.
  EXPECT_GT(trovati, 1'000u) << "pieces too rarely form a match";
}

// Each instance is named by its rule name, for example
// Regole/Equivalenze.RicercaRapidaUgualeAlModelloLetterale/targa.
INSTANTIATE_TEST_SUITE_P(
    Regole, Equivalenze,
    ::testing::Values(
        Equivalenza{"indirizzo", modello_indirizzo, find_indirizzo, find_indirizzo, &Posti::indirizzo,
                    {"Via", "via", "V.le", "P.zza", "Loc.", "Località", "Corso", "C.so", "Roma", "San", "della",
                     "dell'", "Marco", "12", "3", "/A", "n.", "n°", "bis", "B", "\xC3\x89lite", "Sant'Anna", "G.", "Via Roma 12", "P.zza Duomo 3/A", "snc", "s.n.c.", "V ia", "Cors o", " eppe", ".razione", "1O"}},
        Equivalenza{"data_nascita", modello_data_nascita, find_data_nascita, find_data_nascita, &Posti::data_nascita,
                    {"nato", "nata", "Nato/a", "il", "a", "Roma", "(RM)", "giorno", "in", "data", "di", "nascita",
                     "d.n.", "D.", "N.", "12", "3", "1985", "85", "O", "l", "marzo", "Marzo", "°", "\t", "nato il ", "nata a Roma il ", "12/03/1985", "1 marzo 1962", "nato il 12/03/1985", "Data di nascita: 1 marzo 1962", "d.n. 1/2/85", "na.t0", "i1", "n a", "Da ta"}},
        Equivalenza{"targa", modello_targa, find_targa, find_targa, &Posti::targa,
                    {"AB", "CD", "EX", "A", "123", "1", "O", "S", "7", "ZZ", "IO", "-", "X", "AB 123 CD", "EX7O1ZZ", "A", "B", "C.D", " .", "5", "8", "8E", "M8", "  ", ". ", "5Y 4B4. YA"}},
        Equivalenza{"carta_identita", modello_carta_identita, find_carta_identita, find_carta_identita, &Posti::maiuscole,
                    {"CA", "AB", "12345", "123", "45", "S", "O", "C", "A", "1", "CA12345AB", "CA 1234S AB", "C A12.345 AB", "5", "B"}},
        Equivalenza{"tessera_sanitaria", modello_tessera_sanitaria, find_tessera_sanitaria, find_tessera_sanitaria, &Posti::tessera,
                    {"80380", "8038", "0", "00001", "23456", "78902", "12345", "O", "S", "7", "807", "80380000012345678902", "80380 00001 23456 78902", "B", "8 03 8O", "3"}},
        Equivalenza{"indirizzo_ip", modello_indirizzo_ip, find_indirizzo_ip, find_indirizzo_ip, &Posti::ip,
                    {"192", "168", "1", "10", "255", "256", "01", ".", ".", ":", ":", "::", "fe80", "db8", "a",
                     "0", "FF", "g", "10.0.0.1", "fe80::1", "2001:db8:0:0:0:0:2:1", "I9", "S2", "O", "l00", " .",
                     "..", "cO", "I", "B", "2 5", "1 0", "S ", " 9", "25S", "10.0", ".1", "1.2.3"}}),
    [](const ::testing::TestParamInfo<Equivalenza>& p) { return std::string(p.param.nome); });

// The digit finder the quick looks share (sixteen bytes at a time), and the
// finder of one byte, against their literal form, one byte at a time, on
// random texts and places asked in nondecreasing order, some skipped.
TEST(CifraVicina, UgualeAllaRicercaByteAByte) {
  // The alphabet holds digits, s and S (counted only when anche_s is set), the colon and stop that
  // ByteVicino looks for, and the two-byte è.
  const std::string alfabeto = std::string("aAsS09 .:\n") + "\xC3\xA8" + "/zZ5";
  std::mt19937_64 rng(20261213);
  for (int prova = 0; prova < 20'000; ++prova) {
    std::string t;
    const std::size_t n = rng() % 80;
    // Long runs without the byte looked for, as in prose.
    const bool rado = rng() % 2 == 0;
    // In sparse texts seven bytes in eight are 'a', which leaves long stretches where a
    // sixteen-byte scan finds nothing.
    for (std::size_t k = 0; k < n; ++k) t += rado && rng() % 8 != 0 ? 'a' : alfabeto[rng() % alfabeto.size()];
    const bool anche_s = rng() % 2 == 0;
    // One finder serves every question about this text. entro(p, portata) is expected to say
    // whether any byte from p to p + portata inclusive, cut at the end of the text, is a digit or,
    // with anche_s, an s or S. In "ab3", p 0 with portata 1 is false and portata 2 is true.
    CifraVicina vicina(t, anche_s);
    auto cercato = [&](char c) { return (c >= '0' && c <= '9') || (anche_s && (c == 's' || c == 'S')); };
    // p grows by 1 to 5, so places strictly increase and some are skipped. p may equal the text
    // size, where the answer must be false.
    for (std::size_t p = 0; p <= t.size(); p += 1 + rng() % 5) {
      const std::size_t portata = rng() % 24;
      bool atteso = false;
      for (std::size_t k = p; k < t.size() && k <= p + portata; ++k) atteso = atteso || cercato(t[k]);
      ASSERT_EQ(vicina.entro(p, portata), atteso) << "\"" << t << "\" p=" << p << " portata=" << portata;
    }
    // One byte (a colon, a full stop) the same way.
    const char byte = rng() % 2 == 0 ? ':' : '.';
    ByteVicino uno(t, byte);
    // The step may be 0, so the same place is asked again, and the extra ++p at the bottom adds
    // skips. Places stay nondecreasing.
    for (std::size_t p = 0; p <= t.size(); p += rng() % 4) {
      const std::size_t portata = rng() % 12;
      bool atteso = false;
      for (std::size_t k = p; k < t.size() && k <= p + portata; ++k) atteso = atteso || t[k] == byte;
      ASSERT_EQ(uno.entro(p, portata), atteso) << "\"" << t << "\" p=" << p << " portata=" << portata;
      if (rng() % 3 == 0) ++p;
    }
  }
}

// The street-type test that reads every type's letters together against its
// literal form (type by type), at every byte of random texts made of street
// types, their pieces as text recognition leaves them, and what follows.
TEST(DopoIlTipo, UgualeAllaFormaLetterale) {
  // Base pieces: spaces, a tab, a no-break space, an accented letter, an apostrophe, single
  // letters, digits standing for letters, a newline and words that may follow a street type.
  std::vector<std::string> pezzi = {" ", "  ", ".", "..", "\t", "\xC2\xA0", "\xC3\xA0", "a'", "A", "Roma", "della",
                                    "d", "e", "i", "s", "l", "'", "0", "1", "5", "8", "x", "z", "Z", "\n", "snc"};
  // Each street type is added as written, with its first byte made uppercase, split after its
  // first two bytes, and with letters replaced by look-alike digits. The uppercase step assumes
  // the type begins with a lowercase ASCII letter.
  for (std::string_view tipo : tipi_di_strada()) {
    pezzi.emplace_back(tipo);
    // Capitalised, split after a letter, each letter as its look-alike.
    std::string maiuscolo(tipo);
    maiuscolo[0] = static_cast<char>(maiuscolo[0] - 'a' + 'A');
    pezzi.push_back(maiuscolo);
    pezzi.emplace_back(tipo.substr(0, 2));
    pezzi.emplace_back(tipo.substr(2));
    std::string sosia(tipo);
    // i and l become 1, o becomes 0, s becomes 5 and b becomes 8, so a type spelt corso would
    // become c0r50.
    for (char& c : sosia) c = c == 'i' || c == 'l' ? '1' : c == 'o' ? '0' : c == 's' ? '5' : c == 'b' ? '8' : c;
    pezzi.push_back(sosia);
  }
  std::mt19937_64 rng(20261213);
  std::size_t vere = 0;
  for (int prova = 0; prova < 40'000; ++prova) {
    std::string t;
    const std::size_t n = 1 + rng() % 6;
    for (std::size_t k = 0; k < n; ++k) t += pezzi[rng() % pezzi.size()];
    // Every byte offset is tried, including offsets inside multi-byte characters and the middle of
    // a type.
    for (std::size_t p = 0; p < t.size(); ++p) {
      const bool atteso = dopo_il_tipo_letterale(t, p);
      ASSERT_EQ(dopo_il_tipo(t, p), atteso) << "\"" << t << "\" p=" << p;
      vere += atteso;
    }
  }
  // Requires more than 10,000 positions where the literal form says a type ends, so agreement is
  // tested on positives and not only on rejections.
  EXPECT_GT(vere, 10'000u) << "pieces too rarely make a street type";
}

// Inside the full profile: the new categories beside the codes, each code of
// the default scan kept as the default finds it.
TEST(ScanCompletoCategorie, InsiemeAiCodici) {
  // One text carries one finding of each new category, a tax code and a postal code from the
  // default scan, and a second date not announced as a birth date.
  const std::string testo =
      "Mario Rossi, nato a Roma il 12/03/1985, residente in Via Giuseppe Garibaldi 5, 00100 Roma, "
      "C.F. RSSMRA85C12H501Z, tessera 80380000012345678902, auto AB 123 CD, CIE CA12345AB, "
      "accesso da 192.168.1.10 il 01/02/2024.";
  // Findings of the full profile in text order. The 01/02/2024 after "il" has no birth
  // announcement, and the city after the postal code is not part of the address.
  const shared_types::Entities completo = scan_completo(testo);
  std::vector<std::pair<shared_types::EntityCategory, std::string>> visti;
  for (const auto& e : completo) visti.emplace_back(e.category, e.text);
  const std::vector<std::pair<shared_types::EntityCategory, std::string>> attesi = {
      {shared_types::EntityCategory::DataNascita, "12/03/1985"},
      {shared_types::EntityCategory::Indirizzo, "Via Giuseppe Garibaldi 5"},
      {shared_types::EntityCategory::Cap, "00100"},
      {shared_types::EntityCategory::CodiceFiscale, "RSSMRA85C12H501Z"},
      {shared_types::EntityCategory::TesseraSanitaria, "80380000012345678902"},
      {shared_types::EntityCategory::Targa, "AB 123 CD"},
      {shared_types::EntityCategory::CartaIdentita, "CA12345AB"},
      {shared_types::EntityCategory::IndirizzoIp, "192.168.1.10"}};
  // This compares category and text only, ignoring ids and spans. The loop after it requires each
  // default-scan entity to appear in the full list equal in every field.
  EXPECT_EQ(visti, attesi);
  // Every finding of the default scan is in the full list unchanged.
  for (const auto& e : scan_da_scansione(testo))
    EXPECT_NE(std::find(completo.begin(), completo.end(), e), completo.end()) << e;
}

}  // namespace
}  // namespace karvelon::detection::completo
