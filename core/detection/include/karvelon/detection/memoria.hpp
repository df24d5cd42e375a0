// Process set-up for programs that scan many texts one after another.
#pragma once

namespace karvelon::detection {

// A scan with hundreds of thousands of findings builds lists of tens of
// megabytes and frees them at the end. By default the C library gives such
// blocks back to the kernel at once (they are mapped one by one), and the
// next scan faults every page in again, which costs more than the scan
// itself. Called once at start, this keeps freed memory in the process for
// reuse: blocks up to 32 MiB come from the heap, and the heap is trimmed only
// above 256 MiB of free space at its top.
void conserva_memoria_tra_scansioni();

}  // namespace karvelon::detection
