// Line framing of the bridge's input, fed in every kind of piece.
#include "lettore_righe.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "karvelon/text/utf8.hpp"

namespace karvelon::bridge {
namespace {

// One letter per finished line: R:<text>, V (blank), G (too large), X (not
// UTF-8, after which nothing more is read).
std::vector<std::string> leggi_a_pezzi(std::string_view ingresso, std::size_t pezzo) {
  // The reader keeps its state across calls to consuma, so a line cut between two pieces is put
  // back together. The results must match for every piece size.
  LettoreRighe lettore;
  std::vector<std::string> righe;
  // Only a NonUtf8 line returns false, and that stops the reading. The return after the switch
  // covers a genere value outside the four cases.
  auto annota = [&](const LettoreRighe::Riga& riga) {
    switch (riga.genere) {
      case LettoreRighe::Genere::Richiesta:
        righe.push_back("R:" + std::string(riga.testo.bytes()));
        return true;
      case LettoreRighe::Genere::Vuota:
        righe.emplace_back("V");
        return true;
      case LettoreRighe::Genere::TroppoGrande:
        righe.emplace_back("G");
        return true;
      case LettoreRighe::Genere::NonUtf8:
        righe.emplace_back("X");
        return false;
    }
    return false;
  };
  // substr clamps the last piece, so it may be shorter than pezzo. For an empty input the loop
  // never runs and only fine() is consulted.
  for (std::size_t inizio = 0; inizio < ingresso.size(); inizio += pezzo) {
    std::string_view resto = ingresso.substr(inizio, pezzo);
    std::optional<LettoreRighe::Riga> riga;
    while (!resto.empty()) {
      // consuma returns how many bytes it took. It is called until the piece is used up, because
      // one piece can finish several lines.
      resto.remove_prefix(lettore.consuma(resto, riga));
      // Returning here skips fine(), so nothing after a line that is not UTF-8 is reported, not
      // even a last unterminated line.
      if (riga && !annota(*riga)) return righe;
    }
  }
  // fine() yields the last line when it has no final LF. For example, "a\nb" gives "R:b" here, not
  // in the loop.
  if (const auto ultima = lettore.fine()) annota(*ultima);
  return righe;
}

struct Caso {
  const char* nome;
  std::string ingresso;
  std::vector<std::string> righe;
};

// gtest prints the case name instead of dumping the input bytes when a case fails.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class Framing : public ::testing::TestWithParam<Caso> {};

TEST_P(Framing, UgualeAQualunqueTaglioDeiPezzi) {
  const Caso& c = GetParam();
  // Piece sizes run from 1 byte up to size+1, so the last size hands over the whole input at once.
  for (std::size_t pezzo = 1; pezzo <= c.ingresso.size() + 1; ++pezzo) {
    EXPECT_EQ(leggi_a_pezzi(c.ingresso, pezzo), c.righe) << "pieces of " << pezzo;
  }
}

// A single CR before the LF is dropped, but a second CR or a final CR with no LF stays in the
// text. A lone "\r" is blank because CR is white space. Spaces around the text are kept. Blankness
// follows Unicode white space, so a no-break space alone is blank, while zero-width space and the
// byte order mark make a request. Bad, truncated or surrogate-encoding bytes stop everything. NUL
// is valid UTF-8 and is kept.
INSTANTIATE_TEST_SUITE_P(
    Casi, Framing,
    ::testing::Values(
        Caso{"vuoto", "", {}}, Caso{"una_riga", "{}\n", {"R:{}"}},
        Caso{"crlf", "{}\r\n", {"R:{}"}}, Caso{"un_solo_cr_tolto", "{}\r\r\n", {"R:{}\r"}},
        Caso{"ultima_senza_lf", "a\nb", {"R:a", "R:b"}},
        Caso{"ultima_senza_lf_tiene_il_cr", "a\r", {"R:a\r"}},
        Caso{"spazi_intorno_restano", " \t{} \n", {"R: \t{} "}},
        Caso{"righe_vuote", "\n\r\n \t\n\x0B\x0C\n", {"V", "V", "V", "V"}},
        Caso{"solo_cr_finale", "\r", {"V"}},
        Caso{"spazi_unicode", "\xE3\x80\x80\n\xC2\xA0\n \xE2\x80\xA8\xC2\x85 \n", {"V", "V", "V"}},
        Caso{"nbsp_davanti_non_e_vuota", "\xC2\xA0{}\n", {"R:\xC2\xA0{}"}},
        Caso{"spazio_a_larghezza_zero_non_e_bianco", "\xE2\x80\x8B\n", {"R:\xE2\x80\x8B"}},
        Caso{"bom_non_e_bianco", "\xEF\xBB\xBF\n", {"R:\xEF\xBB\xBF"}},
        Caso{"non_utf8_ferma_tutto", "a\n\xFF\nb\n", {"R:a", "X"}},
        Caso{"sequenza_troncata", "a\n\xC3\nb\n", {"R:a", "X"}},
        Caso{"troncata_a_fine_ingresso", "a\n\xE3\x80", {"R:a", "X"}},
        Caso{"surrogato_codificato", "\xED\xA0\x80\n", {"X"}},
        Caso{"nul_e_utf8", std::string("a\0b\n", 4), {std::string("R:a\0b", 5)}}),
    [](const auto& p) { return std::string(p.param.nome); });

// Walks every code point, the surrogate range included, against ICU's White_Space property. ASSERT
// stops at the first code point that differs.
TEST(SpazioBianco, ElencoUgualeAllaProprietaUnicode) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c))))
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

