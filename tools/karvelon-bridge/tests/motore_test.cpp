// The engine and its store, with entries sealed through the real AES-GCM
// path.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/bridge/motore.hpp"

namespace karvelon::motore {
namespace {

using pseudonymization::EncryptedMapping;
using pseudonymization::EntityMapping;

// Two placeholders, each with its original value.
const EntityMapping MAPPATURA{{{"[NOME_1]", "Mario Rossi"}, {"[CF_1]", "RSSMRA85T10A562S"}}};

// Each call makes a fresh key, so two Voci from separate calls have different keys. The sealed
// mapping is stored together with the key that sealed it.
Voce sigilla(const EntityMapping& mappatura) {
  auto chiave = crypto::generate_key();
  EXPECT_TRUE(chiave.has_value());
  auto sigillata = EncryptedMapping::seal(mappatura, *chiave);
  EXPECT_TRUE(sigillata.has_value());
  return Voce{*sigillata, *chiave};
}

// Runs one protocol line through the router and returns the written response.
std::string risposta(std::string_view riga, Deposito& deposito) {
  return protocollo::scrivi_risposta(instradamento::tratta_richiesta(riga, deposito));
}

TEST(Deposito, RipristinoEliminazioneDiUnaVoceSigillata) {
  const auto deposito = Deposito::nuovo();
  deposito->inserisci("m1", sigilla(MAPPATURA));

  const std::string protetto = "Gentile [NOME_1], il suo codice è [CF_1].";
  const std::string atteso = "Gentile Mario Rossi, il suo codice è RSSMRA85T10A562S.";
  EXPECT_EQ(ripristina(protetto, "m1", *deposito), atteso);
  EXPECT_EQ(ripristina(protetto, "m1", *deposito), atteso);  // restoring does not consume
  // Ids are compared exactly: "M1" does not find "m1".
  EXPECT_EQ(ripristina(protetto, "M1", *deposito),
            std::unexpected(std::string("nessuna mappatura con questo identificativo")));

  // Deletion reports true once. After that, restore finds nothing and a second delete reports
  // false.
  EXPECT_TRUE(elimina_mappatura("m1", *deposito));
  EXPECT_EQ(ripristina(protetto, "m1", *deposito),
            std::unexpected(std::string("nessuna mappatura con questo identificativo")));
  EXPECT_FALSE(elimina_mappatura("m1", *deposito));
}

TEST(Deposito, VoceIndecifrabileRestaNelDeposito) {
  const auto deposito = Deposito::nuovo();
  Voce rotta = sigilla(MAPPATURA);
  rotta.mappatura.ciphertext.back() ^= 0x01;  // the tag
  deposito->inserisci("rotta", rotta);
  Voce altra_chiave = sigilla(MAPPATURA);
  // The key comes from a third sealing, so this entry's ciphertext is opened with the wrong key.
  // It fails with the same message as the corrupted tag.
  altra_chiave.chiave = sigilla(MAPPATURA).chiave;
  deposito->inserisci("chiave", altra_chiave);

  for (const char* id : {"rotta", "chiave"}) {
    for (int volta = 0; volta < 2; ++volta) {
      EXPECT_EQ(ripristina("[NOME_1]", id, *deposito),
                std::unexpected(std::string("la mappatura non è decifrabile")))
          << id;
    }
    EXPECT_TRUE(deposito->cerca(id).has_value());
    EXPECT_TRUE(elimina_mappatura(id, *deposito));
  }
}

TEST(Deposito, DalProtocolloRestoreEDelete) {
  const auto deposito = Deposito::nuovo();
  deposito->inserisci("m1", sigilla(MAPPATURA));
  Voce rotta = sigilla(MAPPATURA);
  rotta.mappatura.ciphertext.front() ^= 0x80;
  deposito->inserisci("rotta", rotta);

  // The JSON escapes in testo are decoded before restoring, and the restored text is escaped again
  // in the response.
  const std::string restore = R"({"operazione":"restoreText","testo":"[NOME_1]\n\"[CF_1]\"","mappingId":"m1","correlationId":"c"})";
  const std::string ripristinata =
      R"({"protocolVersion":1,"success":true,"correlationId":"c","restoredText":"Mario Rossi\n\"RSSMRA85T10A562S\""})";
  EXPECT_EQ(risposta(restore, *deposito), ripristinata);
  EXPECT_EQ(risposta(restore, *deposito), ripristinata);
  // The array form carries the same fields by position. Here it names "rotta", whose first
  // ciphertext byte was altered.
  EXPECT_EQ(risposta(R"([1,"restoreText","x","rotta","c"])", *deposito),
            R"({"protocolVersion":1,"success":false,"correlationId":"c","error":{"code":"RIPRISTINO_FALLITO","message":"la mappatura non è decifrabile"}})");

  const std::string elimina = R"({"operazione":"deleteMapping","mappingId":"m1"})";
  EXPECT_EQ(risposta(elimina, *deposito), R"({"protocolVersion":1,"success":true,"status":"eliminata"})");
  // Deleting a missing mapping still succeeds, with a different status text.
  EXPECT_EQ(risposta(elimina, *deposito), R"({"protocolVersion":1,"success":true,"status":"non trovata"})");
  EXPECT_EQ(risposta(restore, *deposito),
            R"({"protocolVersion":1,"success":false,"correlationId":"c","error":{"code":"RIPRISTINO_FALLITO","message":"nessuna mappatura con questo identificativo"}})");
  // The failed protocol restore left the corrupted entry in place.
  EXPECT_TRUE(deposito->cerca("rotta").has_value());
}

