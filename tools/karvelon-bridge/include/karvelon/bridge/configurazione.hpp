// How a program sets the engine up at start: the detection profile, the
// person-name recogniser with the names of its vocabularies, and the bounds
// of the mapping store.
#pragma once

#include <expected>
#include <memory>
#include <span>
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
  std::shared_ptr<const detection::Riconoscitore> riconoscitore{};
  // The recogniser's vocabularies as "availableVocabularies" lists them.
  std::vector<std::string> vocabolari{};
  LimitiDeposito limiti_deposito{};
};

// The full profile with the person-name recogniser: its built-in
// vocabularies plus the user's files (UTF-8, one name per line), and the
// vocabularies' names in order. Fails with a message naming the file when a
// vocabulary is missing, unreadable, not UTF-8 or empty.
std::expected<Configurazione, std::string> configurazione_completa(
    std::span<const std::string> file_vocabolari, LimitiDeposito limiti = {});

}  // namespace karvelon::motore
