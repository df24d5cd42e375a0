#include "memory_cap.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>
#include <optional>
#include <string>

namespace karvelon::scan {
namespace {

struct MeminfoCase {
  std::string text;
  std::optional<std::uint64_t> bytes;
};

class AvailableMemory : public testing::TestWithParam<MeminfoCase> {};

TEST_P(AvailableMemory, MemAvailablePlusSwapFree) {
  EXPECT_EQ(available_memory(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AvailableMemory,
    testing::Values(
        MeminfoCase{"MemTotal:       24683620 kB\nMemFree:        22816640 kB\nMemAvailable:   "
                    "23071056 kB\nBuffers:          112592 kB\nSwapTotal:             0 kB\n"
                    "SwapFree:              0 kB\n",
                    std::uint64_t{23071056} * 1024},
        MeminfoCase{"SwapFree: 2048 kB\nMemAvailable: 1024 kB", std::uint64_t{3072} * 1024},
        MeminfoCase{"MemAvailable:\t 1024 kB\nSwapFree:\t0 kB\n", std::uint64_t{1024} * 1024},
        // Names that only start the same are other fields.
        MeminfoCase{"MemAvailableX: 1 kB\nSwapFreeY: 1 kB\nMemAvailable: 4 kB\nSwapFree: 0 kB\n",
                    std::uint64_t{4096}},
        MeminfoCase{"MemTotal: 1024 kB\nSwapFree: 0 kB\n", std::nullopt},  // kernels before 3.14
        MeminfoCase{"MemAvailable: 1024 kB\n", std::nullopt},
        MeminfoCase{"MemAvailable: lots\nSwapFree: 0 kB\n", std::nullopt},
        MeminfoCase{"MemAvailable: 1024 MB\nSwapFree: 0 kB\n", std::nullopt},
        MeminfoCase{"MemAvailable: 99999999999999999999 kB\nSwapFree: 0 kB\n", std::nullopt},
        MeminfoCase{"", std::nullopt}));

struct CgroupCase {
  std::string proc_self_cgroup;
  std::map<std::string, std::string> files;
  std::optional<std::uint64_t> limit;
};

class CgroupLimit : public testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupLimit, FromTheGroupsOwnFile) {
  const CgroupCase& c = GetParam();
  const auto read = [&](const std::string& path) -> std::optional<std::string> {
    const auto found = c.files.find(path);
    if (found == c.files.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(cgroup_limit(c.proc_self_cgroup, read), c.limit);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CgroupLimit,
    testing::Values(
        // The unified hierarchy.
        CgroupCase{"0::/user.slice/job\n", {{"/sys/fs/cgroup/user.slice/job/memory.max", "1073741824\n"}},
                   std::uint64_t{1} << 30},
        CgroupCase{"0::/job\n", {{"/sys/fs/cgroup/job/memory.max", "max\n"}}, std::nullopt},
        CgroupCase{"0::/\n", {{"/sys/fs/cgroup/memory.max", "4096\n"}}, std::uint64_t{4096}},
        // The older hierarchy, with "memory" alone or among other controllers.
        CgroupCase{"9:name=systemd:/\n4:memory:/process_api/a1\n3:cpuset:/\n",
                   {{"/sys/fs/cgroup/memory/process_api/a1/memory.limit_in_bytes", "536870912\n"}},
                   std::uint64_t{1} << 29},
        CgroupCase{"5:cpu,memory:/\n", {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", "8192\n"}},
                   std::uint64_t{8192}},
        CgroupCase{"4:memory:/a\n",
                   {{"/sys/fs/cgroup/memory/a/memory.limit_in_bytes", "9223372036854771712\n"}},
                   std::nullopt},
        // A controller that only starts like it, files that are missing or
        // hold no number.
        CgroupCase{"4:memoryx:/a\n", {{"/sys/fs/cgroup/memoryx/a/memory.limit_in_bytes", "1\n"}},
                   std::nullopt},
        CgroupCase{"0::/job\n", {}, std::nullopt},
        CgroupCase{"0::/job\n", {{"/sys/fs/cgroup/job/memory.max", "12 kB\n"}}, std::nullopt},
        CgroupCase{"", {}, std::nullopt}));

TEST(CapData, NeverAboveWhatTheMachineHasNorAboveALowerLimit) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_DATA, &before), 0);
  const auto cap = cap_data_to_available_memory();
  ASSERT_TRUE(cap.has_value());
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_DATA, &after), 0);
  EXPECT_NE(after.rlim_cur, RLIM_INFINITY);
  EXPECT_EQ(*cap, after.rlim_cur);
  EXPECT_LE(after.rlim_cur, before.rlim_cur);
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer the data segment holds the sanitizer's reserved
  // memory: half of the cap lies below it, and the sanitizer's own next
  // mapping would fail, so the lower-limit case runs in the plain build only.
  ASSERT_EQ(::setrlimit(RLIMIT_DATA, &before), 0);
  return;
#endif
  // A lower limit already in force stays as it is.
  rlimit lower = after;
  lower.rlim_cur = after.rlim_cur / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_DATA, &lower), 0);
  EXPECT_EQ(cap_data_to_available_memory(), std::optional<std::uint64_t>(lower.rlim_cur));
  ASSERT_EQ(::setrlimit(RLIMIT_DATA, &before), 0);
}

}  // namespace
}  // namespace karvelon::scan
