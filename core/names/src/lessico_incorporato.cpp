// The built-in word table: the cells the build wrote out
// (tools/genera_lessico.cpp runs Lessico::dalle_liste and writes them as a
// constant, with the names of the lists they come from), read in place from
// the program's read-only data.
#include <bit>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "incorporati.hpp"
#include "lessico.hpp"

namespace karvelon::names {

namespace {

#include "lessico_incorporato.inc"

static_assert(std::has_single_bit(std::size(CELLE_LESSICO)));

}  // namespace

std::span<const std::string_view> nomi_liste_incorporate() { return NOMI_LISTE; }

std::unique_ptr<const Lessico> Lessico::incorporato() {
  auto l = std::unique_ptr<Lessico>(new Lessico());
  l->celle_ = CELLE_LESSICO;
  l->maschera_ = std::size(CELLE_LESSICO) - 1;
  return l;
}

}  // namespace karvelon::names
