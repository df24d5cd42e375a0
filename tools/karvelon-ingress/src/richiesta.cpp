#include "karvelon/ingress/richiesta.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "io_a_scadenza.hpp"
#include "karvelon/ingress/descrittore.hpp"
#include "karvelon/text/utf8.hpp"
#include "lettore_bufferizzato.hpp"
#include "numero_decimale.hpp"
#include "spazi_bianchi.hpp"

namespace karvelon::ingress {

std::string riga_richiesta_troppo_lunga(std::size_t massimo) {
  return "riga della richiesta oltre " + std::to_string(massimo) + " byte";
}
std::string riga_intestazione_troppo_lunga(std::size_t massimo) {
  return "riga di intestazione oltre " + std::to_string(massimo) + " byte";
}
std::string troppe_intestazioni(std::size_t massimo) {
  return "oltre " + std::to_string(massimo) + " righe di intestazione";
}

namespace {

constexpr std::string_view CONTENT_LENGTH = "content-length:";

std::string testo_guasto(const Guasto& guasto, std::string_view scaduto) {
  if (guasto.tipo == Guasto::Tipo::Scaduto) return std::string(scaduto);
  return testo_errore(guasto.codice);
}

// Length of a line without its line end ("\n" or "\r\n").
std::size_t senza_fine_riga(std::string_view riga) {
  std::size_t n = riga.size();
  if (n > 0 && riga[n - 1] == '\n') {
    --n;
    if (n > 0 && riga[n - 1] == '\r') --n;
  }
  return n;
}

enum class EsitoRiga { Riga, TroppoLunga };

// One head line, whole, within the head's deadline; the error text otherwise.
std::expected<EsitoRiga, std::string> leggi_riga_di_testata(LettoreBufferizzato& lettore, std::string& riga,
                                                        std::size_t massimo, Scadenza scadenza) {
  riga.clear();
  // A line may carry its content, a carriage return and the line feed.
  auto letta = lettore.leggi_riga(riga, massimo + 1, scadenza);
  if (!letta) return std::unexpected(testo_guasto(letta.error(), TESTATA_SCADUTA));
  if (*letta == LettoreBufferizzato::Riga::TroppoLunga || senza_fine_riga(riga) > massimo) {
    return EsitoRiga::TroppoLunga;
  }
  if (!text::is_valid_utf8(riga)) return std::unexpected(std::string(RIGA_NON_UTF8));
  return EsitoRiga::Riga;
}

bool inizia_con_content_length(std::string_view riga) {
  if (riga.size() < CONTENT_LENGTH.size()) return false;
  return std::equal(CONTENT_LENGTH.begin(), CONTENT_LENGTH.end(), riga.begin(), [](char atteso, char c) {
    return atteso == ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  });
}

}  // namespace

std::expected<std::string, std::string> leggi_richiesta(int connessione, const Limiti& limiti,
                                                        std::chrono::steady_clock::time_point inizio) {
  const Scadenza fine_richiesta = inizio + limiti.tempo_richiesta;
  const Scadenza fine_testata = std::min(inizio + limiti.tempo_testata, fine_richiesta);

  Descrittore lettura(::dup(connessione));
  if (!lettura.valido()) return std::unexpected(testo_errore(errno));
  LettoreBufferizzato lettore(lettura.get());

  std::string riga;
  auto prima = leggi_riga_di_testata(lettore, riga, limiti.max_riga, fine_testata);
  if (!prima) return std::unexpected(prima.error());
  if (*prima == EsitoRiga::TroppoLunga) return std::unexpected(riga_richiesta_troppo_lunga(limiti.max_riga));
  if (riga.size() < 4 || !riga.starts_with("POST")) return std::unexpected(std::string(SOLO_POST));

  std::uint64_t lunghezza = 0;
  for (std::size_t righe = 0;;) {
    auto letta = leggi_riga_di_testata(lettore, riga, limiti.max_riga, fine_testata);
    if (!letta) return std::unexpected(letta.error());
    if (*letta == EsitoRiga::TroppoLunga) return std::unexpected(riga_intestazione_troppo_lunga(limiti.max_riga));
    const std::string_view intestazione = senza_spazi_finali(riga);
    if (intestazione.empty()) break;  // the blank line, or the end of the stream
    if (++righe > limiti.max_righe_testata) return std::unexpected(troppe_intestazioni(limiti.max_righe_testata));
    if (inizia_con_content_length(intestazione)) {
      lunghezza = decimale_senza_segno(senza_spazi(intestazione.substr(CONTENT_LENGTH.size())), true).value_or(0);
    }
  }

  if (lunghezza == 0) return std::unexpected(std::string(CORPO_ASSENTE));
  if (lunghezza > LIMITE_CORPO) return std::unexpected(std::string(CORPO_TROPPO_GRANDE));

  std::string corpo;
  auto pieno = lettore.leggi_esatti(corpo, static_cast<std::size_t>(lunghezza), fine_richiesta);
  if (!pieno) return std::unexpected(testo_guasto(pieno.error(), RICHIESTA_SCADUTA));
  if (!*pieno) return std::unexpected(std::string(CORPO_INCOMPLETO));
  if (!text::is_valid_utf8(corpo)) return std::unexpected(std::string(CORPO_NON_UTF8));
  return corpo;
}

}  // namespace karvelon::ingress
