// Protect and anonymize with a recogniser plugged in: the replacement, the
// sealed mapping, the final scan, and the store's bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/bridge/motore.hpp"
#include "riconoscitori_di_prova.hpp"

namespace karvelon::motore {
namespace {

const std::string CF = "RSSMRA85T10A562S";
const std::string CF2 = "BNCLRA90A41H501F";
const std::string IBAN = "IT60X0542811101000000123456";
const std::string IBAN2 = "IT07X0542811101000000654321";

// Each engine built here has the full profile and the NomiFissi recogniser, which reports every
// occurrence of each listed name as a NomeCompleto. The three vocabularies are what capabilities
// later lists. The limits only travel in the configuration: a store obeys them only when they are
// passed to Deposito::nuovo, as PienoPerVoci does.
Motore con_nomi(std::vector<std::string> nomi, LimitiDeposito limiti = {}) {
  Configurazione c;
  c.profilo_completo = true;
  c.riconoscitore = std::make_shared<test::NomiFissi>(std::move(nomi));
  c.vocabolari = {"nomi", "cognomi", "clienti"};
  c.limiti_deposito = limiti;
  return Motore(std::move(c));
}

// The count is of replaced occurrences, not of distinct values: a text naming one person twice
// with one code twice expects 4 while using two placeholders.
struct Caso {
  const char* nome;
  std::string testo;
  std::string protetto;
  std::uint64_t conteggio;
};

// Makes gtest print only the case name in test names and failure messages, rather than a byte dump
// of the struct.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class Protezione : public ::testing::TestWithParam<Caso> {};

// Protect and anonymize must agree on text and count for each case, and restore must give back the
// input byte for byte.
TEST_P(Protezione, TestoProtettoEsattoERipristinoFedele) {
  const Motore motore = con_nomi({"Mario Rossi", "Laura Bianchi"});
  // A fresh store per case, so the entry count checked at the end belongs to this case alone.
  const auto deposito = Deposito::nuovo();
  const auto esito = motore.proteggi(GetParam().testo, *deposito);
  ASSERT_TRUE(esito.has_value()) << esito.error();
  EXPECT_EQ(esito->testo_protetto, GetParam().protetto);
  EXPECT_EQ(esito->conteggio, GetParam().conteggio);
  EXPECT_TRUE(esito->controllo_finale_superato);
  EXPECT_EQ(ripristina(esito->testo_protetto, esito->id_mappatura, *deposito), GetParam().testo);

  const auto anonimo = motore.anonimizza(GetParam().testo);
  ASSERT_TRUE(anonimo.has_value()) << anonimo.error();
  EXPECT_EQ(anonimo->testo_anonimizzato, GetParam().protetto);
  EXPECT_EQ(anonimo->conteggio, GetParam().conteggio);
  // Exactly one entry, the one written by proteggi. Protect stores a mapping even for "vuoto" and
  // "nulla_da_proteggere", where nothing was replaced.
  EXPECT_EQ(deposito->voci(), 1u);  // anonymize stores nothing
}

// Numbering is per category and per distinct value: in numerazione_per_categoria the second name
// and the second IBAN both get _2, the repeated IBAN reuses IBAN_1, and the count is 2 names + 3
// IBANs = 5. Placeholders already in the input are taken, so new numbers skip past them (IBAN_2,
// then IBAN_4 and IBAN_5). A broken one such as "[CODICE_FISCALE_ ... 1]" does not take _1. The
// non-ASCII case checks that multibyte characters around the findings do not shift the replaced
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Casi, Protezione,
    ::testing::Values(
        Caso{"vuoto", "", "", 0},
        Caso{"nulla_da_proteggere", "Buongiorno, la riunione è alle 10.", "Buongiorno, la riunione è alle 10.", 0},
        Caso{"stesso_valore_stesso_segnaposto",
             "Mario Rossi (C.F. " + CF + ") e poi ancora Mario Rossi, C.F. " + CF,
             "[NOME_COMPLETO_1] (C.F. [CODICE_FISCALE_1]) e poi ancora [NOME_COMPLETO_1], C.F. "
             "[CODICE_FISCALE_1]",
             4},
        Caso{"numerazione_per_categoria",
             "Mario Rossi, IBAN " + IBAN + "; Laura Bianchi, IBAN " + IBAN2 + "; di nuovo IBAN " + IBAN,
             "[NOME_COMPLETO_1], IBAN [IBAN_1]; [NOME_COMPLETO_2], IBAN [IBAN_2]; di nuovo IBAN [IBAN_1]",
             5},
        Caso{"segnaposto_citato_nel_testo",
             "Nel modulo scrivere [IBAN_1] e [NOME_COMPLETO_1]. Mario Rossi, IBAN " + IBAN,
             "Nel modulo scrivere [IBAN_1] e [NOME_COMPLETO_1]. [NOME_COMPLETO_2], IBAN [IBAN_2]", 2},
        Caso{"segnaposti_citati_in_fila",
             "[IBAN_1][IBAN_2] [[IBAN_3]] IBAN " + IBAN + " e IBAN " + IBAN2,
             "[IBAN_1][IBAN_2] [[IBAN_3]] IBAN [IBAN_4] e IBAN [IBAN_5]", 2},
        Caso{"segnaposto_spezzato_attorno_al_valore",
             "[CODICE_FISCALE_ C.F. " + CF + " 1] fine",
             "[CODICE_FISCALE_ C.F. [CODICE_FISCALE_1] 1] fine", 1},
        Caso{"testo_non_ascii_attorno",
             "Città: Forlì — Mario Rossi, e-mail mario.rossi@esempio.it ✓",
             "Città: Forlì — [NOME_COMPLETO_1], e-mail [EMAIL_1] ✓", 2}));

// Two engines without a recogniser, the default one and a full profile left without one, refuse
// both operations with the same message and report no recogniser and no vocabularies.
TEST(Protezione, SenzaRiconoscitoreRifiutaENonTocca) {
  const auto deposito = Deposito::nuovo();
  for (const Motore& motore : {Motore{}, Motore(Configurazione{.profilo_completo = true})}) {
    EXPECT_EQ(motore.proteggi("C.F. " + CF, *deposito), std::unexpected(std::string(MESSAGGIO_RIFIUTO)));
    EXPECT_EQ(motore.anonimizza("C.F. " + CF), std::unexpected(std::string(MESSAGGIO_RIFIUTO)));
    EXPECT_EQ(motore.capacita().ner_status, "assente");
    EXPECT_TRUE(motore.capacita().available_vocabularies.empty());
    EXPECT_EQ(motore.stato_scansione(), "parziale-senza-riconoscitore");
  }
  // Neither refused proteggi left anything behind.
  EXPECT_EQ(deposito->voci(), 0u);
}

// The value that appears twice gives a single entry in the sealed mapping, which decrypts to
// exactly this JSON.
TEST(Protezione, MappaturaSigillataInFormaOggetto) {
  const Motore motore = con_nomi({"Mario Rossi"});
  const auto deposito = Deposito::nuovo();
  const auto esito = motore.proteggi("C.F. " + CF + " di Mario Rossi; ancora " + CF, *deposito);
  ASSERT_TRUE(esito.has_value());
  const auto voce = deposito->cerca(esito->id_mappatura);
  ASSERT_TRUE(voce.has_value());
  // The entry keeps its own key, plus the ciphertext and nonce that are repacked into a Sealed for
  // decryption.
  const auto chiaro = crypto::decrypt(voce->chiave, crypto::Sealed{voce->mappatura.ciphertext, voce->mappatura.nonce});
  ASSERT_TRUE(chiaro.has_value());
  EXPECT_EQ(std::string(chiaro->begin(), chiaro->end()),
            R"({"mappings":[{"placeholder":"[CODICE_FISCALE_1]","original_value":")" + CF +
                R"("},{"placeholder":"[NOME_COMPLETO_1]","original_value":"Mario Rossi"}]})");
}

