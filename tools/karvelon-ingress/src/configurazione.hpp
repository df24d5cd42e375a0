// What the ingress reads at start: the listen address and the destination.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace karvelon::ingress {

inline constexpr const char* VARIABILE_ASCOLTO = "KARVELON_INGRESS_ASCOLTO";
inline constexpr const char* VARIABILE_DESTINAZIONE = "KARVELON_INGRESS_DESTINAZIONE";
inline constexpr std::string_view ASCOLTO_PREDEFINITO = "127.0.0.1:8477";
// "1": protect with the full profile and the person-name recogniser; "0" or
// unset: the default engine, which refuses every protect.
inline constexpr const char* VARIABILE_PROFILO_COMPLETO = "KARVELON_INGRESS_PROFILO_COMPLETO";
// The recogniser's user vocabularies: files separated by ":" (only with the
// full profile).
inline constexpr const char* VARIABILE_VOCABOLARI = "KARVELON_INGRESS_VOCABOLARI";

// The engine the environment asks for.
struct Profilo {
  bool completo = false;
  std::vector<std::string> vocabolari;  // files, in order
};

// Reads the two variables through `variabile` (name -> value, nothing when
// unset). A switch other than "0" or "1", an empty file name, or
// vocabularies without the full profile are errors naming the variable.
std::expected<Profilo, std::string> profilo_da_ambiente(
    const std::function<std::optional<std::string>(const char*)>& variabile);

// The value of an environment variable; nothing when it is unset or its value
// is not valid UTF-8. An empty value is a value.
std::optional<std::string> variabile_ambiente(const char* nome);

// Whether the listen address text names the local host only: at least 9 bytes
// beginning with "127.0.0.1" or "localhost" (nothing after them is looked at).
bool ascolto_solo_locale(std::string_view ascolto);

// The three warning lines (each ending in a line feed) for a listen address
// that is not local.
std::string avviso_non_locale(std::string_view ascolto);

}  // namespace karvelon::ingress
