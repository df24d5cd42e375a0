// Page faults are the dearest thing a scan of a large file does with memory:
// the first touch of every 4 KiB page of the findings' lists costs more than
// filling it. Huge pages take one fault per 2 MiB, but each is 2 MiB to
// clear: worth it for a large file, not for a process that scans small ones.
#pragma once

#include <cstddef>

namespace karvelon::scan {

// Grows the main heap by `bytes` (given back to malloc at once; nothing is
// touched) and asks the kernel for transparent huge pages over it, where the
// system allows them on request. Call after the heap has been told to keep
// freed memory (detection/memoria.hpp), while no other thread allocates.
void reserve_heap_in_huge_pages(std::size_t bytes);

}  // namespace karvelon::scan
