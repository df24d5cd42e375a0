// The one-pass request reader against the general one, the router's answers
// through both, and the response text against the JSON writer's.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "karvelon/bridge/deposito.hpp"
#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/crypto/aes_gcm.hpp"
#include "karvelon/json/writer.hpp"
#include "karvelon/pseudonymization/entity_mapping.hpp"
#include "karvelon/text/block_steps.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::protocollo {
namespace {

// Bad UTF-8 gives nullopt, the same as the one-pass reader declining. buffer is where that reader
// may put a decoded text.
std::optional<RichiestaVista> rapida(std::string_view riga, std::string& buffer) {
  const auto valida = text::ValidUtf8::check(riga);
  if (!valida) return std::nullopt;
  return leggi_richiesta_rapida(*valida, buffer);
}

// When the one-pass reader answers, its request is the general reader's.
void confronta(std::string_view riga, bool attesa_rapida) {
  // buffer starts with leftover bytes, so any leftover that leaked into testo would differ from
  // the general reader's text.
  std::string buffer = "resto di una riga precedente";
  const auto r = rapida(riga, buffer);
  EXPECT_EQ(r.has_value(), attesa_rapida) << riga;
  if (!r) return;
  // The general reader is only consulted when the one-pass one answers. When it declines, the
  // general reader may accept the line or reject it.
  const auto g = leggi_richiesta(riga);
  ASSERT_TRUE(g.has_value()) << riga;
  EXPECT_EQ(r->protocol_version, g->protocol_version) << riga;
  EXPECT_EQ(r->operazione, g->operazione) << riga;
  EXPECT_EQ(r->testo.has_value(), g->testo.has_value()) << riga;
  EXPECT_EQ(r->testo, g->testo) << riga;
  // A text is given as checked, and is UTF-8, whether it was decoded or not.
  EXPECT_EQ(r->testo_verificato.has_value(), r->testo.has_value()) << riga;
  if (r->testo_verificato) {
    // value_or("-") only matters if testo is absent, which the check above has already flagged as
    // a mismatch.
    EXPECT_EQ(r->testo_verificato->bytes(), r->testo.value_or("-")) << riga;
    EXPECT_TRUE(text::is_valid_utf8(r->testo_verificato->bytes())) << riga;
  }
  EXPECT_EQ(r->mapping_id, g->mapping_id) << riga;
  EXPECT_EQ(r->correlation_id, g->correlation_id) << riga;
}

struct Caso {
  const char* nome;
  std::string riga;
  bool rapida;  // whether the one-pass reader answers
};
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class LetturaRapida : public ::testing::TestWithParam<Caso> {};

// Each case runs once through confronta, with the expectation of whether the one-pass reader
// answers.
TEST_P(LetturaRapida, UgualeAllaLetturaGenerale) { confronta(GetParam().riga, GetParam().rapida); }

INSTANTIATE_TEST_SUITE_P(
    Casi, LetturaRapida,
    ::testing::Values(
        Caso{"tutti_i_campi",
             R"({"protocolVersion":1,"operazione":"scanText","testo":"a","mappingId":"m","correlationId":"c"})",
             true},
        Caso{"ordine_e_spazi", " \t{ \"testo\" : \"x\" ,\"operazione\":\"health\" }\r ", true},
        Caso{"null", R"({"operazione":"o","testo":null,"mappingId":null,"correlationId":null,"protocolVersion":null})", true},
        Caso{"versioni", R"({"operazione":"o","protocolVersion":4294967295})", true},
        Caso{"zero", R"({"operazione":"o","protocolVersion":0})", true},
        Caso{"escape_nel_testo", R"({"operazione":"o","testo":"a\nb\"c\\d\/e\bf\fg\rh\ti"})", true},
        Caso{"solo_escape", R"({"operazione":"o","testo":"\n"})", true},
        Caso{"utf8_nel_testo", "{\"operazione\":\"o\",\"testo\":\"caff\xC3\xA8\\n\xE2\x82\xAC\"}", true},
        Caso{"testo_vuoto", R"({"operazione":"","testo":""})", true},
        // Left to the general reader: valid...
        Caso{"escape_u", R"({"operazione":"o","testo":"caf\u00e8"})", false},
        Caso{"chiave_sconosciuta", R"({"operazione":"o","x":1})", false},
        Caso{"escape_nella_correlazione", R"({"operazione":"o","correlationId":"a\nb"})", false},
        Caso{"escape_nella_chiave", R"({"operazion\u0065":"o"})", false},
        Caso{"elenco", R"([1,"health",null,null,"c"])", false},
        // ...or not.
        Caso{"chiave_ripetuta", R"({"operazione":"o","testo":"a","testo":"a"})", false},
        Caso{"manca_operazione", R"({"testo":"a"})", false},
        Caso{"operazione_null", R"({"operazione":null})", false},
        Caso{"zero_iniziale", R"({"operazione":"o","protocolVersion":01})", false},
        Caso{"frazione", R"({"operazione":"o","protocolVersion":1.0})", false},
        Caso{"esponente", R"({"operazione":"o","protocolVersion":1e0})", false},
        Caso{"negativo", R"({"operazione":"o","protocolVersion":-1})", false},
        Caso{"troppo_grande", R"({"operazione":"o","protocolVersion":4294967296})", false},
        Caso{"testo_numero", R"({"operazione":"o","testo":1})", false},
        Caso{"controllo_crudo", "{\"operazione\":\"o\",\"testo\":\"a\tb\"}", false},
        Caso{"escape_sconosciuto", R"({"operazione":"o","testo":"a\xb"})", false},
        Caso{"non_chiusa", R"({"operazione":"o","testo":"a\n)", false},
        Caso{"virgola_finale", R"({"operazione":"o",})", false},
        Caso{"coda", R"({"operazione":"o"} x)", false},
        Caso{"nullo_storto", R"({"operazione":"o","testo":nul})", false}),
    [](const auto& p) { return std::string(p.param.nome); });

