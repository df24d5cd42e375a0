#include "completo/email_completa.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "completo/parole.hpp"
#include "rules/email.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_OPEC{"opec_", "[OPEC_", shared_types::EntityCategory::Email};

constexpr std::string_view DOMINI_PEC_FILE =
#include "domini_pec.inc"
    ;

const std::unordered_set<std::string_view>& domini_pec() {
  static const std::unordered_set<std::string_view> insieme = [] {
    std::unordered_set<std::string_view> s;
    std::string_view resto = DOMINI_PEC_FILE;
    while (!resto.empty()) {
      const std::size_t a_capo = resto.find('\n');
      std::string_view riga = resto.substr(0, a_capo);
      resto = a_capo == std::string_view::npos ? std::string_view{} : resto.substr(a_capo + 1);
      while (!riga.empty() && (riga.back() == ' ' || riga.back() == '\r')) riga.remove_suffix(1);
      if (!riga.empty() && riga.front() != '#') s.insert(riga);
    }
    return s;
  }();
  return insieme;
}

bool carattere_nome(char c) { return alfanumerico(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }
bool carattere_dominio(char c) { return alfanumerico(c) || c == '-'; }

// The marker "[w]", "(w)" or "{w}" (w in any case) at `i`, a space or full
// stop maybe before its closing bracket ("(at )", "[dot.]", as text
// recognition may leave it): its length, or 0.
std::size_t marcatore(std::string_view t, std::size_t i, std::string_view parola) {
  if (i >= t.size()) return 0;
  const char apre = t[i];
  const char chiude = apre == '[' ? ']' : apre == '(' ? ')' : apre == '{' ? '}' : 0;
  if (chiude == 0 || i + parola.size() + 2 > t.size()) return 0;
  // A full stop may stand between two letters too ("[a.t]").
  std::size_t k = i + 1;
  for (std::size_t l = 0; l < parola.size(); ++l, ++k) {
    if (l > 0 && k + 1 < t.size() && t[k] == '.' && minuscola(t[k + 1]) == parola[l]) ++k;
    if (k >= t.size() || minuscola(t[k]) != parola[l]) return 0;
  }
  if (k < t.size() && (t[k] == ' ' || t[k] == '.')) ++k;
  return k < t.size() && t[k] == chiude ? k + 1 - i : 0;
}

// The longest a name or a domain is read, in bytes.
constexpr std::size_t PORTATA_NOME = 80;
constexpr std::size_t PORTATA_DOMINIO = 255;

std::size_t salta_spazi(std::string_view t, std::size_t i, std::size_t massimo);

// The end of the domain that begins at `j` (0 if none): labels of domain
// characters split by one or two full stops (a space maybe before them) or,
// when `marcatori`, by a "dot" marker (a stop and blanks maybe before it),
// at least two labels, the last of two letters or more or, broken by a full
// stop, two single letters ("i.t"); at most PORTATA_DOMINIO bytes.
std::size_t fine_dominio(std::string_view t, std::size_t j, bool marcatori) {
  const std::size_t limite = std::min(t.size(), j + PORTATA_DOMINIO);
  std::size_t etichette = 0, fine = 0, ultima = 0, penultima = 0, penultima_inizio = 0, ultima_inizio = 0;
  while (j < limite) {
    const std::size_t e = j;
    while (j < limite && carattere_dominio(t[j])) ++j;
    if (j == e) break;
    ++etichette;
    penultima = ultima;
    penultima_inizio = ultima_inizio;
    ultima = j - e;
    ultima_inizio = e;
    fine = j;
    std::size_t k = j;
    if (k + 1 < limite && t[k] == ' ' && t[k + 1] == '.') ++k;
    if (k < limite && t[k] == '.') {
      ++k;
      if (k < limite && t[k] == '.') ++k;
      if (k < limite && carattere_dominio(t[k])) {
        j = k;
        continue;
      }
    }
    if (marcatori) {
      k = j;
      if (k < limite && t[k] == '.') ++k;
      k = salta_spazi(t, k, 2);
      if (const std::size_t d = marcatore(t, k, "dot")) {
        j = salta_spazi(t, k + d, 1);
        continue;
      }
    }
    break;
  }
  if (etichette < 2) return 0;
  auto lettere = [&](std::size_t da, std::size_t n) {
    return std::all_of(t.begin() + static_cast<std::ptrdiff_t>(da), t.begin() + static_cast<std::ptrdiff_t>(da + n),
                       lettera);
  };
  const bool tld = (ultima >= 2 && lettere(ultima_inizio, ultima)) ||
                   (etichette >= 3 && ultima == 1 && penultima == 1 && lettere(ultima_inizio, 1) &&
                    lettere(penultima_inizio, 1));
  return tld ? fine : 0;
}

// Whether the run of name characters that ends at `fine` (not before
// `limite`) ends with a digit or holds a full stop or underscore: the
// name of an address, to which a piece of digits after a space belongs
// ("lombardi7 3", "sara.lombardi 78"; not "a 12.34").
bool nome_prima(std::string_view t, std::size_t fine, std::size_t limite) {
  if (fine == 0 || cifra(t[fine - 1])) return fine > 0;
  for (std::size_t k = fine; k > limite && carattere_nome(t[k - 1]); --k)
    if (t[k - 1] == '.' || t[k - 1] == '_') return true;
  return false;
}

// Where the name that ends at `fine` begins (`fine` if none), not before
// `minimo`: a run of name characters, and before it, as text recognition
// may break a name, more such runs each joined by one space to a piece that
// opens with a full stop, an underscore or a hyphen ("paolo .rinaldi"), or
// with a digit after a name (nome_prima: "lombardi7 3", "sara.lombardi 78");
// at most PORTATA_NOME bytes.
std::size_t inizio_nome(std::string_view t, std::size_t fine, std::size_t minimo) {
  const std::size_t limite = std::max(minimo, fine > PORTATA_NOME ? fine - PORTATA_NOME : 0);
  std::size_t s = fine;
  while (true) {
    while (s > limite && carattere_nome(t[s - 1])) --s;
    if (s == fine || s < limite + 2 || t[s - 1] != ' ' || !carattere_nome(t[s - 2])) return s;
    const char primo = t[s];
    if (!(primo == '.' || primo == '_' || primo == '-' || (cifra(primo) && nome_prima(t, s - 1, limite)))) return s;
    --s;
  }
}

std::size_t salta_spazi(std::string_view t, std::size_t i, std::size_t massimo) {
  std::size_t k = 0;
  while (i < t.size() && t[i] == ' ' && k < massimo) ++i, ++k;
  return i;
}

struct Indirizzo {
  text::Match span;
  bool pec = false;
};

// A domain without its full stops, 1 read as l and 0 as o.
std::string schiaccia(std::string_view dominio) {
  std::string out;
  for (char c : dominio) {
    if (c == '.') continue;
    out.push_back(c == '1' ? 'l' : c == '0' ? 'o' : c);
  }
  return out;
}

// The addresses the default pattern misses as text recognition leaves them,
// found from each "@": one space maybe on either side of it, the name as
// inizio_nome reads it, and a domain of labels split by full stops, a space
// maybe before one ("libero .it"), whose last label is two letters or more
// or, broken by a full stop, two single letters ("i.t"). Each span and where
// its "@" is, in text order.
struct Letto {
  text::Match span;
  std::size_t chiocciola;
};

std::vector<Letto> indirizzi_letti_male(std::string_view t) {
  std::vector<Letto> out;
  std::size_t minimo = 0;
  for (const char* c = static_cast<const char*>(std::memchr(t.data(), '@', t.size())); c != nullptr;
       c = static_cast<const char*>(std::memchr(c + 1, '@', t.size() - static_cast<std::size_t>(c + 1 - t.data())))) {
    const std::size_t a = static_cast<std::size_t>(c - t.data());
    if (a < minimo) continue;
    std::size_t fine_nome = a;
    if (fine_nome > minimo && t[fine_nome - 1] == ' ') --fine_nome;
    const std::size_t inizio = inizio_nome(t, fine_nome, minimo);
    if (inizio == fine_nome) continue;
    std::size_t j = a + 1;
    if (j < t.size() && t[j] == ' ') ++j;
    const std::size_t fine = fine_dominio(t, j, false);
    if (fine == 0) continue;
    out.push_back({{inizio, fine}, a});
    minimo = fine;
  }
  return out;
}

}  // namespace

