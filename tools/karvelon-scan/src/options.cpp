/*
 * Turns the argument list into Options in one pass, then checks which flags may be combined.
 * positive_integer vets the --jobs value. usage_text holds the help shown to the user, in Italian.
 */
#include "options.hpp"

#include <charconv>
#include <optional>

namespace karvelon::scan {

namespace {

// A positive decimal integer made of digits only, or nothing.
std::optional<unsigned> positive_integer(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The digit check rejects signs and spaces. from_chars rejects values too large for unsigned,
  // and 0 is rejected last; "007" gives 7.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace

std::expected<Options, std::string> parse_options(std::span<const std::string_view> args,
                                                  unsigned default_jobs) {
  Options options;
  // A default of 0 becomes 1, so jobs is never 0.
  options.jobs = default_jobs > 0 ? default_jobs : 1;
  bool only_inputs = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // "-" is an input, not an option, and so is any argument after "--", even one such as
    // "--help".
    if (only_inputs || arg == STANDARD_INPUT || !arg.starts_with('-')) {
      options.inputs.emplace_back(arg);
    } else if (arg == "--") {
      only_inputs = true;
    } else if (arg == "--help") {
      // Returns at once with only help set: later arguments are not read and the checks after the
      // loop do not run. So "--help --bogus" shows the help, while "--bogus --help" fails first.
      Options help;
      help.help = true;
      return help;
    } else if (arg == "--per-line") {
      options.per_line = true;
    } else if (arg == "--summary") {
      options.summary = true;
    } else if (arg == "--fail-on-findings") {
      options.fail_on_findings = true;
    } else if (arg == "--full") {
      options.full = true;
    } else if (arg == "--vocabulary" || arg.starts_with("--vocabulary=")) {
      std::string_view value;
      if (arg == "--vocabulary") {
        if (i + 1 == args.size())
          return std::unexpected(std::string("--vocabulary richiede il nome di un file"));
        // The next argument is taken as the file name even when it starts with '-', so
        // "--vocabulary --full" names a file "--full".
        value = args[++i];
      } else {
        // 13 is the length of "--vocabulary="; an empty value after '=' is rejected below.
        value = arg.substr(13);
      }
      if (value.empty()) return std::unexpected(std::string("--vocabulary richiede il nome di un file"));
      // Every --vocabulary adds a file, while a repeated --jobs keeps the last value.
      options.vocabularies.emplace_back(value);
    } else if (arg == "--jobs" || arg.starts_with("--jobs=")) {
      std::string_view value;
      if (arg == "--jobs") {
        if (i + 1 == args.size()) return std::unexpected(std::string("--jobs richiede un numero"));
        value = args[++i];
      } else {
        // 7 is the length of "--jobs=".
        value = arg.substr(7);
      }
      const auto jobs = positive_integer(value);
      if (!jobs)
        return std::unexpected("--jobs richiede un numero intero positivo, non \"" +
                               std::string(value) + "\"");
      options.jobs = *jobs;
    } else {
      return std::unexpected("opzione sconosciuta: " + std::string(arg));
    }
  }

  // Standard input is added before the --per-line check, so --per-line with no files scans
  // standard input as its single input.
  if (options.inputs.empty()) options.inputs.emplace_back(STANDARD_INPUT);
  if (options.per_line && options.inputs.size() != 1)
    return std::unexpected(std::string("--per-line richiede esattamente un input"));
  // Checked after the loop, so --full may come before or after --vocabulary.
  if (!options.vocabularies.empty() && !options.full)
    return std::unexpected(std::string("--vocabulary si usa solo insieme a --full"));
  if (options.per_line && options.summary)
    return std::unexpected(std::string("--per-line e --summary non si possono usare insieme"));
  return options;
}

std::string_view usage_text() {
  // The doubled backslash in the example prints as a single one, so the shown printf command keeps
  // its \n escape.
  return "uso: karvelon-scan [OPZIONI] [FILE...]\n"
         "Cerca dati personali italiani (codici fiscali, partite IVA, IBAN, carte di\n"
         "pagamento, indirizzi e-mail e PEC, telefoni, CAP) nei FILE, anche in testo\n"
         "riconosciuto da scansioni, e stampa un oggetto JSON per riga per ogni dato\n"
         "trovato. Senza FILE, o con -, legge lo standard input. I FILE devono essere\n"
         "testo UTF-8.\n"
         "\n"
         "Opzioni:\n"
         "  --per-line          ogni riga dell'unico input è un testo a sé; stampa\n"
         "                      {\"line\":N,\"entities\":[...]} per ogni riga\n"
         "  --summary           invece dei dati, una riga per file con i conteggi\n"
         "                      per categoria\n"
         "  --jobs N            analizza N file in parallelo (predefinito: il numero\n"
         "                      di core); l'ordine dei risultati resta quello degli\n"
         "                      argomenti\n"
         "  --fail-on-findings  esce con stato 3 se ha trovato qualcosa e nessun file\n"
         "                      ha dato errore\n"
         "  --full              profilo completo: anche le forme reali dei documenti\n"
         "                      e i nomi di persona\n"
         "  --vocabulary FILE   (ripetibile, solo con --full) un file UTF-8 di nomi,\n"
         "                      uno per riga, da trovare ovunque nel testo\n"
         "  --help              mostra questo aiuto\n"
         "  --                  gli argomenti che seguono sono tutti FILE\n"
         "\n"
         "Stato di uscita: 0 nessun errore; 1 un file non leggibile o non UTF-8;\n"
         "2 uso errato o vocabolario non utilizzabile; 3 dati trovati con\n"
         "--fail-on-findings.\n"
         "\n"
         "Esempio:\n"
         "  printf 'C.F.: RSSMRA85T10A562S\\n' | karvelon-scan\n";
}

}  // namespace karvelon::scan
