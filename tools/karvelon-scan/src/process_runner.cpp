#include "process_runner.hpp"

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace karvelon::scan {

std::string describe_ending(int wait_status) {
  if (WIFSIGNALED(wait_status)) return "terminato dal segnale " + std::to_string(WTERMSIG(wait_status));
  if (WIFEXITED(wait_status)) return "uscito con lo stato " + std::to_string(WEXITSTATUS(wait_status));
  return "terminato";
}

namespace {

// Exit status of a child whose piece threw.
constexpr int CHILD_FAILED = 70;

// Who holds each piece, in memory shared by all the processes of a run: 0
// while nobody does, 1 for the calling process, 2 + c for child c. A piece
// is claimed by swapping its 0 for the claimer's number, so that whoever
// waits for a piece always knows whether it is taken and by whom.
class Board {
 public:
  explicit Board(std::size_t count) : count_(count) {
    bytes_ = sizeof(Header) + count * sizeof(std::atomic<std::uint32_t>);
    void* raw = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    header_ = new (raw) Header{};
    owners_ = new (static_cast<char*>(raw) + sizeof(Header)) std::atomic<std::uint32_t>[count];
    for (std::size_t i = 0; i < count; ++i) owners_[i].store(0, std::memory_order_relaxed);
  }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  ~Board() { ::munmap(header_, bytes_); }

  // The first piece nobody holds, now held by `who`; count when none is left.
  std::size_t claim(std::uint32_t who) {
    for (std::size_t i = header_->hint.load(std::memory_order_relaxed); i < count_; ++i) {
      std::uint32_t nobody = 0;
      if (owners_[i].compare_exchange_strong(nobody, who, std::memory_order_acq_rel)) {
        // Every piece before i is held: the scan from the hint found them so.
        header_->hint.store(i + 1, std::memory_order_relaxed);
        return i;
      }
    }
    return count_;
  }
  std::uint32_t owner(std::size_t i) const { return owners_[i].load(std::memory_order_acquire); }
  void stop() { header_->stopping.store(1, std::memory_order_relaxed); }
  bool stopping() const { return header_->stopping.load(std::memory_order_relaxed) != 0; }

 private:
  struct Header {
    std::atomic<std::size_t> hint{0};      // no piece before it is free
    std::atomic<std::uint32_t> stopping{0};
  };
  static_assert(std::atomic<std::size_t>::is_always_lock_free);
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

  std::size_t count_;
  std::size_t bytes_;
  Header* header_;
  std::atomic<std::uint32_t>* owners_;
};

constexpr std::uint32_t CALLER = 1;
constexpr std::uint32_t FIRST_CHILD = 2;

// A result on its way through a pipe: the piece's number, the length of
// its bytes, then the bytes.
struct MessageHeader {
  std::uint64_t piece;
  std::uint64_t length;
};

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A forked process starts without the page table entries of the program's
// and libraries' code (the kernel maps file pages again on demand), so each
// stretch of code it runs first costs a page fault, dear on a virtual
// machine. Mapping the read-only segments in one call each is cheaper.
void map_code_pages() {
#ifdef MADV_POPULATE_READ
  constexpr std::size_t LARGEST = std::size_t{4} << 20;  // not ICU's data
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        for (int h = 0; h < info->dlpi_phnum; ++h) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[h];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0 || segment.p_memsz > LARGEST) continue;
          const std::uintptr_t start = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
          const std::uintptr_t end = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
          ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
        }
        return 0;
      },
      nullptr);
#endif
}

