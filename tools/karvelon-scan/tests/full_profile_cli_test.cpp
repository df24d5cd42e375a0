// karvelon-scan with --full and --vocabulary: the options, the recogniser's
// findings in the output, and the start-up errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvelon/testsupport/child_process.hpp"
#include "options.hpp"
#include "temp_dir.hpp"

namespace karvelon::scan {
namespace {

using testsupport::run_child;
using testing_support::TempDir;

// KARVELON_BIN_DIR comes from the build; the tests run the built program.
const std::string PROGRAM = KARVELON_BIN_DIR "/karvelon-scan";

testsupport::ChildResult scan(std::vector<std::string> args) {
  // run_child takes the path as argv[0], so the program goes first.
  args.insert(args.begin(), PROGRAM);
  return run_child(args);
}

TEST(FullProfileOptions, ReadAndChecked) {
  // Both spellings of --vocabulary accumulate in order, before and after --full; the remaining
  // argument is the one input.
  const std::vector<std::string_view> args = {"--vocabulary", "a.txt", "--full", "--vocabulary=b.txt", "x.txt"};
  const auto options = parse_options(args, 2);
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_TRUE(options->full);
  EXPECT_EQ(options->vocabularies, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(options->inputs, (std::vector<std::string>{"x.txt"}));

  // Each misuse is refused with its exact message: a vocabulary without --full, and the option
  // with no file name or an empty one.
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> wrong = {
      {{"--vocabulary", "a.txt"}, "--vocabulary si usa solo insieme a --full"},
      {{"--full", "--vocabulary"}, "--vocabulary richiede il nome di un file"},
      {{"--full", "--vocabulary="}, "--vocabulary richiede il nome di un file"},
  };
  for (const auto& [wrong_args, message] : wrong) EXPECT_EQ(parse_options(wrong_args, 1), std::unexpected(message));
  // Without arguments --full stays off.
  EXPECT_FALSE(parse_options(std::vector<std::string_view>{}, 1)->full);
}

TEST(FullProfileCli, UserVocabularyNamesAreFound) {
  TempDir dir;
  const std::string names = dir.write("clienti.txt", "Zebedeo Quaglierini\n");
  // "Rif. " is 5 bytes, the name 19.
  const std::string input = dir.write("lettera.txt", "Rif. Zebedeo Quaglierini, C.F. RSSMRA85T10A562S\n");

  const auto plain = scan({"--summary", input});
  EXPECT_EQ(plain.status, 0);
  // Without --full only the fiscal code is counted; bytes is 5 + 19 + 7 for ", C.F. " + 16 for the
  // code + 1 for the newline = 48.
  EXPECT_EQ(plain.out, "{\"file\":\"" + input + "\",\"bytes\":48,\"findings\":{\"CodiceFiscale\":1}}\n");

  const auto full = scan({"--full", "--vocabulary", names, input});
  EXPECT_EQ(full.status, 0) << full.err;
  // The name spans bytes 5 to 5 + 19 = 24, found only through the vocabulary.
  EXPECT_NE(full.out.find(R"("start":5,"end":24,"text":"Zebedeo Quaglierini")"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find(R"("category":"CodiceFiscale")"), std::string::npos) << full.out;
}

TEST(FullProfileCli, UnusableVocabularyStopsWithStatusTwo) {
  TempDir dir;
  const std::string input = dir.write("testo.txt", "niente\n");
  const std::string empty = dir.write("vuoto.txt", "");
  const std::string latin1 = dir.write("latino1.txt", "Nicol\xF2\n");
  const std::string missing = (dir.path() / "manca.txt").string();
  // An empty file, one that is not valid UTF-8 and a missing path each stop the run before
  // scanning: status 2, no output, and a message naming the file.
  for (const std::string& file : {empty, latin1, missing}) {
    const auto r = scan({"--full", "--vocabulary", file, input});
    EXPECT_EQ(r.status, 2) << file;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("karvelon-scan: ")) << r.err;
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
  }
  // Without --full the option is a usage error, so the message is followed by the usage text.
  const auto without_full = scan({"--vocabulary", empty, input});
  EXPECT_EQ(without_full.status, 2);
  EXPECT_TRUE(without_full.err.starts_with("karvelon-scan: --vocabulary si usa solo insieme a --full\nuso: "))
      << without_full.err;
}

}  // namespace
}  // namespace karvelon::scan
