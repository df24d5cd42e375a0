/*
 * Reads one POST request from a connection. A duplicated handle feeds a LettoreBufferizzato, and
 * leggi_riga_di_testata pulls each head line under the head deadline. The header loop keeps only
 * Content-Length and Expect: 100-continue; the body is then booked in the shared BilancioCorpi,
 * optionally acknowledged with 100 Continue, and read in full under the request deadline. Every
 * failure becomes a Rifiuto with 400, or 503 when booking fails. testata_decisa applies the same
 * head checks to bytes already in hand, without reading, to tell whether more are needed.
 */
#include "karvelon/io/deadline.hpp"
#include "karvelon/io/error_text.hpp"
#include "karvelon/io/descriptor.hpp"
#include "richiesta.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "karvelon/text/utf8.hpp"
#include "lettura_richiesta.hpp"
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
constexpr std::string_view EXPECT = "expect:";
constexpr std::string_view CONTINUA = "HTTP/1.1 100 Continue\r\n\r\n";

// Timeouts get the caller's own text; other failures get the text io::error_text gives for the
// error code.
std::string testo_guasto(const io::Failure& guasto, std::string_view scaduto) {
  if (guasto.kind == io::Failure::Kind::TimedOut) return std::string(scaduto);
  return io::error_text(guasto.code);
}

// Length of a line without its line end ("\n" or "\r\n").
std::size_t senza_fine_riga(std::string_view riga) {
  // For example, "Host: x\r\n" (9 bytes) gives 7 and "a\n" gives 1. A line without a line feed
  // keeps its full size, even if it ends in "\r".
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
                                                        std::size_t massimo, io::Deadline scadenza) {
  // Cleared first because leggi_riga appends and the same string is reused for every head line.
  riga.clear();
  // A line may carry its content, a carriage return and the line feed.
  auto letta = lettore.leggi_riga(riga, massimo + 1, scadenza);
  if (!letta) return std::unexpected(testo_guasto(letta.error(), TESTATA_SCADUTA));
  // The reader's bound alone lets one byte too many through. With max_riga 10, "12345678901\n"
  // completes (11 bytes before the line feed), but it is 11 bytes without its end, so this second
  // test refuses it.
  if (*letta == LettoreBufferizzato::Riga::TroppoLunga || senza_fine_riga(riga) > massimo) {
    return EsitoRiga::TroppoLunga;
  }
  // Checked after the length test, so a line that is both too long and not UTF-8 is reported as
  // too long.
  if (!text::is_valid_utf8(riga)) return std::unexpected(std::string(RIGA_NON_UTF8));
  return EsitoRiga::Riga;
}

// ASCII letters only; every other byte is left as it is, which suffices for the ASCII names
// compared here.
char minuscola(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `riga` begins with `nome` (lower case) in any mix of letter case.
bool inizia_con(std::string_view riga, std::string_view nome) {
  if (riga.size() < nome.size()) return false;
  // Only the length of `nome` is compared, so "Content-Length :" (space before the colon) does not
  // match.
  return std::equal(nome.begin(), nome.end(), riga.begin(), [](char atteso, char c) { return atteso == minuscola(c); });
}

bool inizia_con_content_length(std::string_view riga) { return inizia_con(riga, CONTENT_LENGTH); }

// "Expect: 100-continue", in any letter case and with white space around the value.
bool chiede_continua(std::string_view riga) {
  if (!inizia_con(riga, EXPECT)) return false;
  // Everything after the colon, once trimmed, must equal the token: "Expect:  100-Continue "
  // matches, "Expect: 100-continue, x" does not.
  const std::string_view valore = senza_spazi(riga.substr(EXPECT.size()));
  constexpr std::string_view ATTESO = "100-continue";
  // The size check turns the prefix test into a full case-insensitive equality.
  return valore.size() == ATTESO.size() && inizia_con(valore, ATTESO);
}

std::unexpected<Rifiuto> rifiuto(std::string messaggio, int stato = 400) {
  return std::unexpected(Rifiuto{stato, std::move(messaggio)});
}

}  // namespace

bool testata_decisa(std::string_view letti, const Limiti& limiti) {
  // `prima` marks the request line, which is checked for POST but not counted among the header
  // lines.
  bool prima = true;
  for (std::size_t righe = 0;;) {
    const std::size_t a_capo = letti.find('\n');
    // A line without its line feed is waited for until it is too long.
    if (a_capo == std::string_view::npos) return letti.size() > limiti.max_riga + 1;
    const std::string_view riga = letti.substr(0, a_capo + 1);
    letti.remove_prefix(a_capo + 1);
    // A line over max_riga, or one not in UTF-8, would be refused, so the outcome is already
    // known.
    if (senza_fine_riga(riga) > limiti.max_riga || !text::is_valid_utf8(riga)) return true;
    if (prima) {
      // Mirrors the POST test of leggi_richiesta_accolta: any other request line is refused at
      // once.
      if (riga.size() < 4 || !riga.starts_with("POST")) return true;
      prima = false;
      continue;
    }
    // The blank line ends the head, so reading would stop here without more bytes.
    if (senza_spazi_finali(riga).empty()) return true;
    // Counted as in the reading loop: with max_righe_testata 100, the 101st header line is a
    // refusal.
    if (++righe > limiti.max_righe_testata) return true;
  }
}

