// The `karvelon._karvelon` extension module: the detector for Python.
//
// Text crosses the boundary once, as UTF-8: a `str` is encoded from its own
// storage after the interpreter lock is released (a str of ASCII characters
// is used as it is), a `bytes` object lends its own bytes. A scan releases
// the lock once, for the encoding, the detector and the Finding objects
// themselves, all in one block (finding_object.hpp), and takes it back only
// to put them in a list, so Python threads scan in parallel and seldom wait
// for each other.
// scan, scan_bytes and summary are entered through a door of their own for
// the usual calls (the text, and full as True or False), which skips
// pybind11's argument matching; every other call goes through pybind11.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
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

#ifdef KARVELON_PYTHON_LOCK_CLOCK
// Bench builds only (-DKARVELON_PYTHON_LOCK_CLOCK=ON): for each scan of the
// calling thread, nanoseconds with the interpreter lock held since the
// previous scan had it back (the loop, the call, dropping the previous
// result, making the list, entering up to the release), without it (from
// just after the release to just before it is asked for again) and taking
// it back (waiting for another thread included); read and reset by
// `_karvelon._lock_clock()`. Medians over the calls ride out the moments
// when another program took the core.
struct LockClock {
  std::vector<std::int64_t> held, unlocked, relocking;
  std::chrono::steady_clock::time_point relocked{};
};
LockClock& lock_clock() {
  thread_local LockClock clock;
  return clock;
}
// gil_scoped_release, timed.
class Unlocked {
 public:
  Unlocked() : state_(PyEval_SaveThread()), started_(std::chrono::steady_clock::now()) {}
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;
  ~Unlocked() {
    const auto asked = std::chrono::steady_clock::now();
    PyEval_RestoreThread(state_);
    const auto relocked = std::chrono::steady_clock::now();
    LockClock& clock = lock_clock();
    const auto ns = [](auto d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); };
    if (clock.relocked != std::chrono::steady_clock::time_point{}) {
      clock.held.push_back(ns(started_ - clock.relocked));
      clock.unlocked.push_back(ns(asked - started_));
      clock.relocking.push_back(ns(relocked - asked));
    }
    clock.relocked = relocked;
  }

 private:
  PyThreadState* state_;
  std::chrono::steady_clock::time_point started_;
};
#else
using Unlocked = py::gil_scoped_release;
#endif

// Where a thread encodes its strs: kept from one call to the next, so that
// a scan allocates and frees nothing for it, unless it grew past 1 MiB.
std::string& scratch() {
  thread_local std::string buffer;
  return buffer;
}

void trim_scratch() {
  if (scratch().capacity() > (std::size_t{1} << 20)) std::string().swap(scratch());
}

static_assert(std::endian::native == std::endian::little, "the word-at-a-time paths read little-endian words");

