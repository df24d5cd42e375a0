#include "completo/telefono_completo.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_set>
#include <string>
#include <vector>

#include "completo/parole.hpp"
#include "rules/entita.hpp"
#include "rules/telefono.hpp"

namespace karvelon::detection::completo {

namespace {


constexpr auto PAROLE = std::to_array<std::string_view>({
    "tel",         "telefono",    "telefonico",   "telefonica",    "telefonare",  "cell",        "cellulare",
    "mobile",      "mob",         "fax",          "telefax",       "recapito",    "recapiti",    "numero verde",
    "contatto",    "contatti",    "contattare",   "contattarci",   "contattarmi", "contattami",  "phone",
    "chiamare",    "chiamando",   "chiama",       "chiamami",      "chiamarmi",   "risponde",    "rispondere",
    "centralino",  "segreteria",  "whatsapp",     "ufficio",       "per urgenze", "urgenze",
    "mio numero",  "sms",         "reperibile",
});

// Labels of one letter count only as the last word before the number.
constexpr auto LETTERE = std::to_array<std::string_view>({"t", "t.", "m", "m.", "mob.", "tel.", "cell.", "ph", "ph."});

constexpr auto NON_TELEFONO = std::to_array<std::string_view>({
    "fattura", "fatt.", "prot", "prot.", "protocollo", "rea", "iban", "importo", "totale", "ordine", "pratica",
    "rif", "rif.", "riferimento", "matricola", "cig", "cup", "avviso", "codice", "cod", "cod.", "art", "art.",
    "articolo", "eur", "euro", "conto", "documento", "lotto", "cliente", "iva", "p.iva", "ean", "sku", "doc.",
    "repertorio", "rep.", "serie", "seriale", "pin", "tessera", "polizza", "contratto", "deposito", "giroconto",
    "bonifico", "cro", "trn", "pdr", "pod", "mandato",
});

constexpr auto NUMERO = std::to_array<std::string_view>({"n.", "nr", "nr.", "num", "num.", "n"});

constexpr std::size_t FINESTRA = 100;

bool in(std::span<const std::string_view> lista, std::string_view w) {
  return std::find(lista.begin(), lista.end(), w) != lista.end();
}

}  // namespace

std::size_t inizio_frase_byte_per_byte(std::string_view t, std::size_t start) {
  const std::size_t limite = inizio_finestra(t, start, FINESTRA);
  bool lettere = false;
  int a_capo = 0;
  for (std::size_t i = start; i > limite; --i) {
    const char c = t[i - 1];
    if (c == '\n') {
      if (lettere || ++a_capo > 1) return i;
      continue;
    }
    if (lettera(c)) lettere = true;
    if (c == '!' || c == '?' || c == ';') return i;
    if (c == '.' && i < t.size() && t[i] == ' ' && i + 1 < t.size() && t[i + 1] >= 'A' && t[i + 1] <= 'Z') {
      // A full stop after a word of five letters or more ends a sentence
      // (abbreviations such as "Tel." or "Dott." do not).
      std::size_t k = i - 1;
      while (k > limite && lettera(t[k - 1])) --k;
      if (i - 1 - k >= 5) return i;
    }
  }
  return limite;
}

std::size_t inizio_frase(std::string_view t, std::size_t start) {
  const std::size_t limite = inizio_finestra(t, start, FINESTRA);
  bool lettere = false;
  int a_capo = 0;
  // What the byte-by-byte walk does at the byte t[x] that may end the
  // sentence (a line feed, "!", "?", ";" or a full stop): the start found, or
  // 0 to go on.
  auto fine_a = [&](std::size_t x) -> std::size_t {
    const char c = t[x];
    const std::size_t i = x + 1;
    if (c == '\n') return (lettere || ++a_capo > 1) ? i : 0;
    if (c == '!' || c == '?' || c == ';') return i;
    if (c == '.' && i < t.size() && t[i] == ' ' && i + 1 < t.size() && t[i + 1] >= 'A' && t[i + 1] <= 'Z') {
      std::size_t k = i - 1;
      while (k > limite && lettera(t[k - 1])) --k;
      if (i - 1 - k >= 5) return i;
    }
    return 0;
  };
  std::size_t i = start;  // the bytes from i up are looked at
#if defined(__SSE2__)
  // Sixteen bytes a step backwards: only those bytes are looked at one by
  // one, the letters after each taken from the block's mask.
  while (i - limite >= 16) {
    const std::size_t da = i - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + da));
    const __m128i minuscola = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i lettera_v = _mm_and_si128(_mm_cmpgt_epi8(minuscola, _mm_set1_epi8('a' - 1)),
                                            _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), minuscola));
    const __m128i fine_v =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('!'))),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('?')), _mm_cmpeq_epi8(v, _mm_set1_epi8(';')))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
    const auto lettere_m = static_cast<unsigned>(_mm_movemask_epi8(lettera_v));
    for (auto fini = static_cast<unsigned>(_mm_movemask_epi8(fine_v)); fini != 0;) {
      const int k = 31 - __builtin_clz(fini);
      fini &= ~(1u << k);
      lettere = lettere || (lettere_m >> k) > 1;  // a letter after byte k in the block
      if (const std::size_t r = fine_a(da + static_cast<std::size_t>(k))) return r;
    }
    lettere = lettere || lettere_m != 0;
    i = da;
  }
