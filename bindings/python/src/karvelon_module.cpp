// The `karvelon._karvelon` extension module: the detector for Python.
//
// Text crosses the boundary once, as UTF-8: a `str` is encoded from its own
// storage after the interpreter lock is released (a str of ASCII characters
// is used as it is), a `bytes` object lends its own bytes. A scan releases
// the lock once, for the encoding, the detector and the findings' strings,
// and takes it back only to make the list (finding_object.hpp), so Python
// threads scan in parallel and seldom wait for each other.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
#include "karvelon/detection/reperto.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"
#include "finding_object.hpp"

namespace py = pybind11;

namespace karvelon::python {
namespace {

constexpr const char* NOT_UTF8 = "il contenuto non è UTF-8";

// The UTF-8 bytes of a str, made without the interpreter lock. The str's
// own storage (one, two or four bytes per code point) is noted under the
// lock and encoded after it is released: the str is immutable and the caller
// holds it for the whole call. A str of ASCII characters is its own UTF-8.
class StrText {
 public:
  explicit StrText(const py::str& text) : object_(text.ptr()) {
    if (PyUnicode_READY(object_) != 0) throw py::error_already_set();
    kind_ = PyUnicode_KIND(object_);
    data_ = PyUnicode_DATA(object_);
    length_ = static_cast<std::size_t>(PyUnicode_GET_LENGTH(object_));
    if (PyUnicode_IS_ASCII(object_)) bytes_ = {static_cast<const char*>(data_), length_};
  }

  // Without the lock. False when the str holds a lone surrogate, which has
  // no UTF-8 form.
  bool encode() {
    if (bytes_.data() != nullptr || length_ == 0) return true;
    switch (kind_) {
      case PyUnicode_1BYTE_KIND: return encode_from(static_cast<const Py_UCS1*>(data_), 2);
      case PyUnicode_2BYTE_KIND: return encode_from(static_cast<const Py_UCS2*>(data_), 3);
      default: return encode_from(static_cast<const Py_UCS4*>(data_), 4);
    }
  }

  std::string_view bytes() const { return bytes_; }

  // Under the lock, after encode() failed: raises the interpreter's own
  // UnicodeEncodeError for the str.
  [[noreturn]] void raise_encode_error() const {
    Py_ssize_t size = 0;
    if (PyUnicode_AsUTF8AndSize(object_, &size) == nullptr) throw py::error_already_set();
    throw py::value_error(NOT_UTF8);
  }

 private:
  template <class Unit>
  bool encode_from(const Unit* units, std::size_t widest) {
    owned_.resize(length_ * widest);
    auto* out = reinterpret_cast<unsigned char*>(owned_.data());
    for (std::size_t i = 0; i < length_; ++i) {
      const std::uint32_t c = units[i];
      if (c < 0x80) {
        *out++ = static_cast<unsigned char>(c);
      } else if (c < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      } else {
        *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      }
    }
    owned_.resize(static_cast<std::size_t>(out - reinterpret_cast<unsigned char*>(owned_.data())));
    bytes_ = owned_;
    return true;
  }

  PyObject* object_;
  int kind_ = PyUnicode_1BYTE_KIND;
  const void* data_ = nullptr;
  std::size_t length_ = 0;
  std::string owned_;
  std::string_view bytes_;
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
const std::expected<std::shared_ptr<const names::RiconoscitoreNomi>, std::string>& built_in_names() {
  static const auto recogniser = names::RiconoscitoreNomi::carica({});
  return recogniser;
}

// Code-point offsets of byte offsets that mostly come in increasing order
// (as the detector's findings do): each call counts on from the last one.
class CharOffsets {
 public:
  explicit CharOffsets(std::string_view testo) : testo_(testo) {}
  std::uint64_t at(std::uint64_t byte) {
    if (byte < byte_at_) byte_at_ = chars_at_ = 0;
    for (; byte_at_ < byte; ++byte_at_)
      if ((static_cast<unsigned char>(testo_[byte_at_]) & 0xC0) != 0x80) ++chars_at_;
    return chars_at_;
  }

