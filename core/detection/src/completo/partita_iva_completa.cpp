#include "completo/partita_iva_completa.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "completo/parole.hpp"
#include "rules/entita.hpp"
#include "rules/maschere_cifre.hpp"
#include "rules/partita_iva.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr std::array<std::string_view, 10> ETICHETTE_PIVA = {
    "p.iva", "p. iva", "p iva", "piva", "partita iva", "part. iva", "p.i.", "vat", "iva", "p.i",
};

constexpr std::size_t FINESTRA_PIVA = 40;

// Words after which an unlabelled run of eleven digits is an article or
// product code, a reference or a document number.
// The first ones even after a label ("IVA inclusa. Art. …"); "n." and
// "nr." only without one ("P.IVA n. …").
constexpr std::array<std::string_view, 17> CODICI_NON_PIVA = {
    "art",  "art.",  "articolo", "cod",    "cod.",  "codice", "sku", "ean",  "rif.",
    "rif",  "prot.", "ordine",   "lotto",  "matricola", "avviso", "pagopa", "n.",
};
constexpr std::size_t SOLO_SENZA_ETICHETTA = 1;  // the last ones of the list

// The last word before `pos` (at most 20 bytes back) names another code.
bool dopo_un_codice(std::string_view t, std::size_t pos, bool etichettata) {
  const std::string w = ultima_parola(t, pos, 20);
  const auto fine = CODICI_NON_PIVA.end() - (etichettata ? SOLO_SENZA_ETICHETTA : 0);
  return std::find(CODICI_NON_PIVA.begin(), fine, w) != fine;
}

// The label's window: back to the nearest digit before `pos`, so that a
// label that announced an earlier number does not announce this one.
std::size_t inizio_etichetta(std::string_view t, std::size_t pos) {
  std::size_t da = inizio_finestra(t, pos, FINESTRA_PIVA);
  for (std::size_t k = pos; k > da; --k)
    if (cifra(t[k - 1])) return k;
  return da;
}

// A digit, or a letter text recognition reads for one.
constexpr std::array<bool, 256> CARATTERI_PIVA = [] {
  std::array<bool, 256> a{};
  for (char c : std::string_view("0123456789OIDQLZSGTB")) a[static_cast<unsigned char>(c)] = true;
  return a;
}();

bool carattere_piva(char c) { return CARATTERI_PIVA[static_cast<unsigned char>(c)]; }

bool valida(std::string_view undici) {
  return validate_pi_checksum(undici) || piva_valida_anche_se_letta_male(undici);
}

// A character of a number as text recognition may leave it: a digit, a
// look-alike capital (O I D Q L Z S G T B) or a lower-case l; and what it
// stands for ('\0' for none).
// (The capitals' digits are cifra_da_confusione's; a test compares them.)
constexpr std::array<char, 256> CIFRE_DI_PIVA = [] {
  std::array<char, 256> a{};
  for (char c = '0'; c <= '9'; ++c) a[static_cast<unsigned char>(c)] = c;
  constexpr std::string_view SOSIA = "O0I1D0Q0L1Z2S5G6T7B8l1";
  for (std::size_t i = 0; i < SOSIA.size(); i += 2) a[static_cast<unsigned char>(SOSIA[i])] = SOSIA[i + 1];
  return a;
}();

inline char cifra_di_piva(char c) { return CIFRE_DI_PIVA[static_cast<unsigned char>(c)]; }

bool separatore_piva(char c) { return c == ' ' || c == '.' || c == '-'; }

// The farthest the first ASCII digit of a number read by
// leggi_partita_iva_letta_male lies from its start: a country code and a
// space (3), two look-alike letters each with a separator (4).
constexpr std::size_t PRIMA_CIFRA_PIVA = 7;

// The most bytes such a reading takes: a country code and a space (3), the
// eleven characters and four separators.
constexpr std::size_t PORTATA_PIVA = 18;

// Whether t[da, p + PORTATA_PIVA) holds nine ASCII digits, the fewest a
// reading from da … p holds (da is at most PRIMA_CIFRA_PIVA before p, so
// the bytes lie in one 64-byte mask). Fewer: no reading from there is tried.
bool nove_cifre_vicine(std::string_view t, std::size_t da, std::size_t p) {
  if (da > p) return true;  // nothing is tried from there anyway
  const std::size_t n = p + PORTATA_PIVA - da;
  const std::uint64_t cifre = maschere_cifre(t, da).cifre & ((std::uint64_t{1} << n) - 1);
  return std::popcount(cifre) >= 9;
}

struct Letta {
  text::Match span;
  bool validato = false;
};

}  // namespace