// Writes the UTF-8 form of `length` code points stored as `Unit`s to `out`,
// which has room for `length` times the widest form, and returns its size;
// nullopt for a lone surrogate. Runs of ASCII go a word of units at a time.
template <class Unit>
std::optional<std::size_t> encode_units(const Unit* units, std::size_t length, char* out_chars) {
  auto* out = reinterpret_cast<unsigned char*>(out_chars);
  unsigned char* const begin = out;
  constexpr std::size_t per_word = 8 / sizeof(Unit);
  constexpr std::uint64_t not_ascii = sizeof(Unit) == 1   ? 0x8080808080808080u
                                      : sizeof(Unit) == 2 ? 0xFF80FF80FF80FF80u
                                                          : 0xFFFFFF80FFFFFF80u;
  std::size_t i = 0;
  while (true) {
    for (; i + per_word <= length; i += per_word) {
      std::uint64_t w;
      std::memcpy(&w, units + i, 8);
      if ((w & not_ascii) != 0) break;
      if constexpr (sizeof(Unit) == 1) {
        std::memcpy(out, &w, 8);
      } else if constexpr (sizeof(Unit) == 2) {
        w = (w | (w >> 8)) & 0x0000FFFF0000FFFFu;
        const auto packed = static_cast<std::uint32_t>(w | (w >> 16));
        std::memcpy(out, &packed, 4);
      } else {
        const auto packed = static_cast<std::uint16_t>(w | (w >> 24));
        std::memcpy(out, &packed, 2);
      }
      out += per_word;
    }
    if (i == length) break;
    const std::uint32_t c = units[i++];
    if (c < 0x80) {
      *out++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
      *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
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
  return static_cast<std::size_t>(out - begin);
}

// The UTF-8 bytes of a str, made without the interpreter lock. The str's
// own storage (one, two or four bytes per code point) is noted under the
// lock and encoded after it is released, into the thread's scratch buffer:
// the str is immutable and the caller holds it for the whole call. A str of
// ASCII characters is its own UTF-8.
class StrText {
 public:
  explicit StrText(PyObject* text) : object_(text) {
    if (PyUnicode_READY(object_) != 0) throw py::error_already_set();
    kind_ = PyUnicode_KIND(object_);
    data_ = PyUnicode_DATA(object_);
    length_ = static_cast<std::size_t>(PyUnicode_GET_LENGTH(object_));
    ascii_ = PyUnicode_IS_ASCII(object_);
    if (ascii_) bytes_ = {static_cast<const char*>(data_), length_};
  }

  // Without the lock. False when the str holds a lone surrogate, which has
  // no UTF-8 form.
  bool encode() {
    if (ascii_ || length_ == 0) return true;
    switch (kind_) {
      case PyUnicode_1BYTE_KIND: return encode_from(static_cast<const Py_UCS1*>(data_), 2);
      case PyUnicode_2BYTE_KIND: return encode_from(static_cast<const Py_UCS2*>(data_), 3);
      default: return encode_from(static_cast<const Py_UCS4*>(data_), 4);
    }
  }

  std::string_view bytes() const { return bytes_; }
  // Whether every character is ASCII: then code-point and byte offsets agree.
  bool ascii() const { return ascii_; }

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
    std::string& buffer = scratch();
    bool ok = true;
    buffer.resize_and_overwrite(length_ * widest, [&](char* out, std::size_t) {
      const std::optional<std::size_t> written = encode_units(units, length_, out);
      ok = written.has_value();
      return written.value_or(0);
    });
    bytes_ = buffer;
    return ok;
  }

  PyObject* object_;
  int kind_ = PyUnicode_1BYTE_KIND;
  const void* data_ = nullptr;
  std::size_t length_ = 0;
  bool ascii_ = false;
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

// How many of the `n` bytes at `p` continue a UTF-8 sequence (10xxxxxx),
// a word at a time.
std::uint64_t continuation_bytes(const char* p, std::size_t n) {
  std::uint64_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t marks = (w & ~(w << 1) & 0x8080808080808080u) >> 7;  // one per byte 10xxxxxx
    count += (marks * 0x0101010101010101u) >> 56;
  }
  for (; i < n; ++i)
    if ((static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) ++count;
  return count;
}

// Code-point offsets of byte offsets that mostly come in increasing order
// (as the detector's findings do): each call counts on from the last one.
// In ASCII text they are the byte offsets.
class CharOffsets {
 public:
  CharOffsets(std::string_view testo, bool ascii) : testo_(testo), ascii_(ascii) {}
  std::uint64_t at(std::uint64_t byte) {
    if (ascii_) return byte;
    if (byte < byte_at_) byte_at_ = chars_at_ = 0;
    const std::size_t from = static_cast<std::size_t>(byte_at_);
    const std::size_t n = static_cast<std::size_t>(byte - byte_at_);
    chars_at_ += n - continuation_bytes(testo_.data() + from, n);
    byte_at_ = byte;
    return chars_at_;
  }

 private:
  std::string_view testo_;
  bool ascii_;
  std::uint64_t byte_at_ = 0;
  std::uint64_t chars_at_ = 0;
};

// The findings of the default profile, from the detector's spans: ids,
// texts and placeholders written straight into the batch, which is then
// finished.
void add_default_findings(FindingBatch& batch, text::ValidUtf8 valid, bool ascii) {
  const std::string_view testo = valid.bytes();
  const std::vector<detection::Reperto> found = detection::reperti_da_scansione(valid);
  batch.reserve(found.size());
  CharOffsets chars(testo, ascii);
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
    batch.add(std::string_view(id, static_cast<std::size_t>(id_end - id)), detection::categoria(r.regola), r.start,
              r.end, char_start, char_end, testo.substr(r.start, r.end - r.start), placeholder_text,
              r.validated);
   }
  batch.finish();
}

// The findings of the full profile or an Engine, into the batch, which is
// then finished.
void add_entities(FindingBatch& batch, std::string_view testo, bool ascii,
                  const shared_types::Entities& entities) {
  batch.reserve(entities.size());
  CharOffsets chars(testo, ascii);
  for (const shared_types::DetectedEntity& e : entities) {
    const std::uint64_t char_start = chars.at(e.start);
    const std::uint64_t char_end = chars.at(e.end);
    std::optional<std::string_view> placeholder;
    if (e.placeholder) placeholder = *e.placeholder;
    batch.add(e.id, e.category, e.start, e.end, char_start, char_end, e.text, placeholder, e.validated);
  }
  batch.finish();
}

// Why a scan gave no findings list.
enum class Failure { None, NotUtf8, Surrogate, Names };

// The scan proper, without the interpreter lock. `ascii`: every byte of
// `testo` is known to be ASCII.
Failure scan_into(FindingBatch& batch, std::string_view testo, bool full, bool ascii) {
  free_retired_blocks();
  const auto valid = text::ValidUtf8::check(testo);
  if (!valid) return Failure::NotUtf8;
  if (!full) {
    add_default_findings(batch, *valid, ascii);
    return Failure::None;
  }
  const auto& names = built_in_names();
  if (!names) return Failure::Names;
  add_entities(batch, testo, ascii, detection::scan_completo(*valid, names->get()));
  return Failure::None;
}

py::list as_list(FindingBatch& batch) {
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
py::list scan_str(PyObject* text, bool full) {
  StrText source(text);
  FindingBatch batch;
  Failure failure = Failure::None;
  {
    const Unlocked unlocked;
    if (!source.encode()) failure = Failure::Surrogate;
    else failure = scan_into(batch, source.bytes(), full, source.ascii());
    trim_scratch();
  }
  if (failure == Failure::Surrogate) source.raise_encode_error();
  raise_for(failure);
  return as_list(batch);
}

py::list scan_bytes_view(std::string_view data, bool full) {
  FindingBatch batch;
  Failure failure = Failure::None;
  {
    const Unlocked unlocked;
    failure = scan_into(batch, data, full, false);
  }
  raise_for(failure);
  return as_list(batch);
}

// Counts per printed category name, names in ascending byte order.
py::dict summary_str(PyObject* text, bool full) {
  StrText source(text);
  std::map<std::string_view, std::uint64_t> counts;
  Failure failure = Failure::None;
  {
    py::gil_scoped_release unlocked;
    free_retired_blocks();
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
    trim_scratch();
  }
  if (failure == Failure::Surrogate) source.raise_encode_error();
  raise_for(failure);
  py::dict result;
  for (const auto& [name, count] : counts) result[py::str(name.data(), name.size())] = count;
  return result;
}

// The usual calls of scan, scan_bytes and summary, served without pybind11's
// argument matching: `text` alone or with `full` given as True or False
// (positionally or as full=), `text` of the type the function takes. `self`
// is a capsule holding the pybind11 function of the same name, which serves
// every other call, so its results, conversions and errors stay pybind11's.
template <bool (*Accepts)(PyObject*), py::object (*Serve)(PyObject*, bool)>
PyObject* door(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* text = nullptr;
  PyObject* full = Py_False;
  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  if (keywords == 0 && (nargs == 1 || nargs == 2)) {
    text = args[0];
    if (nargs == 2) full = args[1];
  } else if (keywords == 1 && nargs == 1 &&
             PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(kwnames, 0), "full") == 0) {
    text = args[0];
    full = args[1];
  }
  if (text == nullptr || !Accepts(text) || (full != Py_True && full != Py_False)) {
    auto* general = static_cast<PyObject*>(PyCapsule_GetPointer(self, nullptr));
    if (general == nullptr) return nullptr;
    return PyObject_Vectorcall(general, args, static_cast<std::size_t>(nargs), kwnames);
  }
  try {
    return Serve(text, full == Py_True).release().ptr();
  } catch (...) {
    py::detail::translate_exception(std::current_exception());
    return nullptr;
  }
}

bool is_str(PyObject* o) { return PyUnicode_Check(o); }
bool is_bytes(PyObject* o) { return PyBytes_Check(o); }

py::object serve_scan(PyObject* text, bool full) { return scan_str(text, full); }
py::object serve_summary(PyObject* text, bool full) { return summary_str(text, full); }
py::object serve_scan_bytes(PyObject* data, bool full) {
  char* buffer = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(data, &buffer, &size) != 0) throw py::error_already_set();
  return scan_bytes_view({buffer, static_cast<std::size_t>(size)}, full);
}

