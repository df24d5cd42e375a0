// The bounds that keep any one client from exhausting the server. Each has an
// environment variable that changes it (value in decimal; times in
// milliseconds); the defaults are those below.
//
//   KARVELON_INGRESS_MAX_CONNESSIONI                connections served at once      1024
//   KARVELON_INGRESS_TEMPO_TESTATA_MS               request line and headers        10000
//   KARVELON_INGRESS_TEMPO_RICHIESTA_MS             whole request, body included    30000
//   KARVELON_INGRESS_TEMPO_RISPOSTA_MS              writing the answer              30000
//   KARVELON_INGRESS_MAX_RIGA                       bytes of one head line          65536
//   KARVELON_INGRESS_MAX_RIGHE_TESTATA              header lines                    100
//   KARVELON_INGRESS_TEMPO_SCARICO_MS               discarding after the answer     2000
//   KARVELON_INGRESS_MAX_SCARICO                    bytes discarded after it        4194304
//   KARVELON_INGRESS_TEMPO_CONNESSIONE_INOLTRO_MS   connecting to the destination   10000
//   KARVELON_INGRESS_TEMPO_INOLTRO_MS               sending to and hearing from it  30000
//   KARVELON_INGRESS_MAX_RISPOSTA_INOLTRO           bytes of its reply read         1048576
//   KARVELON_INGRESS_PAUSA_ACCETTAZIONE_MS          pause after failing accepts     100
//   KARVELON_INGRESS_MAX_CORPI                      body bytes held at once, all
//                                                   connections together            268435456
//   KARVELON_INGRESS_MAX_IN_ATTESA                  connections beyond the served
//                                                   ones whose head is awaited      4096
//   KARVELON_INGRESS_CONTINUA                       answer "Expect: 100-continue"
//                                                   (1) or not (0)                  1
//   KARVELON_INGRESS_MAX_MAPPATURE                  mappings kept at once           1000000
//   KARVELON_INGRESS_MAX_BYTE_MAPPATURE             their sealed bytes              536870912
//   KARVELON_INGRESS_SCADENZA_MAPPATURE_MS          idle time before one is dropped 3600000 (0: never)
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace karvelon::ingress {

struct Limiti {
  std::size_t max_connessioni = 1024;
  std::chrono::milliseconds tempo_testata{10000};
  std::chrono::milliseconds tempo_richiesta{30000};
  std::chrono::milliseconds tempo_risposta{30000};
  std::size_t max_riga = 65536;  // a head line without its line end
  std::size_t max_righe_testata = 100;
  std::chrono::milliseconds tempo_scarico{2000};
  std::size_t max_scarico = 4194304;
  std::chrono::milliseconds tempo_connessione_inoltro{10000};
  std::chrono::milliseconds tempo_inoltro{30000};
  std::size_t max_risposta_inoltro = 1048576;
  std::chrono::milliseconds pausa_accettazione{100};
  std::size_t max_corpi = 268435456;
  std::size_t max_in_attesa = 4096;
  std::size_t continua = 1;
  // The engine's mapping store (a full store refuses protects).
  std::size_t max_mappature = 1'000'000;
  std::size_t max_byte_mappature = std::size_t{512} << 20;
  std::chrono::milliseconds scadenza_mappature{3'600'000};
};

// Reads the bounds through `variabile` (name -> value, nothing when unset).
// An unset variable keeps its default; a value that is not a decimal number
// in range is an error naming the variable.
std::expected<Limiti, std::string> limiti_da_ambiente(
    const std::function<std::optional<std::string>(const char*)>& variabile);

}  // namespace karvelon::ingress