std::optional<text::Match> leggi_partita_iva_letta_male(std::string_view t, std::size_t inizio) {
  std::size_t j = inizio;
  // The country code, "IT" or as misread ("1T", "lT").
  const bool codice_paese = j + 2 < t.size() && (t[j] == 'I' || t[j] == 'i' || t[j] == '1' || t[j] == 'l') &&
                            (t[j + 1] == 'T' || t[j + 1] == 't');
  if (codice_paese &&
      (cifra_di_piva(t[j + 2]) != '\0' || (t[j + 2] == ' ' && j + 3 < t.size() && cifra_di_piva(t[j + 3]) != '\0'))) {
    j += t[j + 2] == ' ' ? 3 : 2;
  }
  std::array<char, 11> c;
  std::size_t n = 0;
  int separatori = 0, vere = 0;
  while (n < 11) {
    if (j < t.size()) {
      if (const char d = cifra_di_piva(t[j]); d != '\0') {
        vere += cifra(t[j]) ? 1 : 0;
        c[n++] = d;
        ++j;
        continue;
      }
    }
    if (n == 0 || j + 1 >= t.size() || !separatore_piva(t[j]) || cifra_di_piva(t[j + 1]) == '\0' || ++separatori > 4)
      return std::nullopt;
    ++j;
  }
  if (vere < 9 || (j < t.size() && di_parola(t, j))) return std::nullopt;
  if (!validate_pi_checksum(std::string_view(c.data(), c.size()))) return std::nullopt;
  return text::Match{inizio, j};
}

std::optional<text::Match> partita_iva_letta_male_a(std::string_view t, std::size_t inizio) {
  const auto m = leggi_partita_iva_letta_male(t, inizio);
  if (!m || !etichetta_partita_iva_spezzata_prima(t, inizio) || dopo_un_codice(t, inizio, true)) return std::nullopt;
  return m;
}

bool etichetta_partita_iva_prima(std::string_view t, std::size_t pos) {
  return parola_intera(t, inizio_finestra(t, pos, FINESTRA_PIVA), pos, ETICHETTE_PIVA);
}

bool etichetta_partita_iva_spezzata_prima(std::string_view t, std::size_t pos) {
  return parola_intera(t, inizio_etichetta(t, pos), pos, ETICHETTE_PIVA);
}

void trova_partita_iva(const Richiesta& richiesta, Raccolta& trovati) {
  const std::string_view t = richiesta.testo.bytes();
  std::vector<Letta> lista;
  // The default rule's matches: kept when validated or labelled.
  for (const ParolaGiudicata& p : richiesta.parole->pi) {
    const bool etichettata = etichetta_partita_iva_prima(t, p.span.start);
    if ((etichettata || p.validato) && !dopo_un_codice(t, p.span.start, etichettata))
      lista.push_back({p.span, p.validato});
  }
  // Glued to the country code: "IT" and the eleven.
  for (const text::Match& p : richiesta.parole->tredici) {
    if ((t[p.start] != 'I' && t[p.start] != 'i') || (t[p.start + 1] != 'T' && t[p.start + 1] != 't')) continue;
    const std::string_view undici = t.substr(p.start + 2, 11);
    if (!std::all_of(undici.begin(), undici.end(), carattere_piva)) continue;
    const bool v = valida(undici);
    if (v || etichetta_partita_iva_prima(t, p.start)) lista.push_back({p, v});
  }
  std::stable_sort(lista.begin(), lista.end(), [](const Letta& a, const Letta& b) { return a.span.start < b.span.start; });
  // As text recognition leaves it after a label: split, misread, after a
  // misread country code; found from the runs of digits (its first digit
  // lies within PRIMA_CIFRA_PIVA bytes of its start), leftmost first, and
  // kept where none of the above lies.
  // Each place is tried once (`provato`: the next not yet tried).
  std::vector<Letta> lette;
  std::size_t ultimo = 0, provato = 0;
  for (const RunCifre& run : richiesta.parole->inizi_cifre) {
    anticipa_testo(richiesta.parole->inizi_cifre, run, t);
    const std::size_t p = run.p;
    const std::size_t da = std::max({ultimo, provato, p >= PRIMA_CIFRA_PIVA ? p - PRIMA_CIFRA_PIVA : 0});
    provato = p + 1;
    // A reading from these places takes the whole run and at most two
    // characters before it: twelve digits or more overrun the eleven, and a
    // run that nothing continues must hold nine of them at least.
    const bool continua = separatore_piva(run.dopo) || cifra_di_piva(run.dopo) != '\0';
    if (run.lunghezza >= 12 || (!continua && run.lunghezza < 9)) continue;
    if (run.lunghezza < 9 && !nove_cifre_vicine(t, da, p)) continue;
    for (std::size_t s = da; s <= p; ++s) {
      if (s > 0 && di_parola(t, s - 1)) continue;
      // A reading begins with a digit, a look-alike or the country code
      // ("IT", "it", "1T", "lT"): from any other byte it reads nothing.
      if (cifra_di_piva(t[s]) == '\0' && t[s] != 'i') continue;
      if (const auto m = partita_iva_letta_male_a(t, s)) {
        ultimo = m->end;
        auto dopo = std::lower_bound(lista.begin(), lista.end(), m->end,
                                     [](const Letta& l, std::size_t fine) { return l.span.start < fine; });
        if (dopo == lista.begin() || std::prev(dopo)->span.end <= m->start) lette.push_back({*m, true});
        break;
      }
    }
  }
  const std::size_t primi = lista.size();
  lista.insert(lista.end(), lette.begin(), lette.end());
  std::inplace_merge(lista.begin(), lista.begin() + static_cast<std::ptrdiff_t>(primi), lista.end(),
                     [](const Letta& a, const Letta& b) { return a.span.start < b.span.start; });
  const std::size_t base = trovati.size();
  for (const Letta& l : lista) trovati.aggiungi(l.span, MARCATURA_PI, l.validato, trovati.size() - base);
}

}  // namespace karvelon::detection::completo
