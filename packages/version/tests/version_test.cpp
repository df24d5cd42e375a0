/*
 * Checks that the version number has the major.minor.patch form and that print_if_asked, with
 * standard output captured, answers only when the one argument is exactly --version.
 */
#include "karvelon/version/version.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using karvelon::version::number;
using karvelon::version::print_if_asked;

TEST(Version, IsThreeDecimalNumbers) {
  EXPECT_TRUE(std::regex_match(std::string(number()), std::regex(R"(\d+\.\d+\.\d+)"))) << number();
}

// One argument list, whose first entry plays the program name, and whether print_if_asked should
// answer it.
struct Case {
  std::vector<const char*> argv;
  bool asked;
};

TEST(Version, AnsweredOnlyForTheOneArgument) {
  const std::vector<Case> cases = {
      {{"p", "--version"}, true},   {{"p"}, false},           {{"p", "--version", "x"}, false},
      {{"p", "-version"}, false},   {{"p", "--versione"}, false}, {{"p", "x", "--version"}, false},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const bool asked = print_if_asked(static_cast<int>(c.argv.size()), c.argv.data(), "prog");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(asked, c.asked) << c.argv.size();
    // A refused call must write nothing, so the capture is checked to be empty in that case too.
    EXPECT_EQ(out, c.asked ? "prog " + std::string(number()) + "\n" : "");
  }
}

}  // namespace
