// The JSON lines that karvelon-scan prints: one per entity, one per input
// line (--per-line) or one per input (--summary). Every line ends with a
// line feed and is appended to `out`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "karvelon/detection/reperto.hpp"
#include "karvelon/json/writer.hpp"
#include "karvelon/shared_types/detected_entity.hpp"

namespace karvelon::scan {

// Writes `value` in decimal at `out` (room for MAX_DECIMAL_DIGITS bytes), as
// std::to_chars does; returns the end of what it wrote.
inline constexpr std::size_t MAX_DECIMAL_DIGITS = 20;
char* write_decimal(char* out, std::uint64_t value);
// The same digits, but the bytes after them, up to out + MAX_DECIMAL_DIGITS,
// may be overwritten (for room the next piece of a line fills anyway).
char* write_decimal_over(char* out, std::uint64_t value);

// One entity as an object: "file" (when given), "id", "category", "start",
// "end", "text", "placeholder" (left out when the entity has none),
// "validated".
void write_entity(json::Writer& out, const shared_types::DetectedEntity& entity,
                  std::optional<std::string_view> file);

// {"file":…,"id":…,…} for every entity of one input, one line each; the
// second form for some of them.
void append_entity_lines(std::string& out, std::string_view file,
                         const shared_types::Entities& entities);
void append_entity_range(std::string& out, std::string_view file,
                         std::span<const shared_types::DetectedEntity> entities);

// {"line":N,"entities":[…]} for one line of the input, entities without "file".
void append_line_result(std::string& out, std::uint64_t line_number,
                        const shared_types::Entities& entities);

// {"file":…,"bytes":N,"findings":{"Category":count,…}}: categories by printed
// name in ascending byte order, only those found.
void append_summary_line(std::string& out, std::string_view file,
                         std::uint64_t bytes, const shared_types::Entities& entities);

// The same three kinds of line from findings given as spans and numbers
// (`testo` is the text they were found in), written straight into `out`
// without building an entity or a line apart.
void append_finding_lines(std::string& out, std::string_view file,
                          std::span<const detection::Reperto> reperti, std::string_view testo);
void append_line_findings(std::string& out, std::uint64_t line_number,
                          std::span<const detection::Reperto> reperti, std::string_view testo);
void append_findings_summary(std::string& out, std::string_view file, std::uint64_t bytes,
                             std::span<const detection::Reperto> reperti);

}  // namespace karvelon::scan
