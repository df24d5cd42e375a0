// Keeps the program from being killed by the kernel when the machine runs
// out of memory. Linux lends memory on demand, so an allocation that cannot
// be backed does not fail: the process is killed later, with nothing
// printed and the remaining inputs never scanned. With the data segment
// capped at what the machine can give when the program starts, such an
// allocation fails instead, and the input being scanned gets its
// "memoria insufficiente" line while the others are scanned.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace karvelon::scan {

// Bytes of memory and swap free for a new process, from the text of
// /proc/meminfo (MemAvailable plus SwapFree); nothing when it lacks them.
std::optional<std::uint64_t> available_memory(std::string_view meminfo);

// The memory limit of the process's memory cgroup, from the text of
// /proc/self/cgroup and the cgroup's files, read through `read_file` (a path
// to its contents, nothing when it cannot be read): memory.max under
// /sys/fs/cgroup for the unified hierarchy, memory.limit_in_bytes under
// /sys/fs/cgroup/memory otherwise. Nothing when the group has no limit. (The
// group's current use is not taken off: it counts page cache that the
// kernel gives back on demand.)
std::optional<std::uint64_t> cgroup_limit(
    std::string_view proc_self_cgroup,
    const std::function<std::optional<std::string>(const std::string&)>& read_file);

// Lowers the soft RLIMIT_DATA to the memory the process can have when it is
// higher (unlimited, by default): the data it already has (VmData) plus the
// machine's available memory, or its memory cgroup's limit when that is
// less. A lower limit set by the user is kept.
// Returns the limit in force afterwards, nothing when it could not be read.
std::optional<std::uint64_t> cap_data_to_available_memory();

}  // namespace karvelon::scan
