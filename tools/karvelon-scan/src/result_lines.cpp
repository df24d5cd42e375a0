#include "karvelon/scan/result_lines.hpp"

#include <array>
#include <map>

namespace karvelon::scan {

void write_entity(json::Writer& out, const DetectedEntity& entity,
                  std::optional<std::string_view> file) {
  out.begin_object();
  if (file) out.key("file").string(*file);
  out.key("id").string(entity.id);
  out.key("category").string(nome_stampato(entity.category));
  out.key("start").unsigned_integer(entity.start);
  out.key("end").unsigned_integer(entity.end);
  out.key("text").string(entity.text);
  if (entity.placeholder) out.key("placeholder").string(*entity.placeholder);
  out.key("validated").boolean(entity.validated);
  out.end_object();
}

void append_entity_lines(std::string& out, std::string_view file, const Entities& entities) {
  for (const DetectedEntity& entity : entities) {
    json::Writer line;
    write_entity(line, entity, file);
    out += line.text();
    out += '\n';
  }
}

void append_line_result(std::string& out, std::uint64_t line_number, const Entities& entities) {
  json::Writer line;
  line.begin_object().key("line").unsigned_integer(line_number).key("entities").begin_array();
  for (const DetectedEntity& entity : entities) write_entity(line, entity, std::nullopt);
  line.end_array().end_object();
  out += line.text();
  out += '\n';
}

void append_summary_line(std::string& out, std::string_view file, std::uint64_t bytes,
                         const Entities& entities) {
  std::array<std::uint64_t, NUMERO_CATEGORIE> counts{};
  for (const DetectedEntity& entity : entities) {
    const auto index = static_cast<std::size_t>(entity.category);
    if (index < counts.size()) ++counts[index];
  }
  // Printed names compare byte by byte as std::string_view does.
  std::map<std::string_view, std::uint64_t> by_name;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] != 0) by_name.emplace(nome_stampato(static_cast<EntityCategory>(i)), counts[i]);

  json::Writer line;
  line.begin_object().key("file").string(file).key("bytes").unsigned_integer(bytes);
  line.key("findings").begin_object();
  for (const auto& [name, count] : by_name) line.key(name).unsigned_integer(count);
  line.end_object().end_object();
  out += line.text();
  out += '\n';
}

}  // namespace karvelon::scan
