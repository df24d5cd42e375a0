#include "completo/targa.hpp"

#include <optional>
#include <string>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_TARGA{"targa_", "[TARGA_", shared_types::EntityCategory::Targa};

bool lettera_di_targa(char c) { return c >= 'A' && c <= 'Z' && c != 'I' && c != 'O' && c != 'Q' && c != 'U'; }
bool sosia_di_lettera(char c) { return c == '5' || c == '8'; }

}  // namespace

const ModelloAncorato& modello_targa() {
  static const ModelloAncorato modello([] {
    const std::string l = "[A-HJ-NPR-TV-Z]";
    // A pair of letters, one of them maybe read as 5 (S) or 8 (B).
    const std::string coppia = "(?:" + l + "[ .]?[A-HJ-NPR-TV-Z58]|[58][ .]?" + l + ")";
    // Between the groups one or two blanks or full stops, or a hyphen.
    const std::string tra = "(?:[ .]{1,2}|-)?";
    const std::string c(CIFRA_LETTA);
    // Not the rest of a dotted run ("BNC.LR161R5", a code broken by text
    // recognition).
    return std::string(text::NOT_WORD_BEFORE) + "(?<![A-Za-z0-9]\\.)" + coppia + tra + "(?=(?:" + c +
           "[ .]?){0,2}[0-9])" + c + "[ .]?" + c + "[ .]?" + c + tra + coppia + std::string(text::NOT_WORD_AFTER);
  }());
  return modello;
}

namespace {

// Past the separator between two groups (`tra` in the pattern) at `k`.
std::size_t dopo_tra(std::string_view t, std::size_t k) {
  if (k < t.size() && t[k] == '-') return k + 1;
  for (int i = 0; i < 2 && k < t.size() && (t[k] == ' ' || t[k] == '.'); ++i) ++k;
  return k;
}

// A pair of letters at `k` (`coppia` in the pattern): moves `k` past it.
bool coppia_di_lettere(std::string_view t, std::size_t& k) {
  if (k >= t.size()) return false;
  if (sosia_di_lettera(t[k])) {
    ++k;
    return passo(t, k, " .", lettera_di_targa);
  }
  if (!lettera_di_targa(t[k])) return false;
  ++k;
  return passo(t, k, " .", [](char c) { return lettera_di_targa(c) || sosia_di_lettera(c); });
}

}  // namespace

// The pattern read by hand at `p`: every choice is decided by the bytes at
// hand, since no separator is a letter or digit as read.
std::optional<text::Match> targa_a(std::string_view t, std::size_t p) {
  if (parola_prima_di(t, p) || (p >= 2 && t[p - 1] == '.' && (lettera_ascii(t[p - 2]) || cifra_ascii(t[p - 2]))))
    return std::nullopt;
  std::size_t k = p;
  if (!coppia_di_lettere(t, k)) return std::nullopt;
  k = dopo_tra(t, k);
  auto letta = [](char c) { return cifra_letta(c) >= 0; };
  bool vera = false;
  for (int i = 0; i < 3; ++i) {
    if (!passo(t, k, i == 0 ? "" : " .", letta)) return std::nullopt;
    vera = vera || cifra_ascii(t[k - 1]);
  }
  if (!vera) return std::nullopt;
  k = dopo_tra(t, k);
  if (!coppia_di_lettere(t, k) || parola_da(t, k)) return std::nullopt;
  return text::Match{p, k};
}

bool forse_targa(std::string_view t, std::size_t p) {
  if (maiuscola_e_cifra(t, p)) return true;
  if (!sosia_di_lettera(t[p]) || p + 1 >= t.size()) return false;
  return lettera_di_targa(t[p + 1]) ||
         ((t[p + 1] == ' ' || t[p + 1] == '.') && p + 2 < t.size() && lettera_di_targa(t[p + 2]));
}

shared_types::Entities find_targa(text::ValidUtf8 valido) {
  return find_targa(valido, inizi_di_parola(valido, forse_targa));
}

std::vector<Riscontro> riscontri_targa(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  const std::string_view t = valido.bytes();
  std::vector<Riscontro> out;
  for (const text::Match& m : cerca_con(posti, [&](std::size_t p) { return targa_a(t, p); })) out.push_back({m, false});
  return out;
}

shared_types::Entities find_targa(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  shared_types::Entities out;
  for (const Riscontro& r : riscontri_targa(valido, posti)) aggiungi(out, valido.bytes(), r.span, MARCATURA_TARGA, r.validato);
  return out;
}

const Marcatura& marcatura_targa() { return MARCATURA_TARGA; }

}  // namespace karvelon::detection::completo
