#include "completo/partita_iva_completa.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "completo/parole.hpp"
#include "rules/entita.hpp"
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

struct Letta {
  text::Match span;
  bool validato = false;
};

}  // namespace

bool etichetta_partita_iva_prima(std::string_view t, std::size_t pos) {
  return parola_intera(t, inizio_finestra(t, pos, FINESTRA_PIVA), pos, ETICHETTE_PIVA);
}

bool etichetta_partita_iva_spezzata_prima(std::string_view t, std::size_t pos) {
  return parola_intera(t, inizio_etichetta(t, pos), pos, ETICHETTE_PIVA);
}

std::optional<text::Match> leggi_partita_iva_spezzata(std::string_view t, std::size_t inizio) {
  std::array<char, 11> c;
  std::size_t n = 0;
  std::size_t j = inizio;
  int separatori = 0;
  while (n < 11) {
    if (j < t.size() && carattere_piva(t[j])) {
      c[n++] = t[j++];
      continue;
    }
    if (n == 0 || j + 1 >= t.size() || (t[j] != ' ' && t[j] != '.' && t[j] != '-') || !carattere_piva(t[j + 1]) ||
        ++separatori > 4)
      return std::nullopt;
    ++j;
  }
  if (j < t.size() && di_parola(t, j)) return std::nullopt;
  if (!valida(std::string_view(c.data(), c.size()))) return std::nullopt;
  return text::Match{inizio, j};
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
  // Split by OCR after a label: at least two pieces (one piece is the rule's).
  std::size_t ultimo = 0;
  for (const RunCifre& run : richiesta.parole->inizi_cifre) {
    if (run.lunghezza >= 11 || (!carattere_piva(run.dopo) && run.dopo != ' ' && run.dopo != '.' && run.dopo != '-'))
      continue;
    const std::size_t i = run.p;
    if (i < ultimo || (i > 0 && di_parola(t, i - 1))) continue;
    std::size_t k = i;
    while (k < t.size() && carattere_piva(t[k]) && k - i < 11) ++k;
    if (k - i >= 11 || k >= t.size() || (t[k] != ' ' && t[k] != '.' && t[k] != '-')) continue;
    if (const auto m = leggi_partita_iva_spezzata(t, i); m && etichetta_partita_iva_spezzata_prima(t, i)) {
      lista.push_back({*m, true});
      ultimo = m->end;
    }
  }
  std::stable_sort(lista.begin(), lista.end(), [](const Letta& a, const Letta& b) { return a.span.start < b.span.start; });
  const std::size_t base = trovati.size();
  for (const Letta& l : lista) trovati.aggiungi(l.span, MARCATURA_PI, l.validato, trovati.size() - base);
}

}  // namespace karvelon::detection::completo
