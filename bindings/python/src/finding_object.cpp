#include "finding_object.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>

namespace karvelon::python {

// The header of the block holding one scan's findings.
struct FindingBlock {
  std::size_t live;     // its findings not yet freed; changed only under the lock
  std::size_t bytes;    // its size
  FindingBlock* next;   // among the retired blocks
  std::size_t listing;  // offset of the findings' addresses, in listing order
};

namespace {

constexpr std::uint8_t NO_CATEGORY = 0xFF;
static_assert(shared_types::NUMERO_CATEGORIE < NO_CATEGORY);

// The object: numbers, then the strings one after the other (id, category,
// text, placeholder) in the variable part. `block` is the block of the scan
// that made it, nullptr for one made by Finding(...), which has memory of its
// own. `category_code` is the category's position in EntityCategory when the
// name is one of them, so that its shared str can stand for it.
struct FindingObject {
  PyObject_VAR_HEAD
  FindingBlock* block;
  std::uint64_t start;
  std::uint64_t end;
  std::uint64_t char_start;
  std::uint64_t char_end;
  std::uint32_t id_size;
  std::uint32_t category_size;
  std::uint32_t text_size;
  std::uint32_t placeholder_size;
  std::uint8_t category_code;
  bool has_placeholder;
  bool validated;
  char strings[1];
};

PyTypeObject* finding_type = nullptr;  // set once by add_finding_type, under the lock

// The categories' names as str, made once and kept for the life of the
// process; read under the lock.
std::array<PyObject*, shared_types::NUMERO_CATEGORIE> category_names{};

FindingObject* as_finding(PyObject* o) { return reinterpret_cast<FindingObject*>(o); }

std::string_view id_of(const FindingObject* f) { return {f->strings, f->id_size}; }
std::string_view category_of(const FindingObject* f) { return {f->strings + f->id_size, f->category_size}; }
std::string_view text_of(const FindingObject* f) {
  return {f->strings + f->id_size + f->category_size, f->text_size};
}
std::string_view placeholder_of(const FindingObject* f) {
  return {f->strings + f->id_size + f->category_size + f->text_size, f->placeholder_size};
}

// The position of the category called `name`, or NO_CATEGORY.
std::uint8_t category_code_of(std::string_view name) {
  for (std::size_t i = 0; i < shared_types::NUMERO_CATEGORIE; ++i)
    if (shared_types::nome_stampato(static_cast<shared_types::EntityCategory>(i)) == name)
      return static_cast<std::uint8_t>(i);
  return NO_CATEGORY;
}

PyObject* str_of(std::string_view s) {
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "strict");
}

// Bytes of an object with `string_bytes` bytes of strings, as the type's
// basic size and item size of one byte give it, rounded up to a pointer.
constexpr std::size_t object_size(std::size_t string_bytes) {
  const std::size_t size = offsetof(FindingObject, strings) + string_bytes;
  return (size + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*);
}

// Writes the header of an object of `type` with `string_bytes` bytes of
// strings at `memory`: one reference, and no reference to its type yet.
// Needs no interpreter lock.
FindingObject* start_object(void* memory, PyTypeObject* type, std::size_t string_bytes) {
  std::memset(memory, 0, offsetof(FindingObject, strings));
  PyObject* o = static_cast<PyObject*>(memory);
  Py_SET_REFCNT(o, 1);
  Py_SET_TYPE(o, type);
  Py_SET_SIZE(reinterpret_cast<PyVarObject*>(o), static_cast<Py_ssize_t>(string_bytes));
  return as_finding(o);
}

// The type's tp_alloc, for Finding(...): an object in memory of its own that
// holds a reference to its type, as every object of a heap type does. Under
// the lock.
PyObject* finding_alloc(PyTypeObject* type, Py_ssize_t string_bytes) {
  const auto bytes = static_cast<std::size_t>(string_bytes);
  void* memory = PyMem_RawMalloc(object_size(bytes));
  if (memory == nullptr) return PyErr_NoMemory();
  Py_INCREF(type);
  return reinterpret_cast<PyObject*>(start_object(memory, type, bytes));
}

void finding_free(void* self) { PyMem_RawFree(self); }

// A new object with room for `string_bytes` bytes of strings; the numbers
// and sizes are for the caller to fill.
FindingObject* allocate(PyTypeObject* type, std::size_t string_bytes) {
  PyObject* o = type->tp_alloc(type, static_cast<Py_ssize_t>(string_bytes));
  return o == nullptr ? nullptr : as_finding(o);
}

// The blocks whose findings are all gone, to be freed by the next scan
// without the lock. Blocks are added under the lock only, and taken all at
// once, so a block is never taken while it is being added.
std::atomic<FindingBlock*> retired{nullptr};
std::atomic<std::size_t> retired_bytes{0};
// Past this many bytes waiting, a block is freed at once, under the lock: a
// program that drops large results and stops scanning keeps no more.
constexpr std::size_t RETIRED_LIMIT = std::size_t{64} << 20;

void retire(FindingBlock* block) {
  if (retired_bytes.load(std::memory_order_relaxed) + block->bytes > RETIRED_LIMIT) {
    PyMem_RawFree(block);
    return;
  }
  retired_bytes.fetch_add(block->bytes, std::memory_order_relaxed);
  block->next = retired.load(std::memory_order_relaxed);
  while (!retired.compare_exchange_weak(block->next, block, std::memory_order_release,
                                        std::memory_order_relaxed)) {
  }
}

// Under the lock. A finding of a block is counted off it; the last one
// retires the block. Every finding gives back its reference to the type.
void finding_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  FindingBlock* block = as_finding(self)->block;
  if (block == nullptr) type->tp_free(self);
  else if (--block->live == 0) retire(block);
  Py_DECREF(type);
}