// feed accumulates: after a blank character, one more "x" makes the whole input non-blank.
TEST(SpazioBianco, OgniCarattereDaSoloERigaVuota) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A,
                     0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    std::string utf8;
    text::append_utf8(utf8, c);
    EsameSpazi esame;
    esame.feed(utf8);
    EXPECT_TRUE(esame.blank()) << std::hex << static_cast<std::uint32_t>(c);
    esame.feed("x");
    EXPECT_FALSE(esame.blank());
  }
}

// Pieces of an odd size, so that characters are cut between pieces.
constexpr std::size_t PEZZO = 65537;
// L is the longest line that is still kept whole.
constexpr std::size_t L = LettoreRighe::LIMITE_CONSERVATO;

TEST(RigheLunghe, AlLimiteTenuteInteraOltreNonConservate) {
  const std::string al_limite(L, 'a');
  const auto righe = leggi_a_pezzi(al_limite + "\n{}\n", PEZZO);
  ASSERT_EQ(righe.size(), 2u);
  // The 2 extra bytes are the "R:" prefix.
  EXPECT_EQ(righe[0].size(), 2 + L);
  EXPECT_EQ(righe[1], "R:{}");

  // 4194304 bytes and a carriage return: kept, the CR removed.
  const auto crlf = leggi_a_pezzi(std::string(L - 1, 'a') + "\r\n", PEZZO);
  ASSERT_EQ(crlf.size(), 1u);
  EXPECT_EQ(crlf[0].size(), 2 + L - 1);

  EXPECT_EQ(leggi_a_pezzi(std::string(L + 1, 'a') + "\n{}\n", PEZZO),
            (std::vector<std::string>{"G", "R:{}"}));
  // L bytes plus the CR exceed the limit. The CR counts toward the limit before it is removed,
  // unlike the L-1 case above. The "{}" with no LF still comes out through fine().
  EXPECT_EQ(leggi_a_pezzi(std::string(L, 'a') + "\r\n{}", PEZZO),
            (std::vector<std::string>{"G", "R:{}"}));
  // An over-long line with no LF at all still yields exactly one "G", from fine().
  EXPECT_EQ(leggi_a_pezzi(std::string(3 * L, 'a'), PEZZO), std::vector<std::string>{"G"});
}

// Bytes past the limit are not stored, but they are still checked for white space and UTF-8. The
// multi-byte spaces are cut across the odd-sized pieces.
TEST(RigheLunghe, BiancoEUtf8SeguitiAncheSenzaConservare) {
  std::string bianca;
  while (bianca.size() < 3 * L) bianca += "\xE3\x80\x80 \xC2\xA0\t";
  EXPECT_EQ(leggi_a_pezzi(bianca + "\n{}\n", PEZZO), (std::vector<std::string>{"V", "R:{}"}));
  // A single letter after the white space turns the line into "G".
  EXPECT_EQ(leggi_a_pezzi(bianca + "x\n{}\n", PEZZO), (std::vector<std::string>{"G", "R:{}"}));
  // The UTF-8 test comes first: an over-long line with a bad byte at its
  // very end ends the reading, blank or not.
  EXPECT_EQ(leggi_a_pezzi(bianca + "\xFF\n{}\n", PEZZO), std::vector<std::string>{"X"});
  // A lead byte with nothing after it at the end of an over-long line is caught even though the
  // line is not stored.
  EXPECT_EQ(leggi_a_pezzi(std::string(3 * L, 'a') + "\xC3\n{}\n", PEZZO),
            std::vector<std::string>{"X"});
  std::string lettere;
  while (lettere.size() < 2 * L) lettere += "\xC3\xA8\xF0\x9F\x98\x80";
  // Valid multi-byte letters split between pieces must not be reported as bad UTF-8, only as too
  // large.
  EXPECT_EQ(leggi_a_pezzi(lettere + "\n", PEZZO), std::vector<std::string>{"G"});
}

}  // namespace
}  // namespace karvelon::bridge
