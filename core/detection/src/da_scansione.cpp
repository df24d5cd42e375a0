// The scanned-document scan: the deterministic findings, plus the codici
// fiscali that a label announces where they collide with none of them.
//
// The label search reads the sixteen characters after a label even when
// separators break them up. All labels are found in one pass over the text
// (every label begins with "c"), and the result keeps the order of a search
// label by label: labels in ETICHETTE order, left to right within one label,
// each search going on after the end of the occurrence it found.
#include "da_scansione.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "karvelon/detection/scan.hpp"
#include "karvelon/text/unicode.hpp"
#include "pipeline.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

const std::vector<std::string>& ETICHETTE() {
  static const std::vector<std::string> etichette = [] {
    const std::array<std::string_view, 3> prime = {"codice", "cod", "c"};
    const std::array<std::string_view, 5> giunture = {"", " ", ".", ". ", ".  "};
    const std::array<std::string_view, 3> seconde = {"fiscale", "fisc", "f"};
    std::vector<std::string> lista;
    for (auto prima : prime)
      for (auto giuntura : giunture)
        for (auto seconda : seconde) {
          // "c" run together with "fiscale" or "fisc" is no label.
          if (prima == "c" && giuntura.empty() && seconda != "f") continue;
          std::string etichetta = std::string(prima) + std::string(giuntura) + std::string(seconda);
          lista.push_back(etichetta);
          lista.push_back(etichetta + ".");
        }
    std::sort(lista.begin(), lista.end());
    lista.erase(std::unique(lista.begin(), lista.end()), lista.end());
    std::stable_sort(lista.begin(), lista.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return lista;
  }();
  return etichette;
}

bool separatore_interno(char32_t c) {
  switch (c) {
    case U'\t': case U' ': case U'"': case U'-': case U'.': case U':': case U'=':
    case U'\u00A0': case U'\u00BB': case U'\u2013':
      return true;
    default:
      return false;
  }
}

bool separatore_iniziale(char32_t c) { return c == U'\n' || c == U'\r' || separatore_interno(c); }

namespace {

constexpr int MAX_SEPARATORI_INIZIALI = 6;
constexpr int MAX_SEPARATORI_INTERNI = 4;
constexpr std::size_t LUNGHEZZA_CODICE = 16;

bool alfanumerico_ascii(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

char minuscola_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// A trie of the labels over their (lower-case) bytes, to find every label
// that begins at one position of the text in a single walk.
class AlberoEtichette {
 public:
  AlberoEtichette() {
    simbolo_.fill(-1);
    nodi_.emplace_back();
    const auto& etichette = ETICHETTE();
    for (std::size_t i = 0; i < etichette.size(); ++i) {
      std::size_t nodo = 0;
      for (char c : etichette[i]) {
        const auto b = static_cast<unsigned char>(c);
        if (simbolo_[b] < 0) simbolo_[b] = simboli_++;
        auto& figlio = nodi_[nodo].figli[static_cast<std::size_t>(simbolo_[b])];
        if (figlio == 0) {
          figlio = static_cast<std::uint16_t>(nodi_.size());
          nodi_.emplace_back();
        }
        nodo = nodi_[nodo].figli[static_cast<std::size_t>(simbolo_[b])];
      }
      nodi_[nodo].etichetta = static_cast<int>(i);
    }
  }

  // Calls f(label index, label length) for every label that the text holds
  // at byte s, compared with the text's ASCII letters lower-cased.
  template <class F>
  void per_ogni_etichetta(std::string_view testo, std::size_t s, F&& f) const {
    std::size_t nodo = 0;
    for (std::size_t i = s; i < testo.size(); ++i) {
      const int sim = simbolo_[static_cast<unsigned char>(minuscola_ascii(testo[i]))];
      if (sim < 0) return;
      nodo = nodi_[nodo].figli[static_cast<std::size_t>(sim)];
      if (nodo == 0) return;
      if (nodi_[nodo].etichetta >= 0) f(static_cast<std::size_t>(nodi_[nodo].etichetta), i + 1 - s);
    }
  }

 private:
  static constexpr std::size_t MAX_SIMBOLI = 16;
  struct Nodo {
    std::array<std::uint16_t, MAX_SIMBOLI> figli{};
    int etichetta = -1;
  };
  std::array<int, 256> simbolo_;
  int simboli_ = 0;
  std::vector<Nodo> nodi_;
};

const AlberoEtichette& albero() {
  static const AlberoEtichette a;
  return a;
}

// The character that ends at byte `fine` of valid UTF-8 text.
char32_t carattere_prima(std::string_view testo, std::size_t fine) {
  std::size_t inizio = fine - 1;
  while (inizio > 0 && (static_cast<unsigned char>(testo[inizio]) & 0xC0) == 0x80) --inizio;
  std::size_t n = 0;
  return text::decode_at(testo, inizio, n);
}

// The next byte at or after `da` that is 'c' or 'C', or the text's size.
std::size_t prossima_c(std::string_view testo, std::size_t da) {
  const char* const p = testo.data();
  std::size_t i = da;
  constexpr std::uint64_t UNI = 0x0101010101010101ULL;
  constexpr std::uint64_t ALTI = 0x8080808080808080ULL;
  while (i + 8 <= testo.size()) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t x = (w | 0x2020202020202020ULL) ^ (UNI * 'c');
    if (((x - UNI) & ~x & ALTI) != 0) break;  // some byte, with bit 5 set, is 'c'
    i += 8;
  }
  for (; i < testo.size(); ++i)
    if ((p[i] | 0x20) == 'c') return i;
  return testo.size();
}

// The code announced by a label that ends at byte e: the byte span of its 16
// characters, when the lead-in, the reading and the length test pass and the
// code validates.
std::optional<text::Match> codice_dopo(std::string_view testo, std::size_t e) {
  // Lead-in.
  std::size_t pos = e;
  int separatori = 0;
  for (;;) {
    if (pos >= testo.size()) return std::nullopt;
    std::size_t n = 0;
    const char32_t c = text::decode_at(testo, pos, n);
    if (separatore_iniziale(c)) {
      if (++separatori > MAX_SEPARATORI_INIZIALI) return std::nullopt;
      pos += n;
      continue;
    }
    if (!text::is_alphanumeric(c)) return std::nullopt;
    if (!alfanumerico_ascii(c)) return std::nullopt;  // the code starts with a non-ASCII letter
    break;
  }
  // Reading.
  const std::size_t inizio = pos;
  char candidato[LUNGHEZZA_CODICE];
  std::size_t letti = 0;
  int interni = 0;
  while (pos < testo.size() && letti < LUNGHEZZA_CODICE) {
    std::size_t n = 0;
    const char32_t c = text::decode_at(testo, pos, n);
    if (alfanumerico_ascii(c)) {
      candidato[letti++] = static_cast<char>(c);
    } else if (separatore_interno(c)) {
      if (++interni > MAX_SEPARATORI_INTERNI) break;
    } else {
      break;
    }
    pos += n;
  }
  // Length test: sixteen, and no ASCII letter or digit right after them.
  if (letti < LUNGHEZZA_CODICE) return std::nullopt;
  if (pos < testo.size()) {
    std::size_t n = 0;
    if (alfanumerico_ascii(text::decode_at(testo, pos, n))) return std::nullopt;
  }
  for (char& c : candidato)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  if (!come_validato(std::string_view(candidato, LUNGHEZZA_CODICE))) return std::nullopt;
  return text::Match{inizio, pos};
}

struct ChiaveSpan {
  std::size_t operator()(const text::Match& m) const {
    return std::hash<std::uint64_t>{}(m.start * 0x9E3779B97F4A7C15ULL ^ m.end);
  }
};

}  // namespace

Entities codici_fiscali_annunciati(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? codici_fiscali_annunciati(*valido) : Entities{};
}

Entities codici_fiscali_annunciati(text::ValidUtf8 valido) {
  const std::string_view testo = valido.bytes();
  const auto& etichette = ETICHETTE();
  const AlberoEtichette& trie = albero();

  // For each label: where its search goes on (the end of its last
  // occurrence), and the codes it announces, left to right.
  std::vector<std::size_t> ripresa(etichette.size(), 0);
  std::vector<std::vector<text::Match>> annunciati(etichette.size());

  for (std::size_t s = prossima_c(testo, 0); s < testo.size(); s = prossima_c(testo, s + 1)) {
    std::optional<bool> libero_prima;  // the word test before s, computed once
    trie.per_ogni_etichetta(testo, s, [&](std::size_t etichetta, std::size_t lunghezza) {
      if (s < ripresa[etichetta]) return;  // inside the label's previous occurrence
      const std::size_t e = s + lunghezza;
      ripresa[etichetta] = e;
      // Word test on both sides.
      if (!libero_prima) libero_prima = s == 0 || !text::is_alphanumeric(carattere_prima(testo, s));
      if (!*libero_prima) return;
      if (e < testo.size()) {
        std::size_t n = 0;
        if (text::is_alphanumeric(text::decode_at(testo, e, n))) return;
      }
      if (const auto codice = codice_dopo(testo, e)) annunciati[etichetta].push_back(*codice);
    });
  }

  Entities risultato;
  std::unordered_set<text::Match, ChiaveSpan> visti;
  for (const auto& codici : annunciati)
    for (const text::Match& m : codici)
      if (visti.insert(m).second) aggiungi(risultato, testo, m, MARCATURA_CF_ETICHETTA, true);
  return risultato;
}

Entities scan_da_scansione(std::string_view testo) {
  // Callers pass UTF-8; text that is not has nothing found in it.
  const auto valido = text::ValidUtf8::check(testo);
  if (!valido) return {};
  Entities base = scan_deterministic(*valido);
  const std::size_t deterministiche = base.size();

  // The deterministic findings are disjoint and sorted by start, so only the
  // last one starting before an announced code's end can reach into it; the
  // announced codes appended so far are kept the same way.
  auto tocca_base = [&](const text::Match& m) {
    auto it = std::lower_bound(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(deterministiche),
                               m.end, [](const DetectedEntity& e, std::uint64_t fine) { return e.start < fine; });
    if (it == base.begin()) return false;
    return std::prev(it)->end > m.start;
  };
  std::map<std::uint64_t, std::uint64_t> aggiunti;  // start -> end
  auto tocca_aggiunti = [&](const text::Match& m) {
    auto it = aggiunti.lower_bound(m.end);
    if (it == aggiunti.begin()) return false;
    return std::prev(it)->second > m.start;
  };

  for (DetectedEntity& annunciato : codici_fiscali_annunciati(*valido)) {
    const text::Match m{annunciato.start, annunciato.end};
    if (tocca_base(m) || tocca_aggiunti(m)) continue;
    aggiunti.emplace(m.start, m.end);
    base.push_back(std::move(annunciato));
  }
  std::stable_sort(base.begin(), base.end(),
                   [](const DetectedEntity& a, const DetectedEntity& b) { return a.start < b.start; });
  return base;
}

}  // namespace karvelon::detection
