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
#include "karvelon/version/version.hpp"
#include "lettore_righe.hpp"

namespace {

using karvelon::bridge::LettoreRighe;

// A pipe holds up to BLOCCO bytes, and answers are written once BLOCCO bytes
// have gathered. Input is read LETTURA bytes at a time: what one read brings
// is parsed while it is still in the processor's cache.
constexpr std::size_t BLOCCO = std::size_t{1} << 20;
constexpr std::size_t LETTURA = std::size_t{128} << 10;

// The line loop's state: the engine, and buffers reused from line to line.
class Servizio {
 public:
  Servizio(karvelon::motore::Deposito& deposito, const karvelon::motore::Motore& motore)
      : deposito_(deposito), motore_(motore) {}

  // Answers one finished line; false when the service has to end.
  bool servi(const LettoreRighe::Riga& riga) {
    switch (riga.genere) {
      case LettoreRighe::Genere::Vuota:
        return true;
      case LettoreRighe::Genere::NonUtf8:
        return false;
      case LettoreRighe::Genere::TroppoGrande:
        accoda(karvelon::instradamento::risposta_troppo_grande());
        return true;
      case LettoreRighe::Genere::Richiesta:
        karvelon::instradamento::rispondi(riga.testo, deposito_, motore_, decodificato_, uscita_);
        a_capo();
        return true;
    }
    return false;
  }

  // Writes the responses gathered so far. A failed write (the client closed
  // its end, for one) loses them; the loop goes on.
  void scrivi() {
    (void)karvelon::bridge::scrivi_in_attesa(STDOUT_FILENO, uscita_);
    uscita_.clear();
  }

 private:
  // Responses are gathered while more input is at hand, and written before
  // the loop waits for more input (or sooner, past BLOCCO bytes), so a client
  // waiting for an answer always gets it.
  void accoda(const karvelon::protocollo::Risposta& risposta) {
    karvelon::protocollo::aggiungi_risposta(uscita_, risposta);
    a_capo();
  }

  // Ends the response just appended.
  void a_capo() {
    uscita_.push_back('\n');
    if (uscita_.size() >= BLOCCO) scrivi();
  }

  karvelon::motore::Deposito& deposito_;
  const karvelon::motore::Motore& motore_;
  std::string decodificato_;
  std::string uscita_;
};

void ciclo(karvelon::motore::Deposito& deposito, const karvelon::motore::Motore& motore) {
  // A client that streams its requests through pipes fills one read, and
  // takes one write of answers, per wake-up.
  karvelon::bridge::ingrandisci_se_tubo(STDIN_FILENO, BLOCCO);
  karvelon::bridge::ingrandisci_se_tubo(STDOUT_FILENO, BLOCCO);
  LettoreRighe lettore;
  Servizio servizio(deposito, motore);
  const auto blocco = std::make_unique_for_overwrite<char[]>(LETTURA);
  for (;;) {
    const auto letti = karvelon::bridge::leggi_in_attesa(STDIN_FILENO, blocco.get(), LETTURA);
    if (!letti) return;  // read error: no answer for the line in progress
    if (*letti == 0) {
      if (const auto ultima = lettore.fine()) servizio.servi(*ultima);
      servizio.scrivi();
      return;
    }
    std::string_view resto(blocco.get(), *letti);
    std::optional<LettoreRighe::Riga> riga;
    while (!resto.empty()) {
      resto.remove_prefix(lettore.consuma(resto, riga));
      if (riga && !servizio.servi(*riga)) {
        servizio.scrivi();
        return;
      }
    }
    // A short read took all there was; after a full one, more may be there.
    if (*letti < LETTURA || !karvelon::bridge::leggibile_subito(STDIN_FILENO)) servizio.scrivi();
  }
}

// The usage text and start-up errors; nothing else goes there.
void scrivi_su(int fd, std::string_view testo) { (void)karvelon::bridge::scrivi_in_attesa(fd, testo); }

}  // namespace

int main(int argc, char** argv) {
  if (karvelon::version::print_if_asked(argc, argv, "karvelon-bridge")) return 0;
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
