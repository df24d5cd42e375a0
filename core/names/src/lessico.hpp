// What the recogniser knows about single words: a read-only table from a
// lowercase word to the set of things it can be (a given name, a surname, a
// municipality, a common word, a title, ...). Made from the built-in lists
// and a few closed word classes written in lessico_liste.cpp when the library is
// built (tools/genera_lessico.cpp writes the cells out), so that a process
// starts with the table in its read-only data; looked up with
// an open-addressing hash table of eight-byte cells that hold 40 bits of the
// key's hash beside its traits: a look-up touches one cache line, and two
// different words share a cell only if their 64-bit hashes agree in the 40
// bits and in the cell's index (never for words of up to eight bytes, whose
// hash is a bijection; about 2^-59 for a longer one).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parole.hpp"

namespace karvelon::names {

enum Tratto : std::uint32_t {
  NOME = 1u << 0,          // Italian given name
  COGNOME = 1u << 1,       // Italian surname
  NOME_ESTERO = 1u << 2,   // foreign given name
  COGNOME_ESTERO = 1u << 3,// foreign surname
  COMUNE = 1u << 4,        // a place: an Italian municipality or a country (one word)
  PAROLA = 1u << 5,        // a common Italian word
  TITOLO = 1u << 6,        // announces a person: Dott, Sig, don, avvocato
  SALUTO = 1u << 7,        // announces a given name: Caro, Gentile
  BLOCCO = 1u << 8,        // what follows names a place or an institution: Via, Ospedale
  PARTICELLA = 1u << 9,    // inside surnames: de, di, della, lo, van
  FUNZIONE = 1u << 10,     // article, preposition, pronoun, conjunction: never a name
  NASCITA = 1u << 11,      // "nato", "nata": after a name, announces it
  SOTTOSCRITTO = 1u << 12, // "sottoscritto", "sottoscritta", "persona": before a name
  SUFFISSO_TITOLO = 1u << 13, // "ssa", "ra", "mo": the end of "Dott.ssa", "Sig.ra"
  LUOGO = 1u << 14,        // a region, country or geographic word that names no person
  ARTICOLO = 1u << 15,     // article or article with preposition: "il", "della", "nel"
  LOCATIVO = 1u << 16,     // preposition of place: "a", "in", "nel", "presso"
  DI_LUOGO = 1u << 17,     // "città", "provincia", "regno": "città di X" names a place
  VIA = 1u << 18,          // a street or building word that, even lowercase, makes the next name a place
  FRASE_LUOGO = 1u << 19,
  PRIMA_DI_LUOGO = 1u << 21,
  PLURALE = 1u << 22,      // a plural article: "i", "gli", "dei", "agli" bring teams, bands, families  // first word of a place name of several words: "romagnano"
  OPERA_DI = 1u << 20,     // "romanzo", "figlio", "scritto": "romanzo di X", "scritto da X" name a person  // a place name of several words, key "castel sant'elia"
  ROMANO = 1u << 23,       // set by the recogniser on Roman numerals after a name ("Gualtiero III")
};

inline constexpr std::uint32_t DI_NOME = NOME | NOME_ESTERO;
inline constexpr std::uint32_t DI_COGNOME = COGNOME | COGNOME_ESTERO;
inline constexpr std::uint32_t DI_PERSONA = DI_NOME | DI_COGNOME;

class Lessico {
 public:
  // The built-in table, as the build made it: no work at run time.
  static std::unique_ptr<const Lessico> incorporato();
  // The same table made now from the built-in lists and the closed word
  // classes (its literal form: what the build runs, and what the tests
  // compare the built-in table with).
  static std::unique_ptr<const Lessico> dalle_liste();

  // The cells (see Cella below), for writing the table out and comparing.
  std::span<const std::uint64_t> celle() const { return celle_; }

  struct Esito {
    std::uint32_t tratti = 0;  // 0 when unknown
    std::uint64_t hash = 0;    // hash_chiave of the lowercase word; 0 when too long to be a name
  };

  // The traits of a lowercase key; 0 when unknown.
  std::uint32_t tratti(std::string_view chiave) const { return tratti(chiave, hash_chiave(chiave)); }
  // A word as written, folded to lowercase here; a hyphenated word unknown
  // as a whole has a surname's trait when every part is a name.
  Esito cerca(std::string_view parola) const;

  Lessico(const Lessico&) = delete;
  Lessico& operator=(const Lessico&) = delete;

 private:
  Lessico() = default;
  // 8 bytes a cell: in the low 40 bits 40 bits of the key's hash (never 0
  // in a used cell; 0: empty), in the high 24 its traits.
  using Cella = std::uint64_t;
  // What the cell's two fields can hold; every trait is below bit 24.
  static constexpr std::uint64_t IMPRONTA_IN_CELLA = (std::uint64_t{1} << 40) - 1;
  static constexpr std::uint32_t TRATTI_IN_CELLA = (std::uint32_t{1} << 24) - 1;
  static std::uint64_t impronta_di(Cella c) { return c & IMPRONTA_IN_CELLA; }
  static std::uint32_t tratti_di(Cella c) { return static_cast<std::uint32_t>(c >> 40); }
  static Cella cella(std::uint64_t impronta, std::uint32_t tratti) {
    return (impronta & IMPRONTA_IN_CELLA) | (std::uint64_t{tratti & TRATTI_IN_CELLA} << 40);
  }
  static std::uint64_t impronta(std::uint64_t h) {
    const std::uint64_t f = h >> 24;
    return f != 0 ? f : 1;
  }
  std::uint32_t tratti(std::string_view chiave, std::uint64_t h) const;
  void aggiungi(std::string_view chiave, std::uint32_t tratti);
  std::vector<Cella> proprie_;      // the cells of a table made at run time
  std::span<const Cella> celle_;   // proprie_, or the built-in cells
  std::size_t maschera_ = 0;
};

}  // namespace karvelon::names
