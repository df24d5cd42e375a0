// Serving one connection with a stand-in protect operation that succeeds: the
// protected result, the forward receipt and the forwarding failures, and how
// the body's "testo" is found.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "coppia_di_prese.hpp"
#include "inoltra.hpp"
#include "richiesta.hpp"
#include "risposta.hpp"
#include "servi.hpp"
#include "server_a_valle.hpp"

namespace karvelon::ingress {
namespace {

using prova::RispostaHttp;

// Protects by succeeding with a fixed result and recording what it was given.
struct Sostituto {
  // These fields keep what the last call got; `chiamate` shows whether protection ran at all, and
  // stays 0 when a request is refused first.
  std::string testo_ricevuto;
  motore::Deposito* deposito_ricevuto = nullptr;
  int chiamate = 0;

  // The lambda captures this, so the Sostituto must outlive every call; each test keeps it until
  // servi_su or tratta_corpo returns. Its text, "mappa-7f" and 3 reappear in RISULTATO_PROTETTO as
  // protectedText, mappingId and findingsCount.
  Protezione operazione() {
    return [this](std::string_view testo, motore::Deposito& deposito)
               -> std::expected<motore::EsitoProtezione, std::string> {
      ++chiamate;
      testo_ricevuto = std::string(testo);
      deposito_ricevuto = &deposito;
      return motore::EsitoProtezione{"Codice [CF_1], città \"Pisa\"", "mappa-7f", 3, true};
    };
  }
};

// The keys are in alphabetical order, the quotes inside the text are escaped, and "protectedBy" is
// fixed.
const std::string RISULTATO_PROTETTO =
    R"({"findingsCount":3,"mappingId":"mappa-7f","protectedBy":"karvelon-ingress","protectedText":"Codice [CF_1], città \"Pisa\""})";

// Content-Length is corpo.size(), a count of bytes, so bodies with multibyte characters are
// announced with their true length.
std::string post(std::string_view corpo) {
  return "POST /protetti HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" +
         std::string(corpo);
}

struct Scambio {
  RispostaHttp risposta;
  bool chiusa = false;
  // servi's own return value, kept apart from what the client read on the socket.
  std::expected<void, std::string> esito;
};

// Runs servi on one end of a socket pair while the test is the client.
Scambio servi_su(const std::string& richiesta, std::optional<std::string> destinazione, const Protezione& proteggi,
                 std::shared_ptr<motore::Deposito> deposito = motore::Deposito::nuovo()) {
  auto c = prova::coppia_di_prese();
  Scambio s;
  // servi takes ownership of the server end, so any close of the connection comes from it. s is
  // captured by reference and read only after the join.
  std::thread filo([&, server = std::move(c.server)]() mutable {
    s.esito = servi(std::move(server), deposito, destinazione, proteggi);
  });
  prova::invia(c.cliente.get(), richiesta);
  // This read ends only when servi closes the connection; `chiusa` records whether it did.
  auto letto = prova::leggi_fino_alla_chiusura(c.cliente.get());
  c.cliente.close();
  filo.join();
  s.risposta = prova::analizza_risposta(letto.dati);
  s.chiusa = letto.chiusa;
  return s;
}

void controlla(const Scambio& s, int stato, std::string_view frase, const std::string& corpo) {
  EXPECT_EQ(s.risposta.riga_di_stato, "HTTP/1.1 " + std::to_string(stato) + " " + std::string(frase));
  // Every answer, error or not, must carry exactly the headers from intestazioni_attese for its
  // body's byte length.
  EXPECT_EQ(s.risposta.intestazioni, prova::intestazioni_attese(corpo.size()));
  EXPECT_EQ(s.risposta.corpo, corpo);
  EXPECT_TRUE(s.chiusa);
  // servi returns success even after writing a 400, 422 or 502, as long as the answer was written.
  EXPECT_TRUE(s.esito.has_value());
}

