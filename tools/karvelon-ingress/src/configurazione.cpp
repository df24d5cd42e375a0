/*
 * Reads start-up settings from the environment. variabile_ambiente fetches one value and refuses
 * invalid UTF-8. profilo_da_ambiente builds the engine profile through a lookup function. The
 * remaining helpers decide whether a listen address is local and word the warning when it is not.
 */
#include "configurazione.hpp"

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

namespace karvelon::ingress {

std::expected<Profilo, std::string> profilo_da_ambiente(
    const std::function<std::optional<std::string>(const char*)>& variabile) {
  Profilo profilo;
  if (const auto interruttore = variabile(VARIABILE_PROFILO_COMPLETO)) {
    if (*interruttore != "0" && *interruttore != "1") {
      return std::unexpected("valore non valido per " + std::string(VARIABILE_PROFILO_COMPLETO) + ": «" +
                             *interruttore + "» (serve 0 o 1)");
    }
    profilo.completo = *interruttore == "1";
  }
  if (const auto elenco = variabile(VARIABILE_VOCABOLARI)) {
    // The switch is read first, so this check sees its final value; when the switch is unset,
    // completo stays false and any vocabulary list is refused.
    if (!profilo.completo) {
      return std::unexpected(std::string(VARIABILE_VOCABOLARI) + " si usa solo con " +
                             VARIABILE_PROFILO_COMPLETO + "=1");
    }
    // The value is split at every colon: "a:b" gives "a" then "b". An empty value, "a::b", or a
    // leading or trailing colon each produce an empty name, and that fails.
    for (std::size_t da = 0;;) {
      const std::size_t a = elenco->find(':', da);
      std::string file = elenco->substr(da, a == std::string::npos ? std::string::npos : a - da);
      if (file.empty()) {
        return std::unexpected("valore non valido per " + std::string(VARIABILE_VOCABOLARI) +
                               ": un nome di file vuoto (i file si separano con «:»)");
      }
      profilo.vocabolari.push_back(std::move(file));
      if (a == std::string::npos) break;
      da = a + 1;
    }
  }
  return profilo;
}

}  // namespace karvelon::ingress
