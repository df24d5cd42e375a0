#include "karvelon/detection/memoria.hpp"

#include <malloc.h>

namespace karvelon::detection {

void conserva_memoria_tra_scansioni() {
  // Failures leave the library's defaults in place, which are correct too.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace karvelon::detection