#endif
  for (; i > limite; --i) {
    const char c = t[i - 1];
    if (const std::size_t r = fine_a(i - 1)) return r;
    if (lettera(c)) lettere = true;
  }
  return limite;
}

namespace {

bool cifra_dopo(std::string_view t, std::size_t j) { return j + 1 < t.size() && cifra(t[j + 1]); }

}  // namespace

bool preceduto_da_non_telefono(std::string_view t, std::size_t start) {
  std::size_t k = start;
  while (k > 0 && (t[k - 1] == ' ' || t[k - 1] == ':' || t[k - 1] == '\t')) --k;
  if (k >= 3 && t.substr(k - 3, 3) == "\xE2\x82\xAC") return true;  // €
  if (k > 0 && (t[k - 1] == '$' || t[k - 1] == '#')) return true;
  const std::string ultima = ultima_parola(t, start, 25);
  if (in(NON_TELEFONO, ultima)) return true;
  if (!in(NUMERO, ultima)) return false;
  // "n." after a phone word ("Tel. n. 06 …") is a phone number.
  std::size_t fine = k;
  while (fine > 0 && di_parola(t, fine - 1)) --fine;
  const std::string prima = ultima_parola(t, fine, 25);
  return !(in(PAROLE, prima) || in(LETTERE, prima));
}

namespace {

// The phone words, and the set of their first letters (a word whose first
// letter is not among them is no phone word, nor the first of two).
const std::unordered_set<std::string_view>& parole_telefono() {
  static const std::unordered_set<std::string_view> parole(PAROLE.begin(), PAROLE.end());
  return parole;
}

constexpr std::array<bool, 256> INIZIALI_TELEFONO = [] {
  std::array<bool, 256> a{};
  for (std::string_view w : PAROLE) a[static_cast<unsigned char>(w[0])] = true;
  return a;
}();

}  // namespace

