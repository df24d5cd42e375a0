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

constexpr Marcatura MARCATURA_OPEC{"opec_", "[OPEC_", EntityCategory::Email};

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

// The marker "[w]", "(w)" or "{w}" (w in any case) at `i`: its length, or 0.
std::size_t marcatore(std::string_view t, std::size_t i, std::string_view parola) {
  if (i >= t.size()) return 0;
  const char apre = t[i];
  const char chiude = apre == '[' ? ']' : apre == '(' ? ')' : apre == '{' ? '}' : 0;
  if (chiude == 0 || i + parola.size() + 2 > t.size()) return 0;
  for (std::size_t k = 0; k < parola.size(); ++k)
    if (minuscola(t[i + 1 + k]) != parola[k]) return 0;
  return t[i + 1 + parola.size()] == chiude ? parola.size() + 2 : 0;
}

std::size_t salta_spazi(std::string_view t, std::size_t i, std::size_t massimo) {
  std::size_t k = 0;
  while (i < t.size() && t[i] == ' ' && k < massimo) ++i, ++k;
  return i;
}

// A PEC message identifier ("opec2750.20200101120000.12345.678.1.53@…"):
// "opec" opening the name (a full stop inside it, 0 for o, as text
// recognition may leave it) and a digit in the name; or, the identifier
// broken by a space, a name of digits (as read) and at least three full stops.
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
  return punti >= 3 && std::all_of(nome.begin(), nome.end(), [](char c) { return c == '.' || cifra_letta(c) >= 0; }) &&
         std::any_of(nome.begin(), nome.end(), cifra);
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

}  // namespace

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

std::vector<text::Match> indirizzi_mascherati(std::string_view t) {
  std::vector<text::Match> out;
  // The markers, found from their closing brackets, 16 bytes at a time.
  std::vector<std::size_t> marcatori;
  auto prova = [&](std::size_t k) {
    if (k >= 3 && marcatore(t, k - 3, "at") == 4) marcatori.push_back(k - 3);
  };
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
  std::size_t minimo = 0;  // no address starts before the end of the last one
  for (const std::size_t i : marcatori) {
    if (i < minimo) continue;
    const std::size_t lung = 4;
    // The name before it, past at most one blank.
    std::size_t fine_nome = i;
    if (fine_nome > minimo && t[fine_nome - 1] == ' ') --fine_nome;
    std::size_t inizio = fine_nome;
    while (inizio > minimo && carattere_nome(t[inizio - 1])) --inizio;
    if (inizio == fine_nome) continue;
    // The domain: labels split by "." or a "dot" marker.
    std::size_t j = salta_spazi(t, i + lung, 1);
    std::size_t etichette = 0;
    std::size_t fine = 0;
    std::size_t ultima_inizio = 0;
    while (true) {
      const std::size_t a = j;
      while (j < t.size() && carattere_dominio(t[j])) ++j;
      if (j == a) break;
      ++etichette;
      fine = j;
      ultima_inizio = a;
      if (j < t.size() && t[j] == '.' && j + 1 < t.size() && carattere_dominio(t[j + 1])) {
        ++j;
        continue;
      }
      const std::size_t dopo = salta_spazi(t, j, 1);
      if (const std::size_t d = marcatore(t, dopo, "dot")) {
        j = salta_spazi(t, dopo + d, 1);
        continue;
      }
      break;
    }
    if (etichette < 2 || fine - ultima_inizio < 2) continue;
    bool tld = true;
    for (std::size_t q = ultima_inizio; q < fine; ++q) tld = tld && lettera(t[q]);
    if (!tld) continue;
    out.push_back({inizio, fine});
    minimo = fine;
  }
  return out;
}

void trova_email_e_pec(const Richiesta& richiesta, Raccolta& trovati) {
  const std::string_view t = richiesta.testo.bytes();
  std::vector<Indirizzo> lista;
  for (const text::Match& m : richiesta.parole->indirizzi_email) {
    const std::string_view indirizzo = t.substr(m.start, m.end - m.start);
    if (messaggio_pec(indirizzo)) continue;
    const std::size_t chiocciola = indirizzo.find('@');
    lista.push_back({m, dominio_pec(indirizzo.substr(chiocciola + 1))});
  }
  std::string dominio;
  for (const text::Match& m : indirizzi_mascherati(t)) {
    // The domain as written, with "[dot]" read as ".", decides PEC.
    const std::string_view scritto = t.substr(m.start, m.end - m.start);
    std::size_t at = 0;
    for (std::size_t k = 0; k < scritto.size(); ++k)
      if (marcatore(scritto, k, "at")) {
        at = k + 4;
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
  const std::string_view t = richiesta.testo.bytes();
  const std::size_t base = trovati.size();
  for (const text::Match& m : richiesta.parole->indirizzi_email)
    if (messaggio_pec(t.substr(m.start, m.end - m.start)))
      trovati.aggiungi(m, MARCATURA_OPEC, true, trovati.size() - base);
}

}  // namespace karvelon::detection::completo
