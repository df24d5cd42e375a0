// The `Finding` type of the extension, written against the interpreter's own
// object API: one allocation per finding, its four strings stored inline and
// turned into `str` only when an attribute asks for them.
//
// A scan gathers its findings into a FindingBatch without the interpreter
// lock; turning the batch into a list of Finding objects is then the only
// work done under the lock, a copy of a few dozen bytes per finding. The
// less time a scan holds the lock, the less often two threads wait for each
// other.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace karvelon::python {

// Findings of one scan, in the order they are to be listed; every string
// lives in `strings`.
class FindingBatch {
 public:
  struct Entry {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t char_start = 0;
    std::uint64_t char_end = 0;
    std::uint64_t strings = 0;  // where id, category, text and placeholder start, in that order
    std::uint32_t id_size = 0;
    std::uint32_t category_size = 0;
    std::uint32_t text_size = 0;
    std::uint32_t placeholder_size = 0;
    bool has_placeholder = false;
    bool validated = false;
  };

  void reserve(std::size_t findings, std::size_t string_bytes);
  // Appends one finding; its strings are copied.
  void add(std::string_view id, std::string_view category, std::uint64_t start, std::uint64_t end,
           std::uint64_t char_start, std::uint64_t char_end, std::string_view text,
           std::optional<std::string_view> placeholder, bool validated);
  std::size_t size() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // The four strings of `e`, one after the other.
  std::string_view strings_of(const Entry& e) const {
    return {strings_.data() + e.strings, std::size_t{e.id_size} + e.category_size + e.text_size + e.placeholder_size};
  }

 private:
  std::vector<Entry> entries_;
  std::string strings_;
};

// Creates the type and adds it to `module` as "Finding"; false with a Python
// error set on failure. Called once, from the module's initialisation.
bool add_finding_type(PyObject* module);

// A new list of Finding objects for `batch`, or nullptr with a Python error
// set. The caller holds the interpreter lock.
PyObject* finding_list(const FindingBatch& batch);

}  // namespace karvelon::python
