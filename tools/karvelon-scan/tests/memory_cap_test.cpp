#include "karvelon/scan/memory_cap.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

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
        // Names that only start the same are other fields.
        MeminfoCase{"MemAvailableX: 1 kB\nSwapFreeY: 1 kB\nMemAvailable: 4 kB\nSwapFree: 0 kB\n",
                    std::uint64_t{4096}},
        MeminfoCase{"MemTotal: 1024 kB\nSwapFree: 0 kB\n", std::nullopt},  // kernels before 3.14
        MeminfoCase{"MemAvailable: 1024 kB\n", std::nullopt},
        MeminfoCase{"MemAvailable: lots\nSwapFree: 0 kB\n", std::nullopt},
        MeminfoCase{"MemAvailable: 1024 MB\nSwapFree: 0 kB\n", std::nullopt},
        MeminfoCase{"MemAvailable: 99999999999999999999 kB\nSwapFree: 0 kB\n", std::nullopt},
        MeminfoCase{"", std::nullopt}));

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
  // A lower limit already in force stays as it is.
  rlimit lower = after;
  lower.rlim_cur = after.rlim_cur / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_DATA, &lower), 0);
  EXPECT_EQ(cap_data_to_available_memory(), std::optional<std::uint64_t>(lower.rlim_cur));
  ASSERT_EQ(::setrlimit(RLIMIT_DATA, &before), 0);
}

}  // namespace
}  // namespace karvelon::scan
