/*
 * Tests parse_options, which turns command-line arguments into Options given a default job count,
 * and usage_text. The accepted table shows that options may come before, between or after the
 * inputs, that no inputs stand for '-', that a later --jobs overrides an earlier one, and that
 * after '--' every argument is an input. The refused table pins the exact message for each kind of
 * bad argument. Help and a zero default are checked on their own.
 */
#include "options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvelon::scan {
namespace {

// This default differs from every --jobs value the accepted table gives, so a case that leaves
// jobs alone is seen to keep it.
constexpr unsigned DEFAULT_JOBS = 4;

std::expected<Options, std::string> parse(const std::vector<std::string_view>& args) {
  return parse_options(args, DEFAULT_JOBS);
}

// One accepted command line and the fields it must produce; fields left out keep the values that
// no option at all should yield.
struct Accepted {
  std::vector<std::string_view> args;
  std::vector<std::string> inputs;
  unsigned jobs = DEFAULT_JOBS;
  bool per_line = false;
  bool summary = false;
  bool fail_on_findings = false;
};

class AcceptedOptions : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedOptions, ReadsAsExpected) {
  const Accepted& c = GetParam();
  const auto options = parse(c.args);
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_EQ(options->inputs, c.inputs);
  EXPECT_EQ(options->jobs, c.jobs);
  EXPECT_EQ(options->per_line, c.per_line);
  EXPECT_EQ(options->summary, c.summary);
  EXPECT_EQ(options->fail_on_findings, c.fail_on_findings);
  EXPECT_FALSE(options->help);
}

// Worked values: --jobs 007 gives 7, so leading zeros are allowed; 4294967295, the largest 32-bit
// unsigned value, is accepted, while 4294967296 is refused in the table below.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedOptions,
    testing::Values(
        Accepted{{}, {"-"}},
        Accepted{{"a.txt"}, {"a.txt"}},
        Accepted{{"-"}, {"-"}},
        Accepted{{"a.txt", "-", "b.txt"}, {"a.txt", "-", "b.txt"}},
        // Options before, between and after the inputs.
        Accepted{{"--summary", "a", "--jobs", "3", "b", "--fail-on-findings"},
                 {"a", "b"}, 3, false, true, true},
        Accepted{{"--jobs=5", "a"}, {"a"}, 5},
        Accepted{{"--jobs", "007"}, {"-"}, 7},
        Accepted{{"--jobs", "2", "--jobs", "1"}, {"-"}, 1},
        Accepted{{"--jobs", "4294967295"}, {"-"}, 4294967295u},
        Accepted{{"--per-line"}, {"-"}, DEFAULT_JOBS, true},
        Accepted{{"--per-line", "a.txt"}, {"a.txt"}, DEFAULT_JOBS, true},
        Accepted{{"a.txt", "--per-line"}, {"a.txt"}, DEFAULT_JOBS, true},
        // After "--" everything is an input, "-" still standing for standard input.
        Accepted{{"--", "--summary", "-", "--jobs"}, {"--summary", "-", "--jobs"}},
        Accepted{{"--summary", "--", "--"}, {"--"}, DEFAULT_JOBS, false, true}));

// A default of 0 is raised to 1, so no --jobs and a zero default still give at least one job.
TEST(Options, DefaultJobsOfZeroBecomesOne) {
  const std::vector<std::string_view> none;
  const auto options = parse_options(none, 0);
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->jobs, 1u);
}

// Arguments after --help are not checked: --bogus and --jobs 0 follow it and parsing still
// succeeds. The refused table shows --bogus before --help is an error, so whichever comes first
// decides.
TEST(Options, HelpWinsOverWhatFollows) {
  const auto options = parse({"a.txt", "--help", "--bogus", "--jobs", "0"});
  ASSERT_TRUE(options.has_value());
  EXPECT_TRUE(options->help);
}

struct Refused {
  std::vector<std::string_view> args;
  std::string message;
};

class RefusedOptions : public testing::TestWithParam<Refused> {};

TEST_P(RefusedOptions, SaysWhy) {
  const auto options = parse(GetParam().args);
  ASSERT_FALSE(options.has_value());
  EXPECT_EQ(options.error(), GetParam().message);
}

// A --jobs value must be plain decimal digits above zero that fit: a sign, a space, trailing
// letters, an empty value and 0 are refused with the argument quoted back. --per-line counts '-'
// twice as two inputs, and it refuses --summary.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedOptions,
    testing::Values(
        Refused{{"--bogus"}, "opzione sconosciuta: --bogus"},
        Refused{{"-x", "a"}, "opzione sconosciuta: -x"},
        Refused{{"--summary=1"}, "opzione sconosciuta: --summary=1"},
        Refused{{"--bogus", "--help"}, "opzione sconosciuta: --bogus"},
        Refused{{"--jobs"}, "--jobs richiede un numero"},
        Refused{{"a", "--jobs"}, "--jobs richiede un numero"},
        Refused{{"--jobs", "0"}, "--jobs richiede un numero intero positivo, non \"0\""},
        Refused{{"--jobs", "-1"}, "--jobs richiede un numero intero positivo, non \"-1\""},
        Refused{{"--jobs", "+3"}, "--jobs richiede un numero intero positivo, non \"+3\""},
        Refused{{"--jobs", "2x"}, "--jobs richiede un numero intero positivo, non \"2x\""},
        Refused{{"--jobs", " 2"}, "--jobs richiede un numero intero positivo, non \" 2\""},
        Refused{{"--jobs", ""}, "--jobs richiede un numero intero positivo, non \"\""},
        Refused{{"--jobs="}, "--jobs richiede un numero intero positivo, non \"\""},
        Refused{{"--jobs", "4294967296"},
                "--jobs richiede un numero intero positivo, non \"4294967296\""},
        Refused{{"--per-line", "a", "b"}, "--per-line richiede esattamente un input"},
        Refused{{"--per-line", "-", "-"}, "--per-line richiede esattamente un input"},
        Refused{{"--per-line", "--summary", "a"},
                "--per-line e --summary non si possono usare insieme"}));

// Each option's spelling must appear somewhere in the usage text; the first line and the final
// newline are fixed exactly.
TEST(Options, UsageTextNamesEveryOption) {
  const std::string_view usage = usage_text();
  for (std::string_view option :
       {"--per-line", "--summary", "--jobs N", "--fail-on-findings", "--help", "--"})
    EXPECT_NE(usage.find(option), std::string_view::npos) << option;
  EXPECT_TRUE(usage.starts_with("uso: karvelon-scan [OPZIONI] [FILE...]\n"));
  EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace
}  // namespace karvelon::scan
