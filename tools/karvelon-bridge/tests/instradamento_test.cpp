// Request lines through `tratta_richiesta`, compared with the exact response
// text: codes, messages, field order, escaping, forms, duplicates, versions,
// size limit and the order of the checks.
#include <gtest/gtest.h>

#include <string>

#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/json/reader.hpp"

namespace karvelon::instradamento {
namespace {

// Checks how request lines are routed, by the exact response text each one produces. Each case
// goes through `tratta_richiesta`, and `protocollo::scrivi_risposta` turns the result into text
// that must match byte for byte, so field order, escaping and message wording all count. Most
// cases are `Caso` values run by the parameterised `Risposte` suite, grouped by theme. Separate
// tests cover correlationId escaping, the size limit (checked before parsing), and the
// `verifica_coerenza` guard applied to hand-built responses. The one-argument `risposta` gives
// every call a new, empty store, so no case sees mappings left by another.
std::string risposta(std::string_view riga, motore::Deposito& deposito) {
  return protocollo::scrivi_risposta(tratta_richiesta(riga, deposito));
}

// A new store for each call: restore and delete cases therefore never find a mapping, which is why
// they expect "nessuna mappatura" or "non trovata".
std::string risposta(std::string_view riga) {
  const auto deposito = motore::Deposito::nuovo();
  return risposta(riga, *deposito);
}

// The unreadable-request response carries no correlationId, even when the line held one (see the
// duplicate-key and "lettura_prima_di_versione" cases): a line that fails to read gives nothing to
// echo.
const std::string NON_VALIDA =
    R"({"protocolVersion":1,"success":false,"error":{"code":"RICHIESTA_NON_VALIDA","message":"la richiesta non è JSON valido"}})";
// 4194304 is 4 × 1024 × 1024, the value of LIMITE_RICHIESTA asserted in the size test; like
// NON_VALIDA it has no correlationId.
const std::string TROPPO_GRANDE =
    R"({"protocolVersion":1,"success":false,"error":{"code":"RICHIESTA_TROPPO_GRANDE","message":"la richiesta supera il limite di 4194304 byte"}})";
// Field order in every response is protocolVersion, success, then correlationId when present, then
// the operation's own fields; SALUTE_C differs from SALUTE only by the echoed "c".
const std::string SALUTE = R"({"protocolVersion":1,"success":true,"status":"attivo"})";
const std::string SALUTE_C = R"({"protocolVersion":1,"success":true,"correlationId":"c","status":"attivo"})";
// The refusal message expected for protectText and anonymizeText. Both refuse every input here,
// even empty text, and the error object is followed by "finalScanPassed":false.
const std::string RIFIUTO =
    "il riconoscitore di nomi non è disponibile: la protezione sarebbe parziale (codici e IBAN "
    "sì, nomi di persona no) e non può essere dichiarata riuscita";

// The message is inserted without escaping, so callers must pass it already in its JSON-escaped
// form, as the "operazione_con_escape" case does with its quotation mark.
std::string errore_c(std::string_view code, std::string_view message) {
  return R"({"protocolVersion":1,"success":false,"correlationId":"c","error":{"code":")" +
         std::string(code) + R"(","message":")" + std::string(message) + "\"}}";
}

// One parameterised case. `nome` becomes the test name suffix, so it has to be unique within its
// instantiation and use only letters, digits and underscores.
struct Caso {
  const char* nome;
  std::string riga;
  std::string attesa;
};

// Makes gtest print a failing case by its name alone, rather than dumping the struct, whose lines
// can be megabytes long.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class Risposte : public ::testing::TestWithParam<Caso> {};

// An exact string compare, so a reordered field or a different escape fails as surely as a wrong
// code.
TEST_P(Risposte, SonoEsatte) { EXPECT_EQ(risposta(GetParam().riga), GetParam().attesa); }

// Supplies the generated test names from each case's `nome`.
std::string nome_caso(const ::testing::TestParamInfo<Caso>& info) { return info.param.nome; }

// Valid calls of each operation. Unknown extra fields such as "testo" on capabilities are ignored,
// and an empty correlationId is still echoed. An unknown mapping is an error for restoreText but a
// success with "non trovata" for deleteMapping.
INSTANTIATE_TEST_SUITE_P(
    Operazioni, Risposte,
    ::testing::Values(
        Caso{"health", R"({"operazione":"health"})", SALUTE},
        Caso{"health_versione_1", R"({"protocolVersion":1,"operazione":"health","correlationId":"c"})",
             SALUTE_C},
        Caso{"health_correlation_vuoto", R"({"operazione":"health","correlationId":""})",
             R"({"protocolVersion":1,"success":true,"correlationId":"","status":"attivo"})"},
        Caso{"capabilities", R"({"operazione":"capabilities","correlationId":"c","testo":"x"})",
             R"({"protocolVersion":1,"success":true,"correlationId":"c","capabilities":{"engineVersion":"0.2.1",)"
             R"("supportedOperations":["health","capabilities","scanText","protectText","anonymizeText",)"
             R"("restoreText","deleteMapping"],"supportedFormats":["text/plain"],"nerStatus":"assente",)"
             R"("availableVocabularies":[]}})"},
        Caso{"protect_rifiutato", R"({"operazione":"protectText","testo":"Mario Rossi","correlationId":"c"})",
             R"({"protocolVersion":1,"success":false,"correlationId":"c","error":{"code":"CONTROLLO_FINALE_FALLITO","message":")" +
                 RIFIUTO + R"("},"finalScanPassed":false})"},
        Caso{"protect_testo_vuoto", R"({"operazione":"protectText","testo":""})",
             R"({"protocolVersion":1,"success":false,"error":{"code":"CONTROLLO_FINALE_FALLITO","message":")" +
                 RIFIUTO + R"("},"finalScanPassed":false})"},
        Caso{"anonymize_rifiutato", R"({"operazione":"anonymizeText","testo":"x","correlationId":"c"})",
             R"({"protocolVersion":1,"success":false,"correlationId":"c","error":{"code":"CONTROLLO_FINALE_FALLITO","message":")" +
                 RIFIUTO + R"("},"finalScanPassed":false})"},
        Caso{"restore_ignoto", R"({"operazione":"restoreText","testo":"[A]","mappingId":"m","correlationId":"c"})",
             errore_c("RIPRISTINO_FALLITO", "nessuna mappatura con questo identificativo")},
        Caso{"restore_id_vuoto", R"({"operazione":"restoreText","testo":"","mappingId":"","correlationId":"c"})",
             errore_c("RIPRISTINO_FALLITO", "nessuna mappatura con questo identificativo")},
        Caso{"scan_vuoto", R"({"operazione":"scanText","testo":"","correlationId":"c"})",
             R"({"protocolVersion":1,"success":true,"correlationId":"c","findingsCount":0,"status":"parziale-senza-riconoscitore"})"},
        Caso{"scan_senza_dati", R"({"operazione":"scanText","testo":"nessun dato personale qui"})",
             R"({"protocolVersion":1,"success":true,"findingsCount":0,"status":"parziale-senza-riconoscitore"})"},
        // A codice fiscale, a PEC address and an IBAN: three findings.
        Caso{"scan_tre_dati",
             R"({"operazione":"scanText","testo":"C.F.: RSSMRA85T10A562S, posta: mario@pec.it\nIBAN IT60X0542811101000000123456","correlationId":"c"})",
             R"({"protocolVersion":1,"success":true,"correlationId":"c","findingsCount":3,"status":"parziale-senza-riconoscitore"})"},
        Caso{"delete_ignoto", R"({"operazione":"deleteMapping","mappingId":"m","correlationId":"c"})",
             R"({"protocolVersion":1,"success":true,"correlationId":"c","status":"non trovata"})"},
        Caso{"delete_id_vuoto", R"({"operazione":"deleteMapping","mappingId":""})",
             R"({"protocolVersion":1,"success":true,"status":"non trovata"})"}),
    nome_caso);

