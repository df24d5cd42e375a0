// The request router: one request line in, one response record out.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "karvelon/bridge/motore.hpp"
#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::instradamento {

// Longest request line served, in bytes (line end removed).
inline constexpr std::size_t LIMITE_RICHIESTA = 4194304;

// What the line loop calls for every non-blank line: `instrada` followed by
// the final consistency guard. Without `motore`, the engine of the default
// configuration answers.
protocollo::Risposta tratta_richiesta(std::string_view riga, motore::Deposito& deposito);
protocollo::Risposta tratta_richiesta(std::string_view riga, motore::Deposito& deposito,
                                      const motore::Motore& motore);

// The same for a line known to be UTF-8: `decodificato` is the caller's
// buffer for a "testo" with escapes, reused from line to line; the
// response holds no view into it.
protocollo::Risposta tratta_richiesta(text::ValidUtf8 riga, motore::Deposito& deposito,
                                      const motore::Motore& motore, std::string& decodificato);

// What the line loop does with a line known to be UTF-8: appends to `uscita`
// the text of the response tratta_richiesta gives (without a line end). A
// "restoreText" whose text is read in place is restored as written in the
// line, so the restored text is not escaped again (see
// EncryptedMapping::restore_json); the bytes are the same.
void rispondi(text::ValidUtf8 riga, motore::Deposito& deposito, const motore::Motore& motore,
              std::string& decodificato, std::string& uscita);

// Size limit, reading, version check and dispatch on "operazione"; the first
// check that fails gives the response.
protocollo::Risposta instrada(std::string_view riga, motore::Deposito& deposito);
protocollo::Risposta instrada(std::string_view riga, motore::Deposito& deposito,
                              const motore::Motore& motore);
protocollo::Risposta instrada(text::ValidUtf8 riga, motore::Deposito& deposito,
                              const motore::Motore& motore, std::string& decodificato);

// The operations served, in the order of the dispatch table; "capabilities"
// lists them in this order.
std::span<const std::string_view> operazioni();

// The final guard: a response that claims success while its final scan did
// not pass becomes an "INCOERENZA_INTERNA" error with the same correlation
// identifier; every other response is returned unchanged.
protocollo::Risposta verifica_coerenza(protocollo::Risposta risposta);

// The response to a line longer than LIMITE_RICHIESTA, also for lines the
// loop does not keep in memory.
protocollo::Risposta risposta_troppo_grande();

}  // namespace karvelon::instradamento