bool annunciato_come_telefono_parola_per_parola(std::string_view t, std::size_t start) {
  if (preceduto_da_non_telefono(t, start)) return false;
  const std::string ultima = ultima_parola(t, start, 8);
  if (in(LETTERE, ultima)) return true;
  // The words of the sentence, each looked up whole, and each with the one
  // before it for the labels of two words.
  const std::unordered_set<std::string_view>& parole = parole_telefono();
  const std::array<bool, 256>& iniziali = INIZIALI_TELEFONO;
  const std::size_t da = inizio_frase(t, start);
  char precedente[24];
  std::size_t n_precedente = 0;
  char coppia[64];
  for (std::size_t i = da; i < start;) {
    if (!di_parola(t, i)) {
      ++i;
      continue;
    }
    char parola[24];
    std::size_t n = 0;
    bool lunga = false;
    while (i < start && di_parola(t, i)) {
      if (n < sizeof parola) parola[n++] = minuscola(t[i]);
      else lunga = true;
      ++i;
    }
    // A word that runs on to the number is not whole.
    if (i == start && di_parola(t, i)) break;
    if (lunga) {
      n_precedente = 0;
      continue;
    }
    const std::string_view w(parola, n);
    if (iniziali[static_cast<unsigned char>(parola[0])] && parole.contains(w)) return true;
    if (n_precedente > 0 && iniziali[static_cast<unsigned char>(precedente[0])]) {
      std::memcpy(coppia, precedente, n_precedente);
      coppia[n_precedente] = ' ';
      std::memcpy(coppia + n_precedente + 1, parola, n);
      if (parole.contains(std::string_view(coppia, n_precedente + 1 + n))) return true;
    }
    std::memcpy(precedente, parola, n);
    n_precedente = n;
  }
  return false;
}

bool annunciato_come_telefono(std::string_view t, std::size_t start) {
  if (preceduto_da_non_telefono(t, start)) return false;
  const std::string ultima = ultima_parola(t, start, 8);
  if (in(LETTERE, ultima)) return true;
  // As the word-by-word form, but a word is copied and looked up only when
  // its first letter opens a phone word, or the word before it did (the
  // second of two): any other word matches nothing, alone or as the first of
  // two, so it only ends the pair before it.
  const std::unordered_set<std::string_view>& parole = parole_telefono();
  const std::size_t da = inizio_frase(t, start);
  char precedente[24];
  std::size_t n_precedente = 0;  // 0: no word before, or one that opens no pair
  char coppia[64];
  for (std::size_t i = da; i < start;) {
    if (!di_parola(t, i)) {
      ++i;
      continue;
    }
    const std::size_t inizio = i;
    while (i < start && di_parola(t, i)) ++i;
    // A word that runs on to the number is not whole.
    if (i == start && di_parola(t, i)) break;
    const std::size_t n = i - inizio;
    if (n > sizeof precedente) {
      n_precedente = 0;
      continue;
    }
    const bool apre = INIZIALI_TELEFONO[static_cast<unsigned char>(minuscola(t[inizio]))];
    if (!apre && n_precedente == 0) continue;
    char parola[24];
    for (std::size_t k = 0; k < n; ++k) parola[k] = minuscola(t[inizio + k]);
    const std::string_view w(parola, n);
    if (apre && parole.contains(w)) return true;
    if (n_precedente > 0) {
      std::memcpy(coppia, precedente, n_precedente);
      coppia[n_precedente] = ' ';
      std::memcpy(coppia + n_precedente + 1, parola, n);
      if (parole.contains(std::string_view(coppia, n_precedente + 1 + n))) return true;
    }
    if (apre) std::memcpy(precedente, parola, n);
    n_precedente = apre ? n : 0;
  }
  return false;
}

