// The `Finding` type of the extension, written against the interpreter's own
// object API, its strings stored inline and turned into `str` only when an
// attribute asks for them (a category's name is one `str` made once and
// shared by every finding of that category).
//
// A scan makes its Finding objects without the interpreter lock, all of them
// in one block of memory from the raw allocator (PyMem_RawMalloc, which needs
// no lock), their headers written in place. Python sees none of them until
// finding_list puts them in a list, under the lock: a list of copied
// pointers and one addition to the type's reference count. Freeing a finding
// of a block, under the lock, is counting it off its block; the block itself
// is freed by a later scan, without the lock, once its last finding is gone.
// The less time a scan holds the lock, the less often two threads wait for
// each other.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "karvelon/shared_types/detected_entity.hpp"

namespace karvelon::python {

struct FindingBlock;

// The Finding objects of one scan, in the order they are to be listed, made
// and (if never listed) freed without the interpreter lock.
class FindingBatch {
 public:
  FindingBatch() = default;
  FindingBatch(const FindingBatch&) = delete;
  FindingBatch& operator=(const FindingBatch&) = delete;
  ~FindingBatch();

  // Room for `findings` findings of about the usual size.
  void reserve(std::size_t findings);
  // Appends one finding, its strings copied into it; std::bad_alloc when
  // there is no memory for it.
  void add(std::string_view id, shared_types::EntityCategory category, std::uint64_t start,
           std::uint64_t end, std::uint64_t char_start, std::uint64_t char_end, std::string_view text,
           std::optional<std::string_view> placeholder, bool validated);
  std::size_t size() const { return count_; }
  // Lays out the list of the objects' addresses; the last step without the
  // lock. std::bad_alloc when there is no memory for it.
  void finish();

 private:
  friend PyObject* finding_list(FindingBatch& batch);
  void grow(std::size_t needed);

  char* memory_ = nullptr;  // the block: its header, the objects, then their addresses
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
};

// Frees the blocks whose findings are all gone. Without the interpreter lock:
// every scan calls it before it starts.
void free_retired_blocks();

// Creates the type and adds it to `module` as "Finding"; false with a Python
// error set on failure. Called once, from the module's initialisation.
bool add_finding_type(PyObject* module);

// A new list holding the Finding objects of `batch` (finished), which is left
// empty, or nullptr with a Python error set (the objects stay in the batch).
// The caller holds the interpreter lock.
PyObject* finding_list(FindingBatch& batch);

}  // namespace karvelon::python