TEST(Servi, ProtectedResultWithoutDestination) {
  Sostituto sostituto;
  auto deposito = motore::Deposito::nuovo();
  auto s = servi_su(post(R"({"testo":"Codice RSSMRA85T10A562S, città \"Pisa\""})"), std::nullopt,
                    sostituto.operazione(), deposito);
  controlla(s, 200, "OK", RISULTATO_PROTETTO);
  EXPECT_EQ(sostituto.testo_ricevuto, "Codice RSSMRA85T10A562S, città \"Pisa\"");
  // Protection receives the very Deposito given to servi, compared by address.
  EXPECT_EQ(sostituto.deposito_ricevuto, deposito.get());
  // The length counts bytes: 123 characters, "à" two bytes long.
  ASSERT_EQ(s.risposta.intestazioni.size(), 3u);
  EXPECT_EQ(s.risposta.intestazioni[1], "Content-Length: 124");
}

// The downstream server answers 204, and that counts as accepted. The protected JSON is posted to
// the URL's path with Host, Content-Type, Content-Length and Connection: close in that order, and
// the client gets only findingsCount, mappingId and success.
TEST(Servi, ReceiptWhenTheDestinationAccepts) {
  Sostituto sostituto;
  prova::ServerAValle valle("HTTP/1.1 204 No Content\r\n\r\n");
  const std::string destinazione = "http://127.0.0.1:" + std::to_string(valle.porta()) + "/ricevi";
  auto s = servi_su(post(R"({"testo":"x"})"), destinazione, sostituto.operazione());
  controlla(s, 200, "OK", R"({"findingsCount":3,"mappingId":"mappa-7f","success":true})");
  EXPECT_EQ(valle.ricevuto(),
            "POST /ricevi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(RISULTATO_PROTETTO.size()) + "\r\nConnection: close\r\n\r\n" + RISULTATO_PROTETTO);
}

TEST(Servi, BadGatewayWithTheDestinationsStatusLine) {
  Sostituto sostituto;
  prova::ServerAValle valle("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
  const std::string destinazione = "http://127.0.0.1:" + std::to_string(valle.porta());
  auto s = servi_su(post(R"({"testo":"x"})"), destinazione, sostituto.operazione());
  // A 500 from the destination becomes a 502 to the client, carrying the destination's status line
  // after "inoltro fallito: ".
  controlla(s, 502, "Bad Gateway", errore_json("inoltro fallito: HTTP/1.1 500 Internal Server Error"));
}

TEST(Servi, BadGatewayForADestinationThatIsNotHttp) {
  Sostituto sostituto;
  auto s = servi_su(post(R"({"testo":"x"})"), "https://127.0.0.1/", sostituto.operazione());
  // An https destination is refused with INOLTRO_FALLITO followed by SOLO_HTTP, as a 502.
  controlla(s, 502, "Bad Gateway", errore_json(std::string(INOLTRO_FALLITO) + std::string(SOLO_HTTP)));
}

TEST(Servi, TheEngineMessageIsPassedOnUnchanged) {
  Protezione rifiuta = [](std::string_view, motore::Deposito&) -> std::expected<motore::EsitoProtezione, std::string> {
    return std::unexpected(std::string("rifiutato: \"non ora\"\n"));
  };
  auto s = servi_su(post(R"({"testo":"x"})"), std::nullopt, rifiuta);
  // The engine's message, quotes and newline included, reaches the 422 body changed only by
  // errore_json's escaping.
  controlla(s, 422, "Unprocessable Entity", errore_json("rifiutato: \"non ora\"\n"));
}

TEST(Servi, ThePresentEngineRefusesEveryText) {
  // motore::proteggi itself is passed in, and it answers "Mario Rossi" with MESSAGGIO_RIFIUTO as a
  // 422.
  auto s = servi_su(post(R"({"testo":"Mario Rossi"})"), std::nullopt, motore::proteggi);
  controlla(s, 422, "Unprocessable Entity", errore_json(motore::MESSAGGIO_RIFIUTO));
}

TEST(Servi, AReadFailureIsA400WithItsMessage) {
  Sostituto sostituto;
  auto s = servi_su("GET / HTTP/1.1\r\n\r\n", std::nullopt, sostituto.operazione());
  controlla(s, 400, "Bad Request", errore_json(SOLO_POST));
  // A refused read becomes a 400 carrying leggi_richiesta's message, and protection is never
  // called.
  EXPECT_EQ(sostituto.chiamate, 0);
}

// The answer to a body already read, with the stand-in protect.
struct CasoCorpo {
  const char* nome;
  std::string corpo;
  int stato;
  std::string testo_o_errore;  // the text protected (200) or the error message (400)
};

class TrattaCorpoTest : public ::testing::TestWithParam<CasoCorpo> {};

TEST_P(TrattaCorpoTest, LastStringTestoOfATopLevelObject) {
  const auto& caso = GetParam();
  Sostituto sostituto;
  auto deposito = motore::Deposito::nuovo();
  // tratta_corpo takes a body already read, with no socket; both the status and the JSON answer
  // come back in esito.
  auto esito = tratta_corpo(caso.corpo, *deposito, std::nullopt, sostituto.operazione(), Limiti{});
  EXPECT_EQ(esito.stato, caso.stato);
  if (caso.stato == 200) {
    EXPECT_EQ(esito.corpo, RISULTATO_PROTETTO);
    EXPECT_EQ(sostituto.testo_ricevuto, caso.testo_o_errore);
  } else {
    EXPECT_EQ(esito.corpo, errore_json(caso.testo_o_errore));
    EXPECT_EQ(sostituto.chiamate, 0);
  }
}

std::string annidati(int livelli, std::string_view dentro) {
  // annidati(3, "") gives "[[[]]]". The rows show 127 levels parsing (without a testo) and 128
  // refused as not JSON.
  return std::string(livelli, '[') + std::string(dentro) + std::string(livelli, ']');
}

// Only a string "testo" member of the top-level object counts, matched case-sensitively, and the
// last repeat wins even when it is not a string. Escapes, including surrogate pairs, are decoded,
// and JSON whitespace around the value is allowed. Trailing content, a trailing comma or
// whitespace alone gives "corpo non JSON".
INSTANTIATE_TEST_SUITE_P(
    Tabella, TrattaCorpoTest,
    ::testing::Values(
        CasoCorpo{"Semplice", R"({"testo":"ciao"})", 200, "ciao"},
        CasoCorpo{"AltriMembriIgnorati", R"({"a":[1,{"testo":5}],"testo":"ciao","z":null})", 200, "ciao"},
        CasoCorpo{"ContaLUltimaStringa", R"({"testo":1,"testo":"secondo"})", 200, "secondo"},
        CasoCorpo{"UltimaNonStringa", R"({"testo":"primo","testo":1})", 400, "manca il campo «testo»"},
        CasoCorpo{"EscapeDecodificati", R"({"testo":"\u00e8 \"q\" \ud83d\ude00"})", 200, "è \"q\" 😀"},
        CasoCorpo{"TestoVuoto", R"({"testo":""})", 200, ""},
        CasoCorpo{"SpaziAttorno", " \n\t{\"testo\":\"x\"}\r\n ", 200, "x"},
        CasoCorpo{"Numero", R"({"testo":42})", 400, "manca il campo «testo»"},
        CasoCorpo{"Nullo", R"({"testo":null})", 400, "manca il campo «testo»"},
        CasoCorpo{"Array", R"(["testo"])", 400, "manca il campo «testo»"},
        CasoCorpo{"AltroNome", R"({"text":"x"})", 400, "manca il campo «testo»"},
        CasoCorpo{"NomeInMaiuscolo", R"({"Testo":"x"})", 400, "manca il campo «testo»"},
        CasoCorpo{"NonInCima", R"({"a":{"testo":"x"}})", 400, "manca il campo «testo»"},
        CasoCorpo{"Stringa", R"("testo")", 400, "manca il campo «testo»"},
        CasoCorpo{"CentoventisetteLivelli", annidati(127, ""), 400, "manca il campo «testo»"},
        CasoCorpo{"CentoventottoLivelli", annidati(128, ""), 400, "corpo non JSON"},
        CasoCorpo{"OggettoPoiAltro", R"({"testo":"x"} x)", 400, "corpo non JSON"},
        CasoCorpo{"DueValori", R"({"testo":"x"}{})", 400, "corpo non JSON"},
        CasoCorpo{"VirgolaFinale", R"({"testo":"x",})", 400, "corpo non JSON"},
        CasoCorpo{"SoloSpazi", "   ", 400, "corpo non JSON"},
        CasoCorpo{"NonJson", "testo=ciao", 400, "corpo non JSON"}),
    [](const auto& p) { return std::string(p.param.nome); });

}  // namespace
}  // namespace karvelon::ingress
