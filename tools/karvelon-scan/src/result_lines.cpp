#include "result_lines.hpp"

#include <array>
#include <charconv>
#include <map>

namespace karvelon::scan {

void write_entity(json::Writer& out, const shared_types::DetectedEntity& entity,
                  std::optional<std::string_view> file) {
  out.begin_object();
  if (file) out.key("file").string(*file);
  out.key("id").string(entity.id);
  out.key("category").string(shared_types::nome_stampato(entity.category));
  out.key("start").unsigned_integer(entity.start);
  out.key("end").unsigned_integer(entity.end);
  out.key("text").string(entity.text);
  if (entity.placeholder) out.key("placeholder").string(*entity.placeholder);
  out.key("validated").boolean(entity.validated);
  out.end_object();
}

void append_entity_lines(std::string& out, std::string_view file, const shared_types::Entities& entities) {
  for (const shared_types::DetectedEntity& entity : entities) {
    json::Writer line;
    write_entity(line, entity, file);
    out += line.text();
    out += '\n';
  }
}

void append_line_result(std::string& out, std::uint64_t line_number, const shared_types::Entities& entities) {
  json::Writer line;
  line.begin_object().key("line").unsigned_integer(line_number).key("entities").begin_array();
  for (const shared_types::DetectedEntity& entity : entities) write_entity(line, entity, std::nullopt);
  line.end_array().end_object();
  out += line.text();
  out += '\n';
}

namespace {

void append_number(std::string& out, std::uint64_t value) {
  char digits[20];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// "id":…,…,"validated":…} as write_entity writes them, after the opening
// brace (and the "file" member, when there is one).
void append_fields(std::string& out, const detection::Reperto& r, std::string_view testo) {
  out += "\"id\":\"";
  out += detection::prefisso_id(r.regola);
  append_number(out, r.numero);
  out += "\",\"category\":\"";
  out += shared_types::nome_stampato(detection::categoria(r.regola));
  out += "\",\"start\":";
  append_number(out, r.start);
  out += ",\"end\":";
  append_number(out, r.end);
  out += ",\"text\":";
  json::append_string(out, testo.substr(r.start, r.end - r.start));
  out += ",\"placeholder\":\"";
  out += detection::tag_segnaposto(r.regola);
  append_number(out, std::uint64_t{r.numero} + 1);
  out += r.validated ? "]\",\"validated\":true}" : "]\",\"validated\":false}";
}

void append_summary_counts(std::string& out, std::string_view file, std::uint64_t bytes,
                           const std::array<std::uint64_t, shared_types::NUMERO_CATEGORIE>& counts);

}  // namespace

void append_finding_lines(std::string& out, std::string_view file,
                          std::span<const detection::Reperto> reperti, std::string_view testo) {
  if (reperti.empty()) return;
  std::string head = "{\"file\":";
  json::append_string(head, file);
  head += ',';
  for (const detection::Reperto& r : reperti) {
    out += head;
    append_fields(out, r, testo);
    out += '\n';
  }
}

void append_line_findings(std::string& out, std::uint64_t line_number,
                          std::span<const detection::Reperto> reperti, std::string_view testo) {
  out += "{\"line\":";
  append_number(out, line_number);
  out += ",\"entities\":[";
  for (std::size_t i = 0; i < reperti.size(); ++i) {
    out += i == 0 ? "{" : ",{";
    append_fields(out, reperti[i], testo);
  }
  out += "]}\n";
}

void append_findings_summary(std::string& out, std::string_view file, std::uint64_t bytes,
                             std::span<const detection::Reperto> reperti) {
  std::array<std::uint64_t, shared_types::NUMERO_CATEGORIE> counts{};
  for (const detection::Reperto& r : reperti) ++counts[static_cast<std::size_t>(detection::categoria(r.regola))];
  append_summary_counts(out, file, bytes, counts);
}

void append_summary_line(std::string& out, std::string_view file, std::uint64_t bytes,
                         const shared_types::Entities& entities) {
  std::array<std::uint64_t, shared_types::NUMERO_CATEGORIE> counts{};
  for (const shared_types::DetectedEntity& entity : entities) {
    const auto index = static_cast<std::size_t>(entity.category);
    if (index < counts.size()) ++counts[index];
  }
  append_summary_counts(out, file, bytes, counts);
}

namespace {

void append_summary_counts(std::string& out, std::string_view file, std::uint64_t bytes,
                           const std::array<std::uint64_t, shared_types::NUMERO_CATEGORIE>& counts) {
  // Printed names compare byte by byte as std::string_view does.
  std::map<std::string_view, std::uint64_t> by_name;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] != 0) by_name.emplace(shared_types::nome_stampato(static_cast<shared_types::EntityCategory>(i)), counts[i]);

  json::Writer line;
  line.begin_object().key("file").string(file).key("bytes").unsigned_integer(bytes);
  line.key("findings").begin_object();
  for (const auto& [name, count] : by_name) line.key(name).unsigned_integer(count);
  line.end_object().end_object();
  out += line.text();
  out += '\n';
}

}  // namespace

}  // namespace karvelon::scan
