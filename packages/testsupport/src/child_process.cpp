/*
 * Starts a test program as a child process and runs it. Child::start makes every channel before
 * fork: pipes, an output file, or a raw pseudo-terminal for standard error. After fork the child
 * only moves descriptors onto 0, 1 and 2, changes directory, resets SIGPIPE, closes the rest and
 * execs. Child owns the pid and the cached wait status; wait, wait_for and kill all share status_,
 * so the process is reaped once, and the destructor and move assignment kill and reap a child
 * still running. run_child drives one Child to its end with a poll loop that feeds input without
 * blocking, collects output and error until both close, and enforces the time limit.
 */
#include "karvelon/testsupport/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>
#include <utility>

#include "karvelon/io/error_text.hpp"

// The test process's own environment, handed to execve when the setup gives none.
extern char** environ;

namespace karvelon::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

bool make_pipe(io::Descriptor& read_end, io::Descriptor& write_end) {
  int fds[2];
  // O_CLOEXEC keeps these ends out of any program exec'd later; the copies dup2 puts on 0, 1 and 2
  // in the child do not carry the flag, so the program still gets them.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end = io::Descriptor(fds[0]);
  write_end = io::Descriptor(fds[1]);
  return true;
}

// A pseudo-terminal in raw mode (no line-feed translation).
bool make_terminal(io::Descriptor& master, io::Descriptor& slave) {
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process;
  // grantpt and unlockpt must succeed before the slave can be opened by name.
  master = io::Descriptor(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return false;
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) return false;
  slave = io::Descriptor(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.valid()) return false;
  termios mode{};
  if (::tcgetattr(slave.get(), &mode) != 0) return false;
  ::cfmakeraw(&mode);
  return ::tcsetattr(slave.get(), TCSANOW, &mode) == 0;
}

// A child killed by SIGKILL (signal 9) reports 128 + 9 = 137; a normal exit reports its own code.
int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

std::expected<Child, std::string> Child::start(const ChildSetup& setup) {
  // Without args there would be no argv[0] to execute; checked before any descriptor is made.
  if (setup.args.empty()) return std::unexpected(std::string("no program given"));
  io::Descriptor in_read, in_write, out_read, out_write, err_read, err_write;
  if (!make_pipe(in_read, in_write)) return std::unexpected("pipe: " + io::error_text(errno));
  if (setup.output_file.empty()) {
    if (!make_pipe(out_read, out_write)) return std::unexpected("pipe: " + io::error_text(errno));
  } else {
    out_write = io::Descriptor(::open(setup.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out_write.valid()) return std::unexpected("cannot open " + setup.output_file + ": " + io::error_text(errno));
  }
  const bool made = setup.errors_on_terminal ? make_terminal(err_read, err_write) : make_pipe(err_read, err_write);
  if (!made) return std::unexpected(std::string("cannot make the standard error channel"));

  // Everything the child needs is made before fork: after it, the child
  // only makes system calls.
  std::vector<std::string> args = setup.args;
  // argv points into the local copy args, so that copy must live until execve; copying keeps setup
  // const.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  std::vector<char*> envp;
  if (setup.environment) {
    entries = *setup.environment;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  // The copied entries are used only when an environment was given; otherwise the child gets the
  // parent's environ.
  char* const* env = setup.environment ? envp.data() : environ;

  Child child;
  child.pid_ = ::fork();
  if (child.pid_ < 0) return std::unexpected("fork: " + io::error_text(errno));
  if (child.pid_ == 0) {
    ::dup2(in_read.get(), 0);
    ::dup2(out_write.get(), 1);
    ::dup2(err_write.get(), 2);
    // A failed chdir ends the child with 127, the same status as a failed execve.
    if (!setup.directory.empty() && ::chdir(setup.directory.c_str()) != 0) ::_exit(127);
    ::signal(SIGPIPE, SIG_DFL);
    // Nothing else the test process holds (or its runner left open) goes along.
    ::close_range(3, ~0U, 0);
    // Runs after the descriptors are in place and the rest are closed, so whatever it sets applies
    // to the program that execve starts.
    if (setup.in_child) setup.in_child();
    ::execve(argv[0], argv.data(), env);
    ::_exit(127);
  }
  // Only the parent's ends go into the Child: writing to the child's input, reading its output and
  // error.
  child.input = std::move(in_write);
  child.output = std::move(out_read);
  child.errors = std::move(err_read);
  return child;
}

Child::Child(Child&& other) noexcept
    : input(std::move(other.input)),
      output(std::move(other.output)),
      errors(std::move(other.errors)),
      pid_(std::exchange(other.pid_, -1)),
      status_(other.status_) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The process this Child held before is killed and reaped before the other's is taken over.
    kill();
    input = std::move(other.input);
    output = std::move(other.output);
    errors = std::move(other.errors);
    pid_ = std::exchange(other.pid_, -1);
    status_ = other.status_;
  }
  return *this;
}

