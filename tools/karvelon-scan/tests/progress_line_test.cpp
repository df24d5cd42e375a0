/*
 * Tests progress_text, which formats ProgressFigures into one status line showing files, megabytes
 * and a rate, each with one decimal place.
 */
#include "progress_line.hpp"

#include <gtest/gtest.h>

namespace karvelon::scan {
namespace {

struct Case {
  ProgressFigures figures;
  std::string text;
};

class ProgressText : public testing::TestWithParam<Case> {};

TEST_P(ProgressText, Formats) { EXPECT_EQ(progress_text(GetParam().figures), GetParam().text); }

// Rate is bytes done over the last figure: 12.3 MB / 3.0 = 4.1 MB/s. When bytes done pass the
// total, as 5.0 against 1.0, the total shown rises to 5.0, and zero time prints 0.0 MB/s.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressText,
    testing::Values(
        Case{{3, 10, 12'300'000, 45'600'000, 3.0}, "karvelon-scan: 3/10 file, 12.3/45.6 MB, 4.1 MB/s"},
        Case{{0, 1, 0, 0, 0.0}, "karvelon-scan: 0/1 file, 0.0/0.0 MB, 0.0 MB/s"},
        // Standard input of unknown size: the total grows with what was read.
        Case{{0, 2, 5'000'000, 1'000'000, 2.0}, "karvelon-scan: 0/2 file, 5.0/5.0 MB, 2.5 MB/s"},
        Case{{10000, 10000, 1'234'567'890'123, 1'234'567'890'123, 1000.0},
             "karvelon-scan: 10000/10000 file, 1234567.9/1234567.9 MB, 1234.6 MB/s"}));

}  // namespace
}  // namespace karvelon::scan
