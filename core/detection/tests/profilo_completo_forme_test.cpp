// The full profile on the forms documents use: a table of texts and the exact
// findings expected (text and category, in order), positives and the
// numbers that are not personal data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvelon/detection/profilo_completo.hpp"
#include "test_support.hpp"

namespace karvelon::detection {
namespace {

// Expected finding for one row: the exact text taken from the input and its category. The
// defaulted == compares both members, so the vector comparison in FindsExactly fails on a wrong
// count, wrong order, wrong span or wrong category.
struct Atteso {
  std::string text;
  shared_types::EntityCategory category;
  friend bool operator==(const Atteso&, const Atteso&) = default;
};

// Printer used by gtest when a vector of Atteso differs: it shows the printed category name
// followed by the quoted text. Without it, gtest would fall back to dumping the object's bytes,
// which makes a failed row unreadable.
std::ostream& operator<<(std::ostream& os, const Atteso& a) {
  return os << shared_types::nome_stampato(a.category) << " \"" << a.text << "\"";
}

// One table row. nome is both the row's label and the suffix of the generated test name, testo is
// the input handed to scan_completo, and attesi lists the findings in the order the scan must
// return them. An empty attesi asserts that nothing at all is found.
struct Caso {
  std::string nome;
  std::string testo;
  std::vector<Atteso> attesi;
};

// Printing a Caso as just its name keeps gtest's parameter dump short. The input text is printed
// separately by FindsExactly when the comparison fails.
std::ostream& operator<<(std::ostream& os, const Caso& c) { return os << c.nome; }

using C = shared_types::EntityCategory;

const std::vector<Caso>& casi() {
  static const std::vector<Caso> tabella = {
      // IBAN
      {"iban_groups_of_four", "IBAN IT60 X054 2811 1010 0000 0123 456 intestato", {{"IT60 X054 2811 1010 0000 0123 456", C::Iban}}},
      {"iban_cin_abi_cab", "Coordinate: IT 60 X 05428 11101 000000123456.", {{"IT 60 X 05428 11101 000000123456", C::Iban}}},
      {"iban_lower_case", "iban it60x0542811101000000123456", {{"it60x0542811101000000123456", C::Iban}}},
      {"iban_line_end", "IBAN IT60 X054 2811 1010\n0000 0123 456", {{"IT60 X054 2811 1010\n0000 0123 456", C::Iban}}},
      {"iban_misread_in_cab", "IBAN IT60 X054 28I1 1010 0000 0123 456", {{"IT60 X054 28I1 1010 0000 0123 456", C::Iban}}},
      {"iban_misread_in_account", "IBAN IT60 X054 2811 1010 0000 0123 45G", {{"IT60 X054 2811 1010 0000 0123 45G", C::Iban}}},
      {"iban_grouped_wrong_check", "IBAN IT60 X054 2811 1010 0000 0123 457", {}},
      {"iban_contiguous_wrong_check_as_default", "IT60X0542811101000000123457", {{"IT60X0542811101000000123457", C::Iban}}},
      // Cards
      {"card_4444_spaces", "Carta 4111 1111 1111 1111 scad. 12/27", {{"4111 1111 1111 1111", C::CartaCredito}}},
      {"card_4444_hyphens_no_word", "POS 4111-1111-1111-1111 ROSSI", {{"4111-1111-1111-1111", C::CartaCredito}}},
      {"card_465_amex", "Amex 3782 822463 10005", {{"3782 822463 10005", C::CartaCredito}}},
      {"card_unvalidated_after_word", "carta di credito 4111 1111 1111 1112", {{"4111 1111 1111 1112", C::CartaCredito}}},
      {"card_unvalidated_without_word", "riferimento 4111 1111 1111 1112", {}},
      {"card_contiguous_luhn", "addebito 4111111111111111", {{"4111111111111111", C::CartaCredito}}},
      {"ean13_barcode_passing_luhn", "EAN 8001234567972", {}},
      {"ean13_barcode_no_word", "prodotto 8001234567972 x2", {}},
      {"payment_notice_18_digits", "Codice avviso 301000000012345676", {}},
      {"payment_notice_without_word", "pagoPA 301000000012345676", {}},
      {"card_word_on_the_line_before", "PRELIEVO BANCOMAT CARTA\n4111 1111 1111 1112 ATM", {{"4111 1111 1111 1112", C::CartaCredito}}},
      {"card_then_expiry_group", "Carta 4111 1111 1111 1111 12/27", {{"4111 1111 1111 1111", C::CartaCredito}}},
      {"card_misread_letters_and_breaks", "Carta n. 4lll 1111 11.11 1111 scade", {{"4lll 1111 11.11 1111", C::CartaCredito}}},
      {"card_misread_first_letter", "carta di credito S555 5555 5555 4444.", {{"S555 5555 5555 4444", C::CartaCredito}}},
      {"card_misread_wrong_luhn", "Carta n. 4lll 1111 11.11 1112 scade", {}},
      {"card_misread_without_word", "codice 4lll 1111 11.11 1111", {}},
      // Phones
      {"mobile_spaced", "Tel. 347 123 4567", {{"347 123 4567", C::Telefono}}},
      {"mobile_plus39", "+39 347 123 4567", {{"+39 347 123 4567", C::Telefono}}},
      {"mobile_parenthesised_39", "(+39) 347 1234567", {{"(+39) 347 1234567", C::Telefono}}},
      {"landline_0039_whole", "chiamare 0039 06 1234567", {{"0039 06 1234567", C::Telefono}}},
      {"landline_groups", "Ufficio: 02 1234 5678", {{"02 1234 5678", C::Telefono}}},
      {"landline_slash", "fax 06/1234567", {{"06/1234567", C::Telefono}}},
      {"mobile_slash", "cell. 347/1234567", {{"347/1234567", C::Telefono}}},
      {"landline_dotted", "Tel 06.1234567", {{"06.1234567", C::Telefono}}},
      {"mobile_dotted", "Mob. 347.1234567", {{"347.1234567", C::Telefono}}},
      {"landline_parenthesised", "Centralino (06) 1234567", {{"(06) 1234567", C::Telefono}}},
      {"mobile_2_2_3", "WhatsApp 347 12 34 567", {{"347 12 34 567", C::Telefono}}},
      {"toll_free", "Numero verde 800 123 456", {{"800 123 456", C::Telefono}}},
      {"toll_free_dotted", "numero verde 800.123.456", {{"800.123.456", C::Telefono}}},
      {"toll_free_without_word", "ordine 800 123 456", {}},
      {"list_without_word", "Recapiti\nMario\n3471234567\n0612345678", {{"3471234567", C::Telefono}, {"0612345678", C::Telefono}}},
      {"letter_label_t", "T 02 1234 5678", {{"02 1234 5678", C::Telefono}}},
      {"letter_label_m", "M: 347 7654321", {{"347 7654321", C::Telefono}}},
      {"sentence_window", "Per qualsiasi esigenza potete contattare la filiale al numero 02 87654321 entro oggi.",
       {{"02 87654321", C::Telefono}}},
      {"per_urgenze", "Per urgenze: 333 9876543", {{"333 9876543", C::Telefono}}},
      {"il_mio_numero", "Il mio numero: 333 9876543", {{"333 9876543", C::Telefono}}},
      {"hotel_is_not_tel", "Hotel 0612345", {}},
      {"vercelli_is_not_cell", "Vercelli 0612345", {}},
      {"immobile_is_not_mobile", "immobile 0612345", {}},
      {"telaio_is_not_tel", "Telaio 0612345", {}},
      {"date", "Tel. del 03/05/2023", {}},
      {"date_dotted", "Tel. del 03.05.2023", {}},
      {"time", "chiamare alle 10.30", {}},
      {"price", "Telefono a € 349.900", {}},
      {"amount_spaced", "importo 300 000 000", {}},
      {"invoice_number", "Tel. 06 1234567 - Fattura n. 0612345678", {{"06 1234567", C::Telefono}}},
      {"rea_number", "REA 0312345678", {}},
      {"deposit_account", "GIROCONTO DA DEPOSITO 0744160428", {}},
      {"protocol_number", "Prot. 0612345678", {}},
      {"phone_misread_prefix", "Tel. O6 1234567", {{"O6 1234567", C::Telefono}}},
      {"phone_misread_and_broken_group", "Cell. 347 12B 45 67 grazie", {{"347 12B 45 67", C::Telefono}}},
      {"phone_misread_country_code", "Il mio numero: +39 O522 54025", {{"+39 O522 54025", C::Telefono}}},
      {"phone_misread_0039", "Telefono: 0O39 080556121", {{"0O39 080556121", C::Telefono}}},
      {"phone_broken_toll_free", "numero verde 800 9 54 6I6.", {{"800 9 54 6I6", C::Telefono}}},
      {"phone_word_before_a_date", "Tel. entro il 06.05.2024", {}},
      {"misread_number_without_word", "pezzi O6 1234567", {}},
      {"misread_number_after_invoice", "tel. fattura n. O6 1234567", {}},
      // Postal codes
      {"cap_after_v_le", "V.le Monza 12, 20127 Milano", {{"V.le Monza 12", C::Indirizzo}, {"20127", C::Cap}}},
      {"cap_after_p_zza", "P.zza Garibaldi 3 - 20121 Milano", {{"P.zza Garibaldi 3", C::Indirizzo}, {"20121", C::Cap}}},
      {"cap_after_c_so", "C.so Italia 5, 10121 Torino", {{"C.so Italia 5", C::Indirizzo}, {"10121", C::Cap}}},
      {"cap_after_loc", "Loc. Pian di Sco 52026 Castelfranco", {{"52026", C::Cap}}},
      {"cap_second_line", "Piazza Duomo 1\n20121 Milano", {{"Piazza Duomo 1", C::Indirizzo}, {"20121", C::Cap}}},
      {"cap_town_province", "Spedire a: 00100 Roma (RM)", {{"00100", C::Cap}}},
      {"cap_misread_letter", "P.zza Garibaldi 3 - 2O121 Milano", {{"P.zza Garibaldi 3", C::Indirizzo}, {"2O121", C::Cap}}},
      {"cap_two_letters", "P.zza Garibaldi 3 - 2OI21 Milano", {{"P.zza Garibaldi 3", C::Indirizzo}}},
      {"five_digits_in_prose", "Sono 20121 Persone", {}},
      {"amount_after_street_without_town", "Via Roma 1 costo 20121 euro", {{"Via Roma 1", C::Indirizzo}}},
      {"cap_broken_by_space", "C.so dei Mille 35/B, 42 121 Reggio nell'Emilia", {{"C.so dei Mille 35/B", C::Indirizzo}, {"42 121", C::Cap}}},
      {"cap_broken_by_dot_on_second_line", "Via Roma 12\n2012.1 Milano", {{"Via Roma 12", C::Indirizzo}, {"2012.1", C::Cap}}},
      {"cap_after_civic_number_street_misread", "Vi.a dell'Industria 16/C, 40121 Bologna",
       {{"Vi.a dell'Industria 16/C", C::Indirizzo}, {"40121", C::Cap}}},
      {"cap_after_civic_number_only", "Dell'Industria 16/C, 40121 Bologna", {{"40121", C::Cap}}},
      {"cap_misread_first_digit", "Via Europa 16, O0185 Roma", {{"Via Europa 16", C::Indirizzo}, {"O0185", C::Cap}}},
      {"broken_number_in_prose", "Sono 42 121 Persone", {}},
      // Partita IVA
      {"piva_glued_it", "P.IVA IT12345678903", {{"IT12345678903", C::PartitaIva}}},
      {"vat_glued_it", "VAT: IT12345678903", {{"IT12345678903", C::PartitaIva}}},
      {"piva_split_after_label", "P. IVA 123 456 789 03", {{"123 456 789 03", C::PartitaIva}}},
      {"piva_country_code_then_split", "P.IVA IT123456 78903, con", {{"IT123456 78903", C::PartitaIva}}},
      {"piva_country_code_space_split", "P.IVA IT 12 3456.78903 - Tel", {{"IT 12 3456.78903", C::PartitaIva}}},
      {"piva_country_code_misread", "VAT: 1T12345678903 - Tel", {{"1T12345678903", C::PartitaIva}}},
      {"piva_lower_l_for_one", "Partita IVA: l2345678903 - Tel", {{"l2345678903", C::PartitaIva}}},
      {"piva_two_misread_letters", "P. IVA n. l234S67B903,", {}},
      {"piva_split_after_article", "IVA inclusa.\nArt. 1234567890.3 - 6 pz", {}},
      {"piva_misread_fails_check", "P.IVA IT123456 78904", {}},
      {"piva_unlabelled_valid", "fornitore 12345678903", {{"12345678903", C::PartitaIva}}},
      {"article_code_unlabelled", "Cod. art. 12345678900", {}},
      {"article_code_passing_check", "Art. 12345678903 - 5 pz", {}},
      {"article_code_after_vat_included", "Totale 96,00 IVA inclusa.\nArt. 12345678903 - 6 pz", {}},
      {"reference_number_passing_check", "rif. 12345678903", {}},
      {"piva_number_after_label", "P.IVA n. 12345678903", {{"12345678903", C::PartitaIva}}},
      {"label_announces_its_number_only",
       "P.IVA 87872170540 - Tel. +39 02 2476087",
       {{"87872170540", C::PartitaIva}, {"+39 02 2476087", C::Telefono}}},
      {"piva_labelled_unvalidated_as_default", "Partita IVA 12345678900", {{"12345678900", C::PartitaIva}}},
      {"split_without_label", "pezzi 123 456 789 03", {}},
      // Codice fiscale
      {"cf_lower_case_no_label", "intestato a rssmra85t10a562s", {{"rssmra85t10a562s", C::CodiceFiscale}}},
      {"cf_grouped_no_label", "SRP MLN 55P60 G224H", {{"SRP MLN 55P60 G224H", C::CodiceFiscale}}},
      {"cf_grouped_lower", "srp mln 55p60 g224h", {{"srp mln 55p60 g224h", C::CodiceFiscale}}},
      {"cf_boxes", "R S S M R A 8 5 T 1 0 A 5 6 2 S", {{"R S S M R A 8 5 T 1 0 A 5 6 2 S", C::CodiceFiscale}}},
      {"cf_line_end", "RSSMRA85T10\nA562S", {{"RSSMRA85T10\nA562S", C::CodiceFiscale}}},
      {"cf_ocr_dot", "RSSMRA85T.10A562S", {{"RSSMRA85T.10A562S", C::CodiceFiscale}}},
      {"cf_grouped_misread", "RSS MRA 85T1O A562S", {{"RSS MRA 85T1O A562S", C::CodiceFiscale}}},
      {"cf_grouped_wrong_check", "RSS MRA 85T10 A562T", {}},
      {"cf_strict_wrong_check_as_default", "RSSMRA85T10A562T", {{"RSSMRA85T10A562T", C::CodiceFiscale}}},
      // E-mail and PEC
      {"pec_provider_domain", "mario.rossi@legalmail.it", {{"mario.rossi@legalmail.it", C::Pec}}},
      {"pec_provider_subdomain", "studio@cert.legalmail.it", {{"studio@cert.legalmail.it", C::Pec}}},
      {"pec_provider_misread", "PEC: beta@cert.lega1mail.it", {{"beta@cert.lega1mail.it", C::Pec}}},
      {"pec_provider_dot_inserted", "PEC: delta@a.rubapec.it", {{"delta@a.rubapec.it", C::Pec}}},
      {"pec_label_split", "a studio@p.ec.ordineavvocati.it", {{"studio@p.ec.ordineavvocati.it", C::Pec}}},
      {"pec_message_id_misread", "messaggio: op.ec1123.4154979.36167.223.1.53@pec.aruba.it", {}},
      {"pec_message_id_broken_by_space", "messaggio: opec68236.5597946 308.983.1.53@pec.aruba.it", {}},
      {"numeric_name_is_an_address", "scrivere a 12.34@example.it", {{"12.34@example.it", C::Email}}},
      // As text recognition leaves them.
      {"space_before_at", "e-mail paolo.colombo @libero.it, grazie", {{"paolo.colombo @libero.it", C::Email}}},
      {"space_before_tld_stop", "scrivi a alessandro.ricci@libero .it.", {{"alessandro.ricci@libero .it", C::Email}}},
      {"tld_split", "A: enrico.greco@tiscali.i.t|", {{"enrico.greco@tiscali.i.t", C::Email}}},
      {"digits_split_from_name", "A: sara.lombardi 78@gmail.com|", {{"sara.lombardi 78@gmail.com", C::Email}}},
      {"digits_split_in_name", "E-mail: andrea.lombardi7 3(at)hotmail.it|", {{"andrea.lombardi7 3(at)hotmail.it", C::Email}}},
      {"marker_with_space", "mariocosta [at ] outlook [dot.] it.", {{"mariocosta [at ] outlook [dot.] it", C::Email}}},
      {"marker_with_stop", "cami1la.rossi80(a.t)yahoo .it", {{"cami1la.rossi80(a.t)yahoo .it", C::Email}}},
      {"pec_space_before_stop", "PEC: studio@cert .legalmail.it|", {{"studio@cert .legalmail.it", C::Pec}}},
      {"pec_message_id_spaced_tail", "opec12345.20200101120000.12345.037 .1.53@pec.aruba.it", {}},
      {"word_then_digit_name", "scrivere a 12@example.it", {{"12@example.it", C::Email}}},
      {"one_letter_tld", "mario@example.i", {}},
      {"pec_split_across_unrelated_labels", "mario@spe.c.it", {{"mario@spe.c.it", C::Email}}},
      {"pec_label_first", "ufficio@pec.comune.roma.it", {{"ufficio@pec.comune.roma.it", C::Pec}}},
      {"pec_label_inside", "studio@rossi.pec.it", {{"studio@rossi.pec.it", C::Pec}}},
      {"pec_substring_is_email", "info@respectful.it", {{"info@respectful.it", C::Email}}},
      {"specchiera_is_email", "vendite@specchiera.com", {{"vendite@specchiera.com", C::Email}}},
      {"pec_message_id", "Message-ID: opec210312.20210315123456.12345.1.1@pec.aruba.it", {}},
      {"obfuscated_brackets", "scrivere a nome [at] dominio [dot] it oggi", {{"nome [at] dominio [dot] it", C::Email}}},
      {"obfuscated_parentheses", "nome(at)dominio.it", {{"nome(at)dominio.it", C::Email}}},
      {"obfuscated_pec", "studio(AT)arubapec.it", {{"studio(AT)arubapec.it", C::Pec}}},
      {"at_without_domain", "nome [at] casa", {}},
  };
  // Callers get a reference to the single static table, never a copy built per call.
  return tabella;
}

// Empty fixture: TEST_P needs a TestWithParam class to pull each Caso through GetParam.
class FormeCompleto : public ::testing::TestWithParam<Caso> {};

// One instance of this test runs for every table row. It runs the full profile on the row's input
// and keeps only text and category of each finding, so ids, placeholders and the validated flag do
// not affect this comparison.
TEST_P(FormeCompleto, FindsExactly) {
  const Caso& c = GetParam();
  std::vector<Atteso> trovati;
  for (const shared_types::DetectedEntity& e : scan_completo(c.testo)) {
    // Checks that each reported span [start, end) cuts out exactly the reported text, so offsets
    // and text cannot drift apart. std::string::substr throws std::out_of_range when start is past
    // the end of the input, which makes a bad offset fail the test instead of passing silently.
    EXPECT_EQ(e.text, c.testo.substr(e.start, e.end - e.start));
    trovati.push_back({e.text, e.category});
  }
  // Compares the whole list at once, so both extra and missing findings fail. The streamed input
  // text shows which row went wrong even when its name is not enough.
  EXPECT_EQ(trovati, c.attesi) << c.testo;
}

// Each row becomes one test named after nome. gtest requires those names to be unique and made
// only of letters, digits and underscores, which is why every nome in the table uses that form.
INSTANTIATE_TEST_SUITE_P(Tabella, FormeCompleto, ::testing::ValuesIn(casi()),
                         [](const auto& p) { return p.param.nome; });

// Checks the numbering on one input holding two IBANs (grouped, then contiguous) and two phone
// numbers. The ids count from zero within each rule, giving iban_0, iban_1 and tel_0. Placeholders
// count from one within each category, so the second phone, the fourth finding overall, gets
// [TELEFONO_2].
TEST(FormeCompleto, NumbersEachRuleOnItsOwn) {
  const shared_types::Entities lista = scan_completo("IBAN IT60 X054 2811 1010 0000 0123 456, IT60X0542811101000000123456, "
                                       "tel. 347 123 4567 e 06 1234567");
  // ASSERT rather than EXPECT: if the count is wrong, the test stops here before lista[3] is
  // indexed past the end.
  ASSERT_EQ(lista.size(), 4u);
  EXPECT_EQ(lista[0].id, "iban_0");
  EXPECT_EQ(lista[0].placeholder, "[IBAN_1]");
  EXPECT_EQ(lista[1].id, "iban_1");
  EXPECT_EQ(lista[2].id, "tel_0");
  EXPECT_EQ(lista[3].placeholder, "[TELEFONO_2]");
}

// The validated flag reflects the format checks, not merely the fact that something was reported.
// The IBAN's check passes. The card digits fail theirs: the table's card_unvalidated_without_word
// row shows they are not reported without a nearby word. Here they are still reported because
// "Carta:" precedes them.
TEST(FormeCompleto, ValidatedFollowsTheChecks) {
  const shared_types::Entities lista = scan_completo("IBAN IT60 X054 2811 1010 0000 0123 456 Carta: 4111 1111 1111 1112");
  // Exactly two findings are required first, so the two indexed reads below cannot go out of
  // range.
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_TRUE(lista[0].validated);
  EXPECT_FALSE(lista[1].validated);
}

}  // namespace
}  // namespace karvelon::detection
