#include "risposta.hpp"

#include <string>

#include "io_a_scadenza.hpp"
#include "karvelon/json/writer.hpp"

namespace karvelon::ingress {

std::string errore_json(std::string_view messaggio) {
  json::Writer w;
  w.begin_object().key("error").string(messaggio).key("success").boolean(false).end_object();
  return std::move(w).take();
}

std::string_view frase_di_stato(int stato) {
  switch (stato) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 422: return "Unprocessable Entity";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

std::string formatta_risposta(int stato, std::string_view corpo, std::string_view altre_intestazioni) {
  std::string risposta = "HTTP/1.1 " + std::to_string(stato) + " ";
  risposta.append(frase_di_stato(stato));
  risposta += "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(corpo.size()) +
              "\r\nConnection: close\r\n";
  risposta.append(altre_intestazioni);
  risposta += "\r\n";
  risposta.append(corpo);
  return risposta;
}

std::expected<void, std::string> rispondi(int connessione, int stato, std::string_view corpo,
                                          std::chrono::steady_clock::time_point scadenza,
                                          std::string_view altre_intestazioni) {
  auto scritto = invia_tutto(connessione, formatta_risposta(stato, corpo, altre_intestazioni), scadenza);
  if (scritto) return {};
  switch (scritto.error().tipo) {
    case Guasto::Tipo::Scaduto: return std::unexpected(std::string(RISPOSTA_SCADUTA));
    case Guasto::Tipo::NienteScritto: return std::unexpected(std::string("failed to write whole buffer"));
    case Guasto::Tipo::Sistema: break;
  }
  return std::unexpected(testo_errore(scritto.error().codice));
}

}  // namespace karvelon::ingress
