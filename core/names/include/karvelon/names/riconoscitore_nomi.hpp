// The person-name recogniser: finds Italian (and common foreign) person
// names in a text with built-in vocabularies of given names, surnames,
// municipalities and common words, the user's own lists of names, and rules
// about the words around a name (titles, greetings, "il sottoscritto",
// streets and institutions that carry a name). It runs locally, in time
// linear in the text, and takes part in the full profile as one more rule.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/shared_types/detected_entity.hpp"

namespace karvelon::names {

class Lessico;
class VocabolarioUtente;

class RiconoscitoreNomi final : public detection::Riconoscitore {
 public:
  // The built-in vocabularies plus the user's files (UTF-8, one name per
  // line). Fails with a clear Italian message naming the file when one is
  // missing, unreadable, not UTF-8 or empty.
  static std::expected<std::shared_ptr<const RiconoscitoreNomi>, std::string>
  carica(std::span<const std::string> file_vocabolari);

  // Appends the names found in `testo` (valid UTF-8), in text order:
  // categories NomeCompleto (two or more name words), Nome (a lone given
  // name), Cognome (a lone surname); ids "nome_<k>" (0-based), placeholders
  // "[NOME_COMPLETO_n]", "[NOME_n]", "[COGNOME_n]" (n = k + 1). Spans never
  // include a title or an elided article. Const and without shared state:
  // threads may share one recogniser.
  void trova(std::string_view testo, shared_types::Entities& trovati) const override;

  // What "availableVocabularies" lists: the built-in vocabularies' names
  // first, then each user file's name (file name without extension), in order.
  const std::vector<std::string>& vocabolari() const;

  ~RiconoscitoreNomi() override;
  RiconoscitoreNomi(const RiconoscitoreNomi&) = delete;
  RiconoscitoreNomi& operator=(const RiconoscitoreNomi&) = delete;

 private:
  RiconoscitoreNomi();

  std::unique_ptr<const Lessico> lessico_;
  std::unique_ptr<const VocabolarioUtente> utente_;
  std::vector<std::string> vocabolari_;
};

}  // namespace karvelon::names
