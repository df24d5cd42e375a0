/*
 * Compiles a rule's pattern behind \G, plus its literal form lazily and once; also spells ASCII
 * words in either case and decodes non-ASCII characters for word tests.
 */
#include "completo/modello_ancorato.hpp"

#include <algorithm>

namespace karvelon::detection::completo {

// The group keeps any alternation wholly behind \G: "a|b" becomes \G(?:a|b), not \Ga|b.
ModelloAncorato::ModelloAncorato(const std::string& pattern)
    : pattern_(pattern), ancorato_(text::Regex::compile_or_die("\\G(?:" + pattern + ")")) {}

const text::Regex& ModelloAncorato::letterale() const {
  // call_once compiles on the first call only, even when threads ask together.
  std::call_once(compilato_, [this] { letterale_.emplace(text::Regex::compile_or_die(pattern_)); });
  return *letterale_;
}

std::string ogni_maiuscola(std::string_view parola) {
  std::string out;
  for (char c : parola) {
    if (c >= 'a' && c <= 'z') {
      out += '[';
      out += c;
      out += static_cast<char>(c - 'a' + 'A');
      out += ']';
    } else if (c == '.' || c == '/' || c == '(' || c == ')') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

bool parola_prima_di_non_ascii(std::string_view t, std::size_t p) {
  std::size_t lunghezza = 0;
  // Steps back to the first byte of the character that ends at p, then decodes it.
  return text::is_word_character(text::decode_at(t, text::previous_character_start(t, p), lunghezza));
}

bool parola_da_non_ascii(std::string_view t, std::size_t p) {
  std::size_t lunghezza = 0;
  return text::is_word_character(text::decode_at(t, p, lunghezza));
}

}  // namespace karvelon::detection::completo
