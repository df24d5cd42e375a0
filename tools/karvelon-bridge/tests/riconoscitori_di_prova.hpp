// Small recognisers for the engine's tests, standing where the person-name
// recogniser plugs in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "karvelon/detection/profilo_completo.hpp"

namespace karvelon::test {

// Appends the finding of bytes [inizio, fine) of `testo`, numbered after
// what the list already holds.
inline void aggiungi_nome(shared_types::Entities& trovati, std::string_view testo, std::size_t inizio, std::size_t fine,
                          std::string_view segnaposto, shared_types::EntityCategory categoria) {
  shared_types::DetectedEntity e;
  e.id = "nome_" + std::to_string(trovati.size());
  e.text = std::string(testo.substr(inizio, fine - inizio));
  e.placeholder = std::string(segnaposto);
  e.start = inizio;
  e.end = fine;
  e.category = categoria;
  trovati.push_back(std::move(e));
}

// Reports every occurrence of each listed name as a NomeCompleto.
class NomiFissi final : public detection::Riconoscitore {
 public:
  explicit NomiFissi(std::vector<std::string> nomi) : nomi_(std::move(nomi)) {}
  void trova(std::string_view testo, shared_types::Entities& trovati) const override {
    for (const std::string& nome : nomi_) {
      for (std::size_t at = testo.find(nome); at != std::string_view::npos;
           at = testo.find(nome, at + nome.size())) {
        aggiungi_nome(trovati, testo, at, at + nome.size(), "[NOME_COMPLETO_1]", shared_types::EntityCategory::NomeCompleto);
      }
    }
  }

 private:
  std::vector<std::string> nomi_;
};

// A lone surname announced by a title, as name rules read it: the word after
// "Sig." counts when the title stands within `finestra` bytes before it.
// Replacing a long value between the two brings them closer, so a surname
// missed in the input can be found in the protected text.
class CognomeDopoTitolo final : public detection::Riconoscitore {
 public:
  CognomeDopoTitolo(std::string cognome, std::size_t finestra)
      : cognome_(std::move(cognome)), finestra_(finestra) {}
  void trova(std::string_view testo, shared_types::Entities& trovati) const override {
    for (std::size_t at = testo.find(cognome_); at != std::string_view::npos;
         at = testo.find(cognome_, at + cognome_.size())) {
      const std::size_t da = at > finestra_ ? at - finestra_ : 0;
      if (testo.substr(da, at - da).find("Sig.") == std::string_view::npos) continue;
      aggiungi_nome(trovati, testo, at, at + cognome_.size(), "[COGNOME_1]", shared_types::EntityCategory::Cognome);
    }
  }

 private:
  std::string cognome_;
  std::size_t finestra_;
};

// A given name and a surname: the word before `cognome` counts as the given
// name when it starts with a capital letter, and a placeholder's "[" looks
// like one to it. So it can report a span that runs from inside the
// protected text's placeholder to the surname after it.
class NomePiuCognome final : public detection::Riconoscitore {
 public:
  explicit NomePiuCognome(std::string cognome) : cognome_(" " + std::move(cognome)) {}
  void trova(std::string_view testo, shared_types::Entities& trovati) const override {
    for (std::size_t at = testo.find(cognome_); at != std::string_view::npos;
         at = testo.find(cognome_, at + cognome_.size())) {
      const std::size_t spazio = testo.rfind(' ', at == 0 ? 0 : at - 1);
      const std::size_t inizio = spazio == std::string_view::npos ? 0 : spazio + 1;
      if (inizio >= at || !((testo[inizio] >= 'A' && testo[inizio] <= 'Z') || testo[inizio] == '[')) continue;
      aggiungi_nome(trovati, testo, inizio, at + cognome_.size(), "[NOME_COMPLETO_1]", shared_types::EntityCategory::NomeCompleto);
    }
  }

 private:
  std::string cognome_;
};

}  // namespace karvelon::test
