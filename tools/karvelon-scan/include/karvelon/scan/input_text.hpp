// The bytes of one input: a read-only memory mapping of a regular file, the
// bytes read from a stream, or a view of bytes owned elsewhere (standard
// input, read once per run).
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace karvelon::scan {

// A read-only private mapping of a whole file; unmapped on destruction.
class MappedRegion {
 public:
  MappedRegion() = default;
  MappedRegion(const void* address, std::size_t size) noexcept
      : address_(address), size_(size) {}
  MappedRegion(MappedRegion&& other) noexcept;
  MappedRegion& operator=(MappedRegion&& other) noexcept;
  MappedRegion(const MappedRegion&) = delete;
  MappedRegion& operator=(const MappedRegion&) = delete;
  ~MappedRegion();

  std::string_view bytes() const noexcept {
    return {static_cast<const char*>(address_), size_};
  }

 private:
  const void* address_ = nullptr;
  std::size_t size_ = 0;
};

class InputText {
 public:
  static InputText mapped(MappedRegion region);
  static InputText owned(std::string bytes);
  // `bytes` must outlive the InputText.
  static InputText borrowed(std::string_view bytes);

  std::string_view bytes() const noexcept;

 private:
  enum class Source { Mapped, Owned, Borrowed };
  Source source_ = Source::Borrowed;
  MappedRegion region_;
  std::string owned_;
  std::string_view borrowed_;
};

// Opens `path` and maps it (a regular file that is not empty) or reads it
// whole (an empty regular file, which may still yield bytes in /proc, a pipe,
// a device). On failure the text is the reason in Italian, e.g.
// "impossibile aprire il file: No such file or directory" or "è una cartella".
std::expected<InputText, std::string> load_file(const std::string& path);

// Reads `fd` until its end. On failure the text is the reason in Italian.
std::expected<std::string, std::string> read_to_end(int fd);

// The system's text for an errno value (thread-safe).
std::string error_text(int error_number);

}  // namespace karvelon::scan
