// The `karvelon._karvelon` extension module: the detector for Python.
//
// Text crosses the boundary once, as UTF-8: a `str` lends the UTF-8 buffer
// Python keeps for it, a `bytes` object lends its own bytes, and neither is
// copied. The scan runs with the interpreter lock released, so Python threads
// scan in parallel; findings become Python objects after it, under the lock.
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/detection/scan.hpp"
#include "karvelon/names/riconoscitore_nomi.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace py = pybind11;

namespace karvelon::python {
namespace {

constexpr const char* NOT_UTF8 = "il contenuto non è UTF-8";

// One finding as Python sees it: the entity plus its code-point span.
struct Finding {
  std::string id;
  std::string category;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t char_start = 0;
  std::uint64_t char_end = 0;
  std::string text;
  std::optional<std::string> placeholder;
  bool validated = false;

  friend bool operator==(const Finding&, const Finding&) = default;
};

// The UTF-8 bytes of `text`, owned by `text` (Python caches them in the
// object). Raises UnicodeEncodeError, a ValueError, for lone surrogates.
std::string_view utf8_of(const py::str& text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (data == nullptr) throw py::error_already_set();
  return {data, static_cast<std::size_t>(size)};
}

std::string_view bytes_of(const py::bytes& data) {
  char* buffer = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(data.ptr(), &buffer, &size) != 0) throw py::error_already_set();
  return {buffer, static_cast<std::size_t>(size)};
}

// The person-name recogniser with the built-in vocabularies, loaded on the
// first full scan and kept for the life of the process (threads share it).
const std::expected<std::shared_ptr<const nomi::RiconoscitoreNomi>, std::string>& built_in_names() {
  static const auto recogniser = nomi::RiconoscitoreNomi::carica({});
  return recogniser;
}

// The detector's list for valid UTF-8 `testo`; the caller holds no lock.
// The full profile fails only when the built-in vocabularies cannot be
// loaded, with their error text.
std::expected<Entities, std::string> detect(std::string_view testo, bool full) {
  if (!full) return detection::scan_da_scansione(testo);
  const auto& names = built_in_names();
  if (!names) return std::unexpected(names.error());
  return detection::scan_completo(testo, names->get());
}

// Code points in testo[from, to): every byte that does not continue a
// sequence starts one.
std::uint64_t code_points(std::string_view testo, std::uint64_t from, std::uint64_t to) {
  std::uint64_t count = 0;
  for (std::uint64_t i = from; i < to; ++i)
    if ((static_cast<unsigned char>(testo[i]) & 0xC0) != 0x80) ++count;
  return count;
}

// Findings with code-point offsets, in one pass over the text when the
// entities come in increasing `start` (as the detector returns them).
std::vector<Finding> to_findings(std::string_view testo, Entities entities) {
  std::vector<Finding> findings;
  findings.reserve(entities.size());
  std::uint64_t byte_at = 0;   // a character boundary already counted up to
  std::uint64_t chars_at = 0;  // code points before byte_at
  for (DetectedEntity& e : entities) {
    if (e.start < byte_at) byte_at = chars_at = 0;
    chars_at += code_points(testo, byte_at, e.start);
    byte_at = e.start;
    Finding f;
    f.id = std::move(e.id);
    f.category = std::string(nome_stampato(e.category));
    f.start = e.start;
    f.end = e.end;
    f.char_start = chars_at;
    f.char_end = chars_at + code_points(testo, e.start, e.end);
    f.text = std::move(e.text);
    f.placeholder = std::move(e.placeholder);
    f.validated = e.validated;
    findings.push_back(std::move(f));
  }
  return findings;
}

std::vector<Finding> scan_view(std::string_view testo, bool full, bool check_utf8) {
  bool valid = true;
  std::expected<Entities, std::string> entities;
  {
    py::gil_scoped_release unlocked;
    if (check_utf8) valid = text::is_valid_utf8(testo);
    if (valid) entities = detect(testo, full);
  }
  if (!valid) throw py::value_error(NOT_UTF8);
  if (!entities) throw std::runtime_error(entities.error());
  py::gil_scoped_release unlocked;
  return to_findings(testo, std::move(*entities));
}

// Counts per printed category name, names in ascending byte order.
py::dict summary_of(std::string_view testo, bool full) {
  std::map<std::string_view, std::uint64_t> counts;
  std::expected<Entities, std::string> entities;
  {
    py::gil_scoped_release unlocked;
    entities = detect(testo, full);
    if (entities)
      for (const DetectedEntity& e : *entities) ++counts[nome_stampato(e.category)];
  }
  if (!entities) throw std::runtime_error(entities.error());
  py::dict result;
  for (const auto& [name, count] : counts) result[py::str(name.data(), name.size())] = count;
  return result;
}

py::object optional_str(const std::optional<std::string>& value) {
  if (!value) return py::none();
  return py::str(*value);
}

}  // namespace
}  // namespace karvelon::python