using FastFunction = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// Puts `door` in front of the module's pybind11 function `name`, with the
// same name, module, qualified name and __doc__.
void add_door(py::module_& m, const char* name, FastFunction function) {
  static std::deque<std::string> docs;  // PyMethodDefs and their texts live as long as the process
  static std::deque<PyMethodDef> definitions;
  py::object general = m.attr(name);
  docs.push_back(py::cast<std::string>(general.attr("__doc__")));
  definitions.push_back({name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)),
                         METH_FASTCALL | METH_KEYWORDS, docs.back().c_str()});
  PyObject* capsule = PyCapsule_New(general.ptr(), nullptr, [](PyObject* c) {
    Py_XDECREF(static_cast<PyObject*>(PyCapsule_GetPointer(c, nullptr)));
  });
  if (capsule == nullptr) throw py::error_already_set();
  general.release();  // the capsule's now
  py::object self = py::reinterpret_steal<py::object>(capsule);
  py::object module_name = m.attr("__name__");
  PyObject* door_function = PyCFunction_NewEx(&definitions.back(), self.ptr(), module_name.ptr());
  if (door_function == nullptr) throw py::error_already_set();
  m.attr(name) = py::reinterpret_steal<py::object>(door_function);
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
      free_retired_blocks();
      add_entities(batch, testo, false, motore_.scansiona(testo));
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
      [](const py::str& text, bool full) { return kp::scan_str(text.ptr(), full); },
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
      [](const py::str& text, bool full) { return kp::summary_str(text.ptr(), full); },
      py::arg("text"), py::arg("full") = false,
      "How many findings scan(text, full) gives per category: {\"Email\": 2, ...},\n"
      "only categories found, names in ascending order.");

  kp::add_door(m, "scan", &kp::door<kp::is_str, kp::serve_scan>);
  kp::add_door(m, "scan_bytes", &kp::door<kp::is_bytes, kp::serve_scan_bytes>);
  kp::add_door(m, "summary", &kp::door<kp::is_str, kp::serve_summary>);

  m.def(
      "_encode_utf8",
      [](const py::str& text) {
        kp::StrText source(text.ptr());
        if (!source.encode()) source.raise_encode_error();
        return py::bytes(source.bytes().data(), source.bytes().size());
      },
      py::arg("text"), "The UTF-8 bytes a scan makes of `text`: for the module's tests.");

#ifdef KARVELON_PYTHON_LOCK_CLOCK
  m.def(
      "_lock_clock",
      [] {
        kp::LockClock clock = std::move(kp::lock_clock());
        kp::lock_clock() = {};
        return py::make_tuple(clock.held, clock.unlocked, clock.relocking);
      },
      "Bench builds only: nanoseconds per scan of this thread since the last call\n"
      "(which resets them) with the lock held, without it, and taking it back.");
#endif
}