// A field given as null counts as missing, in object and in array form alike. restoreText reports
// both fields together whichever one is absent. A misspelled operation yields
// OPERAZIONE_SCONOSCIUTA before any parameter check.
INSTANTIATE_TEST_SUITE_P(
    ParametriMancanti, Risposte,
    ::testing::Values(
        Caso{"protect_senza_testo", R"({"operazione":"protectText","correlationId":"c"})",
             errore_c("PARAMETRI_MANCANTI", "manca il campo «testo»")},
        Caso{"protect_testo_null", R"({"operazione":"protectText","testo":null,"correlationId":"c"})",
             errore_c("PARAMETRI_MANCANTI", "manca il campo «testo»")},
        Caso{"anonymize_senza_testo", R"({"operazione":"anonymizeText","mappingId":"m","correlationId":"c"})",
             errore_c("PARAMETRI_MANCANTI", "manca il campo «testo»")},
        Caso{"restore_senza_testo", R"({"operazione":"restoreText","mappingId":"m","correlationId":"c"})",
             errore_c("PARAMETRI_MANCANTI", "servono sia il testo sia l'identificativo della mappatura")},
        Caso{"restore_senza_id", R"({"operazione":"restoreText","testo":"t","correlationId":"c"})",
             errore_c("PARAMETRI_MANCANTI", "servono sia il testo sia l'identificativo della mappatura")},
        Caso{"restore_id_null", R"({"operazione":"restoreText","testo":"t","mappingId":null,"correlationId":"c"})",
             errore_c("PARAMETRI_MANCANTI", "servono sia il testo sia l'identificativo della mappatura")},
        Caso{"restore_senza_entrambi", R"({"operazione":"restoreText","correlationId":"c"})",
             errore_c("PARAMETRI_MANCANTI", "servono sia il testo sia l'identificativo della mappatura")},
        Caso{"scan_senza_testo", R"({"operazione":"scanText","correlationId":"c"})",
             errore_c("PARAMETRI_MANCANTI", "manca il campo «testo»")},
        Caso{"scan_testo_null", R"({"operazione":"scanText","testo":null,"correlationId":"c"})",
             errore_c("PARAMETRI_MANCANTI", "manca il campo «testo»")},
        Caso{"scan_e_operazione_errata_senza_testo", R"({"operazione":"scantext","correlationId":"c"})",
             errore_c("OPERAZIONE_SCONOSCIUTA", "operazione non riconosciuta: scantext")},
        Caso{"delete_senza_id", R"({"operazione":"deleteMapping","testo":"t","correlationId":"c"})",
             errore_c("PARAMETRI_MANCANTI", "serve l'identificativo della mappatura")},
        Caso{"delete_id_null_in_elenco", R"([1,"deleteMapping","t",null,"c"])",
             errore_c("PARAMETRI_MANCANTI", "serve l'identificativo della mappatura")}),
    nome_caso);

