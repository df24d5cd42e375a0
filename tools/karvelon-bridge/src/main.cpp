// karvelon-bridge: one JSON request per line on standard input, one compact
// JSON response per line on standard output.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/bridge/motore.hpp"
#include "karvelon/bridge/opzioni.hpp"
#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/detection/memoria.hpp"
#include "flussi_standard.hpp"
#include "lettore_righe.hpp"

namespace {

using karvelon::bridge::LettoreRighe;

constexpr std::size_t BLOCCO = std::size_t{1} << 20;  // bytes per read(2)

// Writes the response and its line feed. A failed write (the client closed
// its end, for one) loses the response; the loop goes on.
void scrivi(const karvelon::protocollo::Risposta& risposta) {
  std::string testo = karvelon::protocollo::scrivi_risposta(risposta);
  testo.push_back('\n');
  (void)karvelon::bridge::scrivi_in_attesa(STDOUT_FILENO, testo);
}

// Answers one finished line; false when the service has to end.
bool servi(const LettoreRighe::Riga& riga, karvelon::motore::Deposito& deposito,
           const karvelon::motore::Motore& motore) {
  switch (riga.genere) {
    case LettoreRighe::Genere::Vuota:
      return true;
    case LettoreRighe::Genere::NonUtf8:
      return false;
    case LettoreRighe::Genere::TroppoGrande:
      scrivi(karvelon::instradamento::risposta_troppo_grande());
      return true;
    case LettoreRighe::Genere::Richiesta:
      scrivi(karvelon::instradamento::tratta_richiesta(riga.testo, deposito, motore));
      return true;
  }
  return false;
}

void ciclo(karvelon::motore::Deposito& deposito, const karvelon::motore::Motore& motore) {
  LettoreRighe lettore;
  const auto blocco = std::make_unique_for_overwrite<char[]>(BLOCCO);
  for (;;) {
    const auto letti = karvelon::bridge::leggi_in_attesa(STDIN_FILENO, blocco.get(), BLOCCO);
    if (!letti) return;  // read error: no answer for the line in progress
    if (*letti == 0) {
      if (const auto ultima = lettore.fine()) servi(*ultima, deposito, motore);
      return;
    }
    std::string_view resto(blocco.get(), *letti);
    std::optional<LettoreRighe::Riga> riga;
    while (!resto.empty()) {
      resto.remove_prefix(lettore.consuma(resto, riga));
      if (riga && !servi(*riga, deposito, motore)) return;
    }
  }
}

// The usage text and start-up errors; nothing else goes there.
void scrivi_su(int fd, std::string_view testo) { (void)karvelon::bridge::scrivi_in_attesa(fd, testo); }

}  // namespace

int main(int argc, char** argv) {
  // Writing to a closed output must fail with EPIPE, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  karvelon::detection::conserva_memoria_tra_scansioni();
  try {
    const std::vector<std::string_view> argomenti(argv + std::min(argc, 1), argv + argc);
    const auto opzioni = karvelon::bridge::leggi_opzioni(argomenti);
    if (!opzioni) {
      scrivi_su(STDERR_FILENO, "karvelon-bridge: " + opzioni.error() + "\n" + std::string(karvelon::bridge::testo_uso()));
      return 2;
    }
    if (opzioni->aiuto) {
      scrivi_su(STDOUT_FILENO, karvelon::bridge::testo_uso());
      return 0;
    }
    auto configurazione = karvelon::bridge::configurazione(*opzioni);
    if (!configurazione) {
      scrivi_su(STDERR_FILENO, "karvelon-bridge: " + configurazione.error() + "\n");
      return 2;
    }
    const auto deposito = karvelon::motore::Deposito::nuovo(configurazione->limiti_deposito);
    const karvelon::motore::Motore motore(std::move(*configurazione));
    ciclo(*deposito, motore);
  } catch (...) {
    // Only an exhausted memory gets here; nothing sensible can be answered.
    return 1;
  }
  return 0;
}
