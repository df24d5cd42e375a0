// Runs a program with pipes on its standard input, output and error, feeds
// it an input while collecting what it writes, and waits for it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace karvelon::test {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      chiudi();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { chiudi(); }

  int get() const { return fd_; }
  bool aperto() const { return fd_ >= 0; }
  void chiudi() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Tubo {
  Fd lettura;
  Fd scrittura;
};

inline bool apri_tubo(Tubo& tubo) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  tubo.lettura = Fd(fds[0]);
  tubo.scrittura = Fd(fds[1]);
  return true;
}

struct Esito {
  std::string uscita;           // what the program wrote on its standard output
  std::string errori;           // and on its standard error
  std::size_t consegnati = 0;   // input bytes the program took before closing its input
  bool terminato = false;       // ended by exit (not by a signal)
  int stato = -1;               // its exit status
  bool scaduto = false;         // nothing happened for `attesa_ms`: killed
};

struct Opzioni {
  // Close our end of the program's standard output before writing anything.
  bool chiudi_uscita = false;
  int attesa_ms = 120000;  // guard against a hang, not a speed check
  std::vector<std::string> argomenti{};  // after the program name
};

// A program run by posix_spawn, killed and reaped if still running when
// this object goes away.
class Figlio {
 public:
  Figlio(const Figlio&) = delete;
  Figlio& operator=(const Figlio&) = delete;
  ~Figlio() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int stato = 0;
      ::waitpid(pid_, &stato, 0);
    }
  }

  static Esito esegui(const std::string& programma, std::string_view ingresso,
                      Opzioni opzioni = {}) {
    // Our own writes to a program that has gone must fail, not kill us.
    ::signal(SIGPIPE, SIG_IGN);
    Esito esito;
    Tubo in, out, err;
    if (!apri_tubo(in) || !apri_tubo(out) || !apri_tubo(err)) return esito;
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, in.lettura.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&azioni, out.scrittura.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&azioni, err.scrittura.get(), STDERR_FILENO);
    // The program starts with the default broken-pipe action, not with the
    // ignored one it would inherit from us.
    posix_spawnattr_t attributi;
    posix_spawnattr_init(&attributi);
    sigset_t predefiniti;
    sigemptyset(&predefiniti);
    sigaddset(&predefiniti, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributi, &predefiniti);
    posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv = {const_cast<char*>(programma.c_str())};
    for (std::string& argomento : opzioni.argomenti) argv.push_back(argomento.data());
    argv.push_back(nullptr);
    Figlio figlio;
    const int fallito =
        ::posix_spawn(&figlio.pid_, programma.c_str(), &azioni, &attributi, argv.data(), environ);
    posix_spawn_file_actions_destroy(&azioni);
    posix_spawnattr_destroy(&attributi);
    if (fallito != 0) {
      figlio.pid_ = -1;
      return esito;
    }
    in.lettura.chiudi();
    out.scrittura.chiudi();
    err.scrittura.chiudi();
    if (opzioni.chiudi_uscita) out.lettura.chiudi();
    ::fcntl(in.scrittura.get(), F_SETFL, O_NONBLOCK);
    if (ingresso.empty()) in.scrittura.chiudi();

    while (in.scrittura.aperto() || out.lettura.aperto() || err.lettura.aperto()) {
      pollfd attesi[3];
      int n = 0;
      if (in.scrittura.aperto()) attesi[n++] = {in.scrittura.get(), POLLOUT, 0};
      if (out.lettura.aperto()) attesi[n++] = {out.lettura.get(), POLLIN, 0};
      if (err.lettura.aperto()) attesi[n++] = {err.lettura.get(), POLLIN, 0};
      const int pronti = ::poll(attesi, static_cast<nfds_t>(n), opzioni.attesa_ms);
      if (pronti < 0 && errno == EINTR) continue;
      if (pronti <= 0) {
        esito.scaduto = true;
        return esito;  // the destructor kills and reaps
      }
      for (int i = 0; i < n; ++i) {
        if (attesi[i].revents == 0) continue;
        if (attesi[i].fd == in.scrittura.get()) {
          const std::string_view resto = ingresso.substr(esito.consegnati);
          const ssize_t scritti =
              ::write(in.scrittura.get(), resto.data(), std::min<std::size_t>(resto.size(), 1 << 16));
          if (scritti > 0) esito.consegnati += static_cast<std::size_t>(scritti);
          if ((scritti < 0 && errno != EAGAIN && errno != EINTR) ||
              esito.consegnati == ingresso.size()) {
            in.scrittura.chiudi();  // done, or the program closed its input
          }
        } else {
          Fd& fd = attesi[i].fd == out.lettura.get() ? out.lettura : err.lettura;
          std::string& destinazione = &fd == &out.lettura ? esito.uscita : esito.errori;
          char blocco[1 << 16];
          const ssize_t letti = ::read(fd.get(), blocco, sizeof blocco);
          if (letti > 0) {
            destinazione.append(blocco, static_cast<std::size_t>(letti));
          } else if (letti == 0 || errno != EINTR) {
            fd.chiudi();
          }
        }
      }
    }
    int stato = 0;
    if (::waitpid(figlio.pid_, &stato, 0) == figlio.pid_) {
      figlio.pid_ = -1;
      esito.terminato = WIFEXITED(stato);
      esito.stato = esito.terminato ? WEXITSTATUS(stato) : -1;
    }
    return esito;
  }

 private:
  Figlio() = default;
  pid_t pid_ = -1;
};

}  // namespace karvelon::test