bool messaggio_pec(std::string_view indirizzo) {
  const std::string_view nome = indirizzo.substr(0, indirizzo.find('@'));
  std::size_t k = 0, letti = 0;
  for (; k < nome.size() && letti < 4; ++k) {
    if (nome[k] == '.' && letti > 0) continue;
    const char c = nome[k] == '0' ? 'o' : minuscola(nome[k]);
    if (c != "opec"[letti]) break;
    ++letti;
  }
  if (letti == 4 && std::any_of(nome.begin() + static_cast<std::ptrdiff_t>(k), nome.end(), cifra)) return true;
  const auto punti = std::count(nome.begin(), nome.end(), '.');
  auto di_cifre = [](char c) { return c == '.' || c == ' ' || cifra_letta(c) >= 0; };
  return punti >= 2 && std::all_of(nome.begin(), nome.end(), di_cifre) && std::any_of(nome.begin(), nome.end(), cifra);
}

std::vector<text::Match> tutti_gli_indirizzi(std::string_view t, const std::vector<text::Match>& dal_modello) {
  std::vector<text::Match> out = dal_modello;
  const std::vector<Letto> letti = indirizzi_letti_male(t);
  std::size_t k = 0;
  std::vector<text::Match> nuovi;
  for (const Letto& l : letti) {
    while (k < out.size() && out[k].end <= l.chiocciola) ++k;
    if (k < out.size() && out[k].start <= l.chiocciola) {
      // The same "@": the wider reading when it covers the pattern's.
      if (l.span.start <= out[k].start && l.span.end >= out[k].end) out[k] = l.span;
      continue;
    }
    // Overlapping none of the pattern's.
    const bool tocca = (k < out.size() && out[k].start < l.span.end) || (k > 0 && out[k - 1].end > l.span.start);
    if (!tocca) nuovi.push_back(l.span);
  }
  std::vector<text::Match> uniti(out.size() + nuovi.size());
  std::merge(out.begin(), out.end(), nuovi.begin(), nuovi.end(), uniti.begin(),
             [](const text::Match& x, const text::Match& y) { return x.start < y.start; });
  return uniti;
}

