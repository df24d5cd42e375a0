#include "karvelon/scan/result_lines.hpp"

#include <gtest/gtest.h>

namespace karvelon::scan {
namespace {

DetectedEntity entity(std::string id, EntityCategory category, std::uint64_t start,
                      std::string text, std::optional<std::string> placeholder,
                      bool validated) {
  DetectedEntity e;
  e.id = std::move(id);
  e.category = category;
  e.start = start;
  e.end = start + text.size();
  e.text = std::move(text);
  e.placeholder = std::move(placeholder);
  e.validated = validated;
  return e;
}

const DetectedEntity CF = entity("cf_0", EntityCategory::CodiceFiscale, 12, "RSSMRA85T10A562S",
                                 "[CODICE_FISCALE_1]", true);

TEST(EntityLines, KeysInFixedOrder) {
  std::string out;
  append_entity_lines(out, "a.txt", {CF});
  EXPECT_EQ(out,
            R"({"file":"a.txt","id":"cf_0","category":"CodiceFiscale","start":12,"end":28,)"
            R"("text":"RSSMRA85T10A562S","placeholder":"[CODICE_FISCALE_1]","validated":true})"
            "\n");
}

TEST(EntityLines, EscapesFileNameAndTextLikeTheWriter) {
  const DetectedEntity tel = entity("tel_3", EntityCategory::Telefono, 4, "06\t1234567",
                                    "[TELEFONO_4]", false);
  std::string out;
  append_entity_lines(out, "dir/a\"b\\perché\x01.txt", {tel});
  EXPECT_EQ(out,
            "{\"file\":\"dir/a\\\"b\\\\perché\\u0001.txt\",\"id\":\"tel_3\","
            "\"category\":\"Telefono\",\"start\":4,\"end\":14,\"text\":\"06\\t1234567\","
            "\"placeholder\":\"[TELEFONO_4]\",\"validated\":false}\n");
}

TEST(EntityLines, LeavesOutAMissingPlaceholder) {
  const DetectedEntity e = entity("x_0", EntityCategory::Email, 3, "a@b.it", std::nullopt, true);
  std::string out;
  append_entity_lines(out, "-", {e});
  EXPECT_EQ(out,
            R"({"file":"-","id":"x_0","category":"Email","start":3,"end":9,"text":"a@b.it",)"
            R"("validated":true})"
            "\n");
}

TEST(EntityLines, OneLinePerEntityAppended) {
  const DetectedEntity mail =
      entity("email_0", EntityCategory::Email, 40, "è@x.it", "[EMAIL_1]", true);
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

TEST(LineResult, EntitiesWithoutFile) {
  const DetectedEntity cap = entity("cap_0", EntityCategory::Cap, 4, "00100", "[CAP_1]", false);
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

TEST(SummaryLine, CountsByPrintedNameInByteOrder) {
  Entities found;
  for (EntityCategory c :
       {EntityCategory::Telefono, EntityCategory::CodiceFiscale, EntityCategory::Iban,
        EntityCategory::CodiceFiscale, EntityCategory::Cap, EntityCategory::NumeroContratto,
        EntityCategory::ApiKey, EntityCategory::CartaCredito, EntityCategory::Nome,
        EntityCategory::CodiceFiscale, EntityCategory::Pec})
    found.push_back(entity("x", c, 0, "x", std::nullopt, false));
  std::string out;
  append_summary_line(out, "a\"b.txt", 1234, found);
  EXPECT_EQ(out,
            R"({"file":"a\"b.txt","bytes":1234,"findings":{"ApiKey":1,"Cap":1,)"
            R"("CartaCredito":1,"CodiceFiscale":3,"Iban":1,"Nome":1,"NumeroContratto":1,)"
            R"("Pec":1,"Telefono":1}})"
            "\n");
}

TEST(SummaryLine, NothingFoundIsAnEmptyObject) {
  std::string out;
  append_summary_line(out, "-", 0, {});
  EXPECT_EQ(out, R"({"file":"-","bytes":0,"findings":{}})"
                 "\n");
}

}  // namespace
}  // namespace karvelon::scan