INSTANTIATE_TEST_SUITE_P(
    VersioniEOperazioni, Risposte,
    ::testing::Values(
        Caso{"versione_0", R"({"protocolVersion":0,"operazione":"health","correlationId":"c"})",
             errore_c("VERSIONE_NON_SUPPORTATA", "questo bridge parla la versione 1, ricevuta 0")},
        Caso{"versione_2", R"({"protocolVersion":2,"operazione":"health","correlationId":"c"})",
             errore_c("VERSIONE_NON_SUPPORTATA", "questo bridge parla la versione 1, ricevuta 2")},
        Caso{"versione_massima", R"({"protocolVersion":4294967295,"operazione":"health","correlationId":"c"})",
             errore_c("VERSIONE_NON_SUPPORTATA", "questo bridge parla la versione 1, ricevuta 4294967295")},
        Caso{"versione_null", R"({"protocolVersion":null,"operazione":"health","correlationId":"c"})",
             SALUTE_C},
        Caso{"versione_assente", R"({"operazione":"health","correlationId":"c"})", SALUTE_C},
        Caso{"maiuscola", R"({"operazione":"Health","correlationId":"c"})",
             errore_c("OPERAZIONE_SCONOSCIUTA", "operazione non riconosciuta: Health")},
        Caso{"operazione_vuota", R"({"operazione":"","correlationId":"c"})",
             errore_c("OPERAZIONE_SCONOSCIUTA", "operazione non riconosciuta: ")},
        Caso{"operazione_con_escape", R"({"operazione":"h\"x\u00e8","correlationId":"c"})",
             errore_c("OPERAZIONE_SCONOSCIUTA", "operazione non riconosciuta: h\\\"x\xC3\xA8")},
        Caso{"scan_maiuscola", R"({"operazione":"ScanText","testo":"x","correlationId":"c"})",
             errore_c("OPERAZIONE_SCONOSCIUTA", "operazione non riconosciuta: ScanText")},
        // Check order.
        Caso{"versione_prima_di_operazione", R"({"protocolVersion":2,"operazione":"helth","correlationId":"c"})",
             errore_c("VERSIONE_NON_SUPPORTATA", "questo bridge parla la versione 1, ricevuta 2")},
        Caso{"operazione_prima_dei_parametri", R"({"operazione":"protectTxt","correlationId":"c"})",
             errore_c("OPERAZIONE_SCONOSCIUTA", "operazione non riconosciuta: protectTxt")},
        Caso{"lettura_prima_di_versione", R"({"protocolVersion":2,"correlationId":"c"})", NON_VALIDA}),
    nome_caso);