// Pieces that make valid requests and near misses.
std::string riga_casuale(std::mt19937& caso) {
  // Both bounds are inclusive.
  auto tra = [&caso](int a, int b) { return std::uniform_int_distribution<int>(a, b)(caso); };
  // The first twelve make well-formed texts.
  constexpr std::array<std::string_view, 16> PEZZI_TESTO = {
      "a",    "Mario Rossi ", "\xC3\xA8", "\xE2\x82\xAC", "\\n", "\\\"", "\\\\", "\\/",
      "\\t",  "\\r",          "\\b",      "\\f",          "\\u00e8", "\t", "\\x", "[CF_1]"};
  // Only the first three are picked most of the time. The rest include valid versions and number
  // forms the readers reject.
  constexpr std::array<std::string_view, 10> VERSIONI = {"1",  "0",  "null", "4294967295", "01",
                                                         "1.0", "-1", "2",   "4294967296", "1e2"};
  // Index 5, "x", is the unknown key.
  constexpr std::array<std::string_view, 6> CHIAVI = {"protocolVersion", "operazione", "testo",
                                                      "mappingId",       "correlationId", "x"};
  // Two of the four entries are empty, so half of the gaps get no white space.
  constexpr std::array<std::string_view, 4> SPAZI = {"", "", " ", "\t\r "};
  auto stringa = [&](int pezzi, int scelte) {
    std::string s = "\"";
    for (int i = 0; i < pezzi; ++i) s += PEZZI_TESTO[static_cast<std::size_t>(tra(0, scelte - 1))];
    return s + "\"";
  };
  std::vector<std::size_t> chiavi;
  for (std::size_t k = 0; k < 5; ++k) {
    // operazione (k == 1) is always present. Each other known key appears with chance 2/3.
    if (k == 1 || tra(0, 2) > 0) chiavi.push_back(k);
  }
  if (tra(0, 9) == 0) chiavi.push_back(5);                            // an unknown key
  if (tra(0, 19) == 0) chiavi.push_back(static_cast<std::size_t>(tra(0, 4)));  // a repeat
  // Shuffling varies the member order the one-pass reader must accept.
  std::shuffle(chiavi.begin(), chiavi.end(), caso);
  std::string riga = std::string(SPAZI[static_cast<std::size_t>(tra(0, 3))]) + "{";
  for (std::size_t i = 0; i < chiavi.size(); ++i) {
    if (i > 0) riga += ",";
    riga += SPAZI[static_cast<std::size_t>(tra(0, 3))];
    riga += "\"" + std::string(CHIAVI[chiavi[i]]) + "\"" + std::string(SPAZI[static_cast<std::size_t>(tra(0, 3))]) + ":";
    riga += SPAZI[static_cast<std::size_t>(tra(0, 3))];
    // Mostly well-formed values; now and then any piece.
    const int scelte = tra(0, 3) == 0 ? static_cast<int>(PEZZI_TESTO.size()) : 12;
    switch (chiavi[i]) {
      // In three picks out of four the version is one of "1", "0", "null". Otherwise it is any of
      // the ten.
      case 0: riga += VERSIONI[static_cast<std::size_t>(tra(0, tra(0, 3) == 0 ? 9 : 2))]; break;
      case 1: riga += "\"scanText\""; break;
      case 2: riga += tra(0, 9) == 0 ? "null" : stringa(tra(0, 40), scelte); break;
      // mappingId, correlationId and the unknown key get short strings. Mostly these come from the
      // first four pieces, which hold no escapes; one time in five they draw from the wider set,
      // so escapes in ids occur.
      default: riga += tra(0, 9) == 0 ? "null" : stringa(tra(0, 3), tra(0, 4) == 0 ? scelte : 4); break;
    }
  }
  riga += "}";
  riga += SPAZI[static_cast<std::size_t>(tra(0, 3))];
  // One line in twenty loses a random byte. This yields unclosed strings, broken keys or, inside a
  // multi-byte character, bad UTF-8, which rapida rejects before parsing.
  if (tra(0, 19) == 0) riga.erase(static_cast<std::size_t>(tra(0, static_cast<int>(riga.size()) - 1)), 1);
  return riga;
}

