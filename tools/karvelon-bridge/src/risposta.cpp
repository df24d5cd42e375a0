// The failed response that every error path starts from.
#include "karvelon/bridge/protocollo.hpp"

namespace karvelon::protocollo {

Risposta Risposta::errore(std::optional<std::string> correlation_id, std::string_view code,
                          std::string_view message) {
  Risposta risposta;
  risposta.success = false;
  risposta.correlation_id = std::move(correlation_id);
  risposta.error = ErroreProtocollo{std::string(code), std::string(message)};
  return risposta;
}

}  // namespace karvelon::protocollo
