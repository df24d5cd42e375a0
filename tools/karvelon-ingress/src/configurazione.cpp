#include "karvelon/ingress/configurazione.hpp"

#include <cstdlib>

#include "karvelon/text/utf8.hpp"

namespace karvelon::ingress {

std::optional<std::string> variabile_ambiente(const char* nome) {
  const char* valore = std::getenv(nome);
  if (valore == nullptr || !text::is_valid_utf8(valore)) return std::nullopt;
  return std::string(valore);
}

bool ascolto_solo_locale(std::string_view ascolto) {
  return ascolto.size() >= 9 && (ascolto.starts_with("127.0.0.1") || ascolto.starts_with("localhost"));
}

std::string avviso_non_locale(std::string_view ascolto) {
  std::string avviso = "ATTENZIONE: l'ingress ascolta su ";
  avviso.append(ascolto);
  avviso.append(
      " e non solo in locale.\n"
      "Da qui entrano documenti in chiaro: esporlo alla rete ha senso solo\n"
      "dietro un proxy che autentica, e la responsabilità è di chi lo configura.\n");
  return avviso;
}

}  // namespace karvelon::ingress