// The same text protected twice gives the same protected text but a new id, key and nonce each
// time, with both entries kept.
TEST(Protezione, IdentificativoChiaveENonceSempreNuovi) {
  const Motore motore = con_nomi({"Mario Rossi"});
  const auto deposito = Deposito::nuovo();
  const std::string testo = "Mario Rossi, C.F. " + CF;
  const auto a = motore.proteggi(testo, *deposito);
  const auto b = motore.proteggi(testo, *deposito);
  ASSERT_TRUE(a && b);
  for (const auto* esito : {&*a, &*b}) {
    // ASSERT stops here on a wrong length, before the hex check runs on a bad id.
    ASSERT_EQ(esito->id_mappatura.size(), 32u);
    EXPECT_EQ(esito->id_mappatura.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_NE(a->id_mappatura, b->id_mappatura);
  EXPECT_EQ(a->testo_protetto, b->testo_protetto);
  const auto va = deposito->cerca(a->id_mappatura);
  const auto vb = deposito->cerca(b->id_mappatura);
  ASSERT_TRUE(va && vb);
  EXPECT_FALSE(std::ranges::equal(va->chiave.bytes(), vb->chiave.bytes()));
  EXPECT_NE(va->mappatura.nonce, vb->mappatura.nonce);
  EXPECT_EQ(deposito->voci(), 2u);
}

// A scan of the protected text finds what the first scan could not reach:
// replacing a long e-mail address brings the title within reach of the
// surname. The surname is added and replaced too.
TEST(ControlloFinale, CiòCheSiScopreDopoLaSostituzioneVieneSostituito) {
  Configurazione c;
  c.profilo_completo = true;
  // Window of 20 bytes. In the input, "Verdi" starts at byte 43 (5 for "Sig. ", 37 for the
  // address, 1 space), so the window begins at 23 and holds no "Sig.". In the protected text it
  // starts at 15, so the window begins at 0 and takes in the title.
  c.riconoscitore = std::make_shared<test::CognomeDopoTitolo>("Verdi", 20);
  const Motore motore(std::move(c));
  const auto deposito = Deposito::nuovo();
  const std::string testo = "Sig. amministrazione.condominio@esempio.it Verdi, e ancora Verdi";
  const auto esito = motore.proteggi(testo, *deposito);
  ASSERT_TRUE(esito.has_value()) << esito.error();
  // Only the first surname is replaced: the second one has no title within 20 bytes even after the
  // replacement. Count 2 is the address plus that surname.
  EXPECT_EQ(esito->testo_protetto, "Sig. [EMAIL_1] [COGNOME_1], e ancora Verdi");
  EXPECT_EQ(esito->conteggio, 2u);
  EXPECT_EQ(ripristina(esito->testo_protetto, esito->id_mappatura, *deposito), testo);

  // Far enough apart in the protected text too: one scan is enough.
  const auto lontano = motore.proteggi("Sig. amministrazione.condominio@esempio.it, come detto, Verdi", *deposito);
  ASSERT_TRUE(lontano.has_value());
  // Here "Verdi" lands at byte 28 of the protected text, so the window starts at 8, past "Sig.",
  // and nothing more is found.
  EXPECT_EQ(lontano->testo_protetto, "Sig. [EMAIL_1], come detto, Verdi");
}

// A finding of the protected text that reaches into a placeholder cannot be
// replaced in the input: the final scan fails.
TEST(ControlloFinale, FallisceNominandoSoloLaCategoriaENonMemorizza) {
  Configurazione c;
  c.profilo_completo = true;
  // In the input, the word before " Verdi" is the address, which starts lowercase, so nothing is
  // found. In the protected text that word is "[EMAIL_1]", and its "[" passes the capital check.
  // The reported span then starts inside a placeholder, which cannot be traced back to input
  // bytes.
  c.riconoscitore = std::make_shared<test::NomePiuCognome>("Verdi");
  const Motore motore(std::move(c));
  const std::string testo = "Scrivere a amministrazione.condominio@esempio.it Verdi";
  const auto deposito = Deposito::nuovo();

  const auto esito = motore.proteggi(testo, *deposito);
  ASSERT_FALSE(esito.has_value());
  // The message names only the category, never the value found or any of the text.
  EXPECT_EQ(esito.error(),
            "controllo finale fallito: nel testo protetto resta un dato della categoria NomeCompleto; "
            "non è stato restituito né memorizzato nulla");
  // The failure is all-or-nothing: no entry was stored for the attempt.
  EXPECT_EQ(deposito->voci(), 0u);
  // Anonymize runs the same final scan and fails the same way; only the noun in the message
  // changes.
  const auto anonimo = motore.anonimizza(testo);
  ASSERT_FALSE(anonimo.has_value());
  EXPECT_EQ(anonimo.error(),
            "controllo finale fallito: nel testo anonimizzato resta un dato della categoria NomeCompleto; "
            "non è stato restituito né memorizzato nulla");

  // Through the router: the code, the flag, and nothing of the text.
  const std::string riga = protocollo::scrivi_risposta(instradamento::tratta_richiesta(
      R"({"operazione":"protectText","testo":")" + testo + R"(","correlationId":"k"})", *deposito, motore));
  // The router turns the failure into code CONTROLLO_FINALE_FALLITO with the engine's message. It
  // echoes the correlationId, adds finalScanPassed false, and carries no protected text.
  EXPECT_EQ(riga, R"({"protocolVersion":1,"success":false,"correlationId":"k","error":{"code":"CONTROLLO_FINALE_FALLITO","message":")" +
                      esito.error() + R"("},"finalScanPassed":false})");
  // The routed attempt stored nothing either.
  EXPECT_EQ(deposito->voci(), 0u);
}

