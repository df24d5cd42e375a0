#include "karvelon/scan/memory_cap.hpp"

#include <sys/resource.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace karvelon::scan {

namespace {

// The value of a "Name:   1234 kB" line, in bytes.
std::optional<std::uint64_t> field_bytes(std::string_view meminfo, std::string_view name) {
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') continue;
    line.remove_prefix(name.size() + 1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::uint64_t kib = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), kib);
    if (error != std::errc() || std::string_view(rest, line.data() + line.size()) != " kB") return std::nullopt;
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

std::optional<std::uint64_t> cap_data_to_available_memory() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_DATA, &limit) != 0) return std::nullopt;
  std::ifstream file("/proc/meminfo");
  const std::string meminfo{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const auto available = available_memory(meminfo);
  if (available && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > *available)) {
    rlimit capped = limit;
    capped.rlim_cur = static_cast<rlim_t>(*available);
    if (limit.rlim_max != RLIM_INFINITY && capped.rlim_cur > limit.rlim_max) capped.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_DATA, &capped) == 0) limit = capped;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace karvelon::scan