std::optional<NumeroLetto> leggi_numero(std::string_view t, std::size_t inizio) {
  NumeroLetto r;
  std::size_t j = inizio;
  auto inizia = [&](std::string_view s) { return t.substr(j, s.size()) == s; };
  if (inizia("(+39)") || inizia("(0039)")) {
    r.internazionale = true;
    j += inizia("(+39)") ? 5 : 6;
  } else if (inizia("+39") || inizia("0039")) {
    r.internazionale = true;
    j += t[j] == '+' ? 3 : 4;
  } else if (t[j] == '+') {
    return std::nullopt;
  }
  if (r.internazionale && j < t.size() && (t[j] == ' ' || t[j] == '-' || t[j] == '.')) ++j;
  // The groups: the first may stand in parentheses; the others follow one
  // space, full stop, hyphen or slash.
  // The national digits (at most 13 are read) and the group lengths.
  struct {
    char d[16];
    std::size_t n = 0;
    std::size_t size() const { return n; }
    char operator[](std::size_t i) const { return d[i]; }
    void append(std::string_view s) {
      for (char c : s)
        if (n < sizeof d) d[n++] = c;
    }
  } cifre;
  struct {
    std::size_t g[16];
    std::size_t n = 0;
    std::size_t size() const { return n; }
    bool empty() const { return n == 0; }
    std::size_t operator[](std::size_t i) const { return g[i]; }
    void push_back(std::size_t x) {
      if (n < 16) g[n++] = x;
    }
  } gruppi;
  std::size_t fine = j;
  bool parentesi = false;
  if (j < t.size() && t[j] == '(') {
    std::size_t k = j + 1;
    while (k < t.size() && cifra(t[k])) ++k;
    if (k == j + 1 || k >= t.size() || t[k] != ')' || k - j - 1 > 4) return std::nullopt;
    cifre.append(t.substr(j + 1, k - j - 1));
    gruppi.push_back(k - j - 1);
    j = k + 1;
    fine = j;
    parentesi = true;
    if (j < t.size() && t[j] == ' ') ++j;
  }
  while (j < t.size() && cifra(t[j]) && cifre.size() <= 12) {
    const std::size_t a = j;
    while (j < t.size() && cifra(t[j]) && j - a <= 13) ++j;
    if (j - a > 13) return std::nullopt;
    cifre.append(t.substr(a, j - a));
    gruppi.push_back(j - a);
    fine = j;
    if (j < t.size() && (t[j] == ' ' || t[j] == '.' || t[j] == '-' || t[j] == '/') && cifra_dopo(t, j)) {
      if (t[j] == '/' && gruppi.size() != 1) break;
      ++j;
      continue;
    }
    break;
  }
  if (cifre.size() > 12 || (fine < t.size() && di_parola(t, fine))) return std::nullopt;
  // A number that goes on as another group is not read in part.
  if (fine + 1 < t.size() && (t[fine] == ' ' || t[fine] == '.' || t[fine] == '-' || t[fine] == '/') && cifra(t[fine + 1]))
    return std::nullopt;
  if (gruppi.empty() || cifre.size() < 6 || (gruppi.size() == 1 && parentesi)) return std::nullopt;
  const std::size_t n = cifre.size();
  const char primo = cifre[0];
  const bool mobile = primo == '3' && cifre[1] >= '1' && n >= 9 && n <= 10;
  const bool fisso = primo == '0' && cifre[1] != '0' && n >= 6 && n <= 11;
  const bool verde = primo == '8' && (cifre[1] == '0' || cifre[1] == '4' || cifre[1] == '9') && n >= 6 && n <= 10;
  if (!mobile && !fisso && !verde) return std::nullopt;
  // The first group is a prefix (two to four digits) or the whole number;
  // later groups of two digits only in a mobile number, or toll-free 3-3-3.
  if (gruppi.size() > 1 && (gruppi[0] < 2 || gruppi[0] > 4)) return std::nullopt;
  for (std::size_t g = 1; g < gruppi.size(); ++g)
    if (gruppi[g] < 3 && !mobile) return std::nullopt;
  r.span = {inizio, fine};
  r.numero_verde = verde;
  r.forma_certa = (mobile && n == 10 && cifre[1] >= '2') || (fisso && (n == 9 || n == 10));
  return r;
}

bool solo_sulla_riga(std::string_view t, text::Match numero) {
  constexpr std::size_t MARGINE = 16;  // blanks looked at on either side
  for (std::size_t k = numero.start;; --k) {
    if (k == 0 || t[k - 1] == '\n') break;
    const char c = t[k - 1];
    if ((c != ' ' && c != '\t' && c != '\r') || numero.start - k >= MARGINE) return false;
  }
  for (std::size_t k = numero.end; k < t.size() && t[k] != '\n'; ++k)
    if ((t[k] != ' ' && t[k] != '\t' && t[k] != '\r' && t[k] != '.') || k - numero.end >= MARGINE) return false;
  return true;
}

bool letto_male_creduto(std::string_view t, std::size_t inizio, const NumeroLetto& n) {
  return n.internazionale || annunciato_come_telefono(t, inizio) || (n.forma_certa && solo_sulla_riga(t, n.span));
}