// Finding(*, id, category, start, end, char_start, char_end, text,
// placeholder, validated)
PyObject* finding_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"id",   "category",    "start",     "end", "char_start",
                                "char_end", "text", "placeholder", "validated", nullptr};
  PyObject* id = nullptr;
  PyObject* category = nullptr;
  PyObject* numbers[4] = {nullptr, nullptr, nullptr, nullptr};
  PyObject* text = nullptr;
  PyObject* placeholder = nullptr;
  PyObject* validated = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$UUOOOOUOO:Finding", const_cast<char**>(names), &id,
                                   &category, &numbers[0], &numbers[1], &numbers[2], &numbers[3], &text,
                                   &placeholder, &validated))
    return nullptr;
  PyObject* const given[] = {id, category, numbers[0], numbers[1], numbers[2],
                             numbers[3], text, placeholder, validated};
  for (int i = 0; names[i] != nullptr; ++i) {
    if (given[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "Finding() missing required keyword argument '%s'", names[i]);
      return nullptr;
    }
  }
  if (placeholder != Py_None && !PyUnicode_Check(placeholder)) {
    PyErr_SetString(PyExc_TypeError, "Finding(): placeholder must be str or None");
    return nullptr;
  }
  if (!PyBool_Check(validated)) {
    PyErr_SetString(PyExc_TypeError, "Finding(): validated must be bool");
    return nullptr;
  }
  std::uint64_t values[4];
  for (int i = 0; i < 4; ++i) {
    if (!PyLong_Check(numbers[i])) {
      PyErr_Format(PyExc_TypeError, "Finding(): %s must be int", names[i + 2]);
      return nullptr;
    }
    values[i] = PyLong_AsUnsignedLongLong(numbers[i]);
    if (PyErr_Occurred()) return nullptr;
  }
  std::string_view parts[4];
  PyObject* strings[4] = {id, category, text, placeholder == Py_None ? nullptr : placeholder};
  std::size_t total = 0;
  for (int i = 0; i < 4; ++i) {
    if (strings[i] == nullptr) continue;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(strings[i], &size);
    if (data == nullptr) return nullptr;
    parts[i] = {data, static_cast<std::size_t>(size)};
    total += parts[i].size();
  }
  FindingObject* f = allocate(type, total);
  if (f == nullptr) return nullptr;
  f->start = values[0];
  f->end = values[1];
  f->char_start = values[2];
  f->char_end = values[3];
  f->id_size = static_cast<std::uint32_t>(parts[0].size());
  f->category_size = static_cast<std::uint32_t>(parts[1].size());
  f->text_size = static_cast<std::uint32_t>(parts[2].size());
  f->placeholder_size = static_cast<std::uint32_t>(parts[3].size());
  f->category_code = category_code_of(parts[1]);
  f->has_placeholder = strings[3] != nullptr;
  f->validated = validated == Py_True;
  char* out = f->strings;
  for (const std::string_view& part : parts) {
    if (!part.empty()) std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  return reinterpret_cast<PyObject*>(f);
}