bool dominio_pec(std::string_view dominio) {
  std::string d(dominio);
  for (char& c : d) c = minuscola(c);
  const std::string_view v = d;
  // A label "pec".
  std::size_t inizio = 0;
  while (inizio <= v.size()) {
    const std::size_t punto = std::min(v.find('.', inizio), v.size());
    if (v.substr(inizio, punto - inizio) == "pec") return true;
    inizio = punto + 1;
  }
  // The domain or one of its parents in the list.
  const auto& lista = domini_pec();
  for (std::size_t a = 0; a < v.size();) {
    if (lista.contains(v.substr(a))) return true;
    const std::size_t punto = v.find('.', a);
    if (punto == std::string_view::npos) break;
    a = punto + 1;
  }
  // As text recognition may leave them: a label "pec" split by a full stop
  // ("p.ec.it"), or the domain or a parent equal to a listed one once full
  // stops are left out and 1 is read as l, 0 as o ("lega1mail.it",
  // "ar.ubapec.it", "postecer.t.it").
  for (std::size_t a = 0, b = v.find('.'); b != std::string_view::npos;) {
    const std::size_t c = std::min(v.find('.', b + 1), v.size());
    std::string coppia(v.substr(a, b - a));
    coppia += v.substr(b + 1, c - b - 1);
    if (coppia == "pec") return true;
    a = b + 1;
    b = c < v.size() ? c : std::string_view::npos;
  }
  static const std::unordered_set<std::string> schiacciati = [] {
    std::unordered_set<std::string> s;
    for (std::string_view voce : domini_pec()) s.insert(schiaccia(voce));
    return s;
  }();
  for (std::size_t a = 0; a < v.size();) {
    if (schiacciati.contains(schiaccia(v.substr(a)))) return true;
    const std::size_t punto = v.find('.', a);
    if (punto == std::string_view::npos) break;
    a = punto + 1;
  }
  return false;
}

namespace {

// The "at" marker that ends at the closing bracket `k`, if any.
void prova_marcatore(std::string_view t, std::size_t k, std::vector<std::size_t>& marcatori) {
  if (k >= 3 && marcatore(t, k - 3, "at") == 4) marcatori.push_back(k - 3);
  else if (k >= 4 && marcatore(t, k - 4, "at") == 5) marcatori.push_back(k - 4);
}

// The addresses around the "at" markers, in increasing order.
std::vector<text::Match> indirizzi_ai_marcatori(std::string_view t, const std::vector<std::size_t>& marcatori);

}  // namespace

std::vector<text::Match> indirizzi_mascherati(std::string_view t, const std::vector<std::size_t>& chiuse) {
  std::vector<std::size_t> marcatori;
  for (const std::size_t k : chiuse) prova_marcatore(t, k, marcatori);
  return indirizzi_ai_marcatori(t, marcatori);
}