TEST(Deposito, PienoPerVociRifiutaSenzaScartare) {
  // Only max_voci is set. The refusal message below also quotes the byte limit this designated
  // initialiser leaves at its default.
  const Motore motore = con_nomi({"Mario Rossi"}, {.max_voci = 2});
  const auto deposito = Deposito::nuovo(motore.configurazione().limiti_deposito);
  const auto a = motore.proteggi("Mario Rossi", *deposito);
  const auto b = motore.proteggi("Mario Rossi", *deposito);
  ASSERT_TRUE(a && b);
  // The third protect finds the store at its two-entry limit and is refused.
  const auto c = motore.proteggi("Mario Rossi", *deposito);
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error(),
            "il deposito delle mappature è pieno (al massimo 2 mappature e 536870912 byte sigillati): "
            "la protezione è rifiutata finché non se ne eliminano");
  // A full store refuses new entries without evicting old ones: a still restores.
  EXPECT_EQ(ripristina(a->testo_protetto, a->id_mappatura, *deposito), "Mario Rossi");
  // Deleting an entry frees its slot for the next protect.
  EXPECT_TRUE(elimina_mappatura(a->id_mappatura, *deposito));
  EXPECT_TRUE(motore.proteggi("Mario Rossi", *deposito).has_value());
}

