/*
 * Spawns a program with its standard input, output and error rewired to pipes, and drives all
 * three from one poll loop. Standard error can instead be a raw pseudo-terminal, and standard
 * output a file. The parent writes the given input as the pipe accepts it, keeps standard input
 * open for the held time, and appends what the child writes to the result. After a minute the
 * child is killed; it is then reaped and its status recorded.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

extern char** environ;

namespace karvelon::scan::testing_support {

namespace {

// A file descriptor closed on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Closes the descriptor held before taking over the other one; the self check keeps a self-move
  // from closing it.
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // Close-on-exec keeps both ends out of the child; the copies posix_spawn makes onto 0 to 2 lack
  // the flag, so only those reach it.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end = Fd(fds[0]);
  write_end = Fd(fds[1]);
  return true;
}

// A pseudo-terminal in raw mode (no line-feed translation).
bool make_terminal(Fd& master, Fd& slave) {
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
  master = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.open() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return false;
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) return false;
  slave = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.open()) return false;
  termios mode{};
  if (::tcgetattr(slave.get(), &mode) != 0) return false;
  ::cfmakeraw(&mode);
  return ::tcsetattr(slave.get(), TCSANOW, &mode) == 0;
}

// Spawn file actions, destroyed on scope exit.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { ::posix_spawn_file_actions_init(&actions); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

ChildResult run_child(const std::vector<std::string>& args, const ChildOptions& options) {
  using Clock = std::chrono::steady_clock;
  // Status stays -1 on every early return below.
  ChildResult result;
  ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test

  Fd in_read, in_write, out_read, out_write, err_read, err_write;
  if (!make_pipe(in_read, in_write)) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  // With an output file, out_read stays closed, so the loop below never waits on standard output.
  if (options.output_file.empty()) {
    if (!make_pipe(out_read, out_write)) {
      ADD_FAILURE() << "pipe failed";
      return result;
    }
  } else {
    out_write = Fd(::open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out_write.open()) {
      ADD_FAILURE() << "cannot open " << options.output_file;
      return result;
    }
  }
  const bool made = options.errors_on_terminal ? make_terminal(err_read, err_write)
                                               : make_pipe(err_read, err_write);
  if (!made) {
    ADD_FAILURE() << "cannot make the standard error channel";
    return result;
  }

  FileActions actions;
  ::posix_spawn_file_actions_adddup2(&actions.actions, in_read.get(), 0);
  ::posix_spawn_file_actions_adddup2(&actions.actions, out_write.get(), 1);
  ::posix_spawn_file_actions_adddup2(&actions.actions, err_write.get(), 2);
  if (!options.directory.empty())
    ::posix_spawn_file_actions_addchdir_np(&actions.actions, options.directory.c_str());

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // argv[0] is used as a path, not searched for along PATH.
  const int spawned = ::posix_spawn(&pid, argv[0], &actions.actions, nullptr, argv.data(), environ);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(spawned);
    return result;
  }
  // Closing the parent's copies of the child's ends lets reads see end of file when the child
  // exits, and lets the child see end of input.
  in_read.reset();
  out_write.reset();
  err_write.reset();

  std::string_view pending = options.input;
  const auto give_up = Clock::now() + std::chrono::minutes(1);
  std::optional<Clock::time_point> close_input_at;
  if (pending.empty()) close_input_at = Clock::now() + options.hold_input_open;

  while (out_read.open() || err_read.open() || in_write.open()) {
    const auto now = Clock::now();
    // On timeout the child is killed and the loop left; waitpid below then reaps it.
    if (now > give_up) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << args[0] << " ran for more than a minute";
      break;
    }
    if (in_write.open() && close_input_at && now >= *close_input_at) in_write.reset();

    pollfd fds[3];
    nfds_t n = 0;
    auto watch = [&](Fd& fd, short events) {
      if (fd.open()) fds[n++] = pollfd{fd.get(), events, 0};
    };
    watch(out_read, POLLIN);
    watch(err_read, POLLIN);
    // Standard input is watched only while bytes remain; the 50 ms poll timeout still wakes the
    // loop to check both deadlines.
    if (in_write.open() && !pending.empty()) watch(in_write, POLLOUT);
    if (::poll(fds, n, 50) < 0 && errno != EINTR) break;

    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (in_write.open() && fds[i].fd == in_write.get()) {
        // A write may take only part of the input; the rest stays pending for the next time the
        // pipe is ready.
        const ssize_t w = ::write(in_write.get(), pending.data(), pending.size());
        // With SIGPIPE ignored, a child that closed its input shows up here as a write error, not
        // as a signal.
        if (w < 0 && errno != EINTR && errno != EAGAIN) {
          pending = {};  // the child closed its input
        } else if (w > 0) {
          pending.remove_prefix(static_cast<std::size_t>(w));
        }
        if (pending.empty()) close_input_at = Clock::now() + options.hold_input_open;
        continue;
      }
      Fd& source = fds[i].fd == out_read.get() ? out_read : err_read;
      std::string& sink = fds[i].fd == out_read.get() ? result.out : result.err;
      char buffer[65536];
      const ssize_t r = ::read(source.get(), buffer, sizeof buffer);
      if (r > 0) {
        sink.append(buffer, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        source.reset();  // end of file, or EIO once a terminal's other side is closed
      }
    }
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A killed child reads as 128 plus the signal, so a timeout's SIGKILL gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace karvelon::scan::testing_support
