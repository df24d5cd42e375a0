// The records' JSON forms: reading a request into its fields, and writing
// every response field in record order.
#include <gtest/gtest.h>

#include "karvelon/bridge/protocollo.hpp"

namespace karvelon::protocollo {
namespace {

// Every optional field is set, so the expected line fixes the key order, with protocolVersion
// always first.
TEST(ScriviRisposta, TuttiICampiNellOrdineDelRecord) {
  Risposta r;
  r.success = true;
  r.correlation_id = "c";
  r.error = ErroreProtocollo{"C", "m"};
  r.protected_text = "p";
  r.anonymized_text = "a";
  r.restored_text = "r";
  r.mapping_id = "id";
  // The largest 64-bit value must come out as its exact digits, not rounded through a
  // floating-point form.
  r.findings_count = 18446744073709551615u;
  r.final_scan_passed = true;
  r.reversible = false;
  r.capabilities = Capacita{"v", {"x", "y"}, {}, "attivo", {"V"}};
  r.status.emplace("s");  // (assigning a literal trips a GCC 12 -Wrestrict false positive)
  EXPECT_EQ(scrivi_risposta(r),
            R"({"protocolVersion":1,"success":true,"correlationId":"c","error":{"code":"C","message":"m"},)"
            R"("protectedText":"p","anonymizedText":"a","restoredText":"r","mappingId":"id",)"
            R"("findingsCount":18446744073709551615,"finalScanPassed":true,"reversible":false,)"
            R"("capabilities":{"engineVersion":"v","supportedOperations":["x","y"],"supportedFormats":[],)"
            R"("nerStatus":"attivo","availableVocabularies":["V"]},"status":"s"})");
}

// Unset optionals are omitted. Once set, they appear even as 0, false or "", so presence alone
// decides.
TEST(ScriviRisposta, CampiAssentiNonCompaiono) {
  Risposta r;
  EXPECT_EQ(scrivi_risposta(r), R"({"protocolVersion":1,"success":false})");
  r.findings_count = 0;
  r.final_scan_passed = false;
  r.restored_text = "";
  EXPECT_EQ(scrivi_risposta(r),
            R"({"protocolVersion":1,"success":false,"restoredText":"","findingsCount":0,"finalScanPassed":false})");
}

// Risposta::errore fills only the version, success false, the error and, if given, the correlation
// id. A nullopt id drops the key.
TEST(RispostaErrore, SoloVersioneEsitoCorrelazioneEdErrore) {
  const Risposta r = Risposta::errore("c", "CODICE", "messaggio");
  EXPECT_EQ(scrivi_risposta(r),
            R"({"protocolVersion":1,"success":false,"correlationId":"c","error":{"code":"CODICE","message":"messaggio"}})");
  EXPECT_EQ(scrivi_risposta(Risposta::errore(std::nullopt, "C", "m")),
            R"({"protocolVersion":1,"success":false,"error":{"code":"C","message":"m"}})");
}

TEST(LeggiRichiesta, OggettoConTuttiICampi) {
  const auto r = leggi_richiesta(
      R"({"correlationId":"k","mappingId":"m","testo":"caf\u00e8","operazione":"restoreText","protocolVersion":1})");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->protocol_version, 1u);
  EXPECT_EQ(r->operazione, "restoreText");
  EXPECT_EQ(r->testo, "caf\xC3\xA8");
  EXPECT_EQ(r->mapping_id, "m");
  EXPECT_EQ(r->correlation_id, "k");
}

// The array form is positional: version, operation, text, mapping id, correlation id. The version
// accepts the largest 32-bit value.
TEST(LeggiRichiesta, ElencoNellOrdineDeiCampi) {
  const auto r = leggi_richiesta(R"([4294967295,"op","t","m","c"])");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->protocol_version, 4294967295u);
  EXPECT_EQ(r->operazione, "op");
  EXPECT_EQ(r->testo, "t");
  EXPECT_EQ(r->mapping_id, "m");
  EXPECT_EQ(r->correlation_id, "c");
}

// An explicit null reads as absent (empty optional), while an empty string and a version of 0 are
// kept as values.
TEST(LeggiRichiesta, NullEAssenzaSonoLoStessoEIlVuotoEUnValore) {
  const auto nulli = leggi_richiesta(
      R"({"protocolVersion":null,"operazione":"x","testo":null,"mappingId":null,"correlationId":null})");
  ASSERT_TRUE(nulli.has_value());
  EXPECT_FALSE(nulli->protocol_version || nulli->testo || nulli->mapping_id || nulli->correlation_id);
  const auto vuoti = leggi_richiesta(R"({"operazione":"","testo":"","mappingId":"","correlationId":""})");
  ASSERT_TRUE(vuoti.has_value());
  EXPECT_EQ(vuoti->testo, "");
  EXPECT_EQ(vuoti->mapping_id, "");
  EXPECT_EQ(vuoti->correlation_id, "");
  const auto zero = leggi_richiesta(R"({"protocolVersion":0,"operazione":"x"})");
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero->protocol_version, 0u);
}

}  // namespace
}  // namespace karvelon::protocollo