bool dentro_parola_e_contenuto(std::string_view t, text::Match numero, text::Match letto_male) {
  return numero.start > 0 && di_parola(t, numero.start - 1) && letto_male.start <= numero.start &&
         numero.end <= letto_male.end;
}

bool inizio_numero_letto_male(std::string_view t, std::size_t i) {
  std::size_t d = i;
  if (d < t.size() && t[d] == '(') ++d;
  if (d < t.size() && t[d] == '+') ++d;
  if (d < t.size() && lettera(t[d]) && cifra_letta(t[d]) >= 0) ++d;
  if (d >= t.size() || !cifra(t[d])) return false;
  if (i == 0) return true;
  const char prima = t[i - 1];
  if (prima == '(' || prima == '+' || di_parola(t, i - 1)) return false;
  if (i >= 2 && (prima == ' ' || prima == '.' || prima == '-' || prima == '/') && cifra_letta(t[i - 2]) >= 0 &&
      !(lettera(t[i - 2]) && i >= 3 && lettera(t[i - 3])))
    return false;
  return true;
}

std::optional<NumeroLetto> leggi_numero_letto_male(std::string_view t, std::size_t inizio) {
  std::size_t j = inizio;
  const bool parentesi = j < t.size() && t[j] == '(';
  if (parentesi) ++j;
  const bool piu = j < t.size() && t[j] == '+';
  if (piu) ++j;
  // The digits (at most 16 are read) and where each piece ends.
  std::array<char, 16> cifre;
  std::array<std::size_t, 16> fine_pezzo;  // bytes
  std::array<std::size_t, 16> cifre_pezzo;  // digits so far
  std::size_t n = 0, pezzi = 0;
  while (n < cifre.size()) {
    const std::size_t a = j;
    const std::size_t n_prima = n;
    while (j < t.size() && cifra_letta(t[j]) >= 0 && n < cifre.size()) cifre[n++] = static_cast<char>('0' + cifra_letta(t[j++]));
    if (j == a) break;
    if (j < t.size() && di_parola(t, j)) {  // the piece runs into a word
      n = n_prima;
      break;
    }
    fine_pezzo[pezzi] = j;
    cifre_pezzo[pezzi++] = n;
    std::size_t k = j;
    while (k < t.size() && k - j < 3 &&
           (t[k] == ' ' || t[k] == '.' || t[k] == '-' || t[k] == '/' || (t[k] == ')' && parentesi)))
      ++k;
    if (k == j || k >= t.size() || cifra_letta(t[k]) < 0) break;
    j = k;
  }
  if (pezzi == 0) return std::nullopt;
  // The country code, glued to the number or a piece of its own.
  std::size_t da = 0;
  if ((piu && n >= 2 && cifre[0] == '3' && cifre[1] == '9') ||
      (!piu && n >= 4 && cifre[0] == '0' && cifre[1] == '0' && cifre[2] == '3' && cifre[3] == '9'))
    da = piu ? 2 : 4;
  else if (piu)
    return std::nullopt;
  std::size_t primo = 0;  // the first piece of the national number
  while (primo < pezzi && cifre_pezzo[primo] <= da) ++primo;
  if (primo >= pezzi) return std::nullopt;
  if (da == 0 && pezzi >= 2 && cifre_pezzo[0] <= 2 && cifre_pezzo[1] - cifre_pezzo[0] <= 2) return std::nullopt;
  for (std::size_t p = pezzi; p-- > primo;) {
    const std::size_t len = cifre_pezzo[p] - da;
    if (len < 6) break;
    const char* c = cifre.data() + da;
    const bool mobile = c[0] == '3' && c[1] >= '1' && len >= 9 && len <= 10;
    const bool fisso = c[0] == '0' && c[1] != '0' && len >= 6 && len <= 11;
    const bool verde = c[0] == '8' && (c[1] == '0' || c[1] == '4' || c[1] == '9') && len >= 6 && len <= 10;
    if (!mobile && !fisso && !verde) continue;
    NumeroLetto r;
    r.span = {inizio, fine_pezzo[p]};
    r.internazionale = da > 0;
    r.numero_verde = verde;
    r.forma_certa = (mobile && len == 10 && c[1] >= '2') || (fisso && (len == 9 || len == 10));
    return r;
  }
  return std::nullopt;
}