TEST(Deposito, InserireLoStessoIdentificativoSostituisce) {
  const auto deposito = Deposito::nuovo();
  deposito->inserisci("m", sigilla(EntityMapping{{{"[A]", "uno"}}}));
  deposito->inserisci("m", sigilla(EntityMapping{{{"[A]", "due"}}}));
  // The second insert under "m" replaced the first entry.
  EXPECT_EQ(ripristina("[A]", "m", *deposito), "due");
}

TEST(Deposito, NuovoEVuoto) {
  const auto deposito = Deposito::nuovo();
  // The empty id is treated like any other unknown one.
  for (const char* id : {"", "m1", "qualsiasi"}) {
    EXPECT_EQ(ripristina("t", id, *deposito),
              std::unexpected(std::string("nessuna mappatura con questo identificativo")));
    EXPECT_FALSE(elimina_mappatura(id, *deposito));
  }
}

TEST(Deposito, ThreadConcorrentiSuIdentificativiDiversi) {
  const auto deposito = Deposito::nuovo();
  const Voce voce = sigilla(EntityMapping{{{"[A]", "a"}}});
  std::vector<std::jthread> fili;
  // Each thread counts in its own slot, so the counters are not shared between threads.
  std::vector<int> errori(4, 0);
  for (int f = 0; f < 4; ++f) {
    fili.emplace_back([&, f] {
      for (int i = 0; i < 200; ++i) {
        const std::string id = std::to_string(f) + "/" + std::to_string(i);
        deposito->inserisci(id, voce);
        if (ripristina("[A]", id, *deposito) != "a") ++errori[f];
        if (!elimina_mappatura(id, *deposito)) ++errori[f];
      }
    });
  }
  // Destroying the jthreads joins them before the counts are read.
  fili.clear();
  EXPECT_EQ(errori, std::vector<int>(4, 0));
}

TEST(Capacita, ValoriFissiEVocabolariNellOrdine) {
  // The bool selects ner_status, "attivo" or "assente".
  const auto assente = capacita(false, {});
  EXPECT_EQ(assente.engine_version, "0.2.1");
  EXPECT_EQ(assente.supported_operations,
            (std::vector<std::string>{"health", "capabilities", "scanText", "protectText",
                                      "anonymizeText", "restoreText", "deleteMapping"}));
  EXPECT_EQ(assente.supported_formats, std::vector<std::string>{"text/plain"});
  EXPECT_EQ(assente.ner_status, "assente");
  EXPECT_TRUE(assente.available_vocabularies.empty());
  const auto attivo = capacita(true, {"B", "A"});
  EXPECT_EQ(attivo.ner_status, "attivo");
  // The vocabularies keep the given order, not a sorted one.
  EXPECT_EQ(attivo.available_vocabularies, (std::vector<std::string>{"B", "A"}));
}

TEST(ProteggiEAnonimizza, RifiutanoOgniTesto) {
  const std::string rifiuto =
      "il riconoscitore di nomi non è disponibile: la protezione sarebbe parziale (codici e IBAN "
      "sì, nomi di persona no) e non può essere dichiarata riuscita";
  // size counts bytes, so the accented letters count twice.
  ASSERT_EQ(rifiuto.size(), 153u);
  const auto deposito = Deposito::nuovo();
  // The refusal applies whatever the text, empty or free of personal data included.
  for (const char* testo : {"", "nessun dato personale", "Mario Rossi RSSMRA85T10A562S IT60X0542811101000000123456"}) {
    EXPECT_EQ(proteggi(testo, *deposito), std::unexpected(rifiuto));
    EXPECT_EQ(anonimizza(testo), std::unexpected(rifiuto));
  }
  // The refused protect calls left no entry under the empty id.
  EXPECT_FALSE(elimina_mappatura("", *deposito));
}

}  // namespace
}  // namespace karvelon::motore
