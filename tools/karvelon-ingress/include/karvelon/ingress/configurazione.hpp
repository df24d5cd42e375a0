// What the ingress reads at start: the listen address and the destination.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace karvelon::ingress {

inline constexpr const char* VARIABILE_ASCOLTO = "KARVELON_INGRESS_ASCOLTO";
inline constexpr const char* VARIABILE_DESTINAZIONE = "KARVELON_INGRESS_DESTINAZIONE";
inline constexpr std::string_view ASCOLTO_PREDEFINITO = "127.0.0.1:8477";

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
