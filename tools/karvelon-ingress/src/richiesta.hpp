// Reading one POST request from a connection: the request line, the header
// lines (only Content-Length is understood) and a body of at most 4194304
// bytes that must be UTF-8.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "limiti.hpp"

namespace karvelon::ingress {

inline constexpr std::size_t LIMITE_CORPO = 4194304;

inline constexpr std::string_view SOLO_POST = "sono accettate solo richieste POST";
inline constexpr std::string_view CORPO_ASSENTE = "corpo assente";
inline constexpr std::string_view CORPO_TROPPO_GRANDE = "il corpo supera il limite di 4194304 byte";
inline constexpr std::string_view CORPO_INCOMPLETO = "failed to fill whole buffer";
inline constexpr std::string_view CORPO_NON_UTF8 = "il corpo non è UTF-8";
inline constexpr std::string_view RIGA_NON_UTF8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view TESTATA_SCADUTA =
    "la testata della richiesta non è arrivata entro il tempo concesso";
inline constexpr std::string_view RICHIESTA_SCADUTA =
    "la richiesta non è arrivata per intero entro il tempo concesso";
inline constexpr std::string_view MEMORIA_OCCUPATA =
    "troppi corpi di richiesta in memoria: riprovare più tardi";

// "riga della richiesta oltre N byte", "riga di intestazione oltre N byte",
// "oltre N righe di intestazione".
std::string riga_richiesta_troppo_lunga(std::size_t massimo);
std::string riga_intestazione_troppo_lunga(std::size_t massimo);
std::string troppe_intestazioni(std::size_t massimo);

// Reads the request from `connessione` (through a second handle of its own)
// and yields the body text, or the message of the 400 answer. The head must be
// in by `inizio` + tempo_testata, the body by `inizio` + tempo_richiesta.
std::expected<std::string, std::string> leggi_richiesta(
    int connessione, const Limiti& limiti,
    std::chrono::steady_clock::time_point inizio = std::chrono::steady_clock::now());

}  // namespace karvelon::ingress