TEST(Deposito, PienoPerByte) {
  // Each mapping costs 81 bytes of JSON plus a 16-byte tag, so 97 bytes. Two make 194, and a third
  // would reach 291, past the 200-byte limit.
  const auto deposito = Deposito::nuovo({.max_byte = 200});
  const Motore motore = con_nomi({"Mario Rossi"});
  // {"mappings":[{"placeholder":"[NOME_COMPLETO_1]","original_value":"Mario Rossi"}]}: 81 bytes, and the tag
  ASSERT_TRUE(motore.proteggi("Mario Rossi", *deposito).has_value());
  EXPECT_EQ(deposito->byte(), 81u + 16u);
  ASSERT_TRUE(motore.proteggi("Mario Rossi", *deposito).has_value());
  EXPECT_FALSE(motore.proteggi("Mario Rossi", *deposito).has_value());
  // The refused third protect changed neither the entry count nor the byte total.
  EXPECT_EQ(deposito->voci(), 2u);
  EXPECT_EQ(deposito->byte(), 194u);
}

TEST(Deposito, ScadenzaPerInattivita) {
  auto ora = std::make_shared<std::chrono::steady_clock::time_point>();
  // The injected clock reads a time point the test owns through a shared_ptr, so advancing it
  // moves the store's time without any sleeping.
  const auto deposito = Deposito::nuovo({.scadenza = std::chrono::milliseconds(1000)}, [ora] { return *ora; });
  const Motore motore = con_nomi({"Mario Rossi"});
  const auto a = motore.proteggi("Mario Rossi", *deposito);
  *ora += std::chrono::milliseconds(600);
  const auto b = motore.proteggi("Mario Rossi", *deposito);
  ASSERT_TRUE(a && b);
  *ora += std::chrono::milliseconds(600);  // a idle 1200 ms, b 600 ms
  // At 1200 ms, a has been idle for 1200 ms, more than the 1000 ms expiry, so its entry is gone.
  EXPECT_EQ(ripristina("[NOME_COMPLETO_1]", a->id_mappatura, *deposito),
            std::unexpected(std::string(NESSUNA_MAPPATURA)));
  EXPECT_EQ(ripristina("[NOME_COMPLETO_1]", b->id_mappatura, *deposito), "Mario Rossi");
  *ora += std::chrono::milliseconds(900);  // the restore was a use: b idle 900 ms
  EXPECT_EQ(ripristina("[NOME_COMPLETO_1]", b->id_mappatura, *deposito), "Mario Rossi");
  *ora += std::chrono::milliseconds(1000);
  // At 3100 ms, b has been idle for exactly 1000 ms, and that already counts as expired.
  EXPECT_FALSE(elimina_mappatura(b->id_mappatura, *deposito));
  // Expired entries also leave the entry and byte counts.
  EXPECT_EQ(deposito->voci(), 0u);
  EXPECT_EQ(deposito->byte(), 0u);
}

