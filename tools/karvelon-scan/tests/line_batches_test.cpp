/*
 * Tests split_into_batches, which cuts a text into LineBatch byte ranges of roughly a target size
 * ending after a line, and for_each_line, which walks one batch and calls back with each line's
 * number and bytes without the newline. The table shows that only \n ends a line, that a final
 * newline adds no empty line, and that \r, NUL and multibyte UTF-8 stay inside lines.
 */
#include "line_batches.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvelon::scan {
namespace {

struct Case {
  std::string text;
  std::vector<std::string> lines;
};

class LineSplitting : public testing::TestWithParam<Case> {};

// Every batch size gives the same lines, numbered 1, 2, … without gaps.
TEST_P(LineSplitting, SameLinesWhateverTheBatchSize) {
  const Case& c = GetParam();
  // Targets of 1, 3 and 1 MiB give very small batches, mixed ones, and a single batch for these
  // short texts.
  for (std::size_t target : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
    const auto batches = split_into_batches(c.text, target);
    std::vector<std::string> lines;
    std::size_t expected_begin = 0;
    for (const LineBatch& batch : batches) {
      // The batches must tile the text with no gap: each begins where the last one ended, and
      // first_line carries on the count.
      EXPECT_EQ(batch.begin, expected_begin);
      EXPECT_EQ(batch.first_line, lines.size() + 1);
      expected_begin = batch.end;
      for_each_line(c.text, batch, [&](std::uint64_t number, std::string_view line) {
        EXPECT_EQ(number, lines.size() + 1);
        lines.emplace_back(line);
      });
    }
    EXPECT_EQ(expected_begin, c.text.size());
    EXPECT_EQ(lines, c.lines) << "batch size " << target;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineSplitting,
    testing::Values(Case{"", {}}, Case{"\n", {""}}, Case{"\n\n", {"", ""}},
                    Case{"a", {"a"}}, Case{"a\n", {"a"}}, Case{"a\n\nb", {"a", "", "b"}},
                    Case{"a\r\nb\r\n", {"a\r", "b\r"}}, Case{"\ra\rb", {"\ra\rb"}},
                    Case{"uno\ndue\ntre\n\n", {"uno", "due", "tre", ""}},
                    Case{"è\n\xe2\x80\xa8x\n", {"è", "\xe2\x80\xa8x"}},
                    Case{std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}}));

TEST(LineBatches, ClosedAfterTheLineThatReachesTheTarget) {
  const std::string text = "aa\nbbbb\nc\ndddddd\ne";
  // With target 5, 'aa\n' is 3 bytes, under 5, so 'bbbb\n' joins and the batch closes at 8 bytes;
  // 'c\n' plus 'dddddd\n' closes the second at 9; 'e' is the rest, with no newline.
  const auto batches = split_into_batches(text, 5);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(text.substr(batches[0].begin, batches[0].end - batches[0].begin), "aa\nbbbb\n");
  EXPECT_EQ(text.substr(batches[1].begin, batches[1].end - batches[1].begin), "c\ndddddd\n");
  EXPECT_EQ(text.substr(batches[2].begin, batches[2].end - batches[2].begin), "e");
  EXPECT_EQ(batches[1].first_line, 3u);
  EXPECT_EQ(batches[2].first_line, 5u);
}

}  // namespace
}  // namespace karvelon::scan
