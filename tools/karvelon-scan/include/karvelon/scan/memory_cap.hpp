// Keeps the program from being killed by the kernel when the machine runs
// out of memory. Linux lends memory on demand, so an allocation that cannot
// be backed does not fail: the process is killed later, with nothing
// printed and the remaining inputs never scanned. With the data segment
// capped at what the machine can give when the program starts, such an
// allocation fails instead, and the input being scanned gets its
// "memoria insufficiente" line while the others are scanned.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace karvelon::scan {

// Bytes of memory and swap free for a new process, from the text of
// /proc/meminfo (MemAvailable plus SwapFree); nothing when it lacks them.
std::optional<std::uint64_t> available_memory(std::string_view meminfo);

// Lowers the soft RLIMIT_DATA to the machine's available memory when it is
// higher (unlimited, by default); a lower limit set by the user is kept.
// Returns the limit in force afterwards, nothing when it could not be read.
std::optional<std::uint64_t> cap_data_to_available_memory();

}  // namespace karvelon::scan
