// Reading one input: a file read whole into a reused buffer, or a
// descriptor read to its end.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace karvelon::scan {

// Memory that one reader fills file after file: it grows to the largest file
// read and is not given back, so a run of many files allocates (and faults
// in) its memory once. Buffers of 4 MiB and more are mapped on 2 MiB
// boundaries, so that the kernel can back them with huge pages; smaller ones
// grow in steps of 64 KiB of ordinary pages. The bytes are not initialised
// before they are read.
class FileBuffer {
 public:
  FileBuffer() = default;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  ~FileBuffer();

  char* data() noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }
  // Makes room for at least `size` bytes, keeping the first `kept`; throws
  // std::bad_alloc when the memory cannot be had.
  void reserve(std::size_t size, std::size_t kept);

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// Opens `path` and reads it whole with read(2) (never a mapping, so a file
// that another program shortens meanwhile cannot stop the process). On
// failure the text is the reason in Italian, e.g. "impossibile aprire il
// file: No such file or directory", "è una cartella", or "il file è stato
// accorciato durante la lettura" when a regular file ends before the size it
// had when it was opened.
// The bytes stay valid until `buffer` is used again.
std::expected<std::string_view, std::string> load_file(const std::string& path, FileBuffer& buffer);

// Reads `fd` into `buffer`: `expected_size` bytes, the size the file had
// when it was opened, or everything up to its end when that is 0 (unknown).
// Ending before `expected_size` is a failure: the file was shortened while
// being read.
std::expected<std::string_view, std::string> read_into(int fd, std::size_t expected_size,
                                                       FileBuffer& buffer);

// Reads `fd` until its end. On failure the text is the reason in Italian.
std::expected<std::string, std::string> read_to_end(int fd);


}  // namespace karvelon::scan
