#include "result_lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

namespace karvelon::scan {

namespace {

// The eight decimal digits of v (below 10^8, leading zeros included) as
// eight ASCII bytes, the first digit in the lowest byte: both halves of four
// digits are split at once in the lanes of one 64-bit word, then each lane
// of two digits again (divisions by multiplying: 10486 / 2^20 is exact for
// quotients by 100 below 10^4, 103 / 2^10 for quotients by 10 below 100).
std::uint64_t otto_cifre(std::uint64_t v) {
  const std::uint64_t quattro = (v / 10000) | ((v % 10000) << 32);
  const std::uint64_t centinaia = ((quattro * 10486) >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t due = ((quattro - centinaia * 100) << 16) | centinaia;
  const std::uint64_t decine = ((due * 103) >> 10) & 0x000F000F000F000FULL;
  return (((due - decine * 10) << 8) | decine) + 0x3030303030303030ULL;
}

// The last `digits` (1 to 8) of the eight bytes at `out`, exactly those
// bytes written: two stores that may overlap.
char* put_last(char* out, std::uint64_t eight, std::size_t digits) {
  const std::uint64_t first = eight >> (8 * (8 - digits));
  if (digits >= 4) {
    const auto head = static_cast<std::uint32_t>(first), tail = static_cast<std::uint32_t>(eight >> 32);
    std::memcpy(out, &head, 4);
    std::memcpy(out + digits - 4, &tail, 4);
  } else if (digits >= 2) {
    const auto head = static_cast<std::uint16_t>(first), tail = static_cast<std::uint16_t>(eight >> 48);
    std::memcpy(out, &head, 2);
    std::memcpy(out + digits - 2, &tail, 2);
  } else {
    *out = static_cast<char>(first);
  }
  return out + digits;
}

char* put(char* out, std::string_view s) {
  std::memcpy(out, s.data(), s.size());
  return out + s.size();
}

char* put_eight(char* out, std::uint64_t eight) {
  std::memcpy(out, &eight, 8);
  return out + 8;
}

}  // namespace

char* write_decimal(char* out, std::uint64_t value) {
  // The number of digits from the number of bits: bit_width * 1233 / 4096
  // (about bit_width * log10(2)) is the number of digits or one less, and
  // one comparison with a power of ten tells which. Setting the lowest bit
  // changes neither (no power of ten above one is odd) and gives zero one
  // digit.
  static constexpr std::array<std::uint64_t, 20> POWERS = [] {
    std::array<std::uint64_t, 20> t{};
    std::uint64_t p = 1;
    for (std::uint64_t& power : t) {
      power = p;
      p *= 10;
    }
    return t;
  }();
  const std::uint64_t odd = value | 1;
  const auto guess = static_cast<std::size_t>((std::bit_width(odd) * 1233) >> 12);
  const std::size_t digits = guess + 1 - (odd < POWERS[guess] ? 1 : 0);
  constexpr std::uint64_t E8 = 100000000;
  if (digits <= 8) return put_last(out, otto_cifre(value), digits);
  const std::uint64_t high = value / E8;
  const std::uint64_t low = otto_cifre(value % E8);
  if (digits <= 16) return put_eight(put_last(out, otto_cifre(high), digits - 8), low);
  // 17 to 20 digits: the first one to four, then two groups of eight.
  return put_eight(put_eight(put_last(out, otto_cifre(high / E8), digits - 16), otto_cifre(high % E8)), low);
}

char* write_decimal_over(char* out, std::uint64_t value) {
  // Below 10^8 the count of digits is where the first digit other than '0'
  // lies among the eight, the last one counting always.
  constexpr std::uint64_t E8 = 100000000;
  if (value >= E8) return write_decimal(out, value);
  const std::uint64_t eight = otto_cifre(value);
  const auto zeros = static_cast<unsigned>(std::countr_zero((eight ^ 0x3030303030303030ULL) | (1ULL << 56))) / 8;
  const std::uint64_t digits = eight >> (8 * zeros);
  std::memcpy(out, &digits, 8);
  return out + (8 - zeros);
}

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

namespace {

// A finding's text longer than this goes through append_string, which
// reserves room for it piece by piece, instead of into room for the whole
// line at six bytes a byte.
constexpr std::size_t TESTO_IN_UN_PASSO = 4096;

// `head` ({"file":…,"id": ), then the rest of the line write_entity writes
// for `entity` and a line feed, into room reserved once for the line's
// longest form; a line with a longer string than TESTO_IN_UN_PASSO is
// written by write_entity itself.
void append_entity_line(std::string& out, std::string_view head, std::string_view file,
                        const shared_types::DetectedEntity& entity) {
  const std::string_view placeholder = entity.placeholder ? std::string_view(*entity.placeholder) : std::string_view();
  if (std::max({entity.id.size(), entity.text.size(), placeholder.size()}) > TESTO_IN_UN_PASSO) {
    json::Writer line;
    write_entity(line, entity, file);
    out += line.text();
    out += '\n';
    return;
  }
  const std::string_view name = shared_types::nome_stampato(entity.category);
  constexpr std::string_view CATEGORY = ",\"category\":\"", START = "\",\"start\":", END = ",\"end\":",
                             TEXT = ",\"text\":", PLACEHOLDER = ",\"placeholder\":",
                             VALIDATED = ",\"validated\":true}\n", NOT_VALIDATED = ",\"validated\":false}\n";
  const std::size_t room = head.size() + json::string_room(entity.id.size()) + CATEGORY.size() + name.size() +
                           START.size() + END.size() + 2 * MAX_DECIMAL_DIGITS + TEXT.size() +
                           json::string_room(entity.text.size()) + PLACEHOLDER.size() +
                           json::string_room(placeholder.size()) + NOT_VALIDATED.size();
  const std::size_t written = out.size();
  out.resize_and_overwrite(written + room, [&](char* data, std::size_t) {
    char* p = put(data + written, head);
    p = json::write_string(p, entity.id);
    p = put(p, CATEGORY);
    p = put(p, name);
    p = put(p, START);
    p = write_decimal_over(p, entity.start);
    p = put(p, END);
    p = write_decimal_over(p, entity.end);
    p = put(p, TEXT);
    p = json::write_string(p, entity.text);
    if (entity.placeholder) p = json::write_string(put(p, PLACEHOLDER), placeholder);
    p = put(p, entity.validated ? VALIDATED : NOT_VALIDATED);
    return static_cast<std::size_t>(p - data);
  });
}

}  // namespace

void append_entity_lines(std::string& out, std::string_view file, const shared_types::Entities& entities) {
  append_entity_range(out, file, entities);
}

void append_entity_range(std::string& out, std::string_view file,
                         std::span<const shared_types::DetectedEntity> entities) {
  if (entities.empty()) return;
  std::string head = "{\"file\":";
  json::append_string(head, file);
  head += ",\"id\":";
  for (const shared_types::DetectedEntity& entity : entities) append_entity_line(out, head, file, entity);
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
  const char* end = write_decimal(digits, value);
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// The constant pieces of a rule's lines, each copied as one block of
// PEZZO bytes whatever its length (the room of a line has PEZZO bytes to
// spare; the next piece overwrites what lies past the end): "id":"cap_ ;
// ","category":"Cap","start": ; ,"placeholder":"[CAP_ .
constexpr std::size_t PEZZO = 48;
struct Pezzo {
  std::array<char, PEZZO> byte{};
  std::size_t size = 0;
};
struct PezziDellaRegola {
  Pezzo id, categoria, segnaposto;
};

Pezzo pezzo(std::initializer_list<std::string_view> parts) {
  Pezzo p;
  for (const std::string_view part : parts) {
    if (part.size() > PEZZO - p.size) throw std::length_error("karvelon-scan: a line piece longer than its block");
    std::memcpy(p.byte.data() + p.size, part.data(), part.size());
    p.size += part.size();
  }
  return p;
}

const PezziDellaRegola& pezzi(detection::Regola regola) {
  constexpr std::size_t REGOLE = static_cast<std::size_t>(detection::Regola::CodiceFiscaleEtichetta) + 1;
  static const std::array<PezziDellaRegola, REGOLE> table = [] {
    std::array<PezziDellaRegola, REGOLE> t;
    for (std::size_t i = 0; i < REGOLE; ++i) {
      const auto r = static_cast<detection::Regola>(i);
      t[i].id = pezzo({"\"id\":\"", detection::prefisso_id(r)});
      t[i].categoria =
          pezzo({"\",\"category\":\"", shared_types::nome_stampato(detection::categoria(r)), "\",\"start\":"});
      t[i].segnaposto = pezzo({",\"placeholder\":\"", detection::tag_segnaposto(r)});
    }
    return t;
  }();
  return table[static_cast<std::size_t>(regola)];
}

char* put(char* out, const Pezzo& p) {
  std::memcpy(out, p.byte.data(), PEZZO);
  return out + p.size;
}

// `before`, then "id":…,…,"validated":…} as write_entity writes them, after
// the opening brace (and the "file" member, when there is one), then `after`
// (one byte or none). The line is written into room reserved once for its
// longest form.
void append_fields(std::string& out, std::string_view before, const detection::Reperto& r,
                   std::string_view testo, std::string_view after) {
  const std::string_view text = testo.substr(r.start, r.end - r.start);
  const PezziDellaRegola& fissi = pezzi(r.regola);
  constexpr std::string_view END = ",\"end\":", TEXT = ",\"text\":", VALIDATED = "]\",\"validated\":true}",
                             NOT_VALIDATED = "]\",\"validated\":false}";
  const std::size_t fixed = before.size() + 3 * PEZZO + END.size() + TEXT.size() + NOT_VALIDATED.size() +
                            after.size() + 4 * MAX_DECIMAL_DIGITS;
  const std::size_t written = out.size();
  auto head = [&](char* p) {
    p = put(p, before);
    p = put(p, fissi.id);
    p = write_decimal_over(p, r.numero);
    p = put(p, fissi.categoria);
    p = write_decimal_over(p, r.start);
    p = put(p, END);
    p = write_decimal_over(p, r.end);
    return put(p, TEXT);
  };
  auto tail = [&](char* p) {
    p = put(p, fissi.segnaposto);
    p = write_decimal_over(p, std::uint64_t{r.numero} + 1);
    p = put(p, r.validated ? VALIDATED : NOT_VALIDATED);
    return put(p, after);
  };
  if (text.size() > TESTO_IN_UN_PASSO) {
    out.resize_and_overwrite(written + fixed, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(head(data + written) - data);
    });
    json::append_string(out, text);
    const std::size_t after_text = out.size();
    out.resize_and_overwrite(after_text + fixed, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(tail(data + after_text) - data);
    });
    return;
  }
  out.resize_and_overwrite(written + fixed + json::string_room(text.size()), [&](char* data, std::size_t) {
    return static_cast<std::size_t>(
        tail(json::write_string_in(head(data + written), text, testo.data() + testo.size())) - data);
  });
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
  // The findings' bytes were read long before (a long text is larger than
  // the caches): each is asked for a few findings ahead of its line.
  constexpr std::size_t AVANTI = 8;
  for (std::size_t i = 0; i < reperti.size(); ++i) {
    if (i + AVANTI < reperti.size()) __builtin_prefetch(testo.data() + reperti[i + AVANTI].start);
    append_fields(out, head, reperti[i], testo, "\n");
  }
}

void append_line_findings(std::string& out, std::uint64_t line_number,
                          std::span<const detection::Reperto> reperti, std::string_view testo) {
  out += "{\"line\":";
  append_number(out, line_number);
  out += ",\"entities\":[";
  for (std::size_t i = 0; i < reperti.size(); ++i) append_fields(out, i == 0 ? "{" : ",{", reperti[i], testo, "");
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

// Each category's place in the ascending byte order of the printed names
// (as std::string_view compares them); categories printed alike (none are)
// share a place.
struct PrintedNames {
  std::array<std::size_t, shared_types::NUMERO_CATEGORIE> place{};
  std::array<std::string_view, shared_types::NUMERO_CATEGORIE> name{};
  std::array<std::string, shared_types::NUMERO_CATEGORIE> key{};  // "Name": as the writer writes it
};

const PrintedNames& printed_names() {
  static const PrintedNames table = [] {
    PrintedNames t;
    for (std::size_t i = 0; i < t.name.size(); ++i) t.name[i] = shared_types::nome_stampato(static_cast<shared_types::EntityCategory>(i));
    for (std::size_t i = 0; i < t.name.size(); ++i)
      t.place[i] = static_cast<std::size_t>(std::count_if(t.name.begin(), t.name.end(),
                                                          [&](std::string_view other) { return other < t.name[i]; }));
    for (std::size_t i = 0; i < t.name.size(); ++i) {
      json::append_string(t.key[i], t.name[i]);
      t.key[i] += ':';
    }
    return t;
  }();
  return table;
}

void append_summary_counts(std::string& out, std::string_view file, std::uint64_t bytes,
                           const std::array<std::uint64_t, shared_types::NUMERO_CATEGORIE>& counts) {
  // {"file":…,"bytes":N,"findings":{"Name":count,…}} as the JSON writer
  // makes it from a map of printed names to counts.
  constexpr std::string_view FILE = "{\"file\":", BYTES = ",\"bytes\":", FINDINGS = ",\"findings\":{",
                             END = "}}\n";
  out += FILE;
  json::append_string(out, file);
  const PrintedNames& names = printed_names();
  // The categories found, by place, and by category within a place.
  std::array<std::pair<std::size_t, std::size_t>, shared_types::NUMERO_CATEGORIE> found;
  std::size_t kinds = 0;
  std::size_t room = BYTES.size() + MAX_DECIMAL_DIGITS + FINDINGS.size() + END.size();
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] != 0) {
      found[kinds++] = {names.place[i], i};
      room += names.key[i].size() + 1 + MAX_DECIMAL_DIGITS;
    }
  std::sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kinds));
  const std::size_t written = out.size();
  out.resize_and_overwrite(written + room, [&](char* data, std::size_t) {
    char* p = put(data + written, BYTES);
    p = write_decimal_over(p, bytes);
    p = put(p, FINDINGS);
    for (std::size_t k = 0; k < kinds; ++k) {
      // Of categories printed alike, the first one found.
      if (k > 0 && found[k].first == found[k - 1].first) continue;
      if (k > 0) *p++ = ',';
      const std::size_t category = found[k].second;
      p = put(p, names.key[category]);
      p = write_decimal_over(p, counts[category]);
    }
    p = put(p, END);
    return static_cast<std::size_t>(p - data);
  });
}

}  // namespace

}  // namespace karvelon::scan
