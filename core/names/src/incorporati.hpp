// The built-in vocabularies, compiled into the library from core/names/data
// (see incorpora_vocabolari.cmake): each one a list of lowercase entries, one
// a line.
#pragma once

#include <span>
#include <string_view>

namespace karvelon::names {

struct ListaIncorporata {
  std::string_view nome;  // the data file's name without extension: "nomi"
  std::string_view righe; // its bytes
};

// In the order of the data files listed in core/names/CMakeLists.txt. Only
// the word table's construction reads them (the build, and the tests); a
// process has the table made from them and their names below.
std::span<const ListaIncorporata> liste_incorporate();

// The lists' names, in the same order (written out with the word table).
std::span<const std::string_view> nomi_liste_incorporate();

}  // namespace karvelon::names