[[noreturn]] void child_main(Board& board, std::size_t count, std::uint32_t me, int fd, pid_t parent,
                             const ProcessWork& pieces) {
  // A child outlives neither its parent nor a reader that stopped reading:
  // a write to the pipe then fails and the child ends.
  ::signal(SIGPIPE, SIG_IGN);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
  if (::getenv("KV_POP")) map_code_pages();
  try {
    std::string out;
    for (;;) {
      if (board.stopping()) break;
      const std::size_t i = board.claim(me);
      if (i >= count) break;  // none left
      out.assign(sizeof(MessageHeader), '\0');
      pieces.work(i, out);
      const MessageHeader header{i, out.size() - sizeof(MessageHeader)};
      std::memcpy(out.data(), &header, sizeof header);
      if (!write_all(fd, out.data(), out.size())) break;
    }
  } catch (...) {
    ::_exit(CHILD_FAILED);
  }
  // Nothing of the parent's (buffered output, destructors, atexit) runs here.
  ::_exit(0);
}

struct Child {
  pid_t pid = -1;
  int fd = -1;     // read end of its pipe; -1 once it has ended
  int status = 0;  // from waitpid, once it has ended
};

// Reaps every child on every way out of run_in_processes.
class Children {
 public:
  Children(Board& board) : board_(board) {}
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;
  ~Children() {
    board_.stop();
    for (Child& child : list) {
      if (child.fd >= 0) ::close(child.fd);
      if (child.pid > 0) reap(child);
    }
  }
  static void reap(Child& child) {
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.status = status;
    child.pid = -1;
  }

  std::vector<Child> list;

 private:
  Board& board_;
};

// Whether a child's pipe has something to read (or has been closed).
bool readable(const Child& child) {
  if (child.fd < 0) return true;
  pollfd ready{child.fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) != 0;
}

}  // namespace

void run_in_processes(std::size_t count, unsigned processes, const ProcessWork& pieces) {
  if (count == 0) return;
  Board board(count);
  Children children(board);
  const std::size_t wanted = std::min<std::size_t>(std::max(1u, processes), count) - 1;
  children.list.reserve(wanted);
  const pid_t self = ::getpid();
  for (std::size_t c = 0; c < wanted; ++c) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) break;
    const auto me = static_cast<std::uint32_t>(FIRST_CHILD + c);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      for (const Child& earlier : children.list) ::close(earlier.fd);
      child_main(board, count, me, fds[1], self, pieces);
    }
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      break;
    }
    children.list.push_back(Child{pid, fds[0], 0});
  }

  // The calling process claims pieces too whenever the result to hand back
  // next is not there yet (nobody holds it, or its process has not written
  // it); it holds at most one result of its own, made ahead of the results
  // it waits for.
  std::optional<std::pair<std::size_t, std::string>> held;
  std::string message;
  for (std::size_t next = 0; next < count;) {
    if (held && held->first == next) {
      const bool go_on = pieces.emit(next, held->second);
      message = std::move(held->second);
      held.reset();
      ++next;
      if (!go_on) return;
      continue;
    }
    const std::uint32_t owner = board.owner(next);
    if (!held && (owner == 0 || (owner >= FIRST_CHILD && !readable(children.list[owner - FIRST_CHILD])))) {
      const std::size_t i = board.claim(CALLER);
      if (i < count) {
        message.clear();
        pieces.work(i, message);
        held.emplace(i, std::move(message));
        continue;
      }
    }
    if (owner < FIRST_CHILD) {
      // Claimed a moment ago; its owner is being written.
      ::sched_yield();
      continue;
    }
    Child& child = children.list[owner - FIRST_CHILD];
    MessageHeader header{};
    bool received = child.fd >= 0 && read_all(child.fd, reinterpret_cast<char*>(&header), sizeof header) &&
                    header.piece == next;
    if (received) {
      message.resize(header.length);
      received = read_all(child.fd, message.data(), message.size());
    }
    bool go_on;
    if (received) {
      go_on = pieces.emit(next, message);
    } else {
      if (child.fd >= 0) {
        ::close(child.fd);
        child.fd = -1;
      }
      if (child.pid > 0) Children::reap(child);
      go_on = pieces.lost(next, LostPiece{child.status});
    }
    ++next;
    if (!go_on) return;
  }
}

}  // namespace karvelon::scan