std::expected<RichiestaLetta, Rifiuto> leggi_richiesta_accolta(int connessione, const Limiti& limiti,
                                                               io::Deadline inizio, std::string_view gia_letti,
                                                               BilancioCorpi* bilancio) {
  // The head deadline never passes the request's: with tempo_testata 10000 and tempo_richiesta
  // 5000, both end at inizio + 5 s.
  const io::Deadline fine_richiesta = inizio + limiti.tempo_richiesta;
  const io::Deadline fine_testata = std::min(inizio + limiti.tempo_testata, fine_richiesta);

  // The reader works on its own duplicate handle, leaving `connessione` for the 100 Continue and
  // the answer.
  io::Descriptor lettura(::dup(connessione));
  // errno here is the one left by the failed dup.
  if (!lettura.valid()) return rifiuto(io::error_text(errno));
  LettoreBufferizzato lettore(lettura.get(), gia_letti);

  std::string riga;
  auto prima = leggi_riga_di_testata(lettore, riga, limiti.max_riga, fine_testata);
  if (!prima) return rifiuto(prima.error());
  if (*prima == EsitoRiga::TroppoLunga) return rifiuto(riga_richiesta_troppo_lunga(limiti.max_riga));
  // Only the first four bytes are checked; the rest of the request line is not parsed.
  if (riga.size() < 4 || !riga.starts_with("POST")) return rifiuto(std::string(SOLO_POST));

  std::uint64_t lunghezza = 0;
  bool continua = false;
  // `righe` counts header lines only, not the request line or the blank line.
  for (std::size_t righe = 0;;) {
    auto letta = leggi_riga_di_testata(lettore, riga, limiti.max_riga, fine_testata);
    if (!letta) return rifiuto(letta.error());
    if (*letta == EsitoRiga::TroppoLunga) return rifiuto(riga_intestazione_troppo_lunga(limiti.max_riga));
    const std::string_view intestazione = senza_spazi_finali(riga);
    if (intestazione.empty()) break;  // the blank line, or the end of the stream
    if (++righe > limiti.max_righe_testata) return rifiuto(troppe_intestazioni(limiti.max_righe_testata));
    if (inizia_con_content_length(intestazione)) {
      // A later Content-Length replaces an earlier one. A value that does not parse ("+" allowed)
      // becomes 0 and ends as CORPO_ASSENTE.
      lunghezza = decimale_senza_segno(senza_spazi(intestazione.substr(CONTENT_LENGTH.size())), true).value_or(0);
    } else if (chiede_continua(intestazione)) {
      continua = true;
    }
  }

  // Zero, absent and unparsable lengths all land here.
  if (lunghezza == 0) return rifiuto(std::string(CORPO_ASSENTE));
  // Checked before booking, so the budget is never asked for more than 4194304 bytes.
  if (lunghezza > LIMITE_CORPO) return rifiuto(std::string(CORPO_TROPPO_GRANDE));

  RichiestaLetta letta;
  if (bilancio != nullptr) {
    // An empty booking means no room came by fine_richiesta; it is the only 503 this reading
    // gives.
    letta.prenotazione = bilancio->prenota(static_cast<std::size_t>(lunghezza), fine_richiesta);
    if (!letta.prenotazione) return rifiuto(std::string(MEMORIA_OCCUPATA), 503);
  }
  // Sent only when nothing past the head is buffered; if body bytes came with the head, the client
  // is already sending and the interim answer is skipped.
  if (continua && limiti.continua != 0 && lettore.vuoto()) {
    if (auto scritto = io::send_all(connessione, CONTINUA, fine_richiesta); !scritto) {
      return rifiuto(testo_guasto(scritto.error(), RICHIESTA_SCADUTA));
    }
  }

  // Bytes buffered after the head count first toward `lunghezza`.
  auto pieno = lettore.leggi_esatti(letta.corpo, static_cast<std::size_t>(lunghezza), fine_richiesta);
  if (!pieno) return rifiuto(testo_guasto(pieno.error(), RICHIESTA_SCADUTA));
  if (!*pieno) return rifiuto(std::string(CORPO_INCOMPLETO));
  // UTF-8 is checked over the whole body once it has been read in full.
  if (!text::is_valid_utf8(letta.corpo)) return rifiuto(std::string(CORPO_NON_UTF8));
  return letta;
}

std::expected<std::string, std::string> leggi_richiesta(int connessione, const Limiti& limiti,
                                                        std::chrono::steady_clock::time_point inizio) {
  // No pre-read bytes and no budget; a refusal's status is dropped and only its message kept.
  auto letta = leggi_richiesta_accolta(connessione, limiti, inizio, {}, nullptr);
  if (!letta) return std::unexpected(std::move(letta.error().messaggio));
  return std::move(letta->corpo);
}

}  // namespace karvelon::ingress