// The array form is exactly five elements in the order version, operation, testo, mappingId,
// correlationId, as "elenco_restore" shows; four or six elements are invalid. Unknown keys are
// ignored, even repeated. Known keys are matched after unescaping, and any known key given twice
// is invalid, even if both values match or the first is null. Types are strict, and the version
// must be a plain integer from 0 to 4294967295: -0, 1.0, 1e0 and 01 all fail.
INSTANTIATE_TEST_SUITE_P(
    FormeEChiavi, Risposte,
    ::testing::Values(
        Caso{"elenco_cinque", R"([1,"health",null,null,"c"])", SALUTE_C},
        Caso{"elenco_tutto_null", R"([null,"health",null,null,null])", SALUTE},
        Caso{"elenco_versione_2", R"([2,"health",null,null,"c"])",
             errore_c("VERSIONE_NON_SUPPORTATA", "questo bridge parla la versione 1, ricevuta 2")},
        Caso{"elenco_restore", R"([1,"restoreText","t","m","c"])",
             errore_c("RIPRISTINO_FALLITO", "nessuna mappatura con questo identificativo")},
        Caso{"elenco_quattro", R"([1,"health",null,null])", NON_VALIDA},
        Caso{"elenco_sei", R"([1,"health",null,null,"c",null])", NON_VALIDA},
        Caso{"elenco_vuoto", "[]", NON_VALIDA},
        Caso{"elenco_operazione_null", R"([1,null,null,null,"c"])", NON_VALIDA},
        Caso{"elenco_versione_testo", R"(["1","health",null,null,"c"])", NON_VALIDA},
        Caso{"elenco_testo_numero", R"([1,"health",5,null,"c"])", NON_VALIDA},
        Caso{"chiave_in_piu", R"({"x":{"a":[1,2,{"b":null}]},"operazione":"health","y":"\u00e8"})", SALUTE},
        Caso{"chiave_in_piu_ripetuta", R"({"x":1,"operazione":"health","x":"due"})", SALUTE},
        Caso{"chiave_simile", R"({"Operazione":"health"})", NON_VALIDA},
        Caso{"chiave_con_escape", R"({"oper\u0061zione":"health","c\u006frrelationId":"c"})", SALUTE_C},
        Caso{"testo_due_volte", R"({"operazione":"health","testo":"a","testo":"a"})", NON_VALIDA},
        Caso{"testo_due_volte_primo_null", R"({"operazione":"health","testo":null,"testo":"a"})", NON_VALIDA},
        Caso{"testo_due_volte_con_escape", R"({"operazione":"health","test\u006f":"a","testo":"b"})", NON_VALIDA},
        Caso{"operazione_due_volte", R"({"operazione":"health","operazione":"health"})", NON_VALIDA},
        Caso{"versione_due_volte", R"({"protocolVersion":null,"operazione":"health","protocolVersion":1})", NON_VALIDA},
        Caso{"mapping_due_volte", R"({"operazione":"health","mappingId":null,"mappingId":null})", NON_VALIDA},
        Caso{"correlation_due_volte", R"({"operazione":"health","correlationId":"c","correlationId":"c"})", NON_VALIDA},
        Caso{"senza_operazione", R"({"testo":"t","correlationId":"c"})", NON_VALIDA},
        Caso{"operazione_null", R"({"operazione":null,"correlationId":"c"})", NON_VALIDA},
        Caso{"operazione_numero", R"({"operazione":1,"correlationId":"c"})", NON_VALIDA},
        Caso{"operazione_elenco", R"({"operazione":["health"]})", NON_VALIDA},
        Caso{"testo_numero", R"({"operazione":"health","testo":1})", NON_VALIDA},
        Caso{"testo_oggetto", R"({"operazione":"health","testo":{}})", NON_VALIDA},
        Caso{"mapping_booleano", R"({"operazione":"health","mappingId":true})", NON_VALIDA},
        Caso{"correlation_numero", R"({"operazione":"health","correlationId":5})", NON_VALIDA},
        Caso{"versione_meno_zero", R"({"protocolVersion":-0,"operazione":"health"})", NON_VALIDA},
        Caso{"versione_negativa", R"({"protocolVersion":-1,"operazione":"health"})", NON_VALIDA},
        Caso{"versione_1_0", R"({"protocolVersion":1.0,"operazione":"health"})", NON_VALIDA},
        Caso{"versione_esponente", R"({"protocolVersion":1e0,"operazione":"health"})", NON_VALIDA},
        Caso{"versione_testo", R"({"protocolVersion":"1","operazione":"health"})", NON_VALIDA},
        Caso{"versione_troppo_grande", R"({"protocolVersion":4294967296,"operazione":"health"})", NON_VALIDA},
        Caso{"versione_enorme", R"({"protocolVersion":100000000000000000000000,"operazione":"health"})", NON_VALIDA},
        Caso{"versione_booleana", R"({"protocolVersion":true,"operazione":"health"})", NON_VALIDA},
        Caso{"versione_zeri_iniziali", R"({"protocolVersion":01,"operazione":"health"})", NON_VALIDA}),
    nome_caso);