PyObject* get_id(PyObject* self, void*) { return str_of(id_of(as_finding(self))); }
PyObject* get_category(PyObject* self, void*) {
  const FindingObject* f = as_finding(self);
  if (f->category_code != NO_CATEGORY) return Py_NewRef(category_names[f->category_code]);
  return str_of(category_of(f));
}
PyObject* get_text(PyObject* self, void*) { return str_of(text_of(as_finding(self))); }
PyObject* get_placeholder(PyObject* self, void*) {
  const FindingObject* f = as_finding(self);
  if (!f->has_placeholder) Py_RETURN_NONE;
  return str_of(placeholder_of(f));
}
PyObject* get_start(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(as_finding(self)->start); }
PyObject* get_end(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(as_finding(self)->end); }
PyObject* get_char_start(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(as_finding(self)->char_start);
}
PyObject* get_char_end(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(as_finding(self)->char_end); }
PyObject* get_validated(PyObject* self, void*) { return PyBool_FromLong(as_finding(self)->validated); }

PyGetSetDef getters[] = {
    {"id", get_id, nullptr, "The rule's prefix and a 0-based index: \"cf_0\".", nullptr},
    {"category", get_category, nullptr, "The category's name: \"CodiceFiscale\".", nullptr},
    {"start", get_start, nullptr, "Byte offset of the first byte in the UTF-8 text.", nullptr},
    {"end", get_end, nullptr, "Byte offset one past the last byte.", nullptr},
    {"char_start", get_char_start, nullptr, "Code-point offset of the first character.", nullptr},
    {"char_end", get_char_end, nullptr, "Code-point offset one past the last character.", nullptr},
    {"text", get_text, nullptr, "The text found: bytes [start, end) decoded.", nullptr},
    {"placeholder", get_placeholder, nullptr,
     "What stands in for the text when it is protected: \"[CODICE_FISCALE_1]\"; None when\n"
     "the rule gives none.",
     nullptr},
    {"validated", get_validated, nullptr, "Whether a check digit or checksum confirmed the finding.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

bool same(const FindingObject* a, const FindingObject* b) {
  return a->start == b->start && a->end == b->end && a->char_start == b->char_start &&
         a->char_end == b->char_end && a->validated == b->validated &&
         a->has_placeholder == b->has_placeholder && id_of(a) == id_of(b) &&
         category_of(a) == category_of(b) && text_of(a) == text_of(b) &&
         placeholder_of(a) == placeholder_of(b);
}

PyObject* finding_richcompare(PyObject* a, PyObject* b, int op) {
  if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(b, finding_type) ||
      !PyObject_TypeCheck(a, finding_type))
    Py_RETURN_NOTIMPLEMENTED;
  const bool equal = same(as_finding(a), as_finding(b));
  return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

// The hash of (id, category, start, end, text).
Py_hash_t finding_hash(PyObject* self) {
  const FindingObject* f = as_finding(self);
  PyObject* key = Py_BuildValue("(NNKKN)", str_of(id_of(f)), get_category(self, nullptr),
                                static_cast<unsigned long long>(f->start),
                                static_cast<unsigned long long>(f->end), str_of(text_of(f)));
  if (key == nullptr) return -1;
  const Py_hash_t h = PyObject_Hash(key);
  Py_DECREF(key);
  return h;
}

PyObject* finding_repr(PyObject* self) {
  const FindingObject* f = as_finding(self);
  PyObject* category = get_category(self, nullptr);
  PyObject* text = str_of(text_of(f));
  PyObject* placeholder = get_placeholder(self, nullptr);
  PyObject* result = nullptr;
  if (category != nullptr && text != nullptr && placeholder != nullptr)
    result = PyUnicode_FromFormat(
        "Finding(category=%R, start=%llu, end=%llu, char_start=%llu, char_end=%llu, text=%R, "
        "placeholder=%R, validated=%s)",
        category, static_cast<unsigned long long>(f->start), static_cast<unsigned long long>(f->end),
        static_cast<unsigned long long>(f->char_start), static_cast<unsigned long long>(f->char_end), text,
        placeholder, f->validated ? "True" : "False");
  Py_XDECREF(category);
  Py_XDECREF(text);
  Py_XDECREF(placeholder);
  return result;
}

// For pickle and copy: the constructor's keyword arguments.
PyObject* finding_getnewargs_ex(PyObject* self, PyObject*) {
  const FindingObject* f = as_finding(self);
  PyObject* placeholder = get_placeholder(self, nullptr);
  if (placeholder == nullptr) return nullptr;
  return Py_BuildValue("(){sNsNsKsKsKsKsNsNsO}", "id", str_of(id_of(f)), "category", get_category(self, nullptr),
                       "start", static_cast<unsigned long long>(f->start), "end",
                       static_cast<unsigned long long>(f->end), "char_start",
                       static_cast<unsigned long long>(f->char_start), "char_end",
                       static_cast<unsigned long long>(f->char_end), "text", str_of(text_of(f)),
                       "placeholder", placeholder, "validated", f->validated ? Py_True : Py_False);
}

PyMethodDef methods[] = {
    {"__getnewargs_ex__", finding_getnewargs_ex, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char* FINDING_DOC =
    "Finding(*, id, category, start, end, char_start, char_end, text, placeholder, validated)\n"
    "--\n"
    "\n"
    "One span of personal data found in a text.\n"
    "\n"
    "`start` and `end` are byte offsets into the UTF-8 text (end excluded),\n"
    "as in every other Karvelon program; `char_start` and `char_end` are\n"
    "code-point offsets, so that text[f.char_start:f.char_end] == f.text\n"
    "for the str that was scanned.";

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(finding_new)},
    {Py_tp_alloc, reinterpret_cast<void*>(finding_alloc)},
    {Py_tp_free, reinterpret_cast<void*>(finding_free)},
    {Py_tp_dealloc, reinterpret_cast<void*>(finding_dealloc)},
    {Py_tp_getset, getters},
    {Py_tp_methods, methods},
    {Py_tp_richcompare, reinterpret_cast<void*>(finding_richcompare)},
    {Py_tp_hash, reinterpret_cast<void*>(finding_hash)},
    {Py_tp_repr, reinterpret_cast<void*>(finding_repr)},
    {Py_tp_doc, const_cast<char*>(FINDING_DOC)},
    {0, nullptr},
};

PyType_Spec type_definition = {
    "karvelon._karvelon.Finding",
    static_cast<int>(offsetof(FindingObject, strings)),
    1,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    slots,
};

}  // namespace

bool add_finding_type(PyObject* module) {
  for (std::size_t i = 0; i < category_names.size(); ++i) {
    const std::string_view name = shared_types::nome_stampato(static_cast<shared_types::EntityCategory>(i));
    PyObject* str = str_of(name);
    if (str == nullptr) return false;
    PyUnicode_InternInPlace(&str);
    category_names[i] = str;  // kept for the life of the process
  }
  PyObject* type = PyType_FromSpec(&type_definition);
  if (type == nullptr) return false;
  finding_type = reinterpret_cast<PyTypeObject*>(type);
  Py_INCREF(type);  // one reference stays with finding_type for the life of the process
  if (PyModule_AddObject(module, "Finding", type) != 0) {
    Py_DECREF(type);
    return false;
  }
  if (Py_AtExit(free_retired_blocks) != 0) {
    PyErr_SetString(PyExc_RuntimeError, "karvelon: no room for an exit function");
    return false;
  }
  return true;
}

void free_retired_blocks() {
  if (retired.load(std::memory_order_relaxed) == nullptr) return;
  FindingBlock* block = retired.exchange(nullptr, std::memory_order_acquire);
  while (block != nullptr) {
    FindingBlock* next = block->next;
    retired_bytes.fetch_sub(block->bytes, std::memory_order_relaxed);
    PyMem_RawFree(block);
    block = next;
  }
}

namespace {

// Objects follow the block's header, each at a multiple of a pointer.
constexpr std::size_t HEADER_BYTES = sizeof(FindingBlock);
static_assert(HEADER_BYTES % sizeof(void*) == 0);
// What reserve() counts for a finding: the fixed part and 64 bytes of strings.
constexpr std::size_t USUAL_FINDING_BYTES = object_size(64);

}  // namespace

FindingBatch::~FindingBatch() {
  // Objects never listed: nothing else knows them, and they hold no
  // reference to their type yet.
  PyMem_RawFree(memory_);
}

void FindingBatch::grow(std::size_t needed) {
  std::size_t capacity = capacity_ == 0 ? HEADER_BYTES + 16 * USUAL_FINDING_BYTES : capacity_;
  while (capacity < needed) capacity *= 2;
  void* memory = PyMem_RawRealloc(memory_, capacity);
  if (memory == nullptr) throw std::bad_alloc();
  memory_ = static_cast<char*>(memory);
  capacity_ = capacity;
  if (used_ == 0) used_ = HEADER_BYTES;
}

void FindingBatch::reserve(std::size_t findings) {
  const std::size_t needed = HEADER_BYTES + findings * USUAL_FINDING_BYTES;
  if (findings != 0 && needed > capacity_) grow(needed);
}

void FindingBatch::add(std::string_view id, shared_types::EntityCategory category, std::uint64_t start,
                       std::uint64_t end, std::uint64_t char_start, std::uint64_t char_end,
                       std::string_view text, std::optional<std::string_view> placeholder,
                       bool validated) {
  const std::string_view name = shared_types::nome_stampato(category);
  const std::string_view strings[] = {id, name, text, placeholder.value_or(std::string_view())};
  std::size_t total = 0;
  for (const std::string_view& part : strings) total += part.size();
  const std::size_t size = object_size(total);
  if (used_ + size > capacity_ || used_ == 0) grow(std::max(used_, HEADER_BYTES) + size);
  FindingObject* f = start_object(memory_ + used_, finding_type, total);
  f->start = start;
  f->end = end;
  f->char_start = char_start;
  f->char_end = char_end;
  f->id_size = static_cast<std::uint32_t>(id.size());
  f->category_size = static_cast<std::uint32_t>(name.size());
  f->text_size = static_cast<std::uint32_t>(text.size());
  f->placeholder_size = static_cast<std::uint32_t>(strings[3].size());
  f->category_code = static_cast<std::uint8_t>(category);
  f->has_placeholder = placeholder.has_value();
  f->validated = validated;
  char* out = f->strings;
  for (const std::string_view& part : strings) {
    if (!part.empty()) std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  used_ += size;
  ++count_;
}

void FindingBatch::finish() {
  if (count_ == 0) {
    PyMem_RawFree(memory_);
    memory_ = nullptr;
    used_ = capacity_ = 0;
    return;
  }
  const std::size_t listing = used_;
  const std::size_t needed = listing + count_ * sizeof(PyObject*);
  if (needed > capacity_) {
    grow(needed);
  } else if (capacity_ - needed > needed / 8) {
    // A kept finding keeps its whole block: no more than an eighth unused.
    if (void* memory = PyMem_RawRealloc(memory_, needed); memory != nullptr) {
      memory_ = static_cast<char*>(memory);
      capacity_ = needed;
    }
  }
  auto* block = new (memory_) FindingBlock{count_, capacity_, nullptr, listing};
  auto* addresses = reinterpret_cast<PyObject**>(memory_ + listing);
  std::size_t at = HEADER_BYTES;
  for (std::size_t i = 0; i < count_; ++i) {
    FindingObject* f = as_finding(reinterpret_cast<PyObject*>(memory_ + at));
    f->block = block;
    addresses[i] = reinterpret_cast<PyObject*>(f);
    at += object_size(static_cast<std::size_t>(Py_SIZE(f)));
  }
  used_ = needed;
}

PyObject* finding_list(FindingBatch& batch) {
  const auto n = static_cast<Py_ssize_t>(batch.count_);
  PyObject* list = PyList_New(n);
  if (list == nullptr || n == 0) return list;
  const auto* block = reinterpret_cast<const FindingBlock*>(batch.memory_);
  std::memcpy(reinterpret_cast<PyListObject*>(list)->ob_item, batch.memory_ + block->listing,
              batch.count_ * sizeof(PyObject*));
  // One reference to the type for each object, as tp_alloc would have taken.
  Py_SET_REFCNT(finding_type, Py_REFCNT(finding_type) + n);
  batch.memory_ = nullptr;
  batch.used_ = batch.capacity_ = batch.count_ = 0;
  return list;
}

}  // namespace karvelon::python
