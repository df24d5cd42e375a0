// The real karvelon-ingress program started for a test, with the environment
// the test gives it; its standard error is read line by line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "karvelon/testsupport/child_process.hpp"
#include "prese_di_prova.hpp"

extern char** environ;

namespace karvelon::ingress::prova {

using Ambiente = std::vector<std::pair<std::string, std::string>>;

inline const char* PROGRAMMA_INGRESS = KARVELON_BIN_DIR "/karvelon-ingress";

class ProcessoIngress {
 public:
  // `ambiente`: variables to set (name, value); every other KARVELON_INGRESS_
  // variable of the test's own environment is left out.
  // `limite_descrittori`: when given, the program may hold at most that many
  // open descriptors (RLIMIT_NOFILE).
  // `nel_figlio`: run in the child just before the program starts (limits,
  // identity); it must only make system calls.
  explicit ProcessoIngress(const Ambiente& ambiente,
                           std::optional<rlim_t> limite_descrittori = std::nullopt,
                           const std::function<void()>& nel_figlio = {}) {
    std::vector<std::string> voci;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "KARVELON_INGRESS_", 17) != 0) voci.emplace_back(*e);
    }
    for (const auto& [nome, valore] : ambiente) voci.push_back(nome + "=" + valore);
    auto avviato = testsupport::Child::start({.args = {PROGRAMMA_INGRESS},
                                              .environment = std::move(voci),
                                              .in_child = [limite_descrittori, nel_figlio] {
                                                if (limite_descrittori) {
                                                  rlimit l{*limite_descrittori, *limite_descrittori};
                                                  ::setrlimit(RLIMIT_NOFILE, &l);
                                                }
                                                if (nel_figlio) nel_figlio();
                                              }});
    if (!avviato) throw std::runtime_error(avviato.error());
    figlio_.emplace(std::move(*avviato));
  }

  ProcessoIngress(const ProcessoIngress&) = delete;
  ProcessoIngress& operator=(const ProcessoIngress&) = delete;

  pid_t pid() const { return figlio_->pid(); }

  // The start line and the destination line, once avvia_in_locale has read them.
  std::vector<std::string> righe_di_avvio;

  // The next line of standard error without its line feed; nothing when the
  // program closed it (or wrote nothing for a minute).
  std::optional<std::string> riga() {
    for (;;) {
      if (auto a_capo = letto_.find('\n'); a_capo != std::string::npos) {
        std::string r = letto_.substr(0, a_capo);
        letto_.erase(0, a_capo + 1);
        return r;
      }
      pollfd p{figlio_->errors.get(), POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return std::nullopt;
      char buffer[4096];
      ssize_t n = ::read(figlio_->errors.get(), buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      letto_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // All lines of standard error until the program closes it.
  std::vector<std::string> righe_fino_alla_fine() {
    std::vector<std::string> tutte;
    while (auto r = riga()) tutte.push_back(*r);
    if (!letto_.empty()) tutte.push_back(std::exchange(letto_, {}));
    return tutte;
  }

  // The exit status once the program has ended by itself (waits up to a minute).
  std::optional<int> stato_di_uscita() {
    const auto stato = figlio_->wait_for(std::chrono::minutes(1));
    if (!stato || !figlio_->exited()) return std::nullopt;
    return stato;
  }

  // What the program wrote on standard output so far (it writes nothing).
  std::string uscita_scritta() {
    std::string dati;
    char buffer[4096];
    pollfd p{figlio_->output.get(), POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      ssize_t n = ::read(figlio_->output.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      dati.append(buffer, static_cast<std::size_t>(n));
    }
    return dati;
  }

 private:
  std::optional<testsupport::Child> figlio_;
  std::string letto_;
};

// The program listening on a loopback port found free; retried when another
// process takes the port first. `porta` receives the port.
inline std::unique_ptr<ProcessoIngress> avvia_in_locale(Ambiente ambiente,
                                                        std::uint16_t& porta,
                                                        std::optional<rlim_t> limite_descrittori = std::nullopt,
                                                        const std::function<void()>& nel_figlio = {}) {
  for (int tentativo = 0; tentativo < 20; ++tentativo) {
    porta = porta_libera();
    auto voci = ambiente;
    voci.emplace_back("KARVELON_INGRESS_ASCOLTO", "127.0.0.1:" + std::to_string(porta));
    auto processo = std::make_unique<ProcessoIngress>(voci, limite_descrittori, nel_figlio);
    auto prima = processo->riga();
    if (prima && prima->starts_with("karvelon-ingress in ascolto su ")) {
      processo->righe_di_avvio = {*prima, processo->riga().value_or("")};
      return processo;
    }
  }
  throw std::runtime_error("karvelon-ingress did not start");
}

}  // namespace karvelon::ingress::prova