TEST(LetturaRapidaCasuale, UgualeAllaLetturaGeneraleQuandoRisponde) {
  // A fixed seed keeps the 20000 lines the same on every run.
  std::mt19937 caso(1789);
  int risposte = 0;
  int con_escape = 0;
  constexpr int RIGHE = 20000;
  for (int i = 0; i < RIGHE; ++i) {
    const std::string riga = riga_casuale(caso);
    std::string buffer;
    const auto r = rapida(riga, buffer);
    if (r) {
      ++risposte;
      // A text whose bytes start at buffer's data was decoded into buffer, which means it had
      // escapes. Texts read without decoding are not counted.
      if (r->testo && r->testo->data() == buffer.data()) ++con_escape;
    }
    confronta(riga, r.has_value());
    // Stops at the first failure instead of repeating it for the remaining lines.
    if (::testing::Test::HasFailure()) break;
  }
  // Both readers, and both kinds of text, took part.
  EXPECT_GT(risposte, RIGHE / 4);
  EXPECT_LT(risposte, RIGHE);
  EXPECT_GT(con_escape, RIGHE / 20);
}

// A scanText line whose text is plain runs of every length around the block
// widths, between escapes; now and then something the one-pass reader leaves
// to the general one, or a line cut short.
std::string riga_lunga_casuale(std::mt19937& caso) {
  auto tra = [&caso](int a, int b) { return std::uniform_int_distribution<int>(a, b)(caso); };
  // The escapes, and a euro sign.
  constexpr std::array<std::string_view, 9> ESCAPE = {"\\n", "\\\"", "\\\\", "\\/", "\\t",
                                                      "\\r", "\\b", "\\f", "\xE2\x82\xAC"};
  constexpr std::array<std::string_view, 4> STORTI = {"\t", "\\u00e8", "\\x", "\x01"};
  std::string riga = R"({"operazione":"scanText","testo":")";
  const int tratti = tra(0, 12);
  for (int i = 0; i < tratti; ++i) {
    // Three runs in four are 14 to 70 bytes, around the block widths. Otherwise any length from 0
    // to 100.
    const int semplici = tra(0, 3) == 0 ? tra(0, 100) : tra(14, 70);
    // One byte in sixteen is replaced by a two-byte letter, so a plain run can end in the middle
    // of a block.
    for (int k = 0; k < semplici; ++k) riga += tra(0, 15) == 0 ? "\xC3\xA8" : "a";
    riga += tra(0, 40) == 0 ? STORTI[static_cast<std::size_t>(tra(0, 3))]
                            : ESCAPE[static_cast<std::size_t>(tra(0, 8))];
  }
  riga += R"(","correlationId":"c"})";
  // One line in twenty is cut at a random length, from empty to whole. A cut inside a multi-byte
  // character fails the UTF-8 check and is skipped.
  if (tra(0, 19) == 0) riga.resize(static_cast<std::size_t>(tra(0, static_cast<int>(riga.size()))));
  return riga;
}

