// Writing answers: JSON error bodies and the HTTP response with its fixed head
// ("Content-Type: application/json", "Content-Length", "Connection: close").
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace karvelon::ingress {

inline constexpr std::string_view RISPOSTA_SCADUTA =
    "la risposta non è stata accettata entro il tempo concesso";

// {"error":<messaggio>,"success":false}
std::string errore_json(std::string_view messaggio);

// The header line that 503 answers carry: the client may try again in a second.
inline constexpr std::string_view RIPROVA_TRA_UN_SECONDO = "Retry-After: 1\r\n";

// "OK", "Bad Request", "Unprocessable Entity", "Bad Gateway", "Service
// Unavailable"; "Error" otherwise.
std::string_view frase_di_stato(int stato);

// The status line, the three header lines, then `altre_intestazioni` (whole
// lines, each ending in "\r\n"), the blank line and the body.
std::string formatta_risposta(int stato, std::string_view corpo, std::string_view altre_intestazioni = {});

// Writes the whole response on the connection by `scadenza`. Failure: the
// system's error text, "failed to write whole buffer" or RISPOSTA_SCADUTA.
std::expected<void, std::string> rispondi(int connessione, int stato, std::string_view corpo,
                                          std::chrono::steady_clock::time_point scadenza,
                                          std::string_view altre_intestazioni = {});

}  // namespace karvelon::ingress
