#include "karvelon/detection/memoria.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace karvelon::detection {

void conserva_memoria_tra_scansioni() {
  // Failures leave the library's defaults in place, which are correct too.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void pagine_grandi_per_blocco(void* inizio, std::size_t byte) {
#if defined(MADV_HUGEPAGE)
  constexpr std::size_t SOGLIA = std::size_t{32} << 20;
  constexpr std::uintptr_t PAGINA_GRANDE = std::uintptr_t{2} << 20;
  if (inizio == nullptr || byte < SOGLIA) return;
  // Only the huge pages that lie wholly inside the block.
  const auto a = reinterpret_cast<std::uintptr_t>(inizio);
  const std::uintptr_t da = (a + PAGINA_GRANDE - 1) & ~(PAGINA_GRANDE - 1);
  const std::uintptr_t fino = (a + byte) & ~(PAGINA_GRANDE - 1);
  if (fino > da) (void)::madvise(reinterpret_cast<void*>(da), fino - da, MADV_HUGEPAGE);
#else
  (void)inizio;
  (void)byte;
#endif
}

}  // namespace karvelon::detection
