// The real program with the full profile switched on: a document posted is
// answered with its protected text, or forwarded to a real downstream server
// that receives none of the document's personal data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "risposta.hpp"
#include "karvelon/json/reader.hpp"
#include "karvelon/json/writer.hpp"
#include "processo_ingress.hpp"
#include "server_a_valle.hpp"

namespace karvelon::ingress {
namespace {

const std::string DOCUMENTO =
    "Spett.le Banca, il sottoscritto Mario Rossi, residente in Via Giuseppe Garibaldi 12, nato il 10/12/1985, C.F. RSSMRA85T10A562S, "
    "chiede l'accredito sull'IBAN IT60X0542811101000000123456. Carte 4111111111111111 e 5555 5555 5555 4444. "
    "Recapiti: tel. 06 1234567, e-mail mario.rossi@esempio.it. Cordiali saluti, Mario Rossi";

// Values of the document that must not leave the ingress.
const std::vector<std::string> DATI = {"Rossi", "RSSMRA85T10A562S", "IT60X0542811101000000123456",
                                       "4111111111111111", "5555 5555 5555 4444", "06 1234567", "mario.rossi@esempio.it",
                                       "Garibaldi", "10/12/1985"};

// A minimal request with no Content-Type; Content-Length tells the ingress where the body ends.
std::string post(std::string_view corpo) {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" +
         std::string(corpo);
}

// The document goes in as the "testo" member, built with the JSON writer so its quotes and
// apostrophes are escaped.
std::string corpo_con_testo(std::string_view testo) {
  json::Writer w;
  w.begin_object().key("testo").string(testo).end_object();
  return std::move(w).take();
}

// Opens one connection per request and reads until the ingress closes it. It uses EXPECT because
// gtest's ASSERT works only in functions returning void.
prova::RispostaHttp invia(std::uint16_t porta, const std::string& richiesta) {
  auto c = prova::connetti_locale(porta);
  EXPECT_TRUE(prova::invia(c.get(), richiesta));
  return prova::analizza_risposta(prova::leggi_fino_alla_chiusura(c.get()).dati);
}

// The members of a JSON object answer, as texts (numbers and booleans as written).
std::map<std::string, std::string> membri(std::string_view corpo) {
  // Numbers and booleans are rewritten with json::write, so findingsCount and success are compared
  // as text, for example "true".
  std::map<std::string, std::string> m;
  auto valore = json::parse(corpo);
  EXPECT_TRUE(valore.has_value()) << corpo;
  // On a parse failure this returns an empty map, so the callers' size assertions fail instead of
  // at() throwing.
  if (!valore) return m;
  for (const auto& membro : valore->members) {
    m[membro.key] = membro.value.is_string() ? membro.value.text : json::write(membro.value);
  }
  return m;
}

TEST(ProtezioneIngresso, RestituisceIlTestoProtetto) {
  std::uint16_t porta = 0;
  auto processo = prova::avvia_in_locale({{"KARVELON_INGRESS_PROFILO_COMPLETO", "1"}}, porta);
  // avvia_in_locale already consumed the start and destination lines, so the next stderr line is
  // the profile line.
  const auto profilo = processo->riga();
  ASSERT_TRUE(profilo.has_value());
  EXPECT_TRUE(profilo->starts_with("profilo completo con il riconoscitore di nomi; vocabolari:")) << *profilo;

  const auto r = invia(porta, post(corpo_con_testo(DOCUMENTO)));
  ASSERT_EQ(r.riga_di_stato, "HTTP/1.1 200 OK") << r.corpo;
  const auto m = membri(r.corpo);
  // Exactly four members are expected; mappingId has 32 characters, and findingsCount is at least
  // the nine values listed in DATI.
  ASSERT_EQ(m.size(), 4u) << r.corpo;
  EXPECT_EQ(m.at("protectedBy"), "karvelon-ingress");
  EXPECT_EQ(m.at("mappingId").size(), 32u);
  EXPECT_GE(std::stoul(m.at("findingsCount")), DATI.size());
  const std::string& protetto = m.at("protectedText");
  // Each listed value must be absent from the protected text, while the typed placeholders show
  // what replaced them.
  for (const std::string& dato : DATI) EXPECT_EQ(protetto.find(dato), std::string::npos) << dato << " in " << protetto;
  EXPECT_NE(protetto.find("[CODICE_FISCALE_1]"), std::string::npos) << protetto;
  EXPECT_NE(protetto.find("[IBAN_1]"), std::string::npos) << protetto;
  // The same value is the same placeholder: the signature names the same person.
  EXPECT_TRUE(protetto.starts_with("Spett.le Banca, il sottoscritto [NOME_COMPLETO_1], ")) << protetto;
  EXPECT_TRUE(protetto.ends_with("Cordiali saluti, [NOME_COMPLETO_1]")) << protetto;
  // Nothing may appear on standard output; everything the program reports goes to standard error.
  EXPECT_EQ(processo->uscita_scritta(), "");
}

// Here the client gets a three-member receipt instead of the protected text. The downstream server
// must receive the configured path, the same mappingId and findingsCount, and none of the listed
// values anywhere in the request, headers included.
TEST(ProtezioneIngresso, InoltraSenzaDatiPersonaliERestituisceLaRicevuta) {
  prova::ServerAValle a_valle("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  std::uint16_t porta = 0;
  auto processo = prova::avvia_in_locale(
      {{"KARVELON_INGRESS_PROFILO_COMPLETO", "1"},
       {"KARVELON_INGRESS_DESTINAZIONE", "http://127.0.0.1:" + std::to_string(a_valle.porta()) + "/documenti"}},
      porta);

  const auto r = invia(porta, post(corpo_con_testo(DOCUMENTO)));
  ASSERT_EQ(r.riga_di_stato, "HTTP/1.1 200 OK") << r.corpo;
  const auto ricevuta = membri(r.corpo);
  ASSERT_EQ(ricevuta.size(), 3u) << r.corpo;
  EXPECT_EQ(ricevuta.at("success"), "true");

  const std::string& ricevuto = a_valle.ricevuto();
  ASSERT_TRUE(ricevuto.starts_with("POST /documenti HTTP/1.1\r\n")) << ricevuto;
  // The forwarded body starts after the first blank line of the received request.
  const auto corpo = membri(ricevuto.substr(ricevuto.find("\r\n\r\n") + 4));
  EXPECT_EQ(corpo.at("mappingId"), ricevuta.at("mappingId"));
  EXPECT_EQ(corpo.at("findingsCount"), ricevuta.at("findingsCount"));
  for (const std::string& dato : DATI) EXPECT_EQ(ricevuto.find(dato), std::string::npos) << dato << " in " << ricevuto;
}

// Each case must make the program exit by itself with exactly one stderr line. Configuration
// errors exit with 1; a missing vocabulary file exits with 2, and its line must contain the path.
// The file under the temp directory is assumed not to exist.
TEST(ProtezioneIngresso, InterruttoreSpentoOVocabolariSbagliati) {
  struct Caso {
    prova::Ambiente ambiente;
    int stato;
    std::string prima_riga;
  };
  const std::string assente = (std::filesystem::temp_directory_path() / "karvelon-nessun-vocabolario.txt").string();
  const std::vector<Caso> casi = {
      {{{"KARVELON_INGRESS_PROFILO_COMPLETO", "si"}}, 1,
       "Configurazione non valida: valore non valido per KARVELON_INGRESS_PROFILO_COMPLETO: «si» (serve 0 o 1)"},
      {{{"KARVELON_INGRESS_VOCABOLARI", assente}}, 1,
       "Configurazione non valida: KARVELON_INGRESS_VOCABOLARI si usa solo con KARVELON_INGRESS_PROFILO_COMPLETO=1"},
      {{{"KARVELON_INGRESS_PROFILO_COMPLETO", "1"}, {"KARVELON_INGRESS_VOCABOLARI", assente}}, 2,
       "karvelon-ingress: "},
      {{{"KARVELON_INGRESS_MAX_MAPPATURE", "0"}}, 1,
       "Configurazione non valida: valore non valido per KARVELON_INGRESS_MAX_MAPPATURE"},
  };
  for (const Caso& caso : casi) {
    auto ambiente = caso.ambiente;
    ambiente.emplace_back("KARVELON_INGRESS_ASCOLTO", "127.0.0.1:" + std::to_string(prova::porta_libera()));
    // ProcessoIngress drops every inherited KARVELON_INGRESS_ variable, so only the case's
    // settings and the listening address apply.
    prova::ProcessoIngress processo(ambiente);
    // All of standard error is read to its close before the exit status is awaited.
    const auto righe = processo.righe_fino_alla_fine();
    EXPECT_EQ(processo.stato_di_uscita(), caso.stato);
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_TRUE(righe[0].starts_with(caso.prima_riga)) << righe[0];
    if (caso.stato == 2) {
      EXPECT_NE(righe[0].find(assente), std::string::npos) << righe[0];
    }
  }
}

}  // namespace
}  // namespace karvelon::ingress
