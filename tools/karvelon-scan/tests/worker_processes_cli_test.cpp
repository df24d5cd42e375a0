// End-to-end: karvelon-scan with several jobs, whose files are scanned by
// worker processes forked from the program, when one of those processes
// fails or a file changes under it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "karvelon/io/whole.hpp"
#include "karvelon/testsupport/child_process.hpp"
#include "temp_dir.hpp"

namespace karvelon::scan {
namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;

const std::string PROGRAM = KARVELON_BIN_DIR "/karvelon-scan";
const std::string CF_TEXT = "C.F.: RSSMRA85T10A562S\n";

std::string summary_line(const std::string& file, std::size_t bytes, std::string_view findings) {
  return "{\"file\":\"" + file + "\",\"bytes\":" + std::to_string(bytes) + ",\"findings\":{" +
         std::string(findings) + "}}\n";
}

std::string sparse_file(TempDir& dir, const std::string& name, std::uintmax_t size) {
  const std::string path = (dir.path() / name).string();
  {
    std::ofstream create(path, std::ios::binary);
  }
  std::filesystem::resize_file(path, size);
  return path;
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The pids of the children of `pid` (empty when the kernel does not list them).
std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> pids;
  for (pid_t child; list >> child;) pids.push_back(child);
  return pids;
}

TEST(WorkerProcesses, AWorkerKilledLosesOnlyTheFileItWasScanning) {
  // Two large files of zeros first (one for each process), then small ones.
  // The worker process is killed while the large files are being scanned:
  // the file it held is reported, every other file is scanned, in argument
  // order, and the status is 1. (Killed before it took a file, it loses
  // nothing and the run is whole.)
  TempDir dir;
  constexpr std::uintmax_t LARGE = std::uintmax_t{96} << 20;
  const std::vector<std::string> large = {sparse_file(dir, "large0.txt", LARGE),
                                          sparse_file(dir, "large1.txt", LARGE)};
  std::vector<std::string> args = {PROGRAM, "--jobs", "2", "--summary", large[0], large[1]};
  std::vector<std::string> small;
  for (int i = 0; i < 30; ++i) {
    small.push_back(dir.write("f" + std::to_string(i) + ".txt", CF_TEXT));
    args.push_back(small.back());
  }
  const std::string output = (dir.path() / "out.jsonl").string();
  testsupport::ChildSetup setup;
  setup.args = args;
  setup.output_file = output;
  auto started = testsupport::Child::start(setup);
  ASSERT_TRUE(started.has_value()) << started.error();
  testsupport::Child& program = *started;

  std::vector<pid_t> workers;
  for (auto waited = 0ms; waited < 20s && workers.empty(); waited += 1ms) {
    if (program.wait_for(0ms)) break;
    workers = children_of(program.pid());
    if (workers.empty()) std::this_thread::sleep_for(1ms);
  }
  if (workers.empty()) GTEST_SKIP() << "the worker process was not seen while the program ran";
  std::this_thread::sleep_for(30ms);  // into the scan of its file
  ASSERT_EQ(workers.size(), 1u);
  ASSERT_EQ(::kill(workers[0], SIGKILL), 0);
  const int status = program.wait();
  std::string err;
  ASSERT_TRUE(io::read_to_end(program.errors.get(), err).has_value());

  std::string rest_out;
  for (const std::string& file : small) rest_out += summary_line(file, CF_TEXT.size(), "\"CodiceFiscale\":1");
  const std::string out = read_whole(output);
  if (status == 0) {
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, summary_line(large[0], LARGE, "") + summary_line(large[1], LARGE, "") + rest_out);
    return;
  }
  ASSERT_EQ(status, 1) << err;
  const std::string lost = ": errore interno: il processo che lo analizzava è terminato dal segnale 9\n";
  const bool first_lost = err == "karvelon-scan: " + large[0] + lost;
  const bool second_lost = err == "karvelon-scan: " + large[1] + lost;
  EXPECT_TRUE(first_lost || second_lost) << err;
  EXPECT_EQ(out, summary_line(large[first_lost ? 1 : 0], LARGE, "") + rest_out);
}

TEST(WorkerProcesses, AFileShortenedUnderAWorkerIsAFailureOfThatFileOnly) {
  // As with one job: a large sparse file cut to nothing while it is read or
  // scanned is reported (or scanned whole, if the cut came late), and every
  // other file is scanned, in argument order.
  TempDir dir;
  const std::string big = sparse_file(dir, "big.txt", std::uintmax_t{1} << 30);
  std::vector<std::string> args = {PROGRAM, "--jobs", "2", "--summary"};
  std::string rest_out;
  for (int i = 0; i < 40; ++i) {
    if (i == 1) args.push_back(big);
    args.push_back(dir.write("f" + std::to_string(i) + ".txt", CF_TEXT));
    if (i >= 1) rest_out += summary_line(args.back(), CF_TEXT.size(), "\"CodiceFiscale\":1");
  }
  const std::string first = summary_line(args[4], CF_TEXT.size(), "\"CodiceFiscale\":1");
  std::thread cutter([&] {
    std::this_thread::sleep_for(150ms);
    std::filesystem::resize_file(big, 0);
  });
  const testsupport::ChildResult r = testsupport::run_child(args);
  cutter.join();
  ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
  if (r.status == 1) {
    EXPECT_EQ(r.err, "karvelon-scan: " + big + ": il file è stato accorciato durante la lettura\n");
    EXPECT_EQ(r.out, first + rest_out);
  } else {
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, first + summary_line(big, std::size_t{1} << 30, "") + rest_out);
  }
}

}  // namespace
}  // namespace karvelon::scan