// Every width of the string search reads every line as the byte-by-byte one
// does, and as the general reader does where it answers.
TEST(LetturaRapidaCasuale, OgniLarghezzaLeggeComeUnByteAllaVolta) {
  std::mt19937 caso(4099);
  for (int i = 0; i < 20000; ++i) {
    const std::string riga = i % 2 == 0 ? riga_casuale(caso) : riga_lunga_casuale(caso);
    const auto valida = text::ValidUtf8::check(riga);
    if (!valida) continue;
    std::string uno;
    // The byte-by-byte result is the reference, built with an empty buffer.
    const auto attesa = leggi_richiesta_rapida_in(text::BlockSteps::ByteByByte, *valida, uno);
    // The reference itself is held to the general reader.
    confronta(riga, attesa.has_value());
    for (const text::BlockSteps passi : text::ALL_BLOCK_STEPS) {
      // Widths the running machine cannot use are skipped.
      if (!text::block_steps_available(passi)) continue;
      // A non-empty buffer again checks that old contents never reach the decoded text.
      std::string buffer = "resto";
      const auto r = leggi_richiesta_rapida_in(passi, *valida, buffer);
      ASSERT_EQ(r.has_value(), attesa.has_value()) << riga;
      if (!r) continue;
      EXPECT_EQ(r->protocol_version, attesa->protocol_version) << riga;
      EXPECT_EQ(r->operazione, attesa->operazione) << riga;
      EXPECT_EQ(r->testo, attesa->testo) << riga;
      // testo_json is compared as well, since the widths must agree on the raw JSON text too.
      EXPECT_EQ(r->testo_json, attesa->testo_json) << riga;
      EXPECT_EQ(r->mapping_id, attesa->mapping_id) << riga;
      EXPECT_EQ(r->correlation_id, attesa->correlation_id) << riga;
    }
    if (::testing::Test::HasFailure()) break;
  }
}

// The router answers the same through either reader: an unknown member makes
// the one-pass reader decline a line the general reader serves alike.
TEST(LetturaRapidaCasuale, IlRouterRispondeUgualeConLeDueLetture) {
  std::mt19937 caso(2024);
  const auto deposito = motore::Deposito::nuovo();
  for (int i = 0; i < 3000; ++i) {
    std::string riga = riga_casuale(caso);
    // chiusa == 0 is skipped because riga[chiusa - 1] is read below.
    const auto chiusa = riga.rfind('}');
    if (chiusa == std::string::npos || chiusa == 0) continue;
    std::string generale = riga;
    // The unknown member goes before the last '}'. The comma is added unless the object is empty,
    // so "{}" becomes {"x":0} and {"operazione":"scanText"} becomes
    // {"operazione":"scanText","x":0}.
    generale.insert(chiusa, riga[chiusa - 1] == '{' ? R"("x":0)" : R"(,"x":0)");
    // Both lines go through tratta_richiesta against the same store, and their written responses
    // must be identical text.
    ASSERT_EQ(scrivi_risposta(instradamento::tratta_richiesta(riga, *deposito)),
              scrivi_risposta(instradamento::tratta_richiesta(generale, *deposito)))
        << riga;
  }
}

