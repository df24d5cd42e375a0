// End-to-end: the karvelon-scan program on files and input made here. The
// expected entities are worked out by hand from the texts below (offsets are
// byte offsets: "è" takes two bytes).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "karvelon/testsupport/child_process.hpp"
#include "temp_dir.hpp"

namespace karvelon::scan {
namespace {

using namespace std::chrono_literals;
using testsupport::ChildOptions;
using testsupport::ChildResult;
using testsupport::run_child;
using testing_support::TempDir;

const std::string PROGRAM = KARVELON_BIN_DIR "/karvelon-scan";

// Takes the arguments by value so the program path can be put in front without touching the
// caller's vector, then runs the program as a child with the given options. The default options
// give no input and inherit the working directory, as the tests that leave them empty rely on.
ChildResult scan(std::vector<std::string> args, const ChildOptions& options = {}) {
  args.insert(args.begin(), PROGRAM);
  return run_child(args, options);
}

// "C.F.: " is 6 bytes, the code 16.
const std::string CF_TEXT = "C.F.: RSSMRA85T10A562S\n";
// The entity object without its opening brace and "file" key, which entity_line supplies. The end
// is exclusive: 6 + 16 = 22. CF_TEXT is 6 + 16 + 1 = 23 bytes, the figure the summary tests expect
// for it.
const std::string CF_FIELDS =
    R"("id":"cf_0","category":"CodiceFiscale","start":6,"end":22,"text":"RSSMRA85T10A562S",)"
    R"("placeholder":"[CODICE_FISCALE_1]","validated":true})";

// Line 1 "è mario@esempio.it": the address runs from byte 3 to 19; the line
// feed is byte 19. Line 2 starts at 20; "codice fiscale: " is 16 bytes, so the
// lower-case code (found only through its label) runs from 36 to 52. Line 3
// starts at 53: a code with a wrong check character, 53 to 69.
const std::string MIXED_TEXT =
    "è mario@esempio.it\ncodice fiscale: rssmra85t10a562s\nXXXYYY00A01Z000T\n";
// Listed in ascending start order (3, 36, 53), the order the program must print them. The code
// without its label gets id "cf_0", and the one after "codice fiscale: " gets "cf_etichetta_0".
// The one with a wrong check character is still reported, with validated false.
const std::vector<std::string> MIXED_FIELDS = {
    R"("id":"email_0","category":"Email","start":3,"end":19,"text":"mario@esempio.it",)"
    R"("placeholder":"[EMAIL_1]","validated":true})",
    R"("id":"cf_etichetta_0","category":"CodiceFiscale","start":36,"end":52,)"
    R"("text":"rssmra85t10a562s","placeholder":"[CODICE_FISCALE_1]","validated":true})",
    R"("id":"cf_0","category":"CodiceFiscale","start":53,"end":69,"text":"XXXYYY00A01Z000T",)"
    R"("placeholder":"[CODICE_FISCALE_1]","validated":false})"};

// Text with no entity: such a file prints nothing normally and prints an empty findings object
// with --summary.
const std::string NOTHING_TEXT = "Nessun dato personale in questa riga.\n";

// The file name is pasted in without escaping, so callers pass it already JSON-escaped. The fields
// bring the closing brace, giving exactly one JSON object per output line.
std::string entity_line(std::string_view file, std::string_view fields) {
  return "{\"file\":\"" + std::string(file) + "\"," + std::string(fields) + "\n";
}

// Only the start of standard error is compared against this, so any help text after the usage line
// is allowed.
std::string usage_error(std::string_view message) {
  return "karvelon-scan: " + std::string(message) + "\nuso: karvelon-scan [OPZIONI] [FILE...]\n";
}

// The path printed is the absolute one returned by TempDir::write, exactly as passed on the
// command line.
TEST(ScanCli, FindsACodiceFiscaleInAFile) {
  TempDir dir;
  const std::string file = dir.write("a.txt", CF_TEXT);
  const ChildResult r = scan({file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, entity_line(file, CF_FIELDS));
  EXPECT_EQ(r.err, "");
}

// All three entities of MIXED_TEXT come out as separate lines carrying the same file key.
TEST(ScanCli, EveryEntityOfAFileInPositionOrder) {
  TempDir dir;
  const std::string file = dir.write("mixed.txt", MIXED_TEXT);
  const ChildResult r = scan({file});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const std::string& fields : MIXED_FIELDS) expected += entity_line(file, fields);
  EXPECT_EQ(r.out, expected);
}

// The expected key escapes the quote as \" and the backslash as \\, while the space and the two
// bytes of "è" stay raw. It is built as dir.path() + "/" + name, so write must place the file
// directly in the directory.
TEST(ScanCli, FileNameWrittenAsAJsonString) {
  TempDir dir;
  const std::string file = dir.write("a\"b\\ è.txt", CF_TEXT);
  const ChildResult r = scan({file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, entity_line(dir.path().string() + "/a\\\"b\\\\ è.txt", CF_FIELDS));
}

// Zero-length input is not an error: both files end with status 0 and print nothing on either
// stream.
TEST(ScanCli, NothingFoundPrintsNothing) {
  TempDir dir;
  const ChildResult r = scan({dir.write("none.txt", NOTHING_TEXT), dir.write("empty.txt", "")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

class StandardInputArgs : public testing::TestWithParam<std::vector<std::string>> {};

// With no file argument the program reads standard input. A "-" right after "--" still means
// standard input, not a file of that name. In every case the file key printed is "-".
TEST_P(StandardInputArgs, ReadsStandardInputAsFileDash) {
  ChildOptions options;
  options.input = CF_TEXT;
  const ChildResult r = scan(GetParam(), options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, entity_line("-", CF_FIELDS));
}

INSTANTIATE_TEST_SUITE_P(Table, StandardInputArgs,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"-"},
                                         std::vector<std::string>{"--jobs", "2", "-"},
                                         std::vector<std::string>{"--", "-"}));

// Two entity lines from one piped text mean the content of standard input is kept and scanned
// again for each "-". It also shows --jobs is accepted between file arguments.
TEST(ScanCli, EveryDashIsTheSameStandardInput) {
  ChildOptions options;
  options.input = CF_TEXT;
  const ChildResult r = scan({"-", "--jobs", "2", "-"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, entity_line("-", CF_FIELDS) + entity_line("-", CF_FIELDS));
}

// A label on one line and its code on the next: one text finds the code,
// separate lines do not.
const std::string SPLIT_LABEL_TEXT = "C.F.:\nrssmra85t10a562s\n";

// In whole-text mode the label may sit on the previous line. "C.F.:" plus its line feed is 6
// bytes, so the lower-case code spans 6 to 22 and is found through the label.
TEST(ScanCli, LabelOnTheLineBeforeTheCode) {
  ChildOptions options;
  options.input = SPLIT_LABEL_TEXT;
  const ChildResult r = scan({}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, entity_line("-", R"("id":"cf_etichetta_0","category":"CodiceFiscale",)"
                                    R"("start":6,"end":22,"text":"rssmra85t10a562s",)"
                                    R"("placeholder":"[CODICE_FISCALE_1]","validated":true})"));
}

// The name becomes the test-name suffix through the lambda given to INSTANTIATE_TEST_SUITE_P, so
// it must stay a valid identifier.
struct PerLineCase {
  std::string name;
  std::string input;
  std::string expected;
};

// A per-line result wraps the entities in an array under a 1-based line number, with offsets
// counted from the start of that line. The "{" restores the brace CF_FIELDS leaves out.
const std::string LINE_1 = R"({"line":1,"entities":[{)" + CF_FIELDS + "]}\n";
// Line 3 begins with a carriage return, which stays part of the line: the
// code starts at byte 1.
const std::string LINES_2_TO_4 =
    R"({"line":2,"entities":[]})"
    "\n"
    R"({"line":3,"entities":[{"id":"cf_0","category":"CodiceFiscale","start":1,"end":17,)"
    R"("text":"XXXYYY00A01Z000T","placeholder":"[CODICE_FISCALE_1]","validated":false}]})"
    "\n"
    R"({"line":4,"entities":[]})"
    "\n";

class PerLine : public testing::TestWithParam<PerLineCase> {};

// Each case runs twice: piped with the default job count, and from a file with --jobs 3 and
// --per-line after the file name. Both runs must match byte for byte, so per-line output depends
// on neither the source nor the number of jobs.
TEST_P(PerLine, OneResultLinePerInputLine) {
  const PerLineCase& c = GetParam();
  ChildOptions options;
  options.input = c.input;
  const ChildResult from_stdin = scan({"--per-line"}, options);
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.out, c.expected);

  TempDir dir;
  const ChildResult from_file = scan({dir.write("lines.txt", c.input), "--per-line", "--jobs", "3"});
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_EQ(from_file.out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PerLine,
    testing::Values(
        PerLineCase{"FinalLineFeed",
                    "C.F.: RSSMRA85T10A562S\n\n\rXXXYYY00A01Z000T\nnulla da segnalare\n",
                    LINE_1 + LINES_2_TO_4},
        PerLineCase{"NoFinalLineFeed",
                    "C.F.: RSSMRA85T10A562S\n\n\rXXXYYY00A01Z000T\nnulla da segnalare",
                    LINE_1 + LINES_2_TO_4},
        PerLineCase{"Empty", "", ""},
        PerLineCase{"OneEmptyLine", "\n", "{\"line\":1,\"entities\":[]}\n"},
        PerLineCase{"TwoEmptyLines", "\n\n",
                    "{\"line\":1,\"entities\":[]}\n{\"line\":2,\"entities\":[]}\n"},
        PerLineCase{"LabelAndCodeOnSeparateLines", SPLIT_LABEL_TEXT,
                    "{\"line\":1,\"entities\":[]}\n{\"line\":2,\"entities\":[]}\n"}),
    [](const testing::TestParamInfo<PerLineCase>& p) { return p.param.name; });

TEST(ScanCli, PerLineNumbersManyLinesInOrder) {
  // Enough lines for several batches; every 1000th line holds a code.
  std::string input;
  std::string expected;
  for (int line = 1; line <= 30000; ++line) {
    if (line % 1000 == 0) {
      input += CF_TEXT;
      expected += "{\"line\":" + std::to_string(line) + ",\"entities\":[{" + CF_FIELDS + "]}\n";
    } else {
      input += "riga senza dati personali, solo parole\n";
      expected += "{\"line\":" + std::to_string(line) + ",\"entities\":[]}\n";
    }
  }
  TempDir dir;
  const ChildResult r = scan({"--per-line", "--jobs", "2", dir.write("many.txt", input)});
  EXPECT_EQ(r.status, 0) << r.err;
  // EXPECT_EQ would print both strings of about 1.3 MB on a mismatch; this prints only the short
  // message.
  EXPECT_TRUE(r.out == expected) << "output differs";
}

TEST(ScanCli, PerLineRefusesInputThatIsNotUtf8) {
  TempDir dir;
  const std::string file = dir.write("bad.txt", "C.F.: RSSMRA85T10A562S\nmezzo carattere \xc3\n");
  const ChildResult r = scan({"--per-line", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "karvelon-scan: " + file + ": il contenuto non è UTF-8\n");
}

// "CAP 00100": a postal code announced by "cap". Two upper-case codes, one
// e-mail address and one PEC address.
const std::string SUMMARY_TEXT =
    "CAP 00100\nRSSMRA85T10A562S e XXXYYY00A01Z000S\nmario@esempio.it\nx@pec.esempio.it\n";

// One summary line per input in argument order, "-" included. A file with nothing found still gets
// a line with an empty findings object. "bytes" is the input size: 23 for CF_TEXT. The two
// addresses count once each, one under Email and one under Pec.
TEST(ScanCli, SummaryCountsPerFile) {
  TempDir dir;
  const std::string counted = dir.write("counted.txt", SUMMARY_TEXT);
  const std::string none = dir.write("none.txt", NOTHING_TEXT);
  ChildOptions options;
  options.input = CF_TEXT;
  const ChildResult r = scan({"--summary", counted, none, "-"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"file\":\"" + counted + "\",\"bytes\":" + std::to_string(SUMMARY_TEXT.size()) +
                       R"(,"findings":{"Cap":1,"CodiceFiscale":2,"Email":1,"Pec":1}})"
                       "\n"
                       "{\"file\":\"" + none + "\",\"bytes\":" + std::to_string(NOTHING_TEXT.size()) +
                       R"(,"findings":{}})"
                       "\n"
                       R"({"file":"-","bytes":23,"findings":{"CodiceFiscale":1}})"
                       "\n");
}

// Twelve files under --jobs 3 must still print in argument order, whichever file finishes first.
TEST(ScanCli, ParallelJobsKeepArgumentOrder) {
  TempDir dir;
  std::vector<std::string> args = {"--jobs", "3"};
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    // The first files are the largest, so later ones tend to finish first.
    std::string prefix;
    // i = 0, 1, 2 get 60000, 30000 and 20000 filler lines; later files get i lines. Each filler
    // line is 18 bytes.
    const int filler_lines = i < 3 ? 60000 / (i + 1) : i;
    for (int k = 0; k < filler_lines; ++k) prefix += "parole senza dati\n";
    // The i spaces give every file a different start offset, so results swapped between files
    // would not match.
    prefix += std::string(static_cast<std::size_t>(i), ' ');
    const std::string file = dir.write("f" + std::to_string(i) + ".txt", prefix + CF_TEXT);
    args.push_back(file);
    // Example for i = 4: 4 × 18 + 4 = 76 bytes of prefix, so the code spans 82 to 98.
    const std::size_t start = prefix.size() + 6;
    expected += entity_line(
        file, R"("id":"cf_0","category":"CodiceFiscale","start":)" + std::to_string(start) +
                  ",\"end\":" + std::to_string(start + 16) +
                  R"(,"text":"RSSMRA85T10A562S","placeholder":"[CODICE_FISCALE_1]","validated":true})");
  }
  const ChildResult r = scan(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

// The missing file, the Latin-1 file (a lone "\xe9" is not UTF-8) and the directory each give one
// stderr line, in argument order. The first and last files are still scanned, and any such failure
// makes the status 1.
TEST(ScanCli, FailedFilesReportedAndTheOthersScanned) {
  TempDir dir;
  const std::string first = dir.write("first.txt", CF_TEXT);
  const std::string missing = (dir.path() / "missing.txt").string();
  const std::string latin1 = dir.write("latin1.txt", "perch\xe9 RSSMRA85T10A562S\n");
  const std::string folder = dir.path().string();
  const std::string last = dir.write("last.txt", MIXED_TEXT);
  const ChildResult r = scan({"--jobs", "2", first, missing, latin1, folder, last});
  EXPECT_EQ(r.status, 1);
  std::string expected = entity_line(first, CF_FIELDS);
  for (const std::string& fields : MIXED_FIELDS) expected += entity_line(last, fields);
  EXPECT_EQ(r.out, expected);
  // strerror is read at test time so the expected text follows the C library's own wording for
  // ENOENT.
  EXPECT_EQ(r.err, "karvelon-scan: " + missing + ": impossibile aprire il file: " +
                       std::strerror(ENOENT) + "\n" + "karvelon-scan: " + latin1 +
                       ": il contenuto non è UTF-8\n" + "karvelon-scan: " + folder +
                       ": è una cartella\n");
}

TEST(ScanCli, ManyFilesInArgumentOrderWithTheirFailures) {
  // Enough files for the workers to take them in groups: results and
  // failures still come out in argument order, each failure in its place.
  TempDir dir;
  std::vector<std::string> args = {"--jobs", "2"};
  std::string expected_out, expected_err;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    // i = 5, 42, 79, …, 264 (8 files) are never written, so they do not exist. This check comes
    // before the i % 3 test, so i = 42, 153 and 264, though divisible by 3, are failures and not
    // codes.
    if (i % 37 == 5) {
      const std::string missing = (dir.path() / name).string();
      args.push_back(missing);
      expected_err += "karvelon-scan: " + missing + ": impossibile aprire il file: " + std::strerror(ENOENT) + "\n";
      continue;
    }
    const std::string file = dir.write(name, i % 3 == 0 ? CF_TEXT : NOTHING_TEXT);
    args.push_back(file);
    if (i % 3 == 0) expected_out += entity_line(file, CF_FIELDS);
  }
  const ChildResult r = scan(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, expected_out);
  EXPECT_EQ(r.err, expected_err);
}

// Many small files, one among them printing more than a megabyte of lines
// (more than the program holds before it writes), failures just before and
// after it and at both ends: whatever the number of jobs, the output is each
// file's own output in argument order and every failure comes in its place.
class ManyFilesWithALargeOne : public testing::TestWithParam<int> {};

// The large file is 9000 × 23 = 207000 bytes of codes. Its own output, taken with one job, serves
// as the expected text, so no offsets are written here.
TEST_P(ManyFilesWithALargeOne, EachFileAsAloneInArgumentOrder) {
  TempDir dir;
  std::string dense;
  for (int k = 0; k < 9000; ++k) dense += CF_TEXT;
  const std::string large = dir.write("large.txt", dense);
  // The large file's lines, from a run of the program on it alone.
  const ChildResult alone = scan({"--jobs", "1", large});
  ASSERT_EQ(alone.status, 0) << alone.err;
  // ASSERT stops the test if the output is not over 1 MiB (1048576 bytes), since the later checks
  // depend on that size.
  ASSERT_GT(alone.out.size(), std::size_t{1} << 20);

  std::vector<std::string> args = {"--jobs", std::to_string(GetParam())};
  std::string expected_out, expected_err;
  auto missing = [&](const std::string& name) {
    const std::string path = (dir.path() / name).string();
    args.push_back(path);
    expected_err += "karvelon-scan: " + path + ": impossibile aprire il file: " + std::strerror(ENOENT) + "\n";
  };
  for (int i = 0; i < 200; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    // Failures sit at both ends (0 and 199) and just before (70) and after (72) the large file at
    // 71. Even i gets MIXED_TEXT; odd i gets a code when divisible by 3 and nothing otherwise.
    if (i == 0 || i == 70 || i == 199) {
      missing(name);
    } else if (i == 71) {
      args.push_back(large);
      expected_out += alone.out;
    } else if (i == 72) {
      const std::string latin1 = dir.write(name, "perch\xe9 RSSMRA85T10A562S\n");
      args.push_back(latin1);
      expected_err += "karvelon-scan: " + latin1 + ": il contenuto non è UTF-8\n";
    } else if (i % 2 == 0) {
      args.push_back(dir.write(name, MIXED_TEXT));
      for (const std::string& fields : MIXED_FIELDS) expected_out += entity_line(args.back(), fields);
    } else {
      args.push_back(dir.write(name, i % 3 == 0 ? CF_TEXT : NOTHING_TEXT));
      if (i % 3 == 0) expected_out += entity_line(args.back(), CF_FIELDS);
    }
  }
  const ChildResult r = scan(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out == expected_out) << "output differs from each file's own output in argument order";
  EXPECT_EQ(r.err, expected_err);
}

// The same expected output must come with 1, 2, 3 and 8 jobs.
INSTANTIATE_TEST_SUITE_P(Jobs, ManyFilesWithALargeOne, testing::Values(1, 2, 3, 8));

TEST(ScanCli, AFileShortenedWhileScannedIsAFailureOfThatFileOnly) {
  // A large file (sparse: no disk blocks) is cut to nothing while the
  // program reads or scans it. Whenever the cut comes, the program is not
  // killed and scans the next file; if it saw the cut, it reports the file
  // and ends with status 1.
  TempDir dir;
  const std::string big = (dir.path() / "big.txt").string();
  {
    std::ofstream create(big, std::ios::binary);
  }
  // Extending an empty file to 1 << 30 bytes (1 GiB) gives the sparse file of the comment above.
  // The cutter thread truncates it to zero 150 ms after starting.
  std::filesystem::resize_file(big, std::uintmax_t{1} << 30);
  const std::string last = dir.write("last.txt", CF_TEXT);
  std::thread cutter([&] {
    std::this_thread::sleep_for(150ms);
    std::filesystem::resize_file(big, 0);
  });
  const ChildResult r = scan({"--jobs", "1", "--summary", big, last});
  // Joined before any assertion so the thread, which holds big by reference, never outlives it.
  // Destroying a still-joinable std::thread would call std::terminate.
  cutter.join();
  const std::string last_line = "{\"file\":\"" + last + R"(","bytes":23,"findings":{"CodiceFiscale":1}})" "\n";
  ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
  // With status 0 the big file's own summary line may come first, so only the end of the output is
  // fixed.
  EXPECT_TRUE(r.out.ends_with(last_line)) << r.out;
  if (r.status == 1) {
    EXPECT_EQ(r.err, "karvelon-scan: " + big + ": il file è stato accorciato durante la lettura\n");
    // When the cut is reported, the big file prints no summary line at all; only the last file's
    // line remains.
    EXPECT_EQ(r.out, last_line);
  } else {
    EXPECT_EQ(r.err, "");
  }
}

TEST(ScanCli, AFileThatNeedsMoreMemoryThanThereIsFailsAloneAndCleanly) {
  // 16 MiB dense with codes needs several times its size; under a data
  // limit of 40 MB the allocation fails, the file gets its line on standard
  // error and the next file is still scanned.
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer reserves terabytes before main, far above the limit";
#endif
  TempDir dir;
  std::string dense;
  while (dense.size() < (std::size_t{16} << 20)) dense += "RSSMRA85T10A562S ";
  const std::string big = dir.write("dense.txt", dense);
  const std::string last = dir.write("last.txt", CF_TEXT);
  for (const char* jobs : {"1", "2"}) {
    // The shell sets the data-segment limit to 40000 kilobytes, then exec replaces itself with the
    // program. "$0" is PROGRAM and "$@" the remaining arguments, so the status and both streams
    // are the program's own. The loop checks this with one job and with two.
    const ChildResult r = run_child({"/bin/sh", "-c", "ulimit -d 40000 && exec \"$0\" \"$@\"", PROGRAM,
                                     "--summary", "--jobs", jobs, big, last});
    EXPECT_EQ(r.status, 1) << jobs << r.err;
    EXPECT_EQ(r.err, "karvelon-scan: " + big + ": memoria insufficiente\n") << jobs;
    EXPECT_EQ(r.out, "{\"file\":\"" + last + R"(","bytes":23,"findings":{"CodiceFiscale":1}})" "\n") << jobs;
  }
}

struct UsageCase {
  std::vector<std::string> args;
  std::string message;
};

class UsageErrors : public testing::TestWithParam<UsageCase> {};

// Standard input holds a code, yet stdout must stay empty: the arguments are rejected with status
// 2 before any input is scanned.
TEST_P(UsageErrors, Status2WithUsageText) {
  ChildOptions options;
  options.input = CF_TEXT;
  const ChildResult r = scan(GetParam().args, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with(usage_error(GetParam().message))) << r.err;
}

// "-q" after "-" is still read as an option. "--per-line --summary" is rejected for the pair, with
// no file given.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    testing::Values(
        UsageCase{{"--bogus"}, "opzione sconosciuta: --bogus"},
        UsageCase{{"-", "-q"}, "opzione sconosciuta: -q"},
        UsageCase{{"--jobs"}, "--jobs richiede un numero"},
        UsageCase{{"--jobs", "0", "-"}, "--jobs richiede un numero intero positivo, non \"0\""},
        UsageCase{{"--jobs", "tre"}, "--jobs richiede un numero intero positivo, non \"tre\""},
        UsageCase{{"--per-line", "a.txt", "b.txt"}, "--per-line richiede esattamente un input"},
        UsageCase{{"--per-line", "--summary"},
                  "--per-line e --summary non si possono usare insieme"}));

// --help after a file name still wins: status 0, usage on stdout, and x.txt is never opened.
TEST(ScanCli, HelpOnStandardOutput) {
  const ChildResult r = scan({"x.txt", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("uso: karvelon-scan [OPZIONI] [FILE...]\n")) << r.out;
  EXPECT_NE(r.out.find("--fail-on-findings"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

// The child runs inside dir, so names are relative. After "--", "--summary" is a file name; after
// "a.txt" it is an option. The file key is printed as given ("a.txt"), not made absolute.
TEST(ScanCli, OptionsAfterFilesAndDoubleDash) {
  TempDir dir;
  dir.write("--summary", CF_TEXT);
  dir.write("a.txt", CF_TEXT);
  ChildOptions options;
  options.directory = dir.path().string();
  const ChildResult literal = scan({"--", "--summary"}, options);
  EXPECT_EQ(literal.status, 0) << literal.err;
  EXPECT_EQ(literal.out, entity_line("--summary", CF_FIELDS));

  const ChildResult after = scan({"a.txt", "--summary"}, options);
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, R"({"file":"a.txt","bytes":23,"findings":{"CodiceFiscale":1}})"
                       "\n");
}

struct GateCase {
  std::string name;
  std::vector<std::string> args;  // "@cf", "@none", "@missing" stand for files made here
  int status;
};

class FailOnFindings : public testing::TestWithParam<GateCase> {};

// The placeholders become real paths. "@missing" is never written, so that file does not exist.
TEST_P(FailOnFindings, ExitStatus) {
  TempDir dir;
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args) {
    if (a == "@cf") args.push_back(dir.write("cf.txt", CF_TEXT));
    else if (a == "@none") args.push_back(dir.write("none.txt", NOTHING_TEXT));
    else if (a == "@missing") args.push_back((dir.path() / "missing.txt").string());
    else args.push_back(a);
  }
  const ChildResult r = scan(args);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
}

// A finding gives status 3 only with --fail-on-findings, in any position and in every output mode.
// A failed file's status 1 takes precedence over 3.
INSTANTIATE_TEST_SUITE_P(
    Table, FailOnFindings,
    testing::Values(
        GateCase{"Found", {"--fail-on-findings", "@none", "@cf"}, 3},
        GateCase{"NothingFound", {"--fail-on-findings", "@none"}, 0},
        GateCase{"FoundWithoutTheOption", {"@cf"}, 0},
        GateCase{"FoundButAFileFailed", {"--fail-on-findings", "@cf", "@missing"}, 1},
        GateCase{"FoundInSummary", {"--summary", "@cf", "--fail-on-findings"}, 3},
        GateCase{"FoundPerLine", {"--per-line", "--fail-on-findings", "@cf"}, 3},
        GateCase{"NothingPerLine", {"--per-line", "--fail-on-findings", "@none"}, 0}),
    [](const testing::TestParamInfo<GateCase>& p) { return p.param.name; });

// The end of a progress line followed by its erasure.
const std::string MB_S_THEN_ERASE = " MB/s\r\x1b[K";

TEST(ScanCli, ProgressOnlyOnATerminal) {
  TempDir dir;
  const std::string missing = (dir.path() / "missing.txt").string();
  const std::string missing_line =
      "karvelon-scan: " + missing + ": impossibile aprire il file: " + std::strerror(ENOENT) + "\n";
  ChildOptions options;
  options.input = CF_TEXT;
  // errors_on_terminal puts standard error on a terminal, the only case in which a progress line
  // appears.
  options.hold_input_open = 1500ms;  // the scan of "-" lasts longer than a second

  options.errors_on_terminal = true;
  const ChildResult shown = scan({"-"}, options);
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, entity_line("-", CF_FIELDS));
  // The progress line starts with a carriage return and the erase-line escape, then the program
  // name. It counts files as "/1 file" and megabytes as done/total.
  EXPECT_TRUE(shown.err.starts_with("\r\x1b[Kkarvelon-scan: ")) << shown.err;
  EXPECT_NE(shown.err.find("/1 file, 0.0/0.0 MB, "), std::string::npos) << shown.err;
  EXPECT_TRUE(shown.err.ends_with("\r\x1b[K")) << shown.err;  // erased at the end

  // The progress line is erased before an error line is written.
  const ChildResult with_error = scan({"-", missing}, options);
  EXPECT_EQ(with_error.status, 1);
  EXPECT_EQ(with_error.out, entity_line("-", CF_FIELDS));
  EXPECT_TRUE(with_error.err.starts_with("\r\x1b[Kkarvelon-scan: ")) << with_error.err;
  // The progress line, ending in " MB/s", is erased just before the error line is written, so the
  // two never share a line.
  EXPECT_NE(with_error.err.find(MB_S_THEN_ERASE + missing_line), std::string::npos)
      << with_error.err;
  EXPECT_TRUE(with_error.err.ends_with(missing_line) || with_error.err.ends_with("\r\x1b[K"))
      << with_error.err;

  options.errors_on_terminal = false;
  const ChildResult hidden = scan({"-", missing}, options);
  EXPECT_EQ(hidden.status, 1);
  EXPECT_EQ(hidden.out, entity_line("-", CF_FIELDS));
  // With standard error not on a terminal, it holds only the error line, with no progress or
  // escape bytes.
  EXPECT_EQ(hidden.err, missing_line);
}

TEST(ScanCli, OutputThatCannotBeWrittenIsAFailure) {
  ChildOptions options;
  options.input = CF_TEXT;
  // Every write to /dev/full fails with ENOSPC. The scan itself succeeds, but the status is 1 and
  // stderr names the failed write of the results.
  options.output_file = "/dev/full";
  const ChildResult r = scan({}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "karvelon-scan: impossibile scrivere i risultati: " +
                       std::string(std::strerror(ENOSPC)) + "\n");
}

}  // namespace
}  // namespace karvelon::scan