PYBIND11_MODULE(_karvelon, m) {
  using karvelon::python::Finding;
  namespace kp = karvelon::python;

  m.doc() =
      "Finds Italian personal data in text: codici fiscali, partite IVA, IBANs,\n"
      "payment cards, e-mail and PEC addresses, phone numbers, postal codes.\n"
      "\n"
      "Every function takes text of any length and never changes it. The scan\n"
      "runs without the interpreter lock, so threads scan in parallel.";

  py::class_<Finding>(m, "Finding",
                      "One span of personal data found in a text.\n"
                      "\n"
                      "`start` and `end` are byte offsets into the UTF-8 text (end excluded),\n"
                      "as in every other Karvelon program; `char_start` and `char_end` are\n"
                      "code-point offsets, so that text[f.char_start:f.char_end] == f.text\n"
                      "for the str that was scanned.")
      .def(py::init([](std::string id, std::string category, std::uint64_t start, std::uint64_t end,
                       std::uint64_t char_start, std::uint64_t char_end, std::string text,
                       std::optional<std::string> placeholder, bool validated) {
             return Finding{std::move(id), std::move(category), start, end, char_start, char_end,
                            std::move(text), std::move(placeholder), validated};
           }),
           py::kw_only(), py::arg("id"), py::arg("category"), py::arg("start"), py::arg("end"),
           py::arg("char_start"), py::arg("char_end"), py::arg("text"), py::arg("placeholder"),
           py::arg("validated"))
      .def_readonly("id", &Finding::id, "The rule's prefix and a 0-based index: \"cf_0\".")
      .def_readonly("category", &Finding::category, "The category's name: \"CodiceFiscale\".")
      .def_readonly("start", &Finding::start, "Byte offset of the first byte in the UTF-8 text.")
      .def_readonly("end", &Finding::end, "Byte offset one past the last byte.")
      .def_readonly("char_start", &Finding::char_start, "Code-point offset of the first character.")
      .def_readonly("char_end", &Finding::char_end, "Code-point offset one past the last character.")
      .def_readonly("text", &Finding::text, "The text found: bytes [start, end) decoded.")
      .def_property_readonly(
          "placeholder", [](const Finding& f) { return kp::optional_str(f.placeholder); },
          "What stands in for the text when it is protected: \"[CODICE_FISCALE_1]\"; None when\n"
          "the rule gives none.")
      .def_readonly("validated", &Finding::validated,
                    "Whether a check digit or checksum confirmed the finding.")
      .def(py::self == py::self)
      .def("__hash__", [](const Finding& f) {
        return py::hash(py::make_tuple(f.id, f.category, f.start, f.end, f.text));
      })
      .def("__repr__",
           [](const Finding& f) {
             return py::str("Finding(category={!r}, start={}, end={}, char_start={}, char_end={}, "
                            "text={!r}, placeholder={!r}, validated={})")
                 .format(f.category, f.start, f.end, f.char_start, f.char_end, f.text,
                         kp::optional_str(f.placeholder), f.validated);
           })
      .def(py::pickle(
          [](const Finding& f) {
            return py::make_tuple(f.id, f.category, f.start, f.end, f.char_start, f.char_end,
                                  f.text, kp::optional_str(f.placeholder), f.validated);
          },
          [](const py::tuple& t) {
            if (t.size() != 9) throw py::value_error("stato di Finding non valido");
            return Finding{t[0].cast<std::string>(), t[1].cast<std::string>(),
                           t[2].cast<std::uint64_t>(), t[3].cast<std::uint64_t>(),
                           t[4].cast<std::uint64_t>(), t[5].cast<std::uint64_t>(),
                           t[6].cast<std::string>(), t[7].cast<std::optional<std::string>>(),
                           t[8].cast<bool>()};
          }));

  m.def(
      "scan",
      [](const py::str& text, bool full) {
        return kp::scan_view(kp::utf8_of(text), full, /*check_utf8=*/false);
      },
      py::arg("text"), py::arg("full") = false,
      "The findings in `text`, in increasing `start`, without overlaps.\n"
      "\n"
      "With full=False the list is karvelon-scan's for the same text. With\n"
      "full=True it is the full profile's: also the forms real documents use\n"
      "(grouped IBANs and cards, spaced phone numbers, split codes ...) and\n"
      "person names (NomeCompleto, Nome, Cognome) from the built-in\n"
      "vocabularies, which are loaded on the first full scan. A str holding\n"
      "lone surrogates cannot be UTF-8 and raises UnicodeEncodeError (a\n"
      "ValueError).");

  m.def(
      "scan_bytes",
      [](const py::bytes& data, bool full) {
        return kp::scan_view(kp::bytes_of(data), full, /*check_utf8=*/true);
      },
      py::arg("data"), py::arg("full") = false,
      "The findings in UTF-8 `data`, as scan() gives them for the decoded text\n"
      "(char offsets count the decoded code points). Bytes that are not UTF-8\n"
      "raise ValueError and are not scanned.");

  m.def(
      "summary",
      [](const py::str& text, bool full) { return kp::summary_of(kp::utf8_of(text), full); },
      py::arg("text"), py::arg("full") = false,
      "How many findings scan(text, full) gives per category: {\"Email\": 2, ...},\n"
      "only categories found, names in ascending order.");
}
