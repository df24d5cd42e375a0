// The records of the bridge's line protocol and their JSON forms.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/text/block_steps.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::protocollo {

inline constexpr std::uint32_t VERSIONE_PROTOCOLLO = 1;

struct Richiesta {
  std::optional<std::uint32_t> protocol_version;
  std::string operazione;
  std::optional<std::string> testo;
  std::optional<std::string> mapping_id;
  std::optional<std::string> correlation_id;
};

struct ErroreProtocollo {
  std::string code;
  std::string message;
};

struct Capacita {
  std::string engine_version;
  std::vector<std::string> supported_operations;
  std::vector<std::string> supported_formats;
  std::string ner_status;
  std::vector<std::string> available_vocabularies;
};

struct Risposta {
  std::uint32_t protocol_version = VERSIONE_PROTOCOLLO;
  bool success = false;
  std::optional<std::string> correlation_id;
  std::optional<ErroreProtocollo> error;
  std::optional<std::string> protected_text;
  std::optional<std::string> anonymized_text;
  std::optional<std::string> restored_text;
  std::optional<std::string> mapping_id;
  std::optional<std::uint64_t> findings_count;
  std::optional<bool> final_scan_passed;
  std::optional<bool> reversible;
  std::optional<Capacita> capabilities;
  std::optional<std::string> status;

  // A failed response: version 1, success false, the correlation identifier
  // taken over, the error record; every other field absent.
  static Risposta errore(std::optional<std::string> correlation_id, std::string_view code,
                         std::string_view message);
};

// Reads one request line (object or five-value array form). The failure's
// wording is for developers only.
struct ErroreLettura {
  std::string motivo;
};
std::expected<Richiesta, ErroreLettura> leggi_richiesta(std::string_view riga);

// A request whose texts are views: into the request line, or into a buffer
// of the caller's; valid while both are.
struct RichiestaVista {
  std::optional<std::uint32_t> protocol_version;
  std::string_view operazione;
  std::optional<std::string_view> testo;
  // The same text as checked UTF-8, when that is known without another pass
  // over it (leggi_richiesta_rapida's texts, cut from a checked line or
  // decoded from its two-character escapes); otherwise empty.
  std::optional<text::ValidUtf8> testo_verificato;
  // The same text as written in the line, between its quotation marks, when
  // its only escapes are \" \\ \b \f \n \r \t: what json::append_escaped
  // writes for `testo`. Set by leggi_richiesta_rapida; otherwise empty.
  std::optional<std::string_view> testo_json;
  std::optional<std::string_view> mapping_id;
  std::optional<std::string_view> correlation_id;
};

// The views of a request read by leggi_richiesta.
RichiestaVista vista(const Richiesta& richiesta);

// Reads, in one pass and without building a tree, the request lines that
// clients usually send: an object of the five keys only, each at most once,
// written without escapes, whose "protocolVersion" is null or an integer up
// to 4294967295 written without a fraction or exponent, whose "operazione"
// is a string, and whose other members are null or strings; only "testo" may
// hold escapes, and only the two-character ones (it is then decoded into
// `decodificato`). A
// text without escapes is a view into `riga`. Empty for every other line,
// valid or not: leggi_richiesta decides those. When it answers, the answer
// equals what leggi_richiesta reads from the same line.
std::optional<RichiestaVista> leggi_richiesta_rapida(text::ValidUtf8 riga,
                                                     std::string& decodificato);
// The same reading with the strings searched the given width a step; every
// width gives the same answer (leggi_richiesta_rapida takes the widest the
// processor has). For the tests that hold each width to the others.
std::optional<RichiestaVista> leggi_richiesta_rapida_in(text::BlockSteps passi, text::ValidUtf8 riga,
                                                        std::string& decodificato);

// The compact JSON text of a response, without a line end.
std::string scrivi_risposta(const Risposta& risposta);
// The same text appended to `uscita`.
void aggiungi_risposta(std::string& uscita, const Risposta& risposta);
// The same for a response whose "restoredText" is given already escaped, as
// the contents of its JSON string (`risposta.restored_text` is not read).
void aggiungi_risposta(std::string& uscita, const Risposta& risposta,
                       std::string_view restored_text_json);

}  // namespace karvelon::protocollo
