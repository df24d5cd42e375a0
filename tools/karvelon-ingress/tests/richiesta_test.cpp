// Reading a request from a connection: the request line, the Content-Length
// header in its many spellings, the body, and the bounds on the head.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "richiesta.hpp"
#include "coppia_di_prese.hpp"
#include "prese_di_prova.hpp"

namespace karvelon::ingress {
namespace {

using prova::coppia_di_prese;

// A body read, or the message of the refusal.
struct Atteso {
  // `letta` tells a returned body from a refusal, and the defaulted == compares it along with
  // `testo`. A case fails if a body comes back where an error was expected, even when the two
  // texts happen to match.
  bool letta = false;
  std::string testo;
  bool operator==(const Atteso&) const = default;
  // Lets gtest print a mismatch as "corpo" or "errore" followed by the quoted text, so a failing
  // row shows which kind of outcome it got.
  friend void PrintTo(const Atteso& a, std::ostream* os) {
    *os << (a.letta ? "corpo " : "errore ") << ::testing::PrintToString(a.testo);
  }
};
Atteso corpo(std::string c) { return {true, std::move(c)}; }
Atteso errore(std::string_view e) { return {false, std::string(e)}; }
// Folds the expected<string, string> from leggi_richiesta into one Atteso, so bodies and refusals
// are compared against the same table column.
Atteso come_atteso(const std::expected<std::string, std::string>& e) {
  return e ? corpo(*e) : errore(e.error());
}

// Sends the whole request, closes the client's sending side, reads it.
Atteso leggi(const std::string& richiesta, const Limiti& limiti = {}) {
  // The test writes on the client end and leggi_richiesta reads the server end.
  auto c = coppia_di_prese();
  // The send runs on its own thread because a large request, such as the 4194304-byte body below,
  // can fill the socket and block invia until the reader drains it. The shutdown gives the reader
  // an end of input, so cases that stop short ("POS", or 3 body bytes announced as 10) end in a
  // refusal. Without it the same input ends as a timeout, as the stalled tests below show.
  std::thread mittente([&] {
    prova::invia(c.cliente.get(), richiesta);
    ::shutdown(c.cliente.get(), SHUT_WR);
  });
  auto letta = leggi_richiesta(c.server.get(), limiti);
  // The close must come before the join: after an early refusal of an overlong line, the join
  // waits on a sender that still has data left to send.
  c.server.close();  // a sender still writing gets an error instead of waiting
  mittente.join();
  return come_atteso(letta);
}

// `nome` becomes the generated test name through the lambda at the end of the instantiation, so it
// must be unique and use only letters and digits.
struct CasoRichiesta {
  const char* nome;
  std::string richiesta;
  Atteso atteso;
};

class LetturaRichiestaTest : public ::testing::TestWithParam<CasoRichiesta> {};

// Each row uses the default Limiti. The refusals show the order of the checks. The first four
// bytes decide SOLO_POST: "" and "POS" fail on them, while "POST" with nothing after gets
// CORPO_ASSENTE. A length over LIMITE_CORPO (4194305, or 18446744073709551615) gives
// CORPO_TROPPO_GRANDE although no body follows, so it is checked before the body is awaited. A
// body ended early gives CORPO_INCOMPLETO. UTF-8 is checked on head lines (RIGA_NON_UTF8) and on
// the body (CORPO_NON_UTF8), including a body that ends inside a character.
TEST_P(LetturaRichiestaTest, BodyOrMessage) {
  EXPECT_EQ(leggi(GetParam().richiesta), GetParam().atteso);
}

// Its size must stay 12, because the rows using it announce Content-Length 12 literally.
const std::string DODICI = "{\"testo\":\"\"}";  // 12 bytes

// Content-Length matches in any letter case, but only as the whole name directly before the colon,
// so "Content-Length :" and "X-Content-Length" do not count. The value is trimmed of White_Space
// on both sides (tabs, U+00A0) and may take a leading '+' or zeros. Only the last repeat counts,
// even if it is not a number. 18446744073709551616, one past the 64-bit range, reads as no number
// rather than as too large. "perché" is 7 bytes because é takes two. A line of only spaces, or a
// bare line feed, also ends the head.
INSTANTIATE_TEST_SUITE_P(
    Tabella, LetturaRichiestaTest,
    ::testing::Values(
        CasoRichiesta{"Semplice", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", corpo("hello")},
        CasoRichiesta{"MaiuscoleMisteESpazi", "POST / HTTP/1.1\r\ncOnTeNt-LeNgTh:   12   \r\n\r\n" + DODICI,
                      corpo(DODICI)},
        CasoRichiesta{"TabulazioniAttornoAlValore", "POST / HTTP/1.1\r\nContent-Length:\t12\t\r\n\r\n" + DODICI,
                      corpo(DODICI)},
        CasoRichiesta{"SpazioUnicodeDopoIlValore", "POST / HTTP/1.1\r\nContent-Length: 12\u00a0\r\n\r\n" + DODICI,
                      corpo(DODICI)},
        CasoRichiesta{"SenzaSpazio", "POST / HTTP/1.1\r\nContent-Length:12\r\n\r\n" + DODICI, corpo(DODICI)},
        CasoRichiesta{"PiuIniziale", "POST / HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc", corpo("abc")},
        CasoRichiesta{"ZeriIniziali", "POST / HTTP/1.1\r\nContent-Length: 003\r\n\r\nabc", corpo("abc")},
        CasoRichiesta{"ContaLUltima", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nabcdefg",
                      corpo("abcdefg")},
        CasoRichiesta{"UltimaNonNumerica", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: x\r\n\r\nabcde",
                      errore(CORPO_ASSENTE)},
        CasoRichiesta{"SoloLineFeed", "POST / HTTP/1.1\nContent-Length: 3\n\nabc", corpo("abc")},
        CasoRichiesta{"RigaDiSoliSpaziChiudeLaTestata", "POST / HTTP/1.1\r\nContent-Length: 3\r\n   \r\nabc",
                      corpo("abc")},
        CasoRichiesta{"AltreIntestazioniIgnorate",
                      "POST /x?y HTTP/1.0\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc",
                      corpo("abc")},
        CasoRichiesta{"SoloIlPrefissoPost", "POSTINO\r\nContent-Length: 3\r\n\r\nabc", corpo("abc")},
        CasoRichiesta{"CorpoNonAscii", "POST / HTTP/1.1\r\nContent-Length: 7\r\n\r\nperché", corpo("perché")},
        CasoRichiesta{"Get", "GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", errore(SOLO_POST)},
        CasoRichiesta{"PostMinuscolo", "post / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", errore(SOLO_POST)},
        CasoRichiesta{"Vuota", "", errore(SOLO_POST)},
        CasoRichiesta{"TreByte", "POS", errore(SOLO_POST)},
        CasoRichiesta{"SoloPostPoiFine", "POST", errore(CORPO_ASSENTE)},
        CasoRichiesta{"SenzaContentLength", "POST / HTTP/1.1\r\nHost: a\r\n\r\nabc", errore(CORPO_ASSENTE)},
        CasoRichiesta{"ContentLengthZero", "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", errore(CORPO_ASSENTE)},
        CasoRichiesta{"ContentLengthNegativo", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\nabcde",
                      errore(CORPO_ASSENTE)},
        CasoRichiesta{"ContentLengthVuoto", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\nabc", errore(CORPO_ASSENTE)},
        CasoRichiesta{"ContentLengthConLettere", "POST / HTTP/1.1\r\nContent-Length: 3a\r\n\r\nabc",
                      errore(CORPO_ASSENTE)},
        CasoRichiesta{"ContentLengthOltreLaParola",
                      "POST / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\nabc", errore(CORPO_ASSENTE)},
        CasoRichiesta{"SpazioPrimaDeiDuePunti", "POST / HTTP/1.1\r\nContent-Length : 3\r\n\r\nabc",
                      errore(CORPO_ASSENTE)},
        CasoRichiesta{"NomeConPrefisso", "POST / HTTP/1.1\r\nX-Content-Length: 3\r\n\r\nabc", errore(CORPO_ASSENTE)},
        CasoRichiesta{"OltreIlLimite", "POST / HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n",
                      errore(CORPO_TROPPO_GRANDE)},
        CasoRichiesta{"ParolaMassima", "POST / HTTP/1.1\r\nContent-Length: 18446744073709551615\r\n\r\n",
                      errore(CORPO_TROPPO_GRANDE)},
        CasoRichiesta{"CorpoCorto", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", errore(CORPO_INCOMPLETO)},
        CasoRichiesta{"FineDopoLaTestataSenzaRigaVuota", "POST / HTTP/1.1\r\nContent-Length: 3",
                      errore(CORPO_INCOMPLETO)},
        CasoRichiesta{"CorpoNonUtf8", "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\na\xff" "b", errore(CORPO_NON_UTF8)},
        CasoRichiesta{"CorpoTroncatoAMetaCarattere", "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\na\xc3",
                      errore(CORPO_NON_UTF8)},
        CasoRichiesta{"RigaDiRichiestaNonUtf8", "POST /\xc3\x28 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
                      errore(RIGA_NON_UTF8)},
        CasoRichiesta{"IntestazioneNonUtf8", "POST / HTTP/1.1\r\nX: \xed\xa0\x80\r\nContent-Length: 3\r\n\r\nabc",
                      errore(RIGA_NON_UTF8)}),
    [](const auto& p) { return std::string(p.param.nome); });

TEST(LetturaRichiesta, HeadLinesWithinTheLineBound) {
  Limiti limiti;
  limiti.max_riga = 20;
  const std::string riga_20 = "POST /678901234567890";  // 21 bytes
  // The first 20 bytes, "POST /67890123456789", equal max_riga and pass: the bound counts a line's
  // bytes without its ending.
  EXPECT_EQ(leggi(riga_20.substr(0, 20) + "\r\nContent-Length: 3\r\n\r\nabc", limiti), corpo("abc"));
  EXPECT_EQ(leggi(riga_20 + "\r\nContent-Length: 3\r\n\r\nabc", limiti),
            errore(riga_richiesta_troppo_lunga(20)));
  // With no line ending at all, the 21 bytes are still refused as an overlong request line, not
  // reported as an incomplete body.
  EXPECT_EQ(leggi(riga_20, limiti), errore(riga_richiesta_troppo_lunga(20)));
  // Header lines share max_riga but have their own message. "X-Nome: " is 8 bytes, so 12 digits
  // make 20 and pass, while 13 make 21 and are refused.
  EXPECT_EQ(leggi("POST\r\nX-Nome: 123456789012\r\nContent-Length: 3\r\n\r\nabc", limiti), corpo("abc"));
  EXPECT_EQ(leggi("POST\r\nX-Nome: 1234567890123\r\nContent-Length: 3\r\n\r\nabc", limiti),
            errore(riga_intestazione_troppo_lunga(20)));
}

TEST(LetturaRichiesta, AnOverlongLineIsRefusedBeforeItEnds) {
  Limiti limiti;
  limiti.max_riga = 65536;
  // Far more than the bound without a line feed: refused without reading it all.
  EXPECT_EQ(leggi("POST /" + std::string(1 << 20, 'a'), limiti), errore(riga_richiesta_troppo_lunga(65536)));
  // After a normal request line, the same bound refuses an endless header line with the header's
  // message.
  EXPECT_EQ(leggi("POST / HTTP/1.1\r\nX: " + std::string(1 << 20, 'a') + "\r\n\r\n", limiti),
            errore(riga_intestazione_troppo_lunga(65536)));
}

TEST(LetturaRichiesta, HeaderLinesWithinTheCountBound) {
  Limiti limiti;
  limiti.max_righe_testata = 3;
  // max_righe_testata counts header lines but not the request line. With 3, A, B and
  // Content-Length pass, and a fourth line is refused.
  EXPECT_EQ(leggi("POST\r\nA: 1\r\nB: 2\r\nContent-Length: 3\r\n\r\nabc", limiti), corpo("abc"));
  EXPECT_EQ(leggi("POST\r\nA: 1\r\nB: 2\r\nC: 3\r\nContent-Length: 3\r\n\r\nabc", limiti),
            errore(troppe_intestazioni(3)));
}

TEST(LetturaRichiesta, DefaultBoundsAcceptAHundredHeaderLines) {
  std::string cento = "POST / HTTP/1.1\r\n";
  // 99 X- lines plus Content-Length make 100 header lines, which the defaults accept. The 101st is
  // refused, so the default count bound is 100.
  for (int i = 0; i < 99; ++i) cento += "X-" + std::to_string(i) + ": v\r\n";
  cento += "Content-Length: 3\r\n";
  EXPECT_EQ(leggi(cento + "\r\nabc"), corpo("abc"));
  EXPECT_EQ(leggi(cento + "X-Oltre: v\r\n\r\nabc"), errore(troppe_intestazioni(100)));
}

TEST(LetturaRichiesta, TheWholeLargestBodyIsRead) {
  // A body of exactly LIMITE_CORPO (4194304 bytes) is read whole, while 4194305 in the table is
  // refused.
  std::string grande(LIMITE_CORPO, 'x');
  EXPECT_EQ(leggi("POST / HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n" + grande), corpo(grande));
}

TEST(LetturaRichiesta, AStalledHeadRunsOutOfTime) {
  Limiti limiti;
  limiti.tempo_testata = std::chrono::milliseconds(200);
  auto c = coppia_di_prese();
  // With no shutdown and no thread, the client stays open after a head cut inside a header name,
  // so only tempo_testata (200 ms) can end the read.
  prova::invia(c.cliente.get(), "POST / HTTP/1.1\r\nContent-Le");
  EXPECT_EQ(come_atteso(leggi_richiesta(c.server.get(), limiti)), errore(TESTATA_SCADUTA));
}

TEST(LetturaRichiesta, AStalledBodyRunsOutOfTime) {
  Limiti limiti;
  limiti.tempo_richiesta = std::chrono::milliseconds(300);
  auto c = coppia_di_prese();
  // The head is complete but only 3 of 10 body bytes arrive. tempo_richiesta ends the read with
  // its own RICHIESTA_SCADUTA, distinct from the head's timeout. CorpoCorto, with a shutdown, gets
  // CORPO_INCOMPLETO instead.
  prova::invia(c.cliente.get(), "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  EXPECT_EQ(come_atteso(leggi_richiesta(c.server.get(), limiti)), errore(RICHIESTA_SCADUTA));
}

TEST(LetturaRichiesta, AClosedHandleGivesTheSystemText) {
  // -1 is never an open descriptor, so the read fails and the system's text comes back as the
  // error, with no Italian prefix.
  EXPECT_EQ(come_atteso(leggi_richiesta(-1, Limiti{})), errore("Bad file descriptor"));
}

}  // namespace
}  // namespace karvelon::ingress