Child::~Child() { kill(); }

bool Child::exited() const { return status_ && WIFEXITED(*status_); }

void Child::kill() {
  // Nothing is sent once a status is cached or the pid is cleared; wait then reaps the killed
  // process so none is left unreaped.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

int Child::wait() {
  if (!status_ && pid_ > 0) {
    int status = 0;
    pid_t got;
    // waitpid is retried only when a signal interrupted it.
    while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (got == pid_) {
      status_ = status;
    } else {
      pid_ = -1;  // not our child any more: nothing to wait for
    }
  }
  // -1 when no status was ever obtained, for example when the pid was cleared.
  return status_ ? decode_status(*status_) : -1;
}

std::optional<int> Child::wait_for(std::chrono::milliseconds time) {
  const auto until = Clock::now() + time;
  // Polls with WNOHANG every 10 ms until the status arrives or the deadline passes; even a zero
  // time tries waitpid once.
  while (!status_ && pid_ > 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!status_) return std::nullopt;
  return decode_status(*status_);
}

ChildResult run_child(const std::vector<std::string>& args, const ChildOptions& options) {
  ChildResult result;
  ::signal(SIGPIPE, SIG_IGN);  // our writes to a child that has gone must fail, not end the test
  auto started = Child::start({.args = args,
                               .environment = std::nullopt,
                               .directory = options.directory,
                               .output_file = options.output_file,
                               .errors_on_terminal = options.errors_on_terminal,
                               .in_child = {}});
  if (!started) {
    ADD_FAILURE() << "cannot start " << (args.empty() ? "" : args[0]) << ": " << started.error();
    return result;
  }
  Child& child = *started;
  // Our read end is closed before the loop, so the child's writes to standard output meet a pipe
  // with no reader.
  if (options.close_output_first) child.output.close();
  ::fcntl(child.input.get(), F_SETFL, O_NONBLOCK);

  std::string_view pending = options.input;
  const auto give_up = Clock::now() + options.time_limit;
  std::optional<Clock::time_point> close_input_at;
  // With no input the hold timer starts at once; otherwise it starts when the last pending byte is
  // written.
  if (pending.empty()) close_input_at = Clock::now() + options.hold_input_open;

  // The loop ends when all three of our ends are closed, on timeout, or on a poll error other than
  // EINTR.
  while (child.output.valid() || child.errors.valid() || child.input.valid()) {
    const auto now = Clock::now();
    if (now > give_up) {
      child.kill();
      result.timed_out = true;
      ADD_FAILURE() << args[0] << " ran for more than " << options.time_limit.count() << " ms";
      break;
    }
    // Closing our end gives the child end of file on its standard input.
    if (child.input.valid() && close_input_at && now >= *close_input_at) child.input.close();

    pollfd fds[3];
    nfds_t n = 0;
    auto watch = [&](io::Descriptor& fd, short events) {
      if (fd.valid()) fds[n++] = pollfd{fd.get(), events, 0};
    };
    watch(child.output, POLLIN);
    watch(child.errors, POLLIN);
    // Input is watched only while bytes are pending; once empty it just waits for its close time.
    if (child.input.valid() && !pending.empty()) watch(child.input, POLLOUT);
    // The 50 ms timeout lets the deadlines be checked even when no descriptor becomes ready.
    if (::poll(fds, n, 50) < 0 && errno != EINTR) break;

    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (child.input.valid() && fds[i].fd == child.input.get()) {
        // At most 64 KiB per call; the end is non-blocking, so a short write leaves the rest
        // pending for the next round.
        const ssize_t w = ::write(child.input.get(), pending.data(), std::min<std::size_t>(pending.size(), 1 << 16));
        if (w < 0 && errno != EINTR && errno != EAGAIN) {
          pending = {};  // the child closed its input
          child.input.close();
        } else if (w > 0) {
          pending.remove_prefix(static_cast<std::size_t>(w));
          result.input_taken += static_cast<std::size_t>(w);
        }
        // The close timer also starts after a write error, since pending was emptied there.
        if (pending.empty() && !close_input_at) close_input_at = Clock::now() + options.hold_input_open;
        continue;
      }
      // Input was handled above, so any other ready descriptor is standard output or standard
      // error.
      const bool from_output = child.output.valid() && fds[i].fd == child.output.get();
      io::Descriptor& source = from_output ? child.output : child.errors;
      std::string& sink = from_output ? result.out : result.err;
      char buffer[65536];
      const ssize_t r = ::read(source.get(), buffer, sizeof buffer);
      if (r > 0) {
        sink.append(buffer, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        source.close();  // end of file, or EIO once a terminal's other side is closed
      }
    }
  }

  // After the loop, wait blocks until the child ends; exited stays false for a signal, including
  // the kill at the time limit.
  result.status = child.wait();
  result.exited = child.exited();
  return result;
}

}  // namespace karvelon::testsupport