std::vector<text::Match> indirizzi_mascherati(std::string_view t) {
  // The markers, found from their closing brackets, 16 bytes at a time.
  std::vector<std::size_t> marcatori;
  auto prova = [&](std::size_t k) { prova_marcatore(t, k, marcatori); };
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i quadra = _mm_set1_epi8(']');
  const __m128i tonda = _mm_set1_epi8(')');
  const __m128i graffa = _mm_set1_epi8('}');
  for (; k + 16 <= t.size(); k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + k));
    const __m128i chiuse =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quadra), _mm_cmpeq_epi8(x, tonda)), _mm_cmpeq_epi8(x, graffa));
    for (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(chiuse)); m != 0; m &= m - 1)
      prova(k + static_cast<std::size_t>(__builtin_ctz(m)));
  }
#endif
  for (; k < t.size(); ++k)
    if (t[k] == ']' || t[k] == ')' || t[k] == '}') prova(k);
  return indirizzi_ai_marcatori(t, marcatori);
}

namespace {

std::vector<text::Match> indirizzi_ai_marcatori(std::string_view t, const std::vector<std::size_t>& marcatori) {
  std::vector<text::Match> out;
  std::size_t minimo = 0;  // no address starts before the end of the last one
  for (const std::size_t i : marcatori) {
    if (i < minimo) continue;
    const std::size_t lung = marcatore(t, i, "at");
    // The name before it, past at most one blank.
    std::size_t fine_nome = i;
    if (fine_nome > minimo && t[fine_nome - 1] == ' ') --fine_nome;
    const std::size_t inizio = inizio_nome(t, fine_nome, minimo);
    if (inizio == fine_nome) continue;
    // The domain: labels split by "." or a "dot" marker.
    const std::size_t fine = fine_dominio(t, salta_spazi(t, i + lung, 1), true);
    if (fine == 0) continue;
    out.push_back({inizio, fine});
    minimo = fine;
  }
  return out;
}

}  // namespace

void trova_email_e_pec(const Richiesta& richiesta, Raccolta& trovati) {
  const std::string_view t = richiesta.testo.bytes();
  std::vector<Indirizzo> lista;
  std::string dominio;
  for (const auto& [m, messaggio] : richiesta.parole->indirizzi) {
    if (messaggio) continue;
    const std::string_view indirizzo = t.substr(m.start, m.end - m.start);
    // The domain without the spaces text recognition put in.
    dominio.clear();
    for (char c : indirizzo.substr(indirizzo.find('@') + 1))
      if (c != ' ') dominio.push_back(c);
    lista.push_back({m, dominio_pec(dominio)});
  }
  const ParoleLunghe& parole = *richiesta.parole;
  for (const text::Match& m : parole.posti_raccolti ? indirizzi_mascherati(t, parole.chiuse) : indirizzi_mascherati(t)) {
    // The domain as written, with "[dot]" read as ".", decides PEC.
    const std::string_view scritto = t.substr(m.start, m.end - m.start);
    std::size_t at = 0;
    for (std::size_t k = 0; k < scritto.size(); ++k)
      if (const std::size_t l = marcatore(scritto, k, "at")) {
        at = k + l;
        break;
      }
    dominio.clear();
    for (std::size_t k = at; k < scritto.size(); ++k) {
      if (const std::size_t d = marcatore(scritto, k, "dot")) {
        dominio.push_back('.');
        k += d - 1;
      } else if (scritto[k] != ' ') {
        dominio.push_back(scritto[k]);
      }
    }
    lista.push_back({m, dominio_pec(dominio)});
  }
  std::stable_sort(lista.begin(), lista.end(),
                   [](const Indirizzo& a, const Indirizzo& b) { return a.span.start < b.span.start; });
  for (const bool pec : {false, true}) {
    const std::size_t base = trovati.size();
    for (const Indirizzo& a : lista)
      if (a.pec == pec)
        trovati.aggiungi(a.span, pec ? MARCATURA_PEC : MARCATURA_EMAIL, true, trovati.size() - base);
  }
}

void trova_identificativi_pec(const Richiesta& richiesta, Raccolta& trovati) {
  const std::size_t base = trovati.size();
  for (const auto& [m, messaggio] : richiesta.parole->indirizzi)
    if (messaggio) trovati.aggiungi(m, MARCATURA_OPEC, true, trovati.size() - base);
}

}  // namespace karvelon::detection::completo
