/*
 * Turns environment settings into a Limiti. A fixed table pairs each variable name with a pointer
 * to the Limiti member it sets and with its allowed range, and limiti_da_ambiente walks that table
 * in order, starting from the member defaults. Each member pointer is either a count (std::size_t)
 * or a time (milliseconds). The variant alternative it holds decides both the default cap and how
 * the parsed number is stored. The first bad value stops the walk with an error text, so variables
 * later in the table are not checked.
 */
#include "limiti.hpp"

#include <array>
#include <string>
#include <limits>
#include <variant>

#include "numero_decimale.hpp"

namespace karvelon::ingress {
namespace {

using Campo = std::variant<std::size_t Limiti::*, std::chrono::milliseconds Limiti::*>;

struct Voce {
  const char* nome;
  Campo campo;
  std::uint64_t minimo;
  std::uint64_t massimo = 0;  // 0: the cap of its kind (below)
};

// Times are capped at one day, counts at 2^31 - 1: larger values are typing
// mistakes, not settings.
constexpr std::uint64_t MASSIMO_TEMPO = 86'400'000;
// 2^31 - 1 is 2147483647, which also fits a 32-bit std::size_t, so the count cast at the store
// below keeps the value whole.
constexpr std::uint64_t MASSIMO_CONTEGGIO = std::numeric_limits<std::int32_t>::max();

// Built once, on the first call, as a function-local static. The size 18 must equal the number of
// entries, because missing entries would be value-initialised with a null name.
const std::array<Voce, 18>& voci() {
  // The third field is the minimum. Only CONTINUA gives its own maximum, 1, which makes it a 0/1
  // switch; every other entry takes the cap of its kind.
  static const std::array<Voce, 18> tabella{{
      {"KARVELON_INGRESS_MAX_CONNESSIONI", &Limiti::max_connessioni, 1},
      {"KARVELON_INGRESS_TEMPO_TESTATA_MS", &Limiti::tempo_testata, 1},
      {"KARVELON_INGRESS_TEMPO_RICHIESTA_MS", &Limiti::tempo_richiesta, 1},
      {"KARVELON_INGRESS_TEMPO_RISPOSTA_MS", &Limiti::tempo_risposta, 1},
      {"KARVELON_INGRESS_MAX_RIGA", &Limiti::max_riga, 1},
      {"KARVELON_INGRESS_MAX_RIGHE_TESTATA", &Limiti::max_righe_testata, 0},
      {"KARVELON_INGRESS_TEMPO_SCARICO_MS", &Limiti::tempo_scarico, 0},
      {"KARVELON_INGRESS_MAX_SCARICO", &Limiti::max_scarico, 0},
      {"KARVELON_INGRESS_TEMPO_CONNESSIONE_INOLTRO_MS", &Limiti::tempo_connessione_inoltro, 1},
      {"KARVELON_INGRESS_TEMPO_INOLTRO_MS", &Limiti::tempo_inoltro, 1},
      {"KARVELON_INGRESS_MAX_RISPOSTA_INOLTRO", &Limiti::max_risposta_inoltro, 1},
      {"KARVELON_INGRESS_PAUSA_ACCETTAZIONE_MS", &Limiti::pausa_accettazione, 0},
      {"KARVELON_INGRESS_MAX_CORPI", &Limiti::max_corpi, 1},
      {"KARVELON_INGRESS_MAX_IN_ATTESA", &Limiti::max_in_attesa, 0},
      {"KARVELON_INGRESS_CONTINUA", &Limiti::continua, 0, 1},
      {"KARVELON_INGRESS_MAX_MAPPATURE", &Limiti::max_mappature, 1},
      {"KARVELON_INGRESS_MAX_BYTE_MAPPATURE", &Limiti::max_byte_mappature, 1},
      {"KARVELON_INGRESS_SCADENZA_MAPPATURE_MS", &Limiti::scadenza_mappature, 0},
  }};
  return tabella;
}

}  // namespace

std::expected<Limiti, std::string> limiti_da_ambiente(
    const std::function<std::optional<std::string>(const char*)>& variabile) {
  Limiti limiti;
  for (const Voce& voce : voci()) {
    const auto testo = variabile(voce.nome);
    if (!testo) continue;
    // The variant alternative tells times from counts: it picks the cap here and, below, the
    // member type to write.
    const bool tempo = std::holds_alternative<std::chrono::milliseconds Limiti::*>(voce.campo);
    // An entry's own maximum wins. Otherwise, for example, KARVELON_INGRESS_TEMPO_RISPOSTA_MS is
    // capped at 86400000 and KARVELON_INGRESS_MAX_RIGA at 2147483647.
    const std::uint64_t massimo = voce.massimo != 0 ? voce.massimo : tempo ? MASSIMO_TEMPO : MASSIMO_CONTEGGIO;
    // Settings take no leading "+", unlike header values. Empty text, any non-digit or a value
    // beyond 64 bits gives nothing, and so the error below; "0" for MAX_CONNESSIONI parses but is
    // under its minimum of 1.
    const auto valore = decimale_senza_segno(*testo, false);
    if (!valore || *valore < voce.minimo || *valore > massimo) {
      // For example, MAX_RIGA=abc gives: valore non valido per KARVELON_INGRESS_MAX_RIGA: «abc»
      // (serve un numero intero da 1 a 2147483647).
      return std::unexpected("valore non valido per " + std::string(voce.nome) + ": «" + *testo +
                             "» (serve un numero intero da " + std::to_string(voce.minimo) + " a " +
                             std::to_string(massimo) + ")");
    }
    if (tempo) {
      // The range check has already held the value to at most 86400000, so the signed cast keeps
      // it exact.
      limiti.*std::get<std::chrono::milliseconds Limiti::*>(voce.campo) =
          std::chrono::milliseconds(static_cast<std::int64_t>(*valore));
    } else {
      limiti.*std::get<std::size_t Limiti::*>(voce.campo) = static_cast<std::size_t>(*valore);
    }
  }
  return limiti;
}

}  // namespace karvelon::ingress