// One JSON object per line, with only JSON whitespace around it, so a BOM or a no-break space
// fails. A lone surrogate or a raw control character (tab included) fails anywhere, even inside an
// ignored key. Nesting: 126 brackets inside the outer object make 127 levels and pass; 127
// brackets make 128 levels and fail.
INSTANTIATE_TEST_SUITE_P(
    JsonRigoroso, Risposte,
    ::testing::Values(
        Caso{"non_json", "health", NON_VALIDA}, Caso{"vuota", "", NON_VALIDA},
        Caso{"solo_spazi", "  \t ", NON_VALIDA},
        Caso{"spazi_intorno", " \t{\"operazione\":\"health\"}\r\n\t ", SALUTE},
        Caso{"secondo_valore", R"({"operazione":"health"} {"operazione":"health"})", NON_VALIDA},
        Caso{"coda", R"({"operazione":"health"}x)", NON_VALIDA},
        Caso{"troncata", R"({"operazione":"health")", NON_VALIDA},
        Caso{"stringa", R"("health")", NON_VALIDA}, Caso{"numero", "1", NON_VALIDA},
        Caso{"vero", "true", NON_VALIDA}, Caso{"null", "null", NON_VALIDA},
        Caso{"bom", "\xEF\xBB\xBF{\"operazione\":\"health\"}", NON_VALIDA},
        Caso{"nbsp_prima", "\xC2\xA0{\"operazione\":\"health\"}", NON_VALIDA},
        Caso{"virgola_finale", R"({"operazione":"health",})", NON_VALIDA},
        Caso{"apici", "{'operazione':'health'}", NON_VALIDA},
        Caso{"chiave_senza_virgolette", R"({operazione:"health"})", NON_VALIDA},
        Caso{"commento", R"({"operazione":"health"/*x*/})", NON_VALIDA},
        Caso{"surrogato_solo_in_chiave_ignota", R"({"operazione":"health","x":"\ud800"})", NON_VALIDA},
        Caso{"surrogato_solo_nel_nome", R"({"operazione":"health","\udc00":1})", NON_VALIDA},
        Caso{"coppia_di_surrogati", R"({"operazione":"health","x":"\ud83d\ude00"})", SALUTE},
        Caso{"controllo_crudo_in_chiave_ignota", "{\"operazione\":\"health\",\"x\":\"a\x01\"}", NON_VALIDA},
        Caso{"tab_crudo_nel_testo", "{\"operazione\":\"health\",\"testo\":\"a\tb\"}", NON_VALIDA},
        Caso{"annidamento_127", "{\"operazione\":\"health\",\"x\":" + std::string(126, '[') +
                                    std::string(126, ']') + "}",
             SALUTE},
        Caso{"annidamento_128", "{\"operazione\":\"health\",\"x\":" + std::string(127, '[') +
                                    std::string(127, ']') + "}",
             NON_VALIDA}),
    nome_caso);

