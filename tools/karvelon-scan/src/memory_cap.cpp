/*
 * Works out how much memory the process may use, from /proc/meminfo, its memory cgroup's limit and
 * its current VmData, and lowers the soft data limit to that. The parsing functions take text, and
 * cgroup_limit also takes its file reader as a parameter. Only cap_data_to_available_memory reads
 * the real files and calls getrlimit and setrlimit.
 */
#include "memory_cap.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace karvelon::scan {

namespace {

// The value of a "Name:   1234 kB" line (spaces or tabs after the colon, as
// /proc/meminfo and /proc/self/status write them), in bytes.
std::optional<std::uint64_t> field_bytes(std::string_view meminfo, std::string_view name) {
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    // The colon right after the name keeps a short name from matching a longer one that starts
    // with it, such as "Mem" against "MemTotal".
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') continue;
    line.remove_prefix(name.size() + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::uint64_t kib = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), kib);
    // The first line with the name decides: anything other than digits followed by exactly " kB"
    // gives nothing, and later lines are not tried. For example "MemAvailable:   2048 kB" gives
    // 2097152.
    if (error != std::errc() || std::string_view(rest, line.data() + line.size()) != " kB") return std::nullopt;
    // Guards the multiplication by 1024 against overflow.
    if (kib > UINT64_MAX / 1024) return std::nullopt;
    return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> available_memory(std::string_view meminfo) {
  const auto memory = field_bytes(meminfo, "MemAvailable");
  const auto swap = field_bytes(meminfo, "SwapFree");
  if (!memory || !swap) return std::nullopt;
  return *memory + *swap;
}

namespace {

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return text;
}

// A decimal number alone on its line (a trailing line feed allowed).
std::optional<std::uint64_t> number_in(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string_view s = *text;
  if (s.ends_with('\n')) s.remove_suffix(1);
  std::uint64_t value = 0;
  const auto [rest, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Text that is not only digits, such as the "max" of memory.max, gives nothing.
  if (error != std::errc() || rest != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint64_t> cgroup_limit(
    std::string_view proc_self_cgroup,
    const std::function<std::optional<std::string>(const std::string&)>& read_file) {
  // Lines "ID:controllers:path": "0::path" for the unified hierarchy, a list
  // holding "memory" for the older one.
  std::optional<std::string> unified, memory;
  while (!proc_self_cgroup.empty()) {
    std::size_t end = proc_self_cgroup.find('\n');
    if (end == std::string_view::npos) end = proc_self_cgroup.size();
    const std::string_view line = proc_self_cgroup.substr(0, end);
    // The min keeps the last line, which may lack a line feed, from removing past the end.
    proc_self_cgroup.remove_prefix(std::min(end + 1, proc_self_cgroup.size()));
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    // Lines with fewer than two colons are skipped.
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    // For example "0::/user.slice" sets unified to "/user.slice"; a later matching line replaces
    // an earlier one.
    if (line.substr(0, first) == "0" && controllers.empty()) unified = path;
    std::string_view rest = controllers;
    // For example "4:cpu,memory:/a" sets memory to "/a"; only a whole comma-separated name
    // matches.
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      if (rest.substr(0, comma) == "memory") memory = path;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::optional<std::uint64_t> limit;
  // When both hierarchies list the process, the older memory controller's limit is the one read.
  if (memory) {
    const std::string folder = "/sys/fs/cgroup/memory" + (*memory == "/" ? std::string() : *memory);
    limit = number_in(read_file(folder + "/memory.limit_in_bytes"));
    // No limit reads as the largest multiple of the page size.
    if (limit && *limit >= (std::uint64_t{1} << 62)) limit.reset();
  } else if (unified) {
    const std::string folder = "/sys/fs/cgroup" + (*unified == "/" ? std::string() : *unified);
    limit = number_in(read_file(folder + "/memory.max"));  // "max" when there is none
  }
  return limit;
}

std::optional<std::uint64_t> cap_data_to_available_memory() {
  rlimit limit{};
  // Without the current limit nothing is changed.
  if (::getrlimit(RLIMIT_DATA, &limit) != 0) return std::nullopt;
  // An unreadable /proc/meminfo reads as empty text, which yields no available memory.
  auto available = available_memory(read_whole("/proc/meminfo").value_or(""));
  // The smaller of the two counts, or the cgroup limit alone when meminfo gave nothing.
  if (const auto group = cgroup_limit(read_whole("/proc/self/cgroup").value_or(""), read_whole))
    available = available ? std::min(*available, *group) : *group;
  // The limit counts the data the process already has too (a sanitizer's
  // shadow memory, reserved before main, can be terabytes): what is
  // available comes on top of it.
  if (available) {
    // Without VmData the cap is not set at all, as is the case when the sum would overflow.
    const auto already = field_bytes(read_whole("/proc/self/status").value_or(""), "VmData");
    if (!already) available.reset();
    else if (*available > UINT64_MAX - *already) available.reset();
    else *available += *already;
  }
  // The limit is only ever lowered: it is changed when it is unlimited or above the computed
  // amount.
  if (available && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > *available)) {
    rlimit capped = limit;
    capped.rlim_cur = static_cast<rlim_t>(*available);
    // A soft limit above the hard one would make setrlimit fail, so it is held to the hard limit.
    if (limit.rlim_max != RLIM_INFINITY && capped.rlim_cur > limit.rlim_max) capped.rlim_cur = limit.rlim_max;
    // If setrlimit fails, the limit as read is the one reported.
    if (::setrlimit(RLIMIT_DATA, &capped) == 0) limit = capped;
  }
  // Unlimited is reported as UINT64_MAX.
  if (limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace karvelon::scan