TEST(Deposito, SenzaScadenzaNullaSparisce) {
  auto ora = std::make_shared<std::chrono::steady_clock::time_point>();
  // Default limits have no expiry: a year of idleness removes nothing.
  const auto deposito = Deposito::nuovo({}, [ora] { return *ora; });
  const Motore motore = con_nomi({"Mario Rossi"});
  const auto a = motore.proteggi("Mario Rossi", *deposito);
  ASSERT_TRUE(a.has_value());
  *ora += std::chrono::hours(24 * 365);
  EXPECT_EQ(ripristina("[NOME_COMPLETO_1]", a->id_mappatura, *deposito), "Mario Rossi");
}

TEST(Instradamento, ConRiconoscitore) {
  const Motore motore = con_nomi({"Mario Rossi"});
  const auto deposito = Deposito::nuovo();
  const auto risposta = [&](std::string_view riga) {
    return protocollo::scrivi_risposta(instradamento::tratta_richiesta(riga, *deposito, motore));
  };
  EXPECT_EQ(risposta(R"({"operazione":"capabilities"})"),
            R"({"protocolVersion":1,"success":true,"capabilities":{"engineVersion":"0.2.1","supportedOperations":["health","capabilities","scanText","protectText","anonymizeText","restoreText","deleteMapping"],"supportedFormats":["text/plain"],"nerStatus":"attivo","availableVocabularies":["nomi","cognomi","clienti"]}})");
  EXPECT_EQ(risposta(R"({"operazione":"scanText","testo":"Mario Rossi, C.F. RSSMRA85T10A562S"})"),
            R"({"protocolVersion":1,"success":true,"findingsCount":2,"status":"completo"})");
  EXPECT_EQ(risposta(R"({"operazione":"anonymizeText","testo":"Mario Rossi, C.F. RSSMRA85T10A562S"})"),
            R"({"protocolVersion":1,"success":true,"anonymizedText":"[NOME_COMPLETO_1], C.F. [CODICE_FISCALE_1]","findingsCount":2,"finalScanPassed":true,"reversible":false})");

  const auto protetta = instradamento::tratta_richiesta(
      R"({"operazione":"protectText","testo":"Mario Rossi, C.F. RSSMRA85T10A562S","correlationId":"p"})",
      *deposito, motore);
  ASSERT_TRUE(protetta.success);
  ASSERT_TRUE(protetta.mapping_id.has_value());
  // The mapping id is random, so the expected line is built around the one actually returned.
  EXPECT_EQ(protocollo::scrivi_risposta(protetta),
            R"({"protocolVersion":1,"success":true,"correlationId":"p","protectedText":"[NOME_COMPLETO_1], C.F. [CODICE_FISCALE_1]","mappingId":")" +
                *protetta.mapping_id + R"(","findingsCount":2,"finalScanPassed":true,"reversible":true})");
  // A different text that quotes the placeholders: the typical answer about the document.
  EXPECT_EQ(risposta(R"({"operazione":"restoreText","testo":"Il codice di [NOME_COMPLETO_1] è [CODICE_FISCALE_1].","mappingId":")" +
                     *protetta.mapping_id + "\"}"),
            R"({"protocolVersion":1,"success":true,"restoredText":"Il codice di Mario Rossi è RSSMRA85T10A562S."})");
}

