/*
 * Turns the command-line arguments into Opzioni, turns Opzioni into the engine configuration, and
 * supplies the usage text. leggi_opzioni walks the arguments once and accepts each value option as
 * "--name VALUE" or "--name=VALUE". It checks that --vocabulary is paired with --full only after
 * the loop, so argument order does not matter. configurazione reads only completo, vocabolari and
 * limiti, and relies on Opzioni that leggi_opzioni accepted.
 */
#include "karvelon/bridge/opzioni.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

namespace karvelon::bridge {

namespace {

// A positive decimal integer made of digits only, at most 2^62.
std::optional<std::size_t> intero_positivo(std::string_view testo) {
  // Digits only, so a sign, a space or an empty string is refused before parsing; leading zeros
  // pass, so "007" gives 7.
  if (testo.empty() || testo.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t valore = 0;
  const auto [fine, errore] = std::from_chars(testo.data(), testo.data() + testo.size(), valore);
  // from_chars reports a value past the 64-bit range as an error, and "0" or "000" fails the zero
  // test.
  if (errore != std::errc{} || fine != testo.data() + testo.size() || valore == 0 ||
      valore > (std::uint64_t{1} << 62)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(valore);
}

}  // namespace

std::expected<Opzioni, std::string> leggi_opzioni(std::span<const std::string_view> argomenti) {
  Opzioni opzioni;
  for (std::size_t i = 0; i < argomenti.size(); ++i) {
    const std::string_view argomento = argomenti[i];
    // "--name VALUE" or "--name=VALUE" for the options that take a value.
    const auto valore = [&](std::string_view nome) -> std::optional<std::expected<std::string_view, std::string>> {
      if (argomento == nome) {
        // The bare form given as the last argument has no value to take.
        if (i + 1 == argomenti.size()) return std::unexpected(std::string(nome) + " richiede un valore");
        // Consumes the next argument so the loop skips it: in "--vocabulary --full", "--full"
        // becomes the file name.
        return argomenti[++i];
      }
      if (argomento.starts_with(nome) && argomento.size() > nome.size() && argomento[nome.size()] == '=') {
        return argomento.substr(nome.size() + 1);
      }
      return std::nullopt;
    };
    // --help only sets a flag and the remaining arguments are still checked, so "--help --x" still
    // fails.
    if (argomento == "--help") {
      opzioni.aiuto = true;
    } else if (argomento == "--full") {
      opzioni.completo = true;
    } else if (const auto file = valore("--vocabulary")) {
      if (!*file) return std::unexpected(file->error());
      // Catches "--vocabulary=", whose value is empty.
      if ((*file)->empty()) return std::unexpected(std::string("--vocabulary richiede il nome di un file"));
      // Repeated --vocabulary options accumulate in order, while for the two limits the last one
      // given wins.
      opzioni.vocabolari.emplace_back(**file);
    } else if (const auto n = valore("--max-mappings")) {
      if (!*n) return std::unexpected(n->error());
      const auto voci = intero_positivo(**n);
      if (!voci) return std::unexpected("--max-mappings richiede un numero intero positivo, non \"" + std::string(**n) + "\"");
      opzioni.limiti.max_voci = *voci;
    } else if (const auto m = valore("--max-mapping-bytes")) {
      if (!*m) return std::unexpected(m->error());
      const auto byte = intero_positivo(**m);
      if (!byte) return std::unexpected("--max-mapping-bytes richiede un numero intero positivo, non \"" + std::string(**m) + "\"");
      opzioni.limiti.max_byte = *byte;
    } else {
      return std::unexpected("argomento sconosciuto: " + std::string(argomento));
    }
  }
  // Checked after all arguments, so "--vocabulary F --full" is accepted.
  if (!opzioni.vocabolari.empty() && !opzioni.completo) {
    return std::unexpected(std::string("--vocabulary si usa solo insieme a --full"));
  }
  return opzioni;
}

std::expected<motore::Configurazione, std::string> configurazione(const Opzioni& opzioni) {
  // Without --full only the limits are set; vocabolari is empty here because leggi_opzioni refuses
  // it without --full.
  if (!opzioni.completo) return motore::Configurazione{.limiti_deposito = opzioni.limiti};
  // A failure from configurazione_completa is returned as it comes, inside the same expected.
  return motore::configurazione_completa(opzioni.vocabolari, opzioni.limiti);
}

std::string_view testo_uso() {
  return "uso: karvelon-bridge [--full [--vocabulary FILE]...] [--max-mappings N] [--max-mapping-bytes N]\n"
         "Legge una richiesta JSON per riga dallo standard input e scrive una risposta\n"
         "JSON per riga sullo standard output.\n"
         "\n"
         "Opzioni:\n"
         "  --full                 profilo completo: le forme reali dei documenti e il\n"
         "                         riconoscitore di nomi di persona; protectText e\n"
         "                         anonymizeText funzionano\n"
         "  --vocabulary FILE      (ripetibile, solo con --full) un file UTF-8 di nomi,\n"
         "                         uno per riga, da trovare ovunque nel testo\n"
         "  --max-mappings N       mappature tenute al massimo (predefinito 1000000)\n"
         "  --max-mapping-bytes N  byte sigillati tenuti al massimo (predefinito 536870912)\n"
         "  --help                 mostra questo aiuto\n"
         "\n"
         "Stato di uscita: 0 alla fine dell'ingresso; 2 uso errato o vocabolario non\n"
         "leggibile.\n";
}

}  // namespace karvelon::bridge
