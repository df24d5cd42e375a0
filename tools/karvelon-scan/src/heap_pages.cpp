#include "heap_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace karvelon::scan {

void reserve_heap_in_huge_pages(std::size_t bytes) {
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  void* block = std::malloc(bytes);
  const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  std::free(block);
  // Only what the heap itself grew by: a block that came from its own
  // mapping (or nothing at all) leaves before == after.
  const std::uintptr_t from = (before + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t to = after & ~(HUGE_PAGE - 1);
  if (block == nullptr || to <= from) return;
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace karvelon::scan
