/*
 * Builds and sends the one HTTP/1.1 response of a connection. formatta_risposta lays out the
 * status line, the fixed headers, any extra headers, the blank line and the body. rispondi sends
 * that text by a deadline and turns each failure kind into a message. errore_json gives the body
 * of error answers.
 */
#include "karvelon/io/deadline.hpp"
#include "karvelon/io/error_text.hpp"
#include "risposta.hpp"

#include <string>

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
    // Other statuses still get a well-formed status line; for example, 500 gives "HTTP/1.1 500
    // Error".
    default: return "Error";
  }
}

std::string formatta_risposta(int stato, std::string_view corpo, std::string_view altre_intestazioni) {
  std::string risposta = "HTTP/1.1 " + std::to_string(stato) + " ";
  risposta.append(frase_di_stato(stato));
  // Content-Length is the byte size of `corpo`; a body of 37 bytes gives 37, whatever characters
  // they encode.
  risposta += "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(corpo.size()) +
              "\r\nConnection: close\r\n";
  risposta.append(altre_intestazioni);
  // This "\r\n" after the last header line forms the blank line that ends the head.
  risposta += "\r\n";
  risposta.append(corpo);
  return risposta;
}

std::expected<void, std::string> rispondi(int connessione, int stato, std::string_view corpo,
                                          std::chrono::steady_clock::time_point scadenza,
                                          std::string_view altre_intestazioni) {
  auto scritto = io::send_all(connessione, formatta_risposta(stato, corpo, altre_intestazioni), scadenza);
  if (scritto) return {};
  // System is handled after the switch, with the text for its error code.
  switch (scritto.error().kind) {
    case io::Failure::Kind::TimedOut: return std::unexpected(std::string(RISPOSTA_SCADUTA));
    case io::Failure::Kind::NothingSent: return std::unexpected(std::string("failed to write whole buffer"));
    case io::Failure::Kind::System: break;
  }
  return std::unexpected(io::error_text(scritto.error().code));
}

}  // namespace karvelon::ingress
