// The shared pass over the text against each rule's own search, for every
// way of classifying a block that the processor has.
#include "passata.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rules/cap.hpp"
#include "rules/email.hpp"
#include "rules/telefono.hpp"
#include "pipeline.hpp"
#include "regole_predefinite.hpp"

namespace karvelon::detection {
namespace {

// Pieces that make each rule's candidates and near misses: digit runs of
// every length (with separators, "+39", digits and spaces outside ASCII),
// addresses and broken ones, labels with codes, letters around a "c", runs
// of word characters of the rules' lengths, and characters outside ASCII
// (word characters among them).
const std::vector<std::string>& pezzi() {
  static const std::vector<std::string> p = {
      "0", "3", "12", "123", "1234", "12345", "123456", "0612345678", "333 1234567", "+39 347 436396",
      "+39", "39-02-1234567", " ", "-", "\t", "\n", "\r\n", "+", "x", "A", "_", "CAP ", "tel. ", "Via Roma ",
      "Roma", "mario.rossi", "@", "@@", "a@b.it", "nome@dominio.com", "x.y@pec.it", ".it", "..", "a.a.a",
      "c", "C", "cf", "C.F.: ", "c.f. ", "codice fiscale ", "Cod. Fisc.", "co", "cod", "cf1 ", "xcf ",
      "RSSMRA85T10A562S", "rssmra85t10a562s", "RSS MRA 85T10A562S", "DSTFNC95R65D548C",
      "IT60X0542811101000000123456", "4111111111111111", "12345678901", "\xCC\x81", "\xE2\x80\xBF",
      "\xC3\xA8", "\xC3\xA0", "\xE2\x82\xAC", "\xC2\xA0", "\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7\xD9\xA8",
      "\xE3\x80\x80", "\xF0\x9F\x98\x80", "\xC2\xB2", "\xC2\xBB", "CAP 00184", "c.a.p. 20121 ",
      "Via Verdi 3, 00184 Roma", "piazza Garibaldi\n10121 Torino", "viale Ripa 7 - 40100 Bologna"};
  return p;
}

// The runs of word characters of the lengths asked for, from the word-run
// scanner on its own.
std::vector<text::WordRun> parole_attese(text::ValidUtf8 t, LunghezzeParole l) {
  std::vector<text::WordRun> attese;
  if (l.minimo == 0) return attese;
  for (const text::WordRun& r : text::word_runs(t, l.minimo))
    if (r.end - r.start <= l.massimo) attese.push_back(r);
  return attese;
}

std::string testo_casuale(std::mt19937_64& rng) {
  std::string s;
  const std::size_t quanti = rng() % 60;
  for (std::size_t k = 0; k < quanti; ++k) {
    if (rng() % 6 == 0) {
      // Filler of any length, so that the pieces fall anywhere in a block.
      s.append(rng() % 70, rng() % 2 ? 'a' : '.');
    }
    s += pezzi()[rng() % pezzi().size()];
  }
  return s;
}

TEST(Passata, SameAsEachRuleOwnSearch) {
  std::mt19937_64 rng(2718);
  std::size_t telefoni = 0, cap = 0, indirizzi = 0, annunciati = 0, parole = 0, forme = 0;
  for (text::BlockSteps forma : text::ALL_BLOCK_STEPS) forme += text::block_steps_available(forma);
  EXPECT_GE(forme, 1u);
  for (int i = 0; i < 20'000; ++i) {
    const std::string s = testo_casuale(rng);
    const auto valido = text::ValidUtf8::check(s);
    ASSERT_TRUE(valido.has_value());
    const std::vector<text::Match> attesi_telefoni = telefoni_tenuti(*valido);
    const std::vector<text::Match> attesi_cap = cap_tenuti(*valido);
    const std::vector<text::Match> attesi_indirizzi = email::corrispondenze(s);
    const std::vector<text::Match> attesi_annunciati = spans_annunciati(*valido);
    // The runs of word characters: the rules' lengths half the time, any
    // others the rest.
    LunghezzeParole lunghezze = lunghezze_parole();
    if (rng() % 2) {
      lunghezze.minimo = rng() % 30;
      lunghezze.massimo = lunghezze.minimo + rng() % 70;
    }
    const std::vector<text::WordRun> attese_parole = parole_attese(*valido, lunghezze);
    for (text::BlockSteps forma : text::ALL_BLOCK_STEPS) {
      if (!text::block_steps_available(forma)) continue;
      const Passata p = passata_in(forma, *valido, lunghezze);
      ASSERT_EQ(p.telefoni, attesi_telefoni) << static_cast<int>(forma) << " " << s;
      ASSERT_EQ(p.cap, attesi_cap) << static_cast<int>(forma) << " " << s;
      ASSERT_EQ(p.indirizzi, attesi_indirizzi) << static_cast<int>(forma) << " " << s;
      ASSERT_EQ(p.annunciati, attesi_annunciati) << static_cast<int>(forma) << " " << s;
      ASSERT_EQ(p.parole, attese_parole) << static_cast<int>(forma) << " " << s;
      ASSERT_TRUE(p.parole_lette == lunghezze);
      // Without lengths asked for, no runs, and the rest the same.
      const Passata senza = passata_in(forma, *valido);
      ASSERT_TRUE(senza.parole.empty());
      ASSERT_EQ(senza.telefoni, p.telefoni);
      ASSERT_EQ(senza.annunciati, p.annunciati);
    }
    parole += attese_parole.size();
    EXPECT_EQ(passata(*valido).telefoni, attesi_telefoni);
    telefoni += attesi_telefoni.size();
    cap += attesi_cap.size();
    indirizzi += attesi_indirizzi.size();
    annunciati += attesi_annunciati.size();
  }
  // Every rule found things, so each part of the pass was compared on hits.
  EXPECT_GT(telefoni, 10'000u);
  EXPECT_GT(cap, 2'000u);
  EXPECT_GT(indirizzi, 5'000u);
  EXPECT_GT(annunciati, 300u);
  EXPECT_GT(parole, 10'000u);
}

// Texts around the block edges: one candidate of each kind at every offset
// of a text of 60 to 200 bytes, the rest filler, so that a number, a code or
// an "@" starts, ends or crosses at each edge and at the end of the text.
TEST(Passata, SameAsEachRuleAtEveryOffset) {
  const std::vector<std::string> candidati = {"tel. 0612345678", "12345", "CAP 12345", "Via Po 1, 10100 Torino",
                                              "a@b.it", "C.F. RSSMRA85T10A562S",
                                              "+39 347 436396", "\xC3\xA8" "123456", "cf:RSSMRA85T10A562S"};
  std::size_t trovati = 0;
  for (const std::string& c : candidati)
    for (std::size_t lunghezza = 60; lunghezza <= 200; lunghezza += 7)
      for (std::size_t at = 0; at + c.size() <= lunghezza; ++at) {
        std::string s(lunghezza - c.size(), ' ');
        s.insert(at, c);
        const auto valido = text::ValidUtf8::check(s);
        ASSERT_TRUE(valido.has_value());
        for (text::BlockSteps forma : text::ALL_BLOCK_STEPS) {
          if (!text::block_steps_available(forma)) continue;
          const Passata p = passata_in(forma, *valido, lunghezze_parole());
          ASSERT_EQ(p.telefoni, telefoni_tenuti(*valido)) << s;
          ASSERT_EQ(p.cap, cap_tenuti(*valido)) << s;
          ASSERT_EQ(p.indirizzi, email::corrispondenze(s)) << s;
          ASSERT_EQ(p.annunciati, spans_annunciati(*valido)) << s;
          ASSERT_EQ(p.parole, parole_attese(*valido, lunghezze_parole())) << s;
          trovati += p.telefoni.size() + p.cap.size() + p.indirizzi.size() + p.annunciati.size();
        }
      }
  EXPECT_GT(trovati, 5'000u);
}

}  // namespace
}  // namespace karvelon::detection
