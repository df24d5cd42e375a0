#include "completo/categorie.hpp"

#include <algorithm>
#include <array>

namespace karvelon::detection::completo {

namespace {

// Whether a colon lies at `fine`, the end of the word that begins at `p`, or,
// after a space or full stop there, before p + 9: where an IPv6 address
// that begins with that word has its first colon (a group of up to four
// digits with three separators inside, and one before the colon).
bool due_punti_vicini(std::string_view t, std::size_t p, std::size_t fine) {
  if (fine >= t.size()) return false;
  if (t[fine] == ':') return true;
  if (t[fine] != ' ' && t[fine] != '.') return false;
  const std::size_t fino = std::min(t.size(), p + 9);
  for (std::size_t k = fine + 1; k < fino; ++k)
    if (t[k] == ':') return true;
  return false;
}

}  // namespace

Posti::Posti(text::ValidUtf8 testo, ParoleLunghe* parole) {
  const std::string_view t = testo.bytes();
  std::vector<std::size_t> ip_parole;
  CifraVicina cifre_indirizzo(t, true), cifre_data(t), cifre_maiuscole(t);
  ByteVicino colon(t, ':'), punti(t, '.');
  // Which rules can begin with a byte: one look-up per word.
  enum : unsigned char { INDIRIZZO = 1, DATA = 2, MAIUSCOLA = 4, TESSERA = 8, IP = 16 };
  static const auto regole_per_byte = [] {
    std::array<unsigned char, 256> tabella{};
    for (std::string_view tipo : tipi_di_strada()) tabella[static_cast<unsigned char>(tipo[0])] |= INDIRIZZO;
    for (char c = 'a'; c <= 'z'; ++c)
      if (tabella[static_cast<unsigned char>(c)] & INDIRIZZO) tabella[static_cast<unsigned char>(c - 'a' + 'A')] |= INDIRIZZO;
    for (char c : std::string_view("nNdD")) tabella[static_cast<unsigned char>(c)] |= DATA;
    for (char c = 'A'; c <= 'Z'; ++c) tabella[static_cast<unsigned char>(c)] |= MAIUSCOLA;
    for (char c : std::string_view("8B")) tabella[static_cast<unsigned char>(c)] |= TESSERA;
    for (char c : std::string_view("0123456789abcdefABCDEFOIlS")) tabella[static_cast<unsigned char>(c)] |= IP;
    return tabella;
  }();
  // Which of those rules the first two bytes still allow (every other bit
  // kept): an address needs the second letter of a street type of its
  // initial, or a space or full stop there; an announced date "nat",
  // "data" or "d." (a, A, a space or a full stop second). No second byte
  // (the end of the text) allows neither. Most words stop here.
  static const auto regole_per_coppia = [] {
    std::array<std::array<unsigned char, 256>, 256> tabella{};
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) {
        const char prima = static_cast<char>(a), seconda = static_cast<char>(b);
        unsigned char regole = regole_per_byte[static_cast<std::size_t>(a)];
        const bool separatore = b == ' ' || b == '.';
        if (!separatore && !seconda_di_un_tipo(prima, seconda)) regole &= static_cast<unsigned char>(~INDIRIZZO);
        if (!separatore && b != 'a' && b != 'A') regole &= static_cast<unsigned char>(~DATA);
        tabella[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = regole;
      }
    return tabella;
  }();
  // (The run by reference and the fields read once: a copy of it through
  // the stack cost more than the look-ups below.)
  const bool lunghe = parole != nullptr;
  text::for_each_word_run(testo, 1, [&](const text::WordRun& run) {
    const std::size_t p = run.start;
    const text::WordRun r{p, run.end};
    if (lunghe && r.end - p >= 11) raccogli_parola_lunga(t, r, *parole);
    // (The byte 0 as second stands for the end: it allows neither.)
    const unsigned char seconda = p + 1 < t.size() ? static_cast<unsigned char>(t[p + 1]) : 0;
    const unsigned char regole = regole_per_coppia[static_cast<unsigned char>(t[p])][seconda];
    if (regole == 0) return;
    if ((regole & INDIRIZZO) && forse_indirizzo(t, p, cifre_indirizzo)) indirizzo.push_back(p);
    if ((regole & DATA) && forse_data_nascita(t, p, cifre_data)) data_nascita.push_back(p);
    // (maiuscola_e_cifra: a digit among the twelve bytes after the capital.)
    if ((regole & MAIUSCOLA) && cifre_maiuscole.entro(p + 1, 11)) {
      maiuscole.push_back(p);
      targa.push_back(p);
    } else if ((t[p] == '5' || t[p] == '8') && forse_targa(t, p)) {
      targa.push_back(p);  // a plate opening with a letter read as 5 or 8
    }
    if ((regole & TESSERA) && forse_tessera(t, p)) tessera.push_back(p);
    // An IPv6 address that begins with a word has its first colon right
    // after it, or after the rest of its first group (a space or full stop
    // inside it).
    // An IPv4 address that begins with a look-alike letter has its first
    // number, of three characters at most, as the word.
    // (forse_indirizzo_ip in halves, each after its quick look: an IPv4
    // address has its first full stop within six bytes, an IPv6 address its
    // first colon within eight; due_punti_vicini needs that colon too unless
    // the word ends at one.)
    if (regole & IP) {
      const bool due_punti = colon.entro(p, 8);
      if ((cifra_ascii(t[p]) || (cifra_letta(t[p]) >= 0 && r.end - p <= 3) ||
           ((due_punti || (r.end < t.size() && t[r.end] == ':')) && due_punti_vicini(t, p, r.end))) &&
          ((punti.entro(p + 1, 5) && forse_ipv4(t, p)) || (due_punti && forse_ipv6(t, p))))
        ip_parole.push_back(p);
    }
  });
  const std::vector<std::size_t> due_punti = inizi_con_due_punti(t);
  ip.resize(ip_parole.size() + due_punti.size());
  std::merge(ip_parole.begin(), ip_parole.end(), due_punti.begin(), due_punti.end(), ip.begin());
}

}  // namespace karvelon::detection::completo
