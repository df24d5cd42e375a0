// The command line of karvelon-bridge, read into a plain record.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/bridge/configurazione.hpp"
#include "karvelon/bridge/deposito.hpp"

namespace karvelon::bridge {

struct Opzioni {
  bool completo = false;                // --full: the full profile and the name recogniser
  std::vector<std::string> vocabolari{};  // --vocabulary FILE, in order (only with --full)
  motore::LimitiDeposito limiti{};      // --max-mappings, --max-mapping-bytes
  bool aiuto = false;                   // --help
};

// Reads the arguments that follow the program name. Without any, the
// defaults: the default profile and no recogniser. On failure the text says
// what is wrong in one line (the caller adds the usage text).
std::expected<Opzioni, std::string> leggi_opzioni(std::span<const std::string_view> argomenti);

// The engine the options ask for: the default one, or with --full the
// full profile and the name recogniser with the --vocabulary files. Fails
// with a message naming the file when a vocabulary cannot be used.
std::expected<motore::Configurazione, std::string> configurazione(const Opzioni& opzioni);

// The usage text, ending with a line feed.
std::string_view testo_uso();

}  // namespace karvelon::bridge
