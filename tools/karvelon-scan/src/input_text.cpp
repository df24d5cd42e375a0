#include "input_text.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "karvelon/io/descriptor.hpp"
#include "karvelon/io/error_text.hpp"
#include "karvelon/io/whole.hpp"

namespace karvelon::scan {

std::expected<std::string, std::string> read_to_end(int fd) {
  std::string bytes;
  if (const auto read = io::read_to_end(fd, bytes); !read) {
    return std::unexpected("impossibile leggere il file: " + io::error_text(read.error()));
  }
  return bytes;
}

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
// Below this a buffer is plain pages: a huge page is 2 MiB to clear on its
// first touch (sometimes to assemble, too), which costs a process that reads
// only small files more than the faults it saves. Above it the faults cost
// more: at about 11 µs a 4 KiB page on this kind of machine, a 4 MB file read
// into plain pages took 39.5 ms in all, into huge pages 18.5 ms.
constexpr std::size_t HUGE_FROM = std::size_t{256} << 10;
constexpr std::size_t SMALL_STEP = std::size_t{64} << 10;

// `size` bytes of fresh anonymous memory; from HUGE_FROM on, starting on a
// 2 MiB boundary and offered to the kernel for huge pages.
char* map_fresh(std::size_t size) {
  if (size < HUGE_FROM) {
    void* raw = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(raw);
  }
  void* raw = ::mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::size_t after = start + size + HUGE_PAGE - (aligned + size);
  if (after > 0) ::munmap(reinterpret_cast<void*>(aligned + size), after);
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

FileBuffer::~FileBuffer() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
}

void FileBuffer::reserve(std::size_t size, std::size_t kept) {
  if (size <= capacity_) return;
  const std::size_t step = size < HUGE_FROM ? SMALL_STEP : HUGE_PAGE;
  const std::size_t capacity = (size + step - 1) & ~(step - 1);
  char* bigger = map_fresh(capacity);
  if (kept != 0) std::memcpy(bigger, data_, kept);
  if (data_ != nullptr) ::munmap(data_, capacity_);
  data_ = bigger;
  capacity_ = capacity;
}

std::expected<std::string_view, std::string> read_into(int fd, std::size_t expected_size,
                                                       FileBuffer& buffer) {
  // A file of known size is read up to that size (what is added meanwhile
  // is not waited for); anything else to its end, the buffer doubling
  // whenever it is full.
  buffer.reserve(expected_size == 0 ? 65536 : expected_size, 0);
  std::size_t used = 0;
  for (;;) {
    if (expected_size != 0 && used == expected_size) break;
    if (expected_size == 0 && used == buffer.capacity())
      buffer.reserve(std::max<std::size_t>(buffer.capacity() * 2, used + 65536), used);
    const std::size_t room = (expected_size != 0 ? expected_size : buffer.capacity()) - used;
    const ssize_t n = ::read(fd, buffer.data() + used, room);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("impossibile leggere il file: " + io::error_text(errno));
    }
    used += static_cast<std::size_t>(n);
  }
  if (used < expected_size) return std::unexpected(std::string("il file è stato accorciato durante la lettura"));
  return std::string_view(buffer.data(), used);
}

std::expected<std::string_view, std::string> load_file(const std::string& path, FileBuffer& buffer) {
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return std::unexpected("impossibile aprire il file: " + io::error_text(errno));
  io::Descriptor fd(raw);

  struct stat info{};
  if (::fstat(fd.get(), &info) != 0)
    return std::unexpected("impossibile leggere il file: " + io::error_text(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::string("è una cartella"));
  // Files under /proc and devices report no size (or not theirs): read them
  // to their end whatever it is.
  const std::size_t expected_size =
      S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  return read_into(fd.get(), expected_size, buffer);
}


}  // namespace karvelon::scan
