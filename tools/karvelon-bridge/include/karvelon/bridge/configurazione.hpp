// How a program sets the engine up at start: the detection profile, the
// person-name recogniser with the names of its vocabularies, and the bounds
// of the mapping store.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "karvelon/bridge/deposito.hpp"
#include "karvelon/detection/profilo_completo.hpp"

namespace karvelon::motore {

// The default is the engine without a recogniser: scans run the default
// profile, protect and anonymize refuse every text, and the capabilities
// report the recogniser as absent.
struct Configurazione {
  // Scans run the full profile (scan_completo) instead of scan_da_scansione.
  bool profilo_completo = false;
  // The person-name recogniser; null when there is none. Protect and
  // anonymize run only with one, and always with the full profile.
  std::shared_ptr<const detection::Riconoscitore> riconoscitore;
  // The recogniser's vocabularies as "availableVocabularies" lists them.
  std::vector<std::string> vocabolari;
  LimitiDeposito limiti_deposito;
};

}  // namespace karvelon::motore
