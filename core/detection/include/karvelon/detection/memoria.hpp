// Process set-up for programs that scan many texts one after another.
#pragma once

#include <cstddef>

namespace karvelon::detection {

// A scan with hundreds of thousands of findings builds lists of tens of
// megabytes and frees them at the end. By default the C library gives such
// blocks back to the kernel at once (they are mapped one by one), and the
// next scan faults every page in again, which costs more than the scan
// itself. Called once at start, this keeps freed memory in the process for
// reuse: blocks up to 32 MiB come from the heap, and the heap is trimmed only
// above 256 MiB of free space at its top.
void conserva_memoria_tra_scansioni();

// Blocks above those 32 MiB (the C library's ceiling for taking them from
// the heap) are still mapped one by one, and writing one faults in every
// 4 KiB page: for the final list of a scan with half a million findings
// that costs more than the scan. Given such a block, just allocated and
// about to be written whole, this asks the kernel to back it with huge pages
// (a few faults instead of thousands). Only a hint: smaller blocks, and
// systems without the advice, are left as they are.
void pagine_grandi_per_blocco(void* inizio, std::size_t byte);

}  // namespace karvelon::detection