 private:
  std::string_view testo_;
  std::uint64_t byte_at_ = 0;
  std::uint64_t chars_at_ = 0;
};

// The findings of the default profile, from the detector's spans: ids,
// texts and placeholders written straight into the batch.
void add_default_findings(FindingBatch& batch, text::ValidUtf8 valid) {
  const std::string_view testo = valid.bytes();
  const std::vector<detection::Reperto> found = detection::reperti_da_scansione(valid);
  batch.reserve(found.size(), found.size() * 64);
  CharOffsets chars(testo);
  char id[64];
  char placeholder[64];
  for (const detection::Reperto& r : found) {
    const std::string_view prefix = detection::prefisso_id(r.regola);
    std::memcpy(id, prefix.data(), prefix.size());
    const char* id_end = std::to_chars(id + prefix.size(), id + sizeof id, r.numero).ptr;
    const std::string_view tag = detection::tag_segnaposto(r.regola);
    std::memcpy(placeholder, tag.data(), tag.size());
    char* placeholder_end =
        std::to_chars(placeholder + tag.size(), placeholder + sizeof placeholder - 1, std::uint64_t{r.numero} + 1).ptr;
    *placeholder_end++ = ']';
    const std::string_view placeholder_text(placeholder, static_cast<std::size_t>(placeholder_end - placeholder));
    const std::uint64_t char_start = chars.at(r.start);
    const std::uint64_t char_end = chars.at(r.end);
    batch.add(std::string_view(id, static_cast<std::size_t>(id_end - id)),
              shared_types::nome_stampato(detection::categoria(r.regola)), r.start, r.end, char_start, char_end,
              testo.substr(r.start, r.end - r.start), placeholder_text, r.validated);
  }
}

void add_entities(FindingBatch& batch, std::string_view testo, const shared_types::Entities& entities) {
  batch.reserve(entities.size(), entities.size() * 64);
  CharOffsets chars(testo);
  for (const shared_types::DetectedEntity& e : entities) {
    const std::uint64_t char_start = chars.at(e.start);
    const std::uint64_t char_end = chars.at(e.end);
    std::optional<std::string_view> placeholder;
    if (e.placeholder) placeholder = *e.placeholder;
    batch.add(e.id, shared_types::nome_stampato(e.category), e.start, e.end, char_start, char_end, e.text, placeholder,
              e.validated);
  }
}

// Why a scan gave no findings list.
enum class Failure { None, NotUtf8, Surrogate, Names };

// The scan proper, without the interpreter lock.
Failure scan_into(FindingBatch& batch, std::string_view testo, bool full) {
  const auto valid = text::ValidUtf8::check(testo);
  if (!valid) return Failure::NotUtf8;
  if (!full) {
    add_default_findings(batch, *valid);
    return Failure::None;
  }
  const auto& names = built_in_names();
  if (!names) return Failure::Names;
  add_entities(batch, testo, detection::scan_completo(*valid, names->get()));
  return Failure::None;
}

py::list as_list(const FindingBatch& batch) {
  PyObject* list = finding_list(batch);
  if (list == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::list>(list);
}

void raise_for(Failure failure) {
  if (failure == Failure::NotUtf8) throw py::value_error(NOT_UTF8);
  if (failure == Failure::Names) throw std::runtime_error(built_in_names().error());
}

// scan(): the whole call releases the interpreter lock once, and holds it
// again only to make the list.
py::list scan_str(const py::str& text, bool full) {
  StrText source(text);
  FindingBatch batch;
  Failure failure = Failure::None;
  {
    py::gil_scoped_release unlocked;
    if (!source.encode()) failure = Failure::Surrogate;
    else failure = scan_into(batch, source.bytes(), full);
  }
  if (failure == Failure::Surrogate) source.raise_encode_error();
  raise_for(failure);
  return as_list(batch);
}

py::list scan_bytes_view(std::string_view data, bool full) {
  FindingBatch batch;
  Failure failure = Failure::None;
  {
    py::gil_scoped_release unlocked;
    failure = scan_into(batch, data, full);
  }
  raise_for(failure);
  return as_list(batch);
}

// Counts per printed category name, names in ascending byte order.
py::dict summary_str(const py::str& text, bool full) {
  StrText source(text);
  std::map<std::string_view, std::uint64_t> counts;
  Failure failure = Failure::None;
  {
    py::gil_scoped_release unlocked;
    if (!source.encode()) {
      failure = Failure::Surrogate;
    } else {
      const auto valid = text::ValidUtf8::check(source.bytes());
      if (!valid) {
        failure = Failure::NotUtf8;
      } else if (!full) {
        for (const detection::Reperto& r : detection::reperti_da_scansione(*valid))
          ++counts[shared_types::nome_stampato(detection::categoria(r.regola))];
      } else if (const auto& names = built_in_names(); !names) {
        failure = Failure::Names;
      } else {
        for (const shared_types::DetectedEntity& e : detection::scan_completo(*valid, names->get()))
          ++counts[shared_types::nome_stampato(e.category)];
      }
    }
  }
  if (failure == Failure::Surrogate) source.raise_encode_error();
  raise_for(failure);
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

  py::list scan(std::string_view testo) const {
    FindingBatch batch;
    {
      py::gil_scoped_release unlocked;
      add_entities(batch, testo, motore_.scansiona(testo));
    }
    return as_list(batch);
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


}  // namespace
}  // namespace karvelon::python

PYBIND11_MODULE(_karvelon, m) {
  namespace kp = karvelon::python;

  m.doc() =
      "Finds Italian personal data in text: codici fiscali, partite IVA, IBANs,\n"
      "payment cards, e-mail and PEC addresses, phone numbers, postal codes.\n"
      "\n"
      "Every function takes text of any length and never changes it. The scan\n"
      "runs without the interpreter lock, so threads scan in parallel.";

  if (!kp::add_finding_type(m.ptr())) throw py::error_already_set();

  m.def(
      "scan",
      [](const py::str& text, bool full) { return kp::scan_str(text, full); },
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
      [](const py::bytes& data, bool full) { return kp::scan_bytes_view(kp::bytes_of(data), full); },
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
      [](const py::str& text, bool full) { return kp::summary_str(text, full); },
      py::arg("text"), py::arg("full") = false,
      "How many findings scan(text, full) gives per category: {\"Email\": 2, ...},\n"
      "only categories found, names in ascending order.");
}