TEST(Instradamento, ProfiloCompletoSenzaRiconoscitore) {
  const Motore motore(Configurazione{.profilo_completo = true});
  const auto deposito = Deposito::nuovo();
  // Without a recogniser, scanText still succeeds with what the default rules find (one finding
  // here) but reports a partial scan, while protect is refused (see SenzaRiconoscitore).
  EXPECT_EQ(protocollo::scrivi_risposta(instradamento::tratta_richiesta(
                R"({"operazione":"scanText","testo":"C.F. RSSMRA85T10A562S"})", *deposito, motore)),
            R"({"protocolVersion":1,"success":true,"findingsCount":1,"status":"parziale-senza-riconoscitore"})");
}

}  // namespace
}  // namespace karvelon::motore

namespace karvelon::motore {
namespace {

// Many threads protect while others restore and delete on one store; run
// under ThreadSanitizer as well.
TEST(Concorrenza, ProteggonoMentreAltriRipristinano) {
  // 50 writers each protect 20 distinct texts (the thread number is inside the name), restore each
  // one and delete the even-numbered ones. 10 readers restore the first mapping 100 times each.
  // The error counter is atomic because every thread increments it.
  const Motore motore = con_nomi({"Mario Rossi"});
  const auto deposito = Deposito::nuovo();
  const std::string testo = "Mario Rossi, C.F. " + CF + ", IBAN " + IBAN;
  const auto primo = motore.proteggi(testo, *deposito);
  ASSERT_TRUE(primo.has_value());

  std::atomic<int> errori{0};
  std::vector<std::thread> fili;
  for (int i = 0; i < 50; ++i) {
    fili.emplace_back([&, i] {
      for (int volta = 0; volta < 20; ++volta) {
        const std::string mio = "Mario Rossi " + std::to_string(i) + ", C.F. " + CF;
        const auto esito = motore.proteggi(mio, *deposito);
        if (!esito || ripristina(esito->testo_protetto, esito->id_mappatura, *deposito) != mio) ++errori;
        if (esito && volta % 2 == 0 && !elimina_mappatura(esito->id_mappatura, *deposito)) ++errori;
      }
    });
  }
  for (int i = 0; i < 10; ++i) {
    fili.emplace_back([&] {
      for (int volta = 0; volta < 100; ++volta) {
        if (ripristina(primo->testo_protetto, primo->id_mappatura, *deposito) != testo) ++errori;
      }
    });
  }
  for (auto& f : fili) f.join();
  EXPECT_EQ(errori.load(), 0);
  // Each writer deletes 10 of its 20 entries, leaving 50 × 10, plus the first mapping, which
  // nobody deletes.
  EXPECT_EQ(deposito->voci(), 1u + 50u * 10u);
}

}  // namespace
}  // namespace karvelon::motore