// What the line loop writes for a line (rispondi, which restores a text read
// in place as written) is the text of tratta_richiesta's response, for
// restore requests of every kind: placeholders beside and among escapes
// (also "\/", which the writer would not write back), brackets, unknown or
// missing mappings and members, other versions, mappings whose placeholders
// or values hold characters JSON escapes.
TEST(RispostaDelCiclo, UgualeAllaRispostaScrittaPerIRipristini) {
  std::mt19937 caso(31337);
  auto tra = [&caso](int a, int b) { return std::uniform_int_distribution<int>(a, b)(caso); };
  const auto deposito = motore::Deposito::nuovo();
  // One key seals all three mappings.
  const auto chiave = crypto::generate_key();
  ASSERT_TRUE(chiave.has_value());
  // The values and placeholders include a quote, a newline and a non-ASCII letter, which JSON must
  // escape or carry as UTF-8. The third mapping has a value that is itself another placeholder.
  const std::array<pseudonymization::EntityMapping, 3> mappature = {
      pseudonymization::EntityMapping{{{"[NOME_1]", "Anna \"Zo\u00eb\""}, {"[CF_1]", "RSSMRA85T10A562S"},
                                       {"[NOME_2]", "riga\nnuova"}}},
      pseudonymization::EntityMapping{{{"[A\nB]", "x"}, {"[NOME_1]", "y"}}},
      pseudonymization::EntityMapping{{{"[NOME_1]", "[CF_1]"}, {"[CF_1]", "z"}}},
  };
  for (std::size_t m = 0; m < mappature.size(); ++m) {
    auto sigillata = pseudonymization::EncryptedMapping::seal(mappature[m], *chiave);
    ASSERT_TRUE(sigillata.has_value());
    deposito->inserisci("m-" + std::to_string(m), motore::Voce{*sigillata, *chiave});
  }
  // "[A\\nB]" is written as JSON, and decodes to the placeholder with a newline.
  constexpr std::array<std::string_view, 14> PEZZI = {
      "[NOME_1]", "[CF_1]", "[NOME_2]", "[A\\nB]", "[", "]", "a", " ", "\\n", "\\\"", "\\\\",
      "\\/", "\\t", "\xC3\xA8"};
  int in_place = 0;
  constexpr int RIGHE = 4000;
  for (int i = 0; i < RIGHE; ++i) {
    std::string testo;
    for (int k = tra(0, 12); k > 0; --k) testo += PEZZI[static_cast<std::size_t>(tra(0, PEZZI.size() - 1))];
    std::string riga = "{\"operazione\":\"restoreText\"";
    if (tra(0, 9) > 0) riga += ",\"testo\":\"" + testo + "\"";
    if (tra(0, 9) > 0) riga += ",\"mappingId\":\"m-" + std::to_string(tra(0, 3)) + "\"";
    if (tra(0, 1) == 0) riga += ",\"correlationId\":\"c\"";
    // One line in ten names a version, half the time the unsupported 2.
    if (tra(0, 9) == 0) riga += tra(0, 1) == 0 ? ",\"protocolVersion\":2" : ",\"protocolVersion\":1";
    riga += "}";
    const auto valida = text::ValidUtf8::check(riga);
    // Every piece is valid UTF-8, so the built line always passes.
    ASSERT_TRUE(valida.has_value());
    std::string buffer;
    const auto letta = rapida(riga, buffer);
    // Counts lines where the one-pass reader kept the raw JSON text and a mapping was named, so a
    // restore can happen in place.
    if (letta && letta->testo_json && letta->mapping_id) ++in_place;
    // The output starts non-empty, which checks that rispondi appends instead of replacing.
    std::string uscita = "prima\n";
    std::string decodificato;
    instradamento::rispondi(*valida, *deposito, motore::Motore{}, decodificato, uscita);
    ASSERT_EQ(uscita, "prima\n" + scrivi_risposta(instradamento::tratta_richiesta(riga, *deposito))) << riga;
  }
  // More than a quarter of the lines must take the in-place path for the test to have exercised
  // it.
  EXPECT_GT(in_place, RIGHE / 4);
}

