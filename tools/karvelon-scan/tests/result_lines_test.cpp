/*
 * Tests the writers that turn detection results into JSON Lines: one object per entity with its
 * file, one per input line with its entities, and one summary per file counting findings by
 * printed category name. Each writer appends to a string the caller owns. Beside exact expected
 * texts, randomized rounds compare them byte for byte with json::Writer and write_entity, compare
 * the writers that take detection::reperti_da_scansione results plus the text with the
 * entity-based ones, and compare write_decimal and write_decimal_over with std::to_chars.
 */
#include "result_lines.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "karvelon/detection/scan.hpp"

namespace karvelon::scan {
namespace {

shared_types::DetectedEntity entity(std::string id, shared_types::EntityCategory category, std::uint64_t start,
                      std::string text, std::optional<std::string> placeholder,
                      bool validated) {
  shared_types::DetectedEntity e;
  e.id = std::move(id);
  e.category = category;
  e.start = start;
  e.end = start + text.size();
  e.text = std::move(text);
  e.placeholder = std::move(placeholder);
  e.validated = validated;
  return e;
}

// 16 bytes of text at 12, so end is 28 in the expected lines.
const shared_types::DetectedEntity CF = entity("cf_0", shared_types::EntityCategory::CodiceFiscale, 12, "RSSMRA85T10A562S",
                                 "[CODICE_FISCALE_1]", true);

// Keys come in the order file, id, category, start, end, text, placeholder, validated, with the
// category as the word CodiceFiscale.
TEST(EntityLines, KeysInFixedOrder) {
  std::string out;
  append_entity_lines(out, "a.txt", {CF});
  EXPECT_EQ(out,
            R"({"file":"a.txt","id":"cf_0","category":"CodiceFiscale","start":12,"end":28,)"
            R"("text":"RSSMRA85T10A562S","placeholder":"[CODICE_FISCALE_1]","validated":true})"
            "\n");
}

TEST(EntityLines, EscapesFileNameAndTextLikeTheWriter) {
  const shared_types::DetectedEntity tel = entity("tel_3", shared_types::EntityCategory::Telefono, 4, "06\t1234567",
                                    "[TELEFONO_4]", false);
  std::string out;
  append_entity_lines(out, "dir/a\"b\\perché\x01.txt", {tel});
  EXPECT_EQ(out,
            "{\"file\":\"dir/a\\\"b\\\\perché\\u0001.txt\",\"id\":\"tel_3\","
            "\"category\":\"Telefono\",\"start\":4,\"end\":14,\"text\":\"06\\t1234567\","
            "\"placeholder\":\"[TELEFONO_4]\",\"validated\":false}\n");
}

// With no placeholder the key is left out entirely rather than written as null.
TEST(EntityLines, LeavesOutAMissingPlaceholder) {
  const shared_types::DetectedEntity e = entity("x_0", shared_types::EntityCategory::Email, 3, "a@b.it", std::nullopt, true);
  std::string out;
  append_entity_lines(out, "-", {e});
  EXPECT_EQ(out,
            R"({"file":"-","id":"x_0","category":"Email","start":3,"end":9,"text":"a@b.it",)"
            R"("validated":true})"
            "\n");
}

// Lines are appended after what the string already holds; an empty entity list appends nothing at
// all.
TEST(EntityLines, OneLinePerEntityAppended) {
  const shared_types::DetectedEntity mail =
      entity("email_0", shared_types::EntityCategory::Email, 40, "è@x.it", "[EMAIL_1]", true);
  std::string out = "before\n";
  append_entity_lines(out, "f", {CF, mail});
  EXPECT_EQ(out,
            "before\n"
            R"({"file":"f","id":"cf_0","category":"CodiceFiscale","start":12,"end":28,)"
            R"("text":"RSSMRA85T10A562S","placeholder":"[CODICE_FISCALE_1]","validated":true})"
            "\n"
            R"({"file":"f","id":"email_0","category":"Email","start":40,"end":47,)"
            R"("text":"è@x.it","placeholder":"[EMAIL_1]","validated":true})"
            "\n");
  std::string none;
  append_entity_lines(none, "f", {});
  EXPECT_EQ(none, "");
}

// Per-line results carry the line number and an entities array with no file key; an empty list
// still prints a line with an empty array.
TEST(LineResult, EntitiesWithoutFile) {
  const shared_types::DetectedEntity cap = entity("cap_0", shared_types::EntityCategory::Cap, 4, "00100", "[CAP_1]", false);
  std::string out;
  append_line_result(out, 7, {});
  append_line_result(out, 8, {cap, CF});
  EXPECT_EQ(out,
            R"({"line":7,"entities":[]})"
            "\n"
            R"({"line":8,"entities":[{"id":"cap_0","category":"Cap","start":4,"end":9,)"
            R"("text":"00100","placeholder":"[CAP_1]","validated":false},)"
            R"({"id":"cf_0","category":"CodiceFiscale","start":12,"end":28,)"
            R"("text":"RSSMRA85T10A562S","placeholder":"[CODICE_FISCALE_1]","validated":true}]})"
            "\n");
}

// Counts are grouped by printed name, with keys in byte order of those names rather than in the
// order found; CodiceFiscale appears three times and counts 3.
TEST(SummaryLine, CountsByPrintedNameInByteOrder) {
  shared_types::Entities found;
  for (shared_types::EntityCategory c :
       {shared_types::EntityCategory::Telefono, shared_types::EntityCategory::CodiceFiscale, shared_types::EntityCategory::Iban,
        shared_types::EntityCategory::CodiceFiscale, shared_types::EntityCategory::Cap, shared_types::EntityCategory::NumeroContratto,
        shared_types::EntityCategory::ApiKey, shared_types::EntityCategory::CartaCredito, shared_types::EntityCategory::Nome,
        shared_types::EntityCategory::CodiceFiscale, shared_types::EntityCategory::Pec})
    found.push_back(entity("x", c, 0, "x", std::nullopt, false));
  std::string out;
  append_summary_line(out, "a\"b.txt", 1234, found);
  EXPECT_EQ(out,
            R"({"file":"a\"b.txt","bytes":1234,"findings":{"ApiKey":1,"Cap":1,)"
            R"("CartaCredito":1,"CodiceFiscale":3,"Iban":1,"Nome":1,"NumeroContratto":1,)"
            R"("Pec":1,"Telefono":1}})"
            "\n");
}

// The summary line as the JSON writer makes it from a map of printed names,
// for random counts of random categories (every count size) and file names
// that need escaping.
TEST(SummaryLine, SameBytesAsTheWriterOverAMap) {
  const std::vector<std::string> files = {"a.txt", "-", "dir/\"strano\"\\nome\t.txt", "perch\xC3\xA9.txt"};
  // A fixed seed makes the 3000 rounds the same on every run.
  std::mt19937_64 rng(29);
  for (int round = 0; round < 3000; ++round) {
    shared_types::Entities found;
    std::map<std::string_view, std::uint64_t> by_name;
    // From 0 to 12 draws of a category, possibly repeating, each adding 1 to 3 entities, so one
    // name can count up to 36; zero draws give an empty findings object.
    const int kinds = std::uniform_int_distribution<>(0, 12)(rng);
    for (int k = 0; k < kinds; ++k) {
      const auto category = static_cast<shared_types::EntityCategory>(
          std::uniform_int_distribution<std::size_t>(0, shared_types::NUMERO_CATEGORIE - 1)(rng));
      const int count = std::uniform_int_distribution<>(1, 3)(rng);
      for (int i = 0; i < count; ++i) found.push_back(entity("x", category, 0, "x", std::nullopt, false));
      // std::map keeps the names in byte order, the order the summary line must follow.
      by_name[shared_types::nome_stampato(category)] += static_cast<std::uint64_t>(count);
    }
    const std::string& file = files[static_cast<std::size_t>(round) % files.size()];
    // Shifting a random 64-bit value right by 0 to 63 bits gives numbers of every digit length.
    const std::uint64_t bytes = rng() >> std::uniform_int_distribution<int>(0, 63)(rng);
    json::Writer line;
    line.begin_object().key("file").string(file).key("bytes").unsigned_integer(bytes);
    line.key("findings").begin_object();
    for (const auto& [name, count] : by_name) line.key(name).unsigned_integer(count);
    line.end_object().end_object();
    // The prefix shows the writer appends rather than overwriting.
    std::string got = "prima\n";
    append_summary_line(got, file, bytes, found);
    ASSERT_EQ(got, "prima\n" + std::string(line.text()) + "\n") << round;
  }
}

TEST(SummaryLine, NothingFoundIsAnEmptyObject) {
  std::string out;
  append_summary_line(out, "-", 0, {});
  EXPECT_EQ(out, R"({"file":"-","bytes":0,"findings":{}})"
                 "\n");
}

// Entity lines written straight into the output are the lines the JSON
// writer makes of the same entities: every category, strings that need
// escaping (quotation marks, backslashes, control bytes, UTF-8) of lengths
// around the one-step limit, no placeholder, numbers of every size, and
// file names that need escaping.
TEST(EntityLines, SameBytesAsTheWriter) {
  // Quote, backslash, tab, control bytes, DEL, two- and four-byte UTF-8, and a 40-byte run, joined
  // to random lengths.
  const std::vector<std::string> pieces = {"a", "RSSMRA85T10A562S", "\"", "\\", "\t", std::string(1, '\x01'),
                                           "\x7f", "perch\xC3\xA9", "\xF0\x9F\x98\x80", " ", "/",
                                           std::string(40, 'x')};
  const std::vector<std::string> files = {"a.txt", "-", "dir/\"strano\"\\nome\t.txt", "perch\xC3\xA9.txt"};
  std::mt19937_64 rng(23);
  // Whole pieces are appended until wanted is reached, so a string may overshoot it by up to one
  // piece; a wanted of 0 gives an empty string.
  auto string_of = [&](std::size_t most) {
    std::string s;
    const std::size_t wanted = std::uniform_int_distribution<std::size_t>(0, most)(rng);
    while (s.size() < wanted) s += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    shared_types::Entities entities;
    const int n = std::uniform_int_distribution<>(0, 6)(rng);
    for (int i = 0; i < n; ++i) {
      // Now and then a string near or past the length written in one step.
      const bool long_one = std::uniform_int_distribution<>(0, 40)(rng) == 0;
      shared_types::DetectedEntity e;
      e.id = string_of(long_one ? 4200 : 20);
      e.text = string_of(long_one ? 4200 : 60);
      if (std::uniform_int_distribution<>(0, 3)(rng) != 0) e.placeholder = string_of(long_one ? 4200 : 30);
      // start and end are drawn separately and are not tied to the text; only agreement with
      // write_entity matters here.
      e.start = rng() >> std::uniform_int_distribution<int>(0, 63)(rng);
      e.end = rng() >> std::uniform_int_distribution<int>(0, 63)(rng);
      e.validated = (rng() & 1) != 0;
      // Any index below NUMERO_CATEGORIE may be drawn.
      e.category = static_cast<shared_types::EntityCategory>(
          std::uniform_int_distribution<std::size_t>(0, shared_types::NUMERO_CATEGORIE - 1)(rng));
      entities.push_back(std::move(e));
    }
    const std::string& file = files[static_cast<std::size_t>(round) % files.size()];
    std::string expected = "prima\n", got = "prima\n";
    for (const shared_types::DetectedEntity& e : entities) {
      json::Writer line;
      // The expected lines come from write_entity into a fresh json::Writer per entity, each
      // followed by a newline.
      write_entity(line, e, file);
      expected += line.text();
      expected += '\n';
    }
    append_entity_lines(got, file, entities);
    ASSERT_EQ(got, expected) << round;
  }
}

// The decimal writers against std::to_chars: every power of ten and its
// neighbours, and random values of every length.
TEST(WriteDecimal, SameDigitsAsToChars) {
  // 0 and the two largest values; then, for each power of ten p up to 10^18, the values p - 1, p,
  // p + 1 and 10p - 1, which surround each change in digit count.
  std::vector<std::uint64_t> values = {0, UINT64_MAX, UINT64_MAX - 1};
  for (std::uint64_t p = 1; p <= UINT64_MAX / 10; p *= 10) {
    values.push_back(p - 1), values.push_back(p), values.push_back(p + 1);
    values.push_back(p * 10 - 1);
  }
  std::mt19937_64 rng(17);
  for (int i = 0; i < 200000; ++i) values.push_back(rng() >> std::uniform_int_distribution<int>(0, 63)(rng));
  for (const std::uint64_t v : values) {
    // got has 8 spare bytes filled with '#', so any write past the digits changes a '#';
    // MAX_DECIMAL_DIGITS bounds the digits of any 64-bit value.
    char expected[MAX_DECIMAL_DIGITS], got[MAX_DECIMAL_DIGITS + 8];
    const char* e = std::to_chars(expected, expected + sizeof expected, v).ptr;
    std::memset(got, '#', sizeof got);
    const char* g = write_decimal(got, v);
    ASSERT_EQ(std::string_view(got, static_cast<std::size_t>(g - got)),
              std::string_view(expected, static_cast<std::size_t>(e - expected)));
    // The byte right after the returned end must still be '#', so write_decimal writes the digits
    // and nothing more.
    ASSERT_EQ(got[g - got], '#') << v;
    char over[MAX_DECIMAL_DIGITS];
    // write_decimal_over gets a buffer of exactly MAX_DECIMAL_DIGITS and must give the same
    // digits.
    const char* o = write_decimal_over(over, v);
    ASSERT_EQ(std::string_view(over, static_cast<std::size_t>(o - over)),
              std::string_view(expected, static_cast<std::size_t>(e - expected)));
  }
}

// The lines written from spans and numbers are the lines written from the
// entities, byte for byte, for texts with every rule, quotation marks and tabs
// inside announced codes, and file names that need escaping.
TEST(FindingLines, SameBytesAsTheEntityLines) {
  // Texts of up to 30 random pieces; some pieces hold quotes, tabs, newlines and non-ASCII bytes.
  const std::vector<std::string> pieces = {
      "cf: ", "C.F. ", "codice fiscale ", "rssmra85t10a562s", "RSSMRA85T10A562S", "rssmra\"85t10\ta562s",
      "xxxyyy00a01z000s", "tel. ", "+39 347 1234567 ", "00185 ", "Roma ", "12345678903", "cap ", " ",
      "\n", "a@b.it ", "x@pec.esempio.it ", "1234567812345670 ", "IT60X0542811101000000123456 ", "è ", "\""};
  const std::vector<std::string> files = {"a.txt", "-", "dir/\"strano\"\\nome\t.txt", "perché.txt"};
  std::mt19937 rng(5);
  int with_findings = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = std::uniform_int_distribution<>(0, 30)(rng);
    for (int i = 0; i < n; ++i) text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    const std::string& file = files[static_cast<std::size_t>(round) % files.size()];
    // The same text goes through both detection paths; scan_da_scansione takes the string,
    // reperti_da_scansione the result of ValidUtf8::check, which is dereferenced because every
    // piece is valid UTF-8.
    const shared_types::Entities entities = detection::scan_da_scansione(text);
    const auto found = detection::reperti_da_scansione(*text::ValidUtf8::check(text));
    with_findings += !entities.empty();

    std::string expected, got;
    append_entity_lines(expected, file, entities);
    // The finding writers receive the text as well as the findings, and must still match the
    // entity writers byte for byte.
    append_finding_lines(got, file, found, text);
    ASSERT_EQ(got, expected) << text;
    expected.clear(), got.clear();
    append_line_result(expected, static_cast<std::uint64_t>(round), entities);
    append_line_findings(got, static_cast<std::uint64_t>(round), found, text);
    ASSERT_EQ(got, expected) << text;
    expected.clear(), got.clear();
    // The summary's byte count is the text's size in bytes.
    append_summary_line(expected, file, text.size(), entities);
    append_findings_summary(got, file, text.size(), found);
    ASSERT_EQ(got, expected) << text;
  }
  // More than 1500 of the 2000 rounds must have findings, so most comparisons involve real lines
  // and not just empty output.
  EXPECT_GT(with_findings, 1500);
}

// Findings whose text is longer than the line written in one step, around
// that length, print as the entity lines do.
TEST(FindingLines, LongTextsLikeTheEntityLines) {
  // Local parts from 4080 to 4100 bytes and one of 70 000, each text required to yield exactly two
  // entities.
  for (const std::size_t local : {4080u, 4090u, 4091u, 4092u, 4100u, 70000u}) {
    const std::string text = "mail " + std::string(local, 'a') + "@esempio.it e " + std::string(local, 'b') + "@pec.it";
    const shared_types::Entities entities = detection::scan_da_scansione(text);
    ASSERT_EQ(entities.size(), 2u);
    const auto found = detection::reperti_da_scansione(*text::ValidUtf8::check(text));
    std::string expected, got;
    append_entity_lines(expected, "x\"y.txt", entities);
    append_finding_lines(got, "x\"y.txt", found, text);
    ASSERT_EQ(got, expected) << local;
    expected.clear(), got.clear();
    append_line_result(expected, 7, entities);
    append_line_findings(got, 7, found, text);
    ASSERT_EQ(got, expected) << local;
  }
}

}  // namespace
}  // namespace karvelon::scan
