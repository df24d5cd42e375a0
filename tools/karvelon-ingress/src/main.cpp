// karvelon-ingress: reads its configuration from the environment, listens,
// and serves every connection on a thread of its own until it is killed.
#include <csignal>
#include <cstdio>
#include <string>

#include "karvelon/bridge/configurazione.hpp"
#include "karvelon/bridge/motore.hpp"
#include "accettazione.hpp"
#include "ascolto.hpp"
#include "configurazione.hpp"
#include "limiti.hpp"
#include "karvelon/version/version.hpp"

namespace {

// Flushes after each message so it is out before main returns with its status.
void scrivi(const std::string& testo) {
  std::fputs(testo.c_str(), stderr);
  std::fflush(stderr);
}

// With the full profile: which vocabularies the recogniser reads.
std::string riga_profilo(const karvelon::motore::Configurazione& configurazione) {
  // Vocabulary names follow the colon, each after one space, in the configuration's order.
  std::string riga = "profilo completo con il riconoscitore di nomi; vocabolari:";
  for (const std::string& nome : configurazione.vocabolari) riga += " " + nome;
  return riga + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // When print_if_asked reports that it handled the arguments, the process exits with 0 before
  // reading any configuration.
  if (karvelon::version::print_if_asked(argc, argv, "karvelon-ingress")) return 0;
  using namespace karvelon;
  using namespace karvelon::ingress;
  try {
    // Writing to a peer that has gone away must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Limits come first because both the engine's store bounds and the serving bounds derive from
    // them; any bad variable exits with status 1.
    auto limiti = limiti_da_ambiente(variabile_ambiente);
    if (!limiti) {
      scrivi("Configurazione non valida: " + limiti.error() + "\n");
      return 1;
    }
    const auto profilo = profilo_da_ambiente(variabile_ambiente);
    if (!profilo) {
      scrivi("Configurazione non valida: " + profilo.error() + "\n");
      return 1;
    }
    // The same three store bounds go into the engine configuration and into the Deposito created
    // below.
    const motore::LimitiDeposito limiti_deposito{limiti->max_mappature, limiti->max_byte_mappature,
                                                 limiti->scadenza_mappature};
    // Only the full profile builds the recogniser configuration, which can fail (exit 2).
    // Otherwise a default Configurazione carries just the store bounds.
    auto configurazione = profilo->completo
                              ? motore::configurazione_completa(profilo->vocabolari, limiti_deposito)
                              : std::expected<motore::Configurazione, std::string>(
                                    motore::Configurazione{.limiti_deposito = limiti_deposito});
    if (!configurazione) {
      scrivi("karvelon-ingress: " + configurazione.error() + "\n");
      return 2;
    }
    // Shared and const, so the protection callable below, which holds a copy of this pointer,
    // keeps the engine alive for as long as it exists.
    const auto il_motore = std::make_shared<const motore::Motore>(std::move(*configurazione));

    // Without the variable, the default address is used; an address that is not local only draws a
    // warning, not a refusal.
    const std::string ascolto = variabile_ambiente(VARIABILE_ASCOLTO).value_or(std::string(ASCOLTO_PREDEFINITO));
    const std::optional<std::string> destinazione = variabile_ambiente(VARIABILE_DESTINAZIONE);
    if (!ascolto_solo_locale(ascolto)) scrivi(avviso_non_locale(ascolto));

    std::shared_ptr<motore::Deposito> deposito = motore::Deposito::nuovo(limiti_deposito);

    auto presa = apri_ascolto(ascolto);
    if (!presa) {
      scrivi("Impossibile ascoltare su " + ascolto + ": " + presa.error() + "\n");
      return 1;
    }
    scrivi("karvelon-ingress in ascolto su " + ascolto + "\n");
    if (destinazione) {
      scrivi("inoltro verso: " + *destinazione + "\n");
    } else {
      scrivi("nessuna destinazione: il testo protetto viene restituito a chi chiama\n");
    }
    if (profilo->completo) scrivi(riga_profilo(il_motore->configurazione()));

    // Each call protects with whatever store it is handed, not with a store fixed here.
    Protezione proteggi = [il_motore](std::string_view testo, motore::Deposito& d) {
      return il_motore->proteggi(testo, d);
    };
    // If this ever returns, main falls off its end and the process exits with 0.
    accetta_per_sempre(*presa, std::move(deposito), destinazione, std::move(proteggi), *limiti);
  } catch (const std::exception& e) {
    // Any std::exception escaping configuration or serving ends the process with status 1 after a
    // one-line message.
    scrivi(std::string("karvelon-ingress: errore inatteso: ") + e.what() + "\n");
    return 1;
  }
}
