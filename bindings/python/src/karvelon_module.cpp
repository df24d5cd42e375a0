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

#include "karvelon/bridge/configurazione.hpp"
#include "karvelon/bridge/deposito.hpp"
#include "karvelon/bridge/motore.hpp"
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

// What every Engine method raises: the system's error text.
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <class T>
T value_or_raise(std::expected<T, std::string> result) {
  if (!result) throw EngineError(result.error());
  return std::move(*result);
}

// The protection engine with its own mapping store, as karvelon-bridge runs
// it: with full=True the full profile and the person-name recogniser (the
// built-in vocabularies plus the user's files), otherwise the default engine,
// which refuses to protect or anonymize. Threads may share one Engine.
class Engine {
 public:
  Engine(bool full, const std::vector<std::string>& vocabularies) {
    if (full) {
      configurazione_ = value_or_raise(motore::configurazione_completa(vocabularies));
    } else if (!vocabularies.empty()) {
      throw EngineError("vocabularies si usano solo con full=True");
    }
    motore_ = motore::Motore(configurazione_);
    deposito_ = motore::Deposito::nuovo(configurazione_.limiti_deposito);
  }

  std::vector<Finding> scan(std::string_view testo) const {
    py::gil_scoped_release unlocked;
    return to_findings(testo, motore_.scansiona(testo));
  }

  motore::EsitoProtezione protect(std::string_view testo) {
    std::expected<motore::EsitoProtezione, std::string> esito;
    {
      py::gil_scoped_release unlocked;
      esito = motore_.proteggi(testo, *deposito_);
    }
    return value_or_raise(std::move(esito));
  }

  motore::EsitoAnonimizzazione anonymize(std::string_view testo) const {
    std::expected<motore::EsitoAnonimizzazione, std::string> esito;
    {
      py::gil_scoped_release unlocked;
      esito = motore_.anonimizza(testo);
    }
    return value_or_raise(std::move(esito));
  }

  std::string restore(std::string_view testo, std::string_view id) const {
    std::expected<std::string, std::string> esito;
    {
      py::gil_scoped_release unlocked;
      esito = motore::ripristina(testo, id, *deposito_);
    }
    return value_or_raise(std::move(esito));
  }

  bool remove(std::string_view id) { return motore::elimina_mappatura(id, *deposito_); }

  py::dict capabilities() const {
    const protocollo::Capacita c = motore_.capacita();
    py::dict d;
    d["engineVersion"] = c.engine_version;
    d["supportedOperations"] = c.supported_operations;
    d["supportedFormats"] = c.supported_formats;
    d["nerStatus"] = c.ner_status;
    d["availableVocabularies"] = c.available_vocabularies;
    return d;
  }

 private:
  motore::Configurazione configurazione_;
  motore::Motore motore_;
  std::shared_ptr<motore::Deposito> deposito_;
};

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

  static py::exception<kp::EngineError> engine_error(m, "Error", PyExc_RuntimeError);
  engine_error.doc() = "An Engine operation failed; the text is the system's reason.";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const kp::EngineError& e) {
      engine_error(e.what());
    }
  });

  py::class_<karvelon::motore::EsitoProtezione>(m, "Protection", "What Engine.protect returns.")
      .def_readonly("text", &karvelon::motore::EsitoProtezione::testo_protetto,
                    "The text with every finding replaced by its placeholder.")
      .def_readonly("mapping_id", &karvelon::motore::EsitoProtezione::id_mappatura,
                    "The stored mapping's identifier (32 lower-case hex digits).")
      .def_readonly("count", &karvelon::motore::EsitoProtezione::conteggio,
                    "How many findings were replaced.")
      .def_readonly("final_check_passed",
                    &karvelon::motore::EsitoProtezione::controllo_finale_superato,
                    "Whether the scan of the protected text found nothing left.");
  py::class_<karvelon::motore::EsitoAnonimizzazione>(m, "Anonymization",
                                                      "What Engine.anonymize returns.")
      .def_readonly("text", &karvelon::motore::EsitoAnonimizzazione::testo_anonimizzato,
                    "The text with every finding replaced by its placeholder.")
      .def_readonly("count", &karvelon::motore::EsitoAnonimizzazione::conteggio,
                    "How many findings were replaced.")
      .def_readonly("final_check_passed",
                    &karvelon::motore::EsitoAnonimizzazione::controllo_finale_superato,
                    "Whether the scan of the anonymized text found nothing left.");

  py::class_<kp::Engine>(
      m, "Engine",
      "The protection engine with its own in-memory mapping store, as\n"
      "karvelon-bridge runs it. With full=True (the default) it scans with the\n"
      "full profile and the person-name recogniser, whose vocabularies are the\n"
      "built-in ones plus `vocabularies` (UTF-8 files, one name per line); with\n"
      "full=False it is the default engine, which refuses to protect or\n"
      "anonymize. Mappings live as long as the Engine. Every failure raises\n"
      "karvelon.Error with the system's reason. Threads may share one Engine;\n"
      "its work runs without the interpreter lock.")
      .def(py::init<bool, const std::vector<std::string>&>(), py::kw_only(),
           py::arg("full") = true, py::arg("vocabularies") = std::vector<std::string>{})
      .def(
          "scan", [](const kp::Engine& e, const py::str& text) { return e.scan(kp::utf8_of(text)); },
          py::arg("text"), "The findings this engine's scans report.")
      .def(
          "protect", [](kp::Engine& e, const py::str& text) { return e.protect(kp::utf8_of(text)); },
          py::arg("text"),
          "Replaces every finding by its placeholder (one per distinct value and\n"
          "category), checks the result, and stores the sealed mapping under a new\n"
          "identifier. Nothing is stored when a step fails.")
      .def(
          "anonymize",
          [](const kp::Engine& e, const py::str& text) { return e.anonymize(kp::utf8_of(text)); },
          py::arg("text"), "The same replacement and check as protect; nothing is stored.")
      .def(
          "restore",
          [](const kp::Engine& e, const py::str& text, const py::str& mapping_id) {
            return e.restore(kp::utf8_of(text), kp::utf8_of(mapping_id));
          },
          py::arg("text"), py::arg("mapping_id"),
          "`text` with the placeholders of the mapping `mapping_id` put back.")
      .def(
          "delete",
          [](kp::Engine& e, const py::str& mapping_id) { return e.remove(kp::utf8_of(mapping_id)); },
          py::arg("mapping_id"), "Forgets the mapping; True when there was one.")
      .def("capabilities", &kp::Engine::capabilities,
           "What karvelon-bridge reports for \"capabilities\", with the same keys.");

  m.def(
      "summary",
      [](const py::str& text, bool full) { return kp::summary_of(kp::utf8_of(text), full); },
      py::arg("text"), py::arg("full") = false,
      "How many findings scan(text, full) gives per category: {\"Email\": 2, ...},\n"
      "only categories found, names in ascending order.");
}