const AnnunciTelefono::Voce* AnnunciTelefono::cerca(const std::vector<Voce>& v, std::size_t start) {
  const auto it = std::lower_bound(v.begin(), v.end(), start, [](const Voce& a, std::size_t s) { return a.first < s; });
  return it != v.end() && it->first == start ? &*it : nullptr;
}

bool AnnunciTelefono::operator()(std::size_t start) {
  // This sweep's last answer first: the sweeps ask in nondecreasing start.
  if (!giro_.empty() && giro_.back().first == start) return giro_.back().second;
  if (const Voce* v = cerca(noti_, start)) return v->second;
  if (!giro_.empty() && start < giro_.back().first) {
    if (const Voce* v = cerca(giro_, start)) return v->second;
    const bool r = annunciato_come_telefono(t_, start);
    const auto it = std::lower_bound(giro_.begin(), giro_.end(), start,
                                     [](const Voce& a, std::size_t s) { return a.first < s; });
    giro_.insert(it, {start, r});
    return r;
  }
  const bool r = annunciato_come_telefono(t_, start);
  giro_.push_back({start, r});
  return r;
}

void AnnunciTelefono::nuovo_giro() {
  if (giro_.empty()) return;
  unione_.resize(noti_.size() + giro_.size());
  std::merge(noti_.begin(), noti_.end(), giro_.begin(), giro_.end(), unione_.begin(),
             [](const Voce& a, const Voce& b) { return a.first < b.first; });
  noti_.swap(unione_);
  giro_.clear();
}