// "correlationId" travels back unchanged and escaped; the quotation mark,
// line feed and U+001F as the writer's rules say.
TEST(Correlazione, TornaEscapataERileggibile) {
  const std::string riga =
      R"({"operazione":"health","correlationId":"q\"\\/\b\f\n\r\t\u0001\u001f\u007f\u00e8\ud83d\ude00"})";
  const std::string attesa =
      "{\"protocolVersion\":1,\"success\":true,\"correlationId\":\"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001"
      "\\u001f\x7F\xC3\xA8\xF0\x9F\x98\x80\",\"status\":\"attivo\"}";
  EXPECT_EQ(risposta(riga), attesa);

  // The response's correlationId reads back to the text that was sent.
  const auto letta = json::parse(risposta(riga));
  ASSERT_TRUE(letta.has_value());
  // Four members: protocolVersion, success, correlationId, status; so index 2 is the
  // correlationId.
  ASSERT_EQ(letta->members.size(), 4u);
  EXPECT_EQ(letta->members[2].key, "correlationId");
  // Reading the response back gives the decoded text that was sent, so the escaping round-trips.
  EXPECT_EQ(letta->members[2].value.text,
            "q\"\\/\b\f\n\r\t\x01\x1F\x7F\xC3\xA8\xF0\x9F\x98\x80");
}

