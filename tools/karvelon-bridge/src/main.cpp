// karvelon-bridge: one JSON request per line on standard input, one compact
// JSON response per line on standard output.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/bridge/motore.hpp"
#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/detection/memoria.hpp"
#include "karvelon/version/version.hpp"
#include "lettore_righe.hpp"

namespace {

using karvelon::bridge::LettoreRighe;

constexpr std::size_t BLOCCO = std::size_t{1} << 20;  // bytes per read(2)

// Writes the response and its line feed. A failed write (the client closed
// its end, for one) loses the response; the loop goes on.
void scrivi(const karvelon::protocollo::Risposta& risposta) {
  std::string testo = karvelon::protocollo::scrivi_risposta(risposta);
  testo.push_back('\n');
  std::string_view resto = testo;
  while (!resto.empty()) {
    const ssize_t scritti = ::write(STDOUT_FILENO, resto.data(), resto.size());
    if (scritti < 0) {
      if (errno == EINTR) continue;
      return;
    }
    resto.remove_prefix(static_cast<std::size_t>(scritti));
  }
}

// Answers one finished line; false when the service has to end.
bool servi(const LettoreRighe::Riga& riga, karvelon::motore::Deposito& deposito) {
  switch (riga.genere) {
    case LettoreRighe::Genere::Vuota:
      return true;
    case LettoreRighe::Genere::NonUtf8:
      return false;
    case LettoreRighe::Genere::TroppoGrande:
      scrivi(karvelon::instradamento::risposta_troppo_grande());
      return true;
    case LettoreRighe::Genere::Richiesta:
      scrivi(karvelon::instradamento::tratta_richiesta(riga.testo, deposito));
      return true;
  }
  return false;
}

void ciclo(karvelon::motore::Deposito& deposito) {
  LettoreRighe lettore;
  const auto blocco = std::make_unique_for_overwrite<char[]>(BLOCCO);
  for (;;) {
    const ssize_t letti = ::read(STDIN_FILENO, blocco.get(), BLOCCO);
    if (letti < 0) {
      if (errno == EINTR) continue;
      return;  // read error: no answer for the line in progress
    }
    if (letti == 0) {
      if (const auto ultima = lettore.fine()) servi(*ultima, deposito);
      return;
    }
    std::string_view resto(blocco.get(), static_cast<std::size_t>(letti));
    std::optional<LettoreRighe::Riga> riga;
    while (!resto.empty()) {
      resto.remove_prefix(lettore.consuma(resto, riga));
      if (riga && !servi(*riga, deposito)) return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (karvelon::version::print_if_asked(argc, argv, "karvelon-bridge")) return 0;
  // Writing to a closed output must fail with EPIPE, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  karvelon::detection::conserva_memoria_tra_scansioni();
  try {
    const auto deposito = karvelon::motore::Deposito::nuovo();
    ciclo(*deposito);
  } catch (...) {
    // Only an exhausted memory gets here; nothing sensible can be answered.
    return 1;
  }
  return 0;
}