void trova_telefono(const Richiesta& richiesta, Raccolta& trovati) {
  const std::string_view t = richiesta.testo.bytes();
  // The three readings below often ask about the same start (a number the
  // default rule matched, read again from its run of digits, and as
  // misread): each answer is worked out once.
  AnnunciTelefono annunciato(t);
  std::vector<text::Match> lista;
  // The default rule's matches, with its prefix test and this profile's words.
  // (From the walk of Posti when it gathered them.)
  const ParoleLunghe& parole = *richiesta.parole;
  std::vector<text::Match> propri;
  if (!parole.posti_raccolti) propri = corrispondenze_telefono(richiesta.testo);
  for (const text::Match& m : parole.posti_raccolti ? parole.telefoni : propri) {
    const std::string_view c = t.substr(m.start, m.end - m.start);
    char pulito[3];
    std::size_t n = 0;
    for (std::size_t k = 0; k < c.size() && n < 3; ++k)
      if (c[k] != ' ' && c[k] != '-') pulito[n++] = c[k];
    const bool piu39 = n == 3 && pulito[0] == '+' && pulito[1] == '3' && pulito[2] == '9';
    if (!piu39 && (n == 0 || (pulito[0] != '0' && pulito[0] != '3'))) continue;
    if (c[0] == '+' || annunciato(m.start)) lista.push_back(m);
  }
  annunciato.nuovo_giro();
  // The other forms: they start at a run of digits, or at the "+", "(" or
  // "(+" just before it.
  const auto dal_default = static_cast<std::ptrdiff_t>(lista.size());
  std::size_t ultimo = 0;
  for (const RunCifre& run : richiesta.parole->inizi_cifre) {
    anticipa_testo(richiesta.parole->inizi_cifre, run, t);
    // A national number begins with 0, 3 or 8, and so do "39" and "0039".
    if (run.primo != '0' && run.primo != '3' && run.primo != '8') continue;
    const std::size_t p = run.p;
    // (The bytes p - 4 … p from the run: a start passed over reads nothing
    // of the text.)
    auto b = [&](std::size_t x) { return run.byte_a(t, x); };
    for (std::size_t indietro = std::min<std::size_t>(2, p) + 1; indietro-- > 0;) {
      const std::size_t i = p - indietro;
      if (i < ultimo) continue;
      if (indietro == 1 && b(i) != '+' && b(i) != '(') continue;
      if (indietro == 2 && (b(i) != '(' || b(i + 1) != '+')) continue;
      if (i > 0 && (byte_di_parola(b(i - 1)) || b(i - 1) == '+')) continue;
      if (i >= 2 && (b(i - 1) == ' ' || b(i - 1) == '.' || b(i - 1) == '-' || b(i - 1) == '/') && cifra(b(i - 2)))
        continue;
      const auto n = leggi_numero(t, i);
      if (!n) continue;
      const bool creduto = n->internazionale || annunciato(i) ||
                           (n->forma_certa && !preceduto_da_non_telefono(t, i));
      if (creduto) {
        lista.push_back(n->span);
        ultimo = n->span.end;
        break;
      }
    }
  }
  // Both lists are in increasing start already (the default rule's matches
  // do not overlap; the numbers above skip past each one found): merged, or
  // sorted should the first ever come otherwise.
  auto prima = [](const text::Match& a, const text::Match& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; };
  if (std::is_sorted(lista.begin(), lista.begin() + dal_default, prima))
    std::inplace_merge(lista.begin(), lista.begin() + dal_default, lista.end(), prima);
  else
    std::sort(lista.begin(), lista.end(), prima);
  lista.erase(std::unique(lista.begin(), lista.end(),
                          [](const text::Match& a, const text::Match& b) { return a.start == b.start && a.end == b.end; }),
              lista.end());
  // Misread numbers, believed with the country code, a phone word, or alone
  // on their line with a certain shape, where no number above lies.
  annunciato.nuovo_giro();
  std::vector<text::Match> letti_male;
  ultimo = 0;
  for (const RunCifre& run : richiesta.parole->inizi_cifre) {
    anticipa_testo(richiesta.parole->inizi_cifre, run, t);
    auto b = [&](std::size_t x) { return run.byte_a(t, x); };
    std::size_t i = run.p;
    if (i > 0 && lettera(b(i - 1)) && cifra_letta(b(i - 1)) >= 0) --i;
    // Shortcuts the reader would take: a national number begins with 0, 3
    // or 8; a run that ends the reading holds six digits at least.
    if (i == run.p && (i == 0 || (b(i - 1) != '+' && b(i - 1) != '('))) {
      if (run.primo != '0' && run.primo != '3' && run.primo != '8') continue;
      const char d = run.dopo;
      if (run.lunghezza < 6 && d != ' ' && d != '.' && d != '-' && d != '/' && d != ')' && cifra_letta(d) < 0) continue;
    }
    if (i > 0 && b(i - 1) == '+') --i;
    if (i > 0 && b(i - 1) == '(') --i;
    if (i < ultimo || !inizio_numero_letto_male(t, i)) continue;
    if (const auto n = leggi_numero_letto_male(t, i)) {
      ultimo = n->span.end;
      // (letto_male_creduto, with the answers kept.)
      if (n->internazionale || annunciato(i) || (n->forma_certa && solo_sulla_riga(t, n->span)))
        letti_male.push_back(n->span);
    }
  }
  if (!letti_male.empty()) {
    std::vector<text::Match> unite;
    std::size_t k = 0;
    for (const text::Match& m : letti_male) {
      while (k < lista.size() && lista[k].end <= m.start) unite.push_back(lista[k++]);
      // A number read from inside a word ("39 …" of "0O39 …") gives way to
      // the misread one around it.
      while (k < lista.size() && dentro_parola_e_contenuto(t, lista[k], m)) ++k;
      const bool sovrapposto = (k < lista.size() && lista[k].start < m.end) || (!unite.empty() && unite.back().end > m.start);
      if (!sovrapposto) unite.push_back(m);
    }
    while (k < lista.size()) unite.push_back(lista[k++]);
    lista = std::move(unite);
  }
  const std::size_t base = trovati.size();
  for (const text::Match& m : lista) trovati.aggiungi(m, MARCATURA_TEL, false, trovati.size() - base);
}

}  // namespace karvelon::detection::completo
