// The `Finding` type of the extension, written against the interpreter's own
// object API: one allocation per finding, its four strings stored inline and
// turned into `str` only when an attribute asks for them.
//
// A scan makes its Finding objects without the interpreter lock: their memory
// comes from the interpreter's raw allocator (PyMem_RawMalloc, which needs no
// lock, and is what the type's tp_alloc and tp_free use too) and their header
// is written in place. Python sees none of them until finding_list puts them
// in a list, under the lock; that, one reference to the type per object, is
// all the work a scan does under the lock after the detector. The less time a
// scan holds the lock, the less often two threads wait for each other.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace karvelon::python {

// The Finding objects of one scan, in the order they are to be listed, made
// and (if never listed) freed without the interpreter lock.
class FindingBatch {
 public:
  FindingBatch() = default;
  FindingBatch(const FindingBatch&) = delete;
  FindingBatch& operator=(const FindingBatch&) = delete;
  ~FindingBatch();

  void reserve(std::size_t findings) { objects_.reserve(findings); }
  // Appends one finding, its strings copied into it; std::bad_alloc when
  // there is no memory for it.
  void add(std::string_view id, std::string_view category, std::uint64_t start, std::uint64_t end,
           std::uint64_t char_start, std::uint64_t char_end, std::string_view text,
           std::optional<std::string_view> placeholder, bool validated);
  std::size_t size() const { return objects_.size(); }

 private:
  friend PyObject* finding_list(FindingBatch& batch);
  std::vector<PyObject*> objects_;
};

// Creates the type and adds it to `module` as "Finding"; false with a Python
// error set on failure. Called once, from the module's initialisation.
bool add_finding_type(PyObject* module);

// A new list holding the Finding objects of `batch`, which is left empty, or
// nullptr with a Python error set (the objects stay in the batch). The caller
// holds the interpreter lock.
PyObject* finding_list(FindingBatch& batch);

}  // namespace karvelon::python
