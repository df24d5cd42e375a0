// The real karvelon-bridge with --full: protect and restore over pipes in one
// session, the vocabularies in the capabilities, and the start-up errors.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "karvelon/io/whole.hpp"
#include "karvelon/json/reader.hpp"
#include "karvelon/json/writer.hpp"
#include "karvelon/testsupport/child_process.hpp"

namespace karvelon {
namespace {

namespace fs = std::filesystem;

// KARVELON_BIN_DIR comes from the build, so the test runs the program that was just built.
const std::string PROGRAMMA = KARVELON_BIN_DIR "/karvelon-bridge";

// A bridge kept running: one request line written, one response line read.
class Sessione {
 public:
  // If the program fails to start, figlio_ stays empty and every chiedi returns an empty string,
  // which the later checks then reject.
  explicit Sessione(std::vector<std::string> argomenti) {
    argomenti.insert(argomenti.begin(), PROGRAMMA);
    auto avviato = testsupport::Child::start({.args = argomenti});
    if (avviato) figlio_.emplace(std::move(*avviato));
  }
  ~Sessione() {
    if (!figlio_) return;
    // Closing the bridge's input ends what it reads, so it can exit and wait can return.
    figlio_->input.close();
    figlio_->wait();
  }

  // The response to one request line, without its line feed.
  std::string chiedi(const std::string& richiesta) {
    const std::string riga = richiesta + "\n";
    if (!figlio_ || !io::write_all(figlio_->input.get(), riga)) return {};
    // Bytes after the first line feed stay in letto_ for the next call, so each call takes exactly
    // one response line, in order.
    for (;;) {
      if (const auto a_capo = letto_.find('\n'); a_capo != std::string::npos) {
        std::string risposta = letto_.substr(0, a_capo);
        letto_.erase(0, a_capo + 1);
        return risposta;
      }
      pollfd p{figlio_->output.get(), POLLIN, 0};
      // Waits up to 60 s for output; a timeout, a read error or the end of output gives an empty
      // string.
      if (::poll(&p, 1, 60000) <= 0) return {};
      char blocco[65536];
      const ssize_t n = ::read(figlio_->output.get(), blocco, sizeof blocco);
      if (n <= 0) return {};
      letto_.append(blocco, static_cast<std::size_t>(n));
    }
  }

 private:
  std::optional<testsupport::Child> figlio_;
  std::string letto_;
};

// json::Writer escapes every byte of testo; an empty id leaves mappingId out.
std::string richiesta(std::string_view operazione, std::string_view testo, std::string_view id = {}) {
  json::Writer w;
  w.begin_object().key("operazione").string(operazione).key("testo").string(testo);
  if (!id.empty()) w.key("mappingId").string(id);
  w.end_object();
  return std::move(w).take();
}

// A parse failure is recorded and an empty Value is returned, so later lookups in it find nothing.
json::Value leggi(std::string_view riga) {
  auto valore = json::parse(riga);
  EXPECT_TRUE(valore.has_value()) << riga;
  return valore ? std::move(*valore) : json::Value{};
}

// The first member with that key, or nullptr.
const json::Value* membro(const json::Value& oggetto, std::string_view chiave) {
  for (const auto& m : oggetto.members)
    if (m.key == chiave) return &m.value;
  return nullptr;
}

std::string testo_di(const json::Value& oggetto, std::string_view chiave) {
  const json::Value* v = membro(oggetto, chiave);
  // "<assente>" stands for a missing or non-string member, so a failed comparison prints a
  // readable value.
  return v != nullptr && v->is_string() ? v->text : std::string("<assente>");
}

// A file in a fresh folder, removed with it.
class Cartella {
 public:
  // The process id in the folder name keeps test processes running at the same time apart; the
  // destructor removes the folder and all its files.
  Cartella() : percorso_(fs::temp_directory_path() / ("karvelon-bridge-" + std::to_string(::getpid()))) {
    fs::create_directories(percorso_);
  }
  ~Cartella() {
    std::error_code e;
    fs::remove_all(percorso_, e);
  }
  std::string file(const std::string& nome, std::string_view contenuto) const {
    // Opened in binary mode so the bytes are written exactly, including the lone 0xF2 byte used
    // below.
    std::ofstream(percorso_ / nome, std::ios::binary) << contenuto;
    return (percorso_ / nome).string();
  }