// The limit counts bytes of the line as handed over; the check comes before
// reading, so an over-long line never carries its correlationId back.
TEST(LimiteDimensione, QuattroMebibyteSiUnoInPiuNo) {
  const std::string richiesta = R"({"operazione":"health","correlationId":"c"})";
  // Padded with spaces, which JSON allows after the value, to exactly LIMITE_RICHIESTA bytes; one
  // more space makes the line too large although it is still valid JSON.
  const std::string esatta = richiesta + std::string(LIMITE_RICHIESTA - richiesta.size(), ' ');
  ASSERT_EQ(esatta.size(), 4194304u);
  EXPECT_EQ(risposta(esatta), SALUTE_C);
  EXPECT_EQ(risposta(esatta + " "), TROPPO_GRANDE);

  // The same at the limit with the bytes inside a text field.
  const std::string prefisso = R"({"operazione":"restoreText","correlationId":"c","mappingId":"m","testo":")";
  // Prefix, then 'x' bytes, then the two closing bytes `"}`, totalling the limit. Inserting one
  // 'x' inside the string at 538 makes limit + 1 bytes and flips the answer to the size error.
  std::string piena = prefisso + std::string(LIMITE_RICHIESTA - prefisso.size() - 2, 'x') + "\"}";
  ASSERT_EQ(piena.size(), 4194304u);
  EXPECT_EQ(risposta(piena), errore_c("RIPRISTINO_FALLITO", "nessuna mappatura con questo identificativo"));
  piena.insert(prefisso.size(), "x");
  EXPECT_EQ(risposta(piena), TROPPO_GRANDE);

  // Too large and malformed: the size error.
  EXPECT_EQ(risposta(std::string(LIMITE_RICHIESTA + 1, '{')), TROPPO_GRANDE);
  // `risposta_troppo_grande` builds the same response directly, without a correlationId, matching
  // what `tratta_richiesta` returns for an over-long line.
  EXPECT_EQ(protocollo::scrivi_risposta(risposta_troppo_grande()), TROPPO_GRANDE);
}

// The final guard, applied to responses an engine could produce.
TEST(Guardia, SuccessoConControlloFallitoDiventaIncoerenza) {
  // A success that also says the final scan failed: the contradiction the guard turns into
  // INCOERENZA_INTERNA, discarding protected text, mapping id and findings.
  protocollo::Risposta positiva;
  positiva.success = true;
  positiva.correlation_id = "c";
  positiva.protected_text = "[CF_1]";
  positiva.mapping_id = "m";
  positiva.findings_count = 1;
  positiva.final_scan_passed = false;
  positiva.reversible = true;
  EXPECT_EQ(protocollo::scrivi_risposta(verifica_coerenza(positiva)),
            errore_c("INCOERENZA_INTERNA",
                     "il controllo finale non è riuscito ma la risposta risultava positiva"));

  // Without a correlation id, the guard's error omits the correlationId field, so it carries the
  // id only when the response had one.
  positiva.correlation_id.reset();
  EXPECT_EQ(protocollo::scrivi_risposta(verifica_coerenza(positiva)),
            R"({"protocolVersion":1,"success":false,"error":{"code":"INCOERENZA_INTERNA","message":"il controllo finale non è riuscito ma la risposta risultava positiva"}})");
}

TEST(Guardia, LasciaStareLeAltreRisposte) {
  // A success whose final scan passed: the guard must leave it unchanged, so it is compared with
  // its own serialisation taken before the guard ran.
  protocollo::Risposta superata;
  superata.success = true;
  superata.anonymized_text = "x";
  superata.findings_count = 0;
  superata.final_scan_passed = true;
  superata.reversible = false;
  const std::string testo = protocollo::scrivi_risposta(superata);
  EXPECT_EQ(protocollo::scrivi_risposta(verifica_coerenza(superata)), testo);

  // A refusal already says false and does not claim success.
  auto rifiuto = protocollo::Risposta::errore("c", "CONTROLLO_FINALE_FALLITO", "m");
  // Already a failure, so success false with a failed scan is consistent and passes through as
  // written.
  rifiuto.final_scan_passed = false;
  EXPECT_EQ(protocollo::scrivi_risposta(verifica_coerenza(rifiuto)),
            protocollo::scrivi_risposta(rifiuto));

  // With final_scan_passed never set the guard does not act, and the unset optional fields are
  // left out of the written text, giving exactly SALUTE.
  protocollo::Risposta senza_controllo;
  senza_controllo.success = true;
  senza_controllo.status = "attivo";
  EXPECT_EQ(protocollo::scrivi_risposta(verifica_coerenza(senza_controllo)), SALUTE);
}

}  // namespace
}  // namespace karvelon::instradamento
