/*
 * Reports which block widths this build and the running processor allow, and picks the widest one
 * once per process.
 */
#include "karvelon/text/block_steps.hpp"

namespace karvelon::text {

bool block_steps_available(BlockSteps steps) {
  switch (steps) {
    case BlockSteps::ByteByByte: return true;
#if defined(__SSE2__)
    case BlockSteps::Sixteen: return true;
#else
    case BlockSteps::Sixteen: return false;
#endif
#if defined(__x86_64__)
    case BlockSteps::ThirtyTwo: {
      // The processor is asked only on the first call; the function-local static keeps the answer
      // for later calls.
      static const bool avx2 = __builtin_cpu_supports("avx2");
      return avx2;
    }
#else
    case BlockSteps::ThirtyTwo: return false;
#endif
  }
  // Only reached for a value outside the enumerators handled above.
  return false;
}

BlockSteps widest_block_steps() {
  // Prefers ThirtyTwo, then Sixteen, then ByteByByte, and is computed once on the first call.
  static const BlockSteps steps = block_steps_available(BlockSteps::ThirtyTwo) ? BlockSteps::ThirtyTwo
                                  : block_steps_available(BlockSteps::Sixteen) ? BlockSteps::Sixteen
                                                                               : BlockSteps::ByteByByte;
  return steps;
}

}  // namespace karvelon::text