// The response text, written straight into a buffer, against the writer.
std::string con_il_writer(const Risposta& r) {
  // Members are written in a fixed order, and absent optionals are left out. The comparison is on
  // text, so this order must be scrivi_risposta's.
  json::Writer w;
  w.begin_object();
  w.key("protocolVersion").unsigned_integer(r.protocol_version);
  w.key("success").boolean(r.success);
  if (r.correlation_id) w.key("correlationId").string(*r.correlation_id);
  if (r.error) {
    w.key("error").begin_object();
    w.key("code").string(r.error->code);
    w.key("message").string(r.error->message);
    w.end_object();
  }
  if (r.protected_text) w.key("protectedText").string(*r.protected_text);
  if (r.anonymized_text) w.key("anonymizedText").string(*r.anonymized_text);
  if (r.restored_text) w.key("restoredText").string(*r.restored_text);
  if (r.mapping_id) w.key("mappingId").string(*r.mapping_id);
  if (r.findings_count) w.key("findingsCount").unsigned_integer(*r.findings_count);
  if (r.final_scan_passed) w.key("finalScanPassed").boolean(*r.final_scan_passed);
  if (r.reversible) w.key("reversible").boolean(*r.reversible);
  if (r.capabilities) {
    auto elenco = [&w](std::string_view k, const std::vector<std::string>& v) {
      w.key(k).begin_array();
      for (const auto& s : v) w.string(s);
      w.end_array();
    };
    w.key("capabilities").begin_object();
    w.key("engineVersion").string(r.capabilities->engine_version);
    elenco("supportedOperations", r.capabilities->supported_operations);
    elenco("supportedFormats", r.capabilities->supported_formats);
    w.key("nerStatus").string(r.capabilities->ner_status);
    elenco("availableVocabularies", r.capabilities->available_vocabularies);
    w.end_object();
  }
  if (r.status) w.key("status").string(*r.status);
  w.end_object();
  return std::move(w).take();
}

TEST(ScritturaRisposta, UgualeAlWriterSuRisposteCasuali) {
  std::mt19937 caso(7);
  auto tra = [&caso](int a, int b) { return std::uniform_int_distribution<int>(a, b)(caso); };
  // A quote, a backslash, a newline and a control byte need escaping; the letter is multi-byte
  // UTF-8.
  constexpr std::array<std::string_view, 6> PEZZI = {"a", "\"", "\\", "\n", "\x01", "\xC3\xA8"};
  auto testo = [&] {
    std::string s;
    for (int i = tra(0, 5); i > 0; --i) s += PEZZI[static_cast<std::size_t>(tra(0, 5))];
    return s;
  };
  // Each optional text is absent half the time.
  auto forse = [&] { return tra(0, 1) == 1 ? std::optional<std::string>(testo()) : std::nullopt; };
  for (int i = 0; i < 2000; ++i) {
    Risposta r;
    r.protocol_version = static_cast<std::uint32_t>(tra(0, 3));
    r.success = tra(0, 1) == 1;
    r.correlation_id = forse();
    if (tra(0, 1) == 1) r.error = ErroreProtocollo{testo(), testo()};
    r.protected_text = forse();
    r.anonymized_text = forse();
    r.restored_text = forse();
    r.mapping_id = forse();
    // The count reaches up to 2^30 shifted by up to 30, about 2^60, so large 64-bit values are
    // written too.
    if (tra(0, 1) == 1) r.findings_count = static_cast<std::uint64_t>(tra(0, 1 << 30)) << tra(0, 30);
    if (tra(0, 1) == 1) r.final_scan_passed = tra(0, 1) == 1;
    if (tra(0, 1) == 1) r.reversible = tra(0, 1) == 1;
    if (tra(0, 1) == 1) {
      // The members in order are engine_version, supported_operations, supported_formats,
      // ner_status and available_vocabularies. The three lists are filled below.
      Capacita c{testo(), {}, {}, testo(), {}};
      for (int k = tra(0, 3); k > 0; --k) c.supported_operations.push_back(testo());
      for (int k = tra(0, 2); k > 0; --k) c.supported_formats.push_back(testo());
      for (int k = tra(0, 2); k > 0; --k) c.available_vocabularies.push_back(testo());
      r.capabilities = std::move(c);
    }
    r.status = forse();
    std::string accodata = "prima\n";
    // aggiungi_risposta must append exactly the text scrivi_risposta returns.
    aggiungi_risposta(accodata, r);
    ASSERT_EQ(scrivi_risposta(r), con_il_writer(r));
    ASSERT_EQ(accodata, "prima\n" + con_il_writer(r));
  }
}

}  // namespace
}  // namespace karvelon::protocollo