 private:
  fs::path percorso_;
};

// A letter holding a tax code, an IBAN, an e-mail address, a phone number and two names, one of
// which is also listed in the vocabulary file the first test passes.
const std::string DOCUMENTO =
    "Gentile dott. Zebedeo Quaglierini,\n"
    "le confermiamo l'accredito sull'IBAN IT60X0542811101000000123456 intestato a Mario Rossi "
    "(C.F. RSSMRA85T10A562S). Per domande: mario.rossi@esempio.it, tel. 06 1234567.\n"
    "Cordiali saluti, Zebedeo Quaglierini";

TEST(BridgeCompleto, ProteggiPoiRipristinaNellaStessaSessione) {
  Cartella cartella;
  const std::string clienti = cartella.file("clienti.txt", "Zebedeo Quaglierini\n");
  Sessione bridge({"--full", "--vocabulary", clienti});

  // All requests share one session, so the mapping made by protectText is still there for the
  // restores that follow.
  const json::Value protetta = leggi(bridge.chiedi(richiesta("protectText", DOCUMENTO)));
  ASSERT_EQ(json::write(*membro(protetta, "success")), "true") << json::write(protetta);
  const std::string testo = testo_di(protetta, "protectedText");
  const std::string id = testo_di(protetta, "mappingId");
  // None of the personal values may remain in the protected text.
  for (const char* dato : {"Quaglierini", "Rossi", "RSSMRA85T10A562S", "IT60X0542811101000000123456",
                           "mario.rossi@esempio.it", "06 1234567"}) {
    EXPECT_EQ(testo.find(dato), std::string::npos) << dato << " in " << testo;
  }
  EXPECT_EQ(json::write(*membro(protetta, "reversible")), "true");
  EXPECT_EQ(json::write(*membro(protetta, "finalScanPassed")), "true");

  // Restoring the unchanged protected text must give back the input byte for byte.
  const json::Value ripristinata = leggi(bridge.chiedi(richiesta("restoreText", testo, id)));
  EXPECT_EQ(testo_di(ripristinata, "restoredText"), DOCUMENTO);

  // An answer about the document that quotes its placeholders.
  const std::size_t da = testo.find("[IBAN_");
  ASSERT_NE(da, std::string::npos) << testo;
  const std::string segnaposto_iban = testo.substr(da, testo.find(']', da) + 1 - da);
  // Quotes one real placeholder and one that the mapping lacks; the first is restored and
  // "[IBAN_99]" stays as written.
  const std::string risposta_modello = "Il bonifico va sull'" + segnaposto_iban + "; [IBAN_99] non esiste.";
  const json::Value citata = leggi(bridge.chiedi(richiesta("restoreText", risposta_modello, id)));
  EXPECT_EQ(testo_di(citata, "restoredText"),
            "Il bonifico va sull'IT60X0542811101000000123456; [IBAN_99] non esiste.");

  const json::Value anonimizzata = leggi(bridge.chiedi(richiesta("anonymizeText", DOCUMENTO)));
  // anonymizeText gives the same text as protectText for the same input, but reports reversible
  // false.
  EXPECT_EQ(testo_di(anonimizzata, "anonymizedText"), testo);
  EXPECT_EQ(json::write(*membro(anonimizzata, "reversible")), "false");

  const json::Value capacita = leggi(bridge.chiedi(R"({"operazione":"capabilities"})"));
  const json::Value* record = membro(capacita, "capabilities");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(testo_di(*record, "nerStatus"), "attivo");
  const json::Value* vocabolari = membro(*record, "availableVocabularies");
  ASSERT_NE(vocabolari, nullptr);
  // The file passed with --vocabulary is expected last, named after the file without ".txt", with
  // at least one other entry before it.
  ASSERT_GE(vocabolari->elements.size(), 2u);
  EXPECT_EQ(vocabolari->elements.back().text, "clienti");

  // Whole lines are compared, so member order and which fields are absent both matter.
  EXPECT_EQ(bridge.chiedi(R"({"operazione":"scanText","testo":"C.F. RSSMRA85T10A562S"})"),
            R"({"protocolVersion":1,"success":true,"findingsCount":1,"status":"completo"})");
  // deleteMapping on the id just used answers "eliminata"; the empty testo is still sent.
  EXPECT_EQ(bridge.chiedi(richiesta("deleteMapping", "", id)),
            R"({"protocolVersion":1,"success":true,"status":"eliminata"})");
}

TEST(BridgeCompleto, ErroriDAvvio) {
  Cartella cartella;
  const std::string vuoto = cartella.file("vuoto.txt", "");
  // A lone 0xF2 byte followed by a line feed is not valid UTF-8.
  const std::string latino1 = cartella.file("latino1.txt", "Nicol\xF2\n");
  // "x" is created so the folder exists, then a suffix is added, giving a path to no file.
  const std::string assente = cartella.file("x", "") + "-che-non-esiste.txt";
  const std::string buono = cartella.file("buono.txt", "Zebedeo Quaglierini\n");
  struct Caso {
    std::vector<std::string> argomenti;
    std::string inizio;  // of standard error
    std::string contiene;
  };
  // Each case must exit with 2, write nothing to standard output and leave the health request
  // unanswered; standard error must begin with the given text and, for file errors, name the file.
  const std::vector<Caso> casi = {
      {{"--vocabulary", buono}, "karvelon-bridge: --vocabulary si usa solo insieme a --full\nuso: ", ""},
      {{"--ful"}, "karvelon-bridge: argomento sconosciuto: --ful\nuso: ", ""},
      {{"--full", "--vocabulary"}, "karvelon-bridge: --vocabulary richiede un valore\n", ""},
      {{"--max-mappings", "0"}, "karvelon-bridge: --max-mappings richiede un numero intero positivo", ""},
      {{"--full", "--vocabulary", vuoto}, "karvelon-bridge: ", vuoto},
      {{"--full", "--vocabulary", latino1}, "karvelon-bridge: ", latino1},
      {{"--full", "--vocabulary", buono, "--vocabulary", assente}, "karvelon-bridge: ", assente},
  };
  for (const Caso& caso : casi) {
    std::vector<std::string> argomenti = {PROGRAMMA};
    argomenti.insert(argomenti.end(), caso.argomenti.begin(), caso.argomenti.end());
    const testsupport::ChildResult esito =
        testsupport::run_child(argomenti, {.input = R"({"operazione":"health"})" "\n"});
    EXPECT_EQ(esito.status, 2) << caso.inizio;
    EXPECT_EQ(esito.out, "");
    EXPECT_TRUE(esito.err.starts_with(caso.inizio)) << esito.err;
    EXPECT_NE(esito.err.find(caso.contiene), std::string::npos) << esito.err;
  }
}

// Without --full, protectText fails its final scan and scanText reports a partial status, yet the
// run exits 0 with nothing on standard error.
TEST(BridgeCompleto, SenzaOpzioniNienteCambia) {
  const testsupport::ChildResult esito = testsupport::run_child(
      {PROGRAMMA},
      {.input = R"({"operazione":"protectText","testo":"Mario Rossi"})" "\n" R"({"operazione":"scanText","testo":"x"})" "\n"});
  EXPECT_EQ(esito.status, 0);
  EXPECT_EQ(esito.err, "");
  EXPECT_EQ(esito.out,
            R"({"protocolVersion":1,"success":false,"error":{"code":"CONTROLLO_FINALE_FALLITO","message":"il riconoscitore di nomi non è disponibile: la protezione sarebbe parziale (codici e IBAN sì, nomi di persona no) e non può essere dichiarata riuscita"},"finalScanPassed":false})"
            "\n"
            R"({"protocolVersion":1,"success":true,"findingsCount":0,"status":"parziale-senza-riconoscitore"})"
            "\n");
}

}  // namespace
}  // namespace karvelon
