// libFuzzer target for the person-name recogniser: on any UTF-8 text its list
// is well formed — spans inside the text, on character boundaries, disjoint
// and increasing, `text` the slice, ids "nome_<k>" and placeholders
// "[NOME_n]", "[COGNOME_n]", "[NOME_COMPLETO_n]" (n = k + 1) in order — and
// the reader of words broken by text recognition ends every word it reads
// inside the text, after where it started.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "karvelon/names/riconoscitore_nomi.hpp"
#include "karvelon/text/utf8.hpp"
#include "lettura_ocr.hpp"

namespace {

using karvelon::fuzz::check;
using karvelon::shared_types::EntityCategory;

const karvelon::names::RiconoscitoreNomi& riconoscitore() {
  static const auto r = [] {
    auto caricato = karvelon::names::RiconoscitoreNomi::carica({});
    check(caricato.has_value(), "the built-in vocabularies load");
    return *caricato;
  }();
  return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view testo(reinterpret_cast<const char*>(data), size);
  if (!karvelon::text::is_valid_utf8(testo)) return 0;  // the recogniser reads valid UTF-8 only

  for (std::size_t i = 0; i < size; ++i) {
    karvelon::names::ParolaLettaMale w;
    if (karvelon::names::leggi_parola_letta_male(testo, i, w)) {
      check(w.fine > i && w.fine <= size, "a word read through ends inside the text, after its start");
      check(w.lunghezza >= 4 && w.lunghezza <= w.fine - i, "its spelling is no longer than the word");
    }
  }

  karvelon::shared_types::Entities lista;
  riconoscitore().trova(testo, lista);
  std::uint64_t fine_precedente = 0;
  for (std::size_t k = 0; k < lista.size(); ++k) {
    const auto& e = lista[k];
    karvelon::fuzz::check_span(testo, e, fine_precedente);
    check(e.id == "nome_" + std::to_string(k), "ids nome_<k> in order");
    const char* tag = e.category == EntityCategory::Nome          ? "[NOME_"
                      : e.category == EntityCategory::Cognome      ? "[COGNOME_"
                      : e.category == EntityCategory::NomeCompleto ? "[NOME_COMPLETO_"
                                                                   : nullptr;
    check(tag != nullptr, "a name's category");
    check(e.placeholder.has_value() && *e.placeholder == tag + std::to_string(k + 1) + "]",
          "placeholder of the category, numbered k + 1");
  }
  return 0;
}
