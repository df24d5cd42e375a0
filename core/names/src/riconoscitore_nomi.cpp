// How names are found: the text is read word by word; capitalised words
// (and the particles and initials between them) standing next to each other
// on one line form a run; each run is cut where a word cannot be part of a
// name (a common word, a place, a street or institution word) and each piece
// is judged on what the vocabularies know of its words and on the words
// around it. A second sweep marks every other capitalised occurrence of a
// word already found in a name. See docs/DESIGN.md ("Person names").
#include "karvelon/names/riconoscitore_nomi.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "incorporati.hpp"
#include "lessico.hpp"
#include "lettura_ocr.hpp"
#include "parole.hpp"
#include "vocabolario_utente.hpp"

namespace karvelon::names {

namespace {

// What the words before a run say about it.
enum class Annuncio : std::uint8_t { Nessuno, Persona, Titolo, Saluto };

struct Voce {
  Parola p;
  std::uint32_t tratti = 0;
  std::uint64_t hash = 0;  // of the lowercase name part
  bool ignorata = false;   // a title's ending ("ssa" of "Dott.ssa")
};

struct Trovata {
  std::uint32_t inizio = 0;
  std::uint32_t fine = 0;
  shared_types::EntityCategory categoria = shared_types::EntityCategory::Nome;
};

// A capitalised word that was not taken: a name if the same word is taken
// elsewhere in the text.
struct Candidata {
  std::uint32_t inizio = 0;
  std::uint32_t fine = 0;
  std::uint64_t hash = 0;
  std::uint32_t gruppo = 0;  // words of one piece of a run share it
  bool sola = false;         // a piece of one capitalised word that is neither a common word nor a place
  bool in_lista = false;     // a capitalised word of a piece of two or three that may be a name in a list
};

// The words of the names taken so far, by hash, with their role: a small
// open-addressing table that doubles when half full (no allocation until the
// first name, one block after that).
class Parti {
 public:
  bool empty() const { return n_ == 0; }
  void try_emplace(std::uint64_t h, shared_types::EntityCategory ruolo) {
    if (h == 0) return;
    if (2 * (n_ + 1) > celle_.size()) cresci();
    std::size_t i = h & (celle_.size() - 1);
    while (celle_[i].hash != 0) {
      if (celle_[i].hash == h) return;
      i = (i + 1) & (celle_.size() - 1);
    }
    celle_[i] = {h, ruolo};
    ++n_;
  }
  // The role of a word taken, or nothing.
  const shared_types::EntityCategory* find(std::uint64_t h) const {
    if (n_ == 0 || h == 0) return nullptr;
    std::size_t i = h & (celle_.size() - 1);
    while (celle_[i].hash != 0) {
      if (celle_[i].hash == h) return &celle_[i].ruolo;
      i = (i + 1) & (celle_.size() - 1);
    }
    return nullptr;
  }
  bool contains(std::uint64_t h) const { return find(h) != nullptr; }

 private:
  struct Cella {
    std::uint64_t hash = 0;
    shared_types::EntityCategory ruolo = shared_types::EntityCategory::Nome;
  };
  void cresci() {
    std::vector<Cella> vecchie = std::move(celle_);
    celle_.assign(vecchie.empty() ? 16 : vecchie.size() * 2, Cella{});
    n_ = 0;
    for (const Cella& c : vecchie) {
      if (c.hash != 0) try_emplace(c.hash, c.ruolo);
    }
  }
  std::vector<Cella> celle_;
  std::size_t n_ = 0;
};

bool nominale(Forma f) { return f == Forma::Capitale || f == Forma::Maiuscolo || f == Forma::Iniziale; }
bool inizio_frase(const Parola& p) { return (p.intervallo & (PUNTO | INIZIO | A_CAPO)) != 0; }

// The words right before a piece of a run.
struct Contesto {
  Annuncio annuncio = Annuncio::Nessuno;
  std::uint32_t prima = 0;    // traits of the word before (a lowercase word, or the run word cut away)
  std::uint32_t prima2 = 0;   // and of the one before that
  bool dopo_taglio = false;   // the piece follows a word of the same run that is not a name
};

// "WhatsApp", "LinkedIn": a capital right after three lowercase letters makes a brand; the capitals
// of "McDonald", "DeLuca", "MacArthur" come earlier, those of "Levi-Civita" after a hyphen.
bool marchio_scritto(std::string_view w) {
  std::size_t minuscole = 0;
  for (std::size_t k = 1; k < w.size(); ++k) {
    const char b = w[k];
    if (b >= 'a' && b <= 'z') ++minuscole;
    else if (b >= 'A' && b <= 'Z' && minuscole >= 3) return true;
    else minuscole = 0;  // "Ricci-Curbastro": a new part of the word
  }
  return false;
}

bool romano(std::string_view w) {
  if (w.empty() || w.size() > 6) return false;
  for (char c : w) {
    if (c != 'I' && c != 'V' && c != 'X' && c != 'L' && c != 'C') return false;
  }
  return true;
}

// The per-call work: everything here lives for one `trova` only.
class Ricerca {
 public:
  Ricerca(std::string_view testo, const Lessico& lessico) : testo_(testo), lessico_(lessico) { corsa_.reserve(16); }

  void esegui(std::vector<Trovata>& trovate);
  // Marks the words of a name found elsewhere (a user's vocabulary).
  void nota_parola(std::string_view parola, shared_types::EntityCategory ruolo);

 private:
  Lessico::Esito cerca(const Parola& p) const {
    if (p.inizio == riparata_.inizio && p.fine == riparata_.fine && riparata_.fine != 0) return riparata_.esito;
    return lessico_.cerca(testo_.substr(p.nucleo, p.fine - p.nucleo - (p.forma == Forma::Iniziale)));
  }
  std::uint32_t tratti(const Parola& p) const { return cerca(p).tratti; }
  Voce voce(const Parola& p) const {
    const Lessico::Esito e = cerca(p);
    // "Sant'Anna" names a saint's place, whatever "Anna" is.
    if (p.nucleo != p.inizio && !p.prefisso_maiuscolo && (tratti_elisione(p) & BLOCCO)) return {p, BLOCCO, e.hash, false};
    return {p, e.tratti, e.hash, false};
  }
  // Traits of the elided article or preposition in front of a word ("nell'" of "nell'Ossola").
  std::uint32_t tratti_elisione(const Parola& p) const {
    if (p.nucleo == p.inizio || p.prefisso_maiuscolo) return 0;
    if (p.nucleo - p.inizio > 8) return 0;
    return lessico_.cerca(testo_.substr(p.inizio, p.nucleo - p.inizio - 1)).tratti;
  }
  // Whether a quotation mark follows `pos`, past blanks and punctuation.
  bool virgolette_dopo(std::size_t pos) const {
    for (std::size_t k = pos; k < testo_.size() && k < pos + 8; ++k) {
      const char b = testo_[k];
      if (b == '"' || testo_.substr(k).starts_with("\u201D") || testo_.substr(k).starts_with("\u00BB")) return true;
      if (b != ' ' && b != '.' && b != ',' && b != '!' && b != '?') return false;
    }
    return false;
  }
  // Whether the words [da, da + k) for some k >= 2 spell a place of several words ("Romagnano Sesia").
  bool luogo_composto(std::size_t da, std::size_t a) const;
  bool di_o_da(const Parola& p) const {
    const std::string_view w = testo_.substr(p.inizio, p.fine - p.inizio);
    return w == "di" || w == "da";
  }
  void chiudi(const Parola* dopo);
  void giudica(std::size_t da, std::size_t a, Contesto c);
  bool valuta(std::size_t da, std::size_t a, const Contesto& c);
  // Whether the words [da, a) are one or two capitalised given names and nothing else.
  bool nomi_davanti(std::size_t da, std::size_t a) const {
    if (a <= da || a - da > 2) return false;
    for (std::size_t k = da; k < a; ++k) {
      const Voce& v = corsa_[k];
      if (v.p.forma != Forma::Capitale || !(v.tratti & DI_NOME) ||
          (v.tratti & (LUOGO | COMUNE | BLOCCO | TITOLO | SALUTO | FUNZIONE | PARTICELLA))) {
        return false;
      }
    }
    return true;
  }
  void candida(std::size_t da, std::size_t a);
  bool marchio(const Parola& p) const { return marchio_scritto(testo_.substr(p.nucleo, p.fine - p.nucleo)); }
  // Whether a postal code stands right before the word or a province code "(XX)" right after it.
  bool indirizzo(const Parola& p) const {
    std::size_t k = p.inizio;
    while (k > 0 && testo_[k - 1] == ' ') --k;
    std::size_t cifre = 0;
    while (k > 0 && testo_[k - 1] >= '0' && testo_[k - 1] <= '9') --k, ++cifre;
    if (cifre == 5) return true;
    std::size_t f = p.fine;
    while (f < testo_.size() && testo_[f] == ' ') ++f;
    return f + 4 <= testo_.size() && testo_[f] == '(' && testo_[f + 3] == ')' && testo_[f + 1] >= 'A' &&
           testo_[f + 1] <= 'Z' && testo_[f + 2] >= 'A' && testo_[f + 2] <= 'Z';
  }
  // A word text recognition broke ("Vale.ntina", "Gal1i", "Tota.le") that spells a word the
  // vocabularies know is read as that word: `p` then covers the whole word and the reader goes on
  // after it.
  void ripara(Parola& p, Lettore& l);
  // Whether `p` may be such a word: its first byte and what follows it allow one.
  bool forse_letta_male(const Parola& p) const {
    // Worked out without branches: which words reach here depends on the text, and a branch per
    // test would be mispredicted about as often as a capitalised word ends a sentence.
    const std::size_t n = testo_.size();
    const auto byte = [&](std::size_t k) { return k < n ? static_cast<unsigned char>(testo_[k]) : 0u; };
    const unsigned b0 = byte(p.inizio), b1 = byte(p.fine), b2 = byte(p.fine + 1);
    const auto maiuscola = [](unsigned b) { return b - 'A' < 26u; };
    const auto minuscola = [](unsigned b) { return b - 'a' < 26u; };
    const bool inizio = maiuscola(b0) | (b0 == '0') | (b0 == '1') | (b0 == '5') | (b0 == '8');
    const bool capitale = p.forma == Forma::Capitale, iniziale = p.forma == Forma::Iniziale;
    const bool altro = p.forma == Forma::Altro;
    const bool seguito = (capitale & (b1 == '.') & minuscola(b2)) |  // "Vale.ntina"
                         (iniziale & minuscola(b1)) |                  // "V.alentina"
                         (altro & (maiuscola(b0) | minuscola(byte(p.inizio + 1))));  // "Gal1i", "8arbieri" ("1990" has no letter)
    return inizio & seguito & (p.nucleo == p.inizio);
  }
  // Whether the legal form of a company starts at `pos`, past blanks: "S.r.l.", "Srl", "S.p.A.", "snc".
  bool forma_societaria(std::size_t pos, bool fine_corsa) const;
  // "Anna. Rossi": a full stop glued to a given name, before a surname, that ends no sentence.
  bool punto_spurio(const Voce& ultima, const Parola& p) const;
  void seconda_passata(std::vector<Trovata>& trovate);
  // Lone unknown capitalised words listed with names ("Ferrazzi, Colombini e Sarteschi").
  void coordinate(std::vector<Trovata>& trovate);
  // "Gualtiero il Calvo", "Arduino II il Saggio": an epithet after a given name or a numeral (or a common
  // word after a full name: "Mario Rossi il Giovane") joins the name.
  void epiteti(std::vector<Trovata>& trovate) const;

  std::string_view testo_;
  const Lessico& lessico_;
  std::vector<Voce> corsa_;
  Parola prec1_{}, prec2_{};  // the two words before the run
  bool ha_prec1_ = false, ha_prec2_ = false;
  std::vector<Trovata>* trovate_ = nullptr;
  std::vector<Candidata> candidate_;
  std::uint32_t gruppi_ = 0;
  Parti parti_;  // words taken, with their role
  // The last finding, for "Rossi, Mario"; whether it was made of given names only.
  bool ultima_cognome_ = false;
  bool solo_nomi_ = false;
  bool luogo_ = false;  // the piece being put aside stands where a place is expected
  std::uint32_t ultima_fine_ = 0;
  struct Riparata {
    std::uint32_t inizio = 0, fine = 0;
    Lessico::Esito esito;
  };
  Riparata riparata_;  // the last word read through
};

void Ricerca::ripara(Parola& p, Lettore& l) {
  ParolaLettaMale w;
  if (!leggi_parola_letta_male(testo_, p.inizio, w)) return;
  // "Gent.le", "Dott.ssa": a title's abbreviation and its ending stay two words, unless together they
  // spell an Italian name ("Mar.co": "Mar" abbreviates a rank).
  const bool titolo = p.forma == Forma::Capitale && (tratti(p) & (TITOLO | SALUTO));
  // Each "1" is tried as "l", then as "i".
  for (unsigned v = 0; v < (1u << w.uni); ++v) {
    for (unsigned k = 0; k < w.uni; ++k) w.chiave[w.uno[k]] = ((v >> k) & 1) ? 'i' : 'l';
    const Lessico::Esito e = lessico_.cerca(std::string_view(w.chiave, w.lunghezza));
    if (titolo ? (e.tratti & (NOME | COGNOME)) != 0 : e.tratti != 0) {
      riparata_ = {p.inizio, w.fine, e};
      p.fine = w.fine;
      p.forma = Forma::Capitale;
      l = Lettore(testo_, w.fine);
      return;
    }
  }
}

bool Ricerca::forma_societaria(std::size_t pos, bool fine_corsa) const {
  const std::size_t n_testo = testo_.size();
  auto minuscola = [&](std::size_t k) { return k < n_testo && testo_[k] >= 'a' && testo_[k] <= 'z'; };
  // After the run's last word: the rest of a word a stray full stop broke ("Cons.ulting"), a full
  // stop glued to the word ("Consulting. S.a.s.").
  if (fine_corsa) {
    while (pos + 1 < n_testo && testo_[pos] == '.' && minuscola(pos + 1)) {
      ++pos;
      while (minuscola(pos)) ++pos;
    }
    if (pos < n_testo && testo_[pos] == '.') ++pos;
  }
  while (pos < n_testo && testo_[pos] == ' ') ++pos;
  // Every form starts with s, o, l or g (or a digit read for one): one table look-up.
  static constexpr auto PRIMA = [] {
    std::array<bool, 256> t{};
    for (const char c : std::string_view("sSoOlLgG501")) t[static_cast<unsigned char>(c)] = true;
    return t;
  }();
  if (pos >= n_testo || !PRIMA[static_cast<unsigned char>(testo_[pos])]) return false;
  // Its letters (digits read for letters as such), full stops and a blank beside one left out, up to
  // the first other byte: "S.r.l.", "5.a .s.".
  char sigla[6];  // the longest form has five letters
  std::size_t n = 0;
  const auto punto = [&](std::size_t k) { return k < n_testo && testo_[k] == '.'; };
  for (; pos < n_testo; ++pos) {
    char b = testo_[pos];
    if (b == '.') continue;
    // A blank before a full stop, or between a stop and one more letter with its stop ("S.a. s.").
    if (b == ' ' && n > 0 && (punto(pos + 1) || (testo_[pos - 1] == '.' && punto(pos + 2)))) continue;
    if (b == '5') b = 's';
    else if (b == '0') b = 'o';
    else if (b == '1') b = 'l';
    const char m = static_cast<char>(b | 0x20);
    if (m < 'a' || m > 'z') break;
    if (n == sizeof sigla) return false;
    sigla[n++] = m;
  }
  if (pos < n_testo && static_cast<unsigned char>(testo_[pos]) >= 0x80) return false;  // a longer word
  static constexpr std::string_view FORME[] = {"srl", "srls", "spa", "sas", "snc", "sapa", "scarl", "scrl",
                                               "onlus", "ltd", "gmbh", "llc"};
  const std::string_view s(sigla, n);
  for (const std::string_view f : FORME) {
    if (s == f) return true;
  }
  return false;
}

bool Ricerca::punto_spurio(const Voce& ultima, const Parola& p) const {
  if (p.intervallo != (PUNTO | SPAZIO) || p.forma != Forma::Capitale || ultima.p.forma != Forma::Capitale) return false;
  const std::string_view tra = testo_.substr(ultima.p.fine, p.inizio - ultima.p.fine);
  if (tra != ". " && tra != ".  ") return false;
  // The common-word list holds many names ("anna", "pietro"), the municipalities many surnames ("Bruno").
  constexpr std::uint32_t MAI = LUOGO | BLOCCO | TITOLO | SALUTO | FUNZIONE;
  const std::uint32_t t = tratti(p);
  // "Fabio De. Luca": a capitalised particle after a given name, before a surname.
  if ((ultima.tratti & PARTICELLA) && corsa_.size() >= 2) {
    const std::uint32_t nome = corsa_[corsa_.size() - 2].tratti;
    return (nome & NOME) && !(nome & MAI) && (t & COGNOME) && !(t & MAI);
  }
  if (!(ultima.tratti & NOME) || (ultima.tratti & MAI)) return false;
  // "Mario. De Luca": the particle that starts the surname.
  if ((t & PARTICELLA) && !(t & (LUOGO | BLOCCO | TITOLO | SALUTO))) return true;
  return (t & COGNOME) && !(t & MAI);
}

void Ricerca::nota_parola(std::string_view parola, shared_types::EntityCategory ruolo) {
  char buffer[MAX_CHIAVE];
  const std::size_t n = minuscolo(parola, buffer, sizeof buffer);
  if (n < 2) return;
  parti_.try_emplace(hash_chiave(std::string_view(buffer, n)), ruolo);
}

void Ricerca::esegui(std::vector<Trovata>& trovate) {
  trovate_ = &trovate;
  Lettore l(testo_);
  Parola p;
  while (l.prossima(p)) {
    if (p.forma != Forma::Minuscola && forse_letta_male(p)) ripara(p, l);
    // "a.C.", "S.p.A.": an initial glued to a full stop is an abbreviation.
    if (p.forma == Forma::Iniziale && (p.intervallo & ~PUNTO) == 0 && (p.intervallo & PUNTO)) p.forma = Forma::Altro;
    // "D.Lgs", "S.p.A": a word glued to an initial's full stop makes an abbreviation.
    if (p.intervallo == 0 && !corsa_.empty() && corsa_.back().p.forma == Forma::Iniziale && p.forma != Forma::Iniziale) {
      corsa_.pop_back();
      p.forma = Forma::Altro;
    }
    if (!corsa_.empty()) {
      const Voce& ultima = corsa_.back();
      const bool dopo_titolo = (ultima.tratti & TITOLO) != 0 || ultima.ignorata;
      // The end of an abbreviated greeting after its full stop: "Spett.le", "Gent.ma".
      const bool fine_di_saluto = (ultima.tratti & SALUTO) && p.forma == Forma::Minuscola && p.fine - p.inizio <= 5;
      const std::uint8_t ammessi = dopo_titolo || fine_di_saluto ? (SPAZIO | PUNTO) : SPAZIO;
      // "de' Medici": the old elided particle, its apostrophe before a blank.
      const std::string_view tra = testo_.substr(ultima.p.fine, p.inizio - ultima.p.fine);
      const bool de_apostrofo = (tra == "' " || tra == "\u2019 ") && ultima.p.fine - ultima.p.inizio == 2 &&
                                (ultima.tratti & PARTICELLA) && (testo_[ultima.p.inizio] | 0x20) == 'd' &&
                                testo_[ultima.p.inizio + 1] == 'e' && p.forma == Forma::Capitale;
      if ((p.intervallo & ~ammessi) == 0 || de_apostrofo || punto_spurio(ultima, p)) {
        if (romano(testo_.substr(p.inizio, p.fine - p.inizio)) && !(ultima.tratti & ROMANO) &&
            ultima.p.forma == Forma::Capitale) {
          Voce v = voce(p);
          v.tratti = ROMANO;
          corsa_.push_back(v);
          continue;
        }
        if (nominale(p.forma)) {
          corsa_.push_back(voce(p));
          continue;
        }
        if (p.forma == Forma::Minuscola && p.fine - p.inizio <= 5) {
          const Voce v = voce(p);
          if ((ultima.tratti & (TITOLO | SALUTO)) && (v.tratti & SUFFISSO_TITOLO) && (p.intervallo & PUNTO)) {
            corsa_.push_back(v);
            corsa_.back().ignorata = true;
            continue;
          }
          if ((v.tratti & PARTICELLA) && !(p.intervallo & PUNTO)) {
            corsa_.push_back(v);
            continue;
          }
        }
      }
      chiudi(&p);
    }
    if (nominale(p.forma)) {
      corsa_.push_back(voce(p));
    } else {
      prec2_ = prec1_;
      ha_prec2_ = ha_prec1_;
      prec1_ = p;
      ha_prec1_ = true;
    }
  }
  if (!corsa_.empty()) chiudi(nullptr);
  epiteti(trovate);
  seconda_passata(trovate);
}

void Ricerca::chiudi(const Parola* dopo) {
  // The words before the run.
  Contesto c;
  bool bloccata = false;
  const Parola& primo = corsa_.front().p;
  if (const std::uint32_t e = tratti_elisione(primo); e != 0) {
    c.prima = e;  // "nell'Ossola", "dell'Olivi"
    if (ha_prec1_ && prec1_.fine <= primo.inizio) c.prima2 = tratti(prec1_);
  } else if (ha_prec1_ && prec1_.fine <= primo.inizio) {
    const std::uint32_t t1 = tratti(prec1_);
    c.prima = t1;
    const bool vicino = (primo.intervallo & ~(SPAZIO | PUNTO)) == 0;
    if ((t1 & TITOLO) && vicino) c.annuncio = Annuncio::Titolo;
    else if ((t1 & SALUTO) && vicino) c.annuncio = Annuncio::Saluto;
    else if ((t1 & SOTTOSCRITTO) && !(primo.intervallo & PUNTO)) c.annuncio = Annuncio::Persona;
    else if ((t1 & VIA) && (primo.intervallo & ~SPAZIO) == 0) bloccata = true;
    if (ha_prec2_ && (t1 & (SUFFISSO_TITOLO | FUNZIONE | PARTICELLA | ARTICOLO))) {
      const std::uint32_t t2 = tratti(prec2_);
      c.prima2 = t2;
      if (c.annuncio == Annuncio::Nessuno && !bloccata) {
        if ((t1 & SUFFISSO_TITOLO) && (prec1_.intervallo & PUNTO) && (t2 & TITOLO)) c.annuncio = Annuncio::Titolo;
        else if ((t1 & SUFFISSO_TITOLO) && (prec1_.intervallo & PUNTO) && (t2 & SALUTO))
          c.annuncio = Annuncio::Saluto;  // "Spett.le", "Gent.ma"
        else if ((t1 & (FUNZIONE | PARTICELLA)) && (t2 & SOTTOSCRITTO)) c.annuncio = Annuncio::Persona;  // "in persona di"
        else if ((t2 & OPERA_DI) && di_o_da(prec1_)) c.annuncio = Annuncio::Persona;  // "romanzo di", "scritto da"
      }
    }
  }
  // The words after it: ", nato a".
  const auto iniziale_nascita = [&](char b) { return b == 'n' || b == 'r' || b == 'd' || b == 'c' || b == 'v'; };
  if (dopo != nullptr && dopo->forma == Forma::Minuscola && (dopo->intervallo & ~(SPAZIO | VIRGOLA)) == 0 &&
      c.annuncio == Annuncio::Nessuno && iniziale_nascita(testo_[dopo->inizio]) && (tratti(*dopo) & NASCITA)) {
    c.annuncio = Annuncio::Persona;
  }

  // A run between quotation marks is a title or a name of a thing ("Blade Runner").
  if ((primo.intervallo & VIRGOLETTE) && c.annuncio == Annuncio::Nessuno) {
    const bool chiusa = dopo != nullptr ? (dopo->intervallo & VIRGOLETTE) != 0 : virgolette_dopo(corsa_.back().p.fine);
    if (chiusa) bloccata = true;
  }

  // "Delta Consulting S.a.s.", "Rossi Srl": a company, whatever its words.
  for (std::size_t k = 1; k < corsa_.size() && !bloccata; ++k) {
    const Parola& w = corsa_[k].p;
    bloccata = w.fine - w.inizio <= 5 && forma_societaria(w.inizio, false);  // "Srl", "SpA", "Onlus"
  }
  bloccata = bloccata || forma_societaria(corsa_.back().p.fine, true);

  std::size_t i = 0;
  const std::size_t n = corsa_.size();
  // Leading titles and greetings announce the name and are left out.
  while (i < n && ((corsa_[i].tratti & (TITOLO | SALUTO)) || corsa_[i].ignorata) &&
         corsa_[i].p.forma != Forma::Iniziale) {
    if (!corsa_[i].ignorata) c.annuncio = (corsa_[i].tratti & SALUTO) ? Annuncio::Saluto : Annuncio::Titolo;
    bloccata = false;
    c.prima = corsa_[i].tratti;
    ++i;
  }
  // A street or institution word names the words after it; alone it may be a surname ("ha detto Sala").
  if (i + 1 < n && (corsa_[i].tratti & BLOCCO) &&
      !((corsa_[i].tratti & DI_PERSONA) && c.annuncio != Annuncio::Nessuno)) {
    bloccata = true;
    // "Regione Lombardia Attilio Fontana": after the place's own name (places only), a given
    // name and one more word start a person again.
    std::size_t k = i + 1;
    while (k < n && (corsa_[k].tratti & (COMUNE | LUOGO)) && !(corsa_[k].tratti & NOME)) ++k;
    if (k > i + 1 && k + 1 < n && (corsa_[k].tratti & NOME)) {
      i = k;
      bloccata = false;
      c = Contesto{};
      c.dopo_taglio = true;
    }
  }
  if (!bloccata) {
    // Pieces between the words that cannot be in a name.
    std::size_t da = i;
    for (; i < n; ++i) {
      const std::uint32_t t = corsa_[i].tratti;
      // The ending of the title just cut ("ssa" of "Dott.ssa") keeps its announcement.
      if (corsa_[i].ignorata && i == da && i > 0 && (corsa_[i - 1].tratti & TITOLO)) {
        ++da;
        continue;
      }
      // A common word right after a given name is taken for a surname ("Paolo Sereno").
      const bool dopo_nome = i > da && (corsa_[i - 1].tratti & DI_NOME) && corsa_[i].p.forma == Forma::Capitale &&
                             !(t & FUNZIONE);
      // After a lowercase particle (or behind an elided one) the word may end a name: "Andrea del Vasaio",
      // "Bianca d'Ungheria"; the piece's judgement decides.
      const bool dopo_particella =
          i > da && corsa_[i].p.forma == Forma::Capitale &&
          ((corsa_[i - 1].p.forma == Forma::Minuscola && (corsa_[i - 1].tratti & PARTICELLA)) ||
           (tratti_elisione(corsa_[i].p) & PARTICELLA));
      const bool parola_comune = (t & (PAROLA | FUNZIONE)) && !(t & DI_PERSONA) && !(t & (PARTICELLA | ROMANO)) &&
                                 !dopo_nome && !dopo_particella && corsa_[i].p.forma != Forma::Iniziale;
      const bool luogo = (t & LUOGO) != 0 && !dopo_particella;
      const bool blocco = (t & BLOCCO) && !(t & DI_COGNOME);
      // A title starts a new piece; inside a name, a title word that is also a surname is the surname.
      const bool titolo = (t & (TITOLO | SALUTO)) && corsa_[i].p.forma != Forma::Iniziale &&
                          (i == da || !(t & DI_COGNOME)) &&
                          !(i > 0 && (corsa_[i - 1].tratti & PARTICELLA) && !(corsa_[i - 1].tratti & ARTICOLO));
      if (parola_comune || luogo || blocco || titolo || corsa_[i].ignorata) {
        giudica(da, i, c);
        c = Contesto{};
        c.prima = t;
        c.dopo_taglio = !(t & FUNZIONE);
        if (titolo) c.annuncio = (t & SALUTO) ? Annuncio::Saluto : Annuncio::Titolo;
        if (blocco) {
          da = n;
          break;
        }
        da = i + 1;
      }
    }
    if (da < n) giudica(da, n, c);
  }
  corsa_.clear();
  // The last word of the run is the context of the next one.
  ha_prec1_ = false;
  ha_prec2_ = false;
}

void Ricerca::candida(std::size_t da, std::size_t a) {
  ++gruppi_;
  for (std::size_t k = da; k < a; ++k) {
    const Voce& v = corsa_[k];
    if (v.p.forma == Forma::Iniziale || v.p.forma == Forma::Minuscola ||
        (v.tratti & (PARTICELLA | FUNZIONE | LUOGO | ROMANO))) {
      continue;
    }
    if (v.p.fine - v.p.nucleo < 2 || v.hash == 0) continue;
    // A town in an address ("36100 Vicenza", "Paternò (CT)", "nata a Monza") is no later mention.
    if ((v.tratti & (COMUNE | LUOGO)) && (luogo_ || indirizzo(v.p))) continue;
    const bool abbreviazione = v.p.fine - v.p.nucleo <= 5 && v.p.fine < testo_.size() && testo_[v.p.fine] == '.';
    const bool sola = a - da == 1 && v.p.forma == Forma::Capitale && v.p.fine - v.p.nucleo >= 3 && !abbreviazione &&
                      !marchio(v.p) &&
                      !(v.tratti & (PAROLA | COMUNE | LUOGO | BLOCCO | TITOLO | SALUTO));
    const bool in_lista = a - da >= 2 && a - da <= 3 && v.p.forma == Forma::Capitale && !abbreviazione &&
                          !(v.tratti & (COMUNE | LUOGO | BLOCCO | TITOLO | SALUTO | FRASE_LUOGO | PRIMA_DI_LUOGO)) &&
                          !((v.tratti & PAROLA) && !(v.tratti & DI_PERSONA));
    if (candidate_.empty()) candidate_.reserve(32);  // one block, not five, for a sentence's words
    candidate_.push_back({v.p.nucleo, v.p.fine, v.hash, gruppi_, sola, in_lista});
  }
}

// A piece of a run, lowercase particles included: "Lamberto da Vercillo".
void Ricerca::giudica(std::size_t da, std::size_t a, Contesto c) {
  // One piece after the other (a loop, not a recursion: a run may be as long as the text).
  while (da < a) {
    // Lowercase particles and Roman numerals never start a name.
    while (da < a && (corsa_[da].p.forma == Forma::Minuscola || (corsa_[da].tratti & ROMANO))) {
      c.prima = corsa_[da].tratti;
      ++da;
    }
    // m: the first lowercase particle, or the first word behind an elided one ("d'Este").
    auto elisa = [&](std::size_t k) { return k > da && (tratti_elisione(corsa_[k].p) & PARTICELLA) != 0; };
    std::size_t m = da;
    while (m < a && corsa_[m].p.forma != Forma::Minuscola && !elisa(m)) ++m;
    if (m == a) {
      valuta(da, a, c);
      return;
    }
    bool presa = valuta(da, m, c);
    // Given names not taken alone may still start a name with a particle that is no Italian
    // preposition: "Abelardo de Villebrune", "Ettore de Vasconi"; kept only if a surname follows it.
    const bool prova = !presa && corsa_[m].p.forma == Forma::Minuscola && !di_o_da(corsa_[m].p) &&
                       !(corsa_[m].tratti & ARTICOLO) && nomi_davanti(da, m);
    if (prova) {
      const Parola& p0 = corsa_[da].p;
      trovate_->push_back({p0.prefisso_maiuscolo ? p0.inizio : p0.nucleo, corsa_[m - 1].p.fine, shared_types::EntityCategory::Nome});
      solo_nomi_ = false;
      presa = true;
    }
    bool estesa = false;
    // A name, particles, more capitalised words: they belong to the name
    // ("Lamberto da Vercillo", "Arduino II di Sardegna", "Jules Aubert de La Ferrière").
    std::size_t k = m;
    while (presa && k < a) {
      std::size_t dopo = k;
      while (dopo < a && corsa_[dopo].p.forma == Forma::Minuscola) ++dopo;
      if (dopo == a) break;
      const bool dopo_romano = corsa_[k - 1].tratti & ROMANO;
      // "dei", "degli", "delle" (of the) bring a family or a band, not a part of the name.
      if (corsa_[k].p.forma == Forma::Minuscola) {
        const std::string_view part = testo_.substr(corsa_[k].p.inizio, corsa_[k].p.fine - corsa_[k].p.inizio);
        if (part == "dei" || part == "degli" || part == "delle") break;
      }
      // A place after "di" belongs to a name of a king or of one given name: "Ottone IV di Borgogna",
      // "Ugolino di Provenza", "Bianca d'Ungheria".
      const bool luogo_ammesso = dopo_romano || solo_nomi_;
      std::size_t fine = dopo;
      while (fine < a && corsa_[fine].p.forma != Forma::Minuscola && (fine == dopo || !elisa(fine))) {
        const std::uint32_t t = corsa_[fine].tratti;
        const bool ammessa = (corsa_[fine].p.forma == Forma::Capitale || (t & ROMANO)) &&
                             !(t & BLOCCO) && (!(t & (LUOGO | COMUNE)) || luogo_ammesso) &&
                             !(prova && (t & PAROLA) && !(t & DI_PERSONA));
        if (!ammessa) break;
        ++fine;
      }
      if (fine == dopo || (fine < a && corsa_[fine].p.forma != Forma::Minuscola && !elisa(fine))) break;
      Trovata& t = trovate_->back();
      t.fine = corsa_[fine - 1].p.fine;
      t.categoria = shared_types::EntityCategory::NomeCompleto;
      if (prova && !estesa) {
        for (std::size_t j = da; j < m; ++j) parti_.try_emplace(corsa_[j].hash, shared_types::EntityCategory::Nome);
      }
      estesa = true;
      ultima_cognome_ = false;
      ultima_fine_ = t.fine;
      for (std::size_t j = dopo; j < fine; ++j) {
        if (corsa_[j].hash != 0 && !(corsa_[j].tratti & (ROMANO | LUOGO | PARTICELLA))) {
          parti_.try_emplace(corsa_[j].hash, shared_types::EntityCategory::Cognome);
        }
      }
      k = fine;
      if (k == a) return;
    }
    if (prova && !estesa) {
      trovate_->pop_back();
      presa = false;
    }
    if (presa) {
      m = k;
    }
    Contesto resto;
    resto.prima = corsa_[m].tratti;
    resto.prima2 = corsa_[m > da ? m - 1 : m].tratti;
    resto.dopo_taglio = true;
    if (corsa_[m].p.forma == Forma::Minuscola) ++m;
    da = m;
    c = resto;
  }
}

bool Ricerca::luogo_composto(std::size_t da, std::size_t a) const {
  char chiave[MAX_CHIAVE];
  std::size_t n = 0;
  for (std::size_t k = da; k < a && k < da + 5; ++k) {
    const Parola& p = corsa_[k].p;
    if (k > da) {
      if (n + 1 > sizeof chiave) return false;
      chiave[n++] = ' ';
    }
    const std::size_t m = minuscolo(testo_.substr(p.inizio, p.fine - p.inizio), chiave + n, sizeof chiave - n);
    if (m == 0) return false;
    n += m;
    if (k > da && (lessico_.tratti(std::string_view(chiave, n)) & FRASE_LUOGO)) return true;
  }
  return false;
}

// A piece without lowercase words: is it a name, and which kind?
bool Ricerca::valuta(std::size_t da, std::size_t a, const Contesto& c) {
  // Not at the end: particles and Roman numerals after nothing.
  while (a > da && (corsa_[a - 1].tratti & PARTICELLA) && !(corsa_[a - 1].tratti & DI_PERSONA)) --a;
  // At the start, a capitalised particle belongs to the surname after it ("De Luca", "Lo Presti"),
  // unless it is the article that starts a sentence ("La Commissione").
  while (da < a && (corsa_[da].tratti & (PARTICELLA | FUNZIONE | ROMANO)) && !(corsa_[da].tratti & DI_PERSONA) &&
         corsa_[da].p.forma != Forma::Iniziale) {
    const Voce& v = corsa_[da];
    const bool di_cognome = (v.tratti & PARTICELLA) && v.p.forma == Forma::Capitale && da + 1 < a &&
                            !(corsa_[da + 1].tratti & ROMANO) &&
                            !(inizio_frase(v.p) && (v.tratti & FUNZIONE) && !(corsa_[da + 1].tratti & DI_COGNOME));
    if (di_cognome) break;
    ++da;
  }
  if (da >= a) return false;
  // "Solo Quentin Harlow", "Vince Flavia Ronchetti": a common word that starts the sentence before a given name.
  if (c.annuncio == Annuncio::Nessuno && da + 1 < a && inizio_frase(corsa_[da].p) && (corsa_[da].tratti & PAROLA) &&
      !(corsa_[da].tratti & NOME) && (corsa_[da + 1].tratti & DI_NOME)) {
    ++da;
  }
  // "Tim Harlow MVP", "BONIFICO DA FARINA GABRIELE CAUSALE": capitals that are no name at the edges.
  {
    auto estranea = [&](const Voce& v) {
      return v.p.forma == Forma::Maiuscolo && !(v.tratti & ROMANO) &&
             (!(v.tratti & DI_PERSONA) || (v.tratti & PARTICELLA));
    };
    while (a > da && estranea(corsa_[a - 1])) --a;
    while (da < a && estranea(corsa_[da])) ++da;
    if (da >= a) return false;
  }

  std::size_t nomi = 0, iniziali = 0, di_nome = 0, di_persona = 0, maiuscoli = 0, comuni = 0;
  std::uint32_t tratti_unico = 0;
  for (std::size_t k = da; k < a; ++k) {
    const Voce& v = corsa_[k];
    if (v.tratti & ROMANO) continue;
    if ((v.tratti & PARTICELLA) && !(v.tratti & DI_PERSONA) && v.p.forma != Forma::Iniziale) continue;
    ++nomi;
    tratti_unico = v.tratti;
    if (v.p.forma == Forma::Iniziale) ++iniziali;
    if (v.p.forma == Forma::Maiuscolo) ++maiuscoli;
    if (v.tratti & DI_NOME) ++di_nome;
    if (v.tratti & DI_PERSONA) ++di_persona;
    if ((v.tratti & PAROLA) && !(v.tratti & (NOME | COGNOME))) ++comuni;
  }
  const Voce& prima = corsa_[da];
  if (nomi >= 2 && c.annuncio == Annuncio::Nessuno && (prima.tratti & PRIMA_DI_LUOGO) && luogo_composto(da, a)) {
    return false;  // neither a name nor, later, a mention of one
  }
  const bool di_luogo = (c.prima & LOCATIVO) || ((c.prima & (PARTICELLA | ARTICOLO)) && (c.prima2 & DI_LUOGO)) ||
                        (c.prima & DI_LUOGO);
  bool presa = false;
  if (c.annuncio != Annuncio::Nessuno) {
    presa = nomi > iniziali || nomi >= 2;
  } else if (nomi >= 2) {
    const Voce& ultima = corsa_[a - 1];
    const bool iniziali_e_cognome = iniziali >= 1 && nomi > iniziali && ultima.p.forma == Forma::Capitale &&
                                    !(ultima.tratti & (PAROLA | LUOGO | COMUNE)) && testo_[prima.p.nucleo] != 'S';
    presa = (di_nome >= 1 && nomi > iniziali) || di_persona >= 2 || iniziali_e_cognome ||
            (iniziali >= 1 && di_persona >= 1 && nomi > iniziali);
    // A piece in capitals (headings, bank statements) is a name only when every word is a name
    // word and one is an Italian given name: "ROSSI MARIO", not "ADDEBITO CARTA".
    if (maiuscoli + iniziali == nomi) {
      bool tutte = true, nome_italiano = false;
      for (std::size_t k = da; k < a; ++k) {
        const Voce& v = corsa_[k];
        if (v.p.forma == Forma::Iniziale || (v.tratti & (ROMANO | PARTICELLA))) continue;
        tutte = tutte && (v.tratti & DI_PERSONA) && !((v.tratti & PAROLA) && !(v.tratti & (NOME | COGNOME)));
        nome_italiano = nome_italiano || (v.tratti & NOME);
      }
      presa = tutte && nome_italiano && maiuscoli >= 1;
    }
    if (di_luogo && di_nome == 0) presa = false;
    // "i Dakota Ramblers", "del Kent": Italian puts no article before a person's full name.
    // A plural article brings a team, a band or a family ("i Dakota Ramblers"); a singular one
    // goes before an Italian given name at most ("la Maria Rossi").
    // "le" of "Spett.le" is the end of a greeting, not an article.
    const bool fine_di_saluto = (c.prima & SUFFISSO_TITOLO) && c.annuncio != Annuncio::Nessuno;
    if ((c.prima & ARTICOLO) && !fine_di_saluto && (!(prima.tratti & NOME) || (c.prima & PLURALE))) presa = false;
    if (!presa && nomi <= 3 && maiuscoli == 0 && iniziali == 0 && comuni == 0 &&
        !c.dopo_taglio && !di_luogo && !(c.prima & ARTICOLO)) {
      bool ok = true;
      // Words the lists know only as names, or not at all: "Cordiali Saluti" is no name.
      for (std::size_t k = da; k < a; ++k) ok = ok && (corsa_[k].tratti & ~DI_PERSONA) == 0;
      presa = ok;
    }
  } else if (nomi == 1 && iniziali == 0) {
    const std::uint32_t t = tratti_unico;
    // A municipality's name is a surname only inside a sentence and away from place words.
    const bool municipio = (t & COMUNE) && (!(t & (NOME | COGNOME)) || inizio_frase(prima.p) || c.dopo_taglio ||
                                            (c.prima & (FUNZIONE | PARTICELLA | ARTICOLO)));
    if ((t & DI_PERSONA) && !municipio && prima.p.forma == Forma::Capitale) {
      const bool comune = (t & PAROLA) != 0;
      if (inizio_frase(prima.p)) presa = !comune;
      else if (c.dopo_taglio) presa = !comune && (t & NOME);
      else presa = !comune || (t & (NOME | COGNOME));
      // "del Tevere", "la Savoia": an article before a lone word makes it a thing or a place.
      if (c.prima & ARTICOLO) presa = false;
      if (di_luogo && (!(t & NOME) || (t & COMUNE))) presa = false;
    }
  }
  if (!presa) {
    luogo_ = di_luogo;
    candida(da, a);
    luogo_ = false;
    return false;
  }

  shared_types::EntityCategory cat = shared_types::EntityCategory::NomeCompleto;
  if (nomi == 1) {
    const std::uint32_t t = tratti_unico;
    // Italian lists first: "Anna" is a given name even if some foreign list has it as a surname.
    const bool nome = (t & NOME) || ((t & NOME_ESTERO) && !(t & COGNOME));
    const bool cognome = (t & COGNOME) || ((t & COGNOME_ESTERO) && !(t & NOME));
    // After a greeting a lone word is taken for a given name, after a title for a surname,
    // unless the vocabularies know it only as the other.
    // A word both lists know ("Lucia", "Marino") is taken for a given name, except after a title.
    if (c.annuncio == Annuncio::Saluto) cat = nome || !cognome ? shared_types::EntityCategory::Nome : shared_types::EntityCategory::Cognome;
    else if (c.annuncio == Annuncio::Titolo) cat = nome && !cognome ? shared_types::EntityCategory::Nome : shared_types::EntityCategory::Cognome;
    else cat = nome ? shared_types::EntityCategory::Nome : shared_types::EntityCategory::Cognome;
    // A word already found in a name keeps the role it had there ("Sala" after "Giuseppe Sala").
    for (std::size_t k = da; k < a; ++k) {
      if (corsa_[k].p.forma == Forma::Iniziale || (corsa_[k].tratti & (PARTICELLA | ROMANO))) continue;
      if (const shared_types::EntityCategory* ruolo = parti_.find(corsa_[k].hash)) cat = *ruolo;
    }
  }
  const std::uint32_t inizio = prima.p.prefisso_maiuscolo ? prima.p.inizio : prima.p.nucleo;
  const std::uint32_t fine = corsa_[a - 1].p.fine;

  // "Rossi, Mario": a lone surname, a comma, given names.
  const bool dopo_virgola = (prima.p.intervallo & ~SPAZIO) == VIRGOLA;
  if (ultima_cognome_ && dopo_virgola && c.annuncio == Annuncio::Nessuno && nomi <= 2 && di_nome == nomi &&
      !trovate_->empty() && trovate_->back().fine == ultima_fine_ && ultima_fine_ < inizio &&
      testo_.substr(ultima_fine_, inizio - ultima_fine_).find_first_not_of(", ") == std::string_view::npos) {
    bool tutti_nomi = true;
    for (std::size_t k = da; k < a; ++k) {
      tutti_nomi = tutti_nomi && (corsa_[k].tratti & NOME) && !(corsa_[k].tratti & COGNOME);
    }
    if (tutti_nomi) {
      trovate_->back().fine = fine;
      trovate_->back().categoria = shared_types::EntityCategory::NomeCompleto;
      ultima_cognome_ = false;
      ultima_fine_ = fine;
      for (std::size_t k = da; k < a; ++k) {
        if (corsa_[k].hash != 0) parti_.try_emplace(corsa_[k].hash, shared_types::EntityCategory::Nome);
      }
      return true;
    }
  }
  trovate_->push_back({inizio, fine, cat});
  solo_nomi_ = true;
  for (std::size_t k = da; k < a; ++k) {
    solo_nomi_ = solo_nomi_ && ((corsa_[k].tratti & DI_NOME) || (corsa_[k].tratti & ROMANO)) &&
                 !(corsa_[k].tratti & COGNOME);
  }
  ultima_cognome_ = nomi == 1 && cat == shared_types::EntityCategory::Cognome && (tratti_unico & COGNOME) && !(tratti_unico & NOME);
  ultima_fine_ = fine;

  // Its words, for the later mentions.
  for (std::size_t k = da; k < a; ++k) {
    const Voce& v = corsa_[k];
    if (v.p.forma == Forma::Iniziale || (v.tratti & ROMANO) || ((v.tratti & PARTICELLA) && !(v.tratti & DI_PERSONA))) {
      continue;
    }
    if (v.p.fine - v.p.nucleo < 2 || v.hash == 0) continue;
    shared_types::EntityCategory ruolo = cat;
    if (cat == shared_types::EntityCategory::NomeCompleto) {
      const bool nome = v.tratti & DI_NOME, cognome = v.tratti & DI_COGNOME;
      ruolo = nome && !cognome ? shared_types::EntityCategory::Nome
              : cognome && !nome ? shared_types::EntityCategory::Cognome
              : (k + 1 == a ? shared_types::EntityCategory::Cognome : shared_types::EntityCategory::Nome);
    }
    parti_.try_emplace(v.hash, ruolo);
  }
  return true;
}

// Whether only ", ", " e ", " ed " (a list) stand between two names.
bool elenco(std::string_view tra) {
  return tra == ", " || tra == " e " || tra == " ed " || tra == "," || tra == " and ";
}

void Ricerca::coordinate(std::vector<Trovata>& trovate) {
  // The units that may be listed: a lone unknown word, or a whole piece of two or three capitalised
  // words, none a place, a common word or an institution ("Kenny Pollard" between two names).
  struct Unita {
    std::uint32_t inizio, fine;
    bool completa;
  };
  if (trovate.empty() || candidate_.empty()) return;
  std::vector<Unita> unita;
  unita.reserve(candidate_.size());
  for (std::size_t i = 0; i < candidate_.size();) {
    const Candidata& k = candidate_[i];
    if (k.sola) {
      unita.push_back({k.inizio, k.fine, false});
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = k.in_lista;
    while (j < candidate_.size() && candidate_[j].gruppo == k.gruppo) {
      ok = ok && candidate_[j].in_lista && candidate_[j].inizio == candidate_[j - 1].fine + 1 &&
           testo_[candidate_[j - 1].fine] == ' ';
      ++j;
    }
    if (ok && j - i >= 2) unita.push_back({k.inizio, candidate_[j - 1].fine, true});
    i = j;
  }
  if (trovate.empty() || unita.empty()) return;
  std::sort(trovate.begin(), trovate.end(), [](const Trovata& x, const Trovata& y) { return x.inizio < y.inizio; });
  std::vector<std::uint8_t> prese(unita.size(), 0);
  // Right to left: a name, or a unit just taken, right after the unit.
  std::size_t t = trovate.size();
  std::uint32_t destra = UINT32_MAX;  // start of the nearest name to the right
  for (std::size_t i = unita.size(); i-- > 0;) {
    const Unita& k = unita[i];
    while (t > 0 && trovate[t - 1].inizio >= k.fine) destra = std::min(destra, trovate[--t].inizio);
    if (destra == UINT32_MAX || destra < k.fine) continue;
    if (elenco(testo_.substr(k.fine, destra - k.fine))) {
      prese[i] = 1;
      destra = k.inizio;
    }
  }
  // Left to right: a name, or a unit just taken, right before it.
  std::size_t u = 0;
  std::uint32_t sinistra = 0;
  bool c_e = false;  // whether `sinistra` holds the end of a name
  for (std::size_t i = 0; i < unita.size(); ++i) {
    const Unita& k = unita[i];
    while (u < trovate.size() && trovate[u].fine <= k.inizio) {
      sinistra = std::max(sinistra, trovate[u++].fine);
      c_e = true;
    }
    if (prese[i]) {
      sinistra = k.fine;
      c_e = true;
      continue;
    }
    if (!c_e || sinistra > k.inizio) continue;
    if (elenco(testo_.substr(sinistra, k.inizio - sinistra))) {
      prese[i] = 1;
      sinistra = k.fine;
    }
  }
  for (std::size_t i = 0; i < unita.size(); ++i) {
    if (prese[i]) {
      trovate.push_back({unita[i].inizio, unita[i].fine,
                         unita[i].completa ? shared_types::EntityCategory::NomeCompleto : shared_types::EntityCategory::Cognome});
    }
  }
}

void Ricerca::epiteti(std::vector<Trovata>& trovate) const {
  for (Trovata& t : trovate) {
    const std::string_view dopo = testo_.substr(t.fine);
    if (!dopo.starts_with(" il ") && !dopo.starts_with(" la ")) continue;
    // The last word of the name: a given name or a numeral.
    std::size_t k = t.fine;
    while (k > t.inizio && testo_[k - 1] != ' ') --k;
    const std::string_view ultima = testo_.substr(k, t.fine - k);
    const bool nome = romano(ultima) || (lessico_.cerca(ultima).tratti & DI_NOME);
    Lettore l(testo_, t.fine + 4);
    Parola e, poi;
    if (!l.prossima(e) || e.inizio != t.fine + 4 || e.forma != Forma::Capitale || e.nucleo != e.inizio) continue;
    const std::uint32_t te = tratti(e);
    if (te & (LUOGO | COMUNE | BLOCCO | TITOLO | FUNZIONE)) continue;
    // After a surname only a common word makes an epithet ("Rossi il Giovane").
    if (!nome && !((te & PAROLA) && k > t.inizio)) continue;
    // The epithet ends the capitalised run: "il Grande Fratello" is something else.
    if (l.prossima(poi) && (poi.intervallo & ~SPAZIO) == 0 && nominale(poi.forma)) continue;
    t.fine = e.fine;
    t.categoria = shared_types::EntityCategory::NomeCompleto;
  }
}

void Ricerca::seconda_passata(std::vector<Trovata>& trovate) {
  coordinate(trovate);
  if (parti_.empty()) return;
  for (std::size_t i = 0; i < candidate_.size();) {
    const shared_types::EntityCategory* it = parti_.find(candidate_[i].hash);
    if (it == nullptr) {
      ++i;
      continue;
    }
    // Neighbouring words of one piece that are all known make one name.
    std::size_t j = i + 1;
    while (j < candidate_.size() && candidate_[j].gruppo == candidate_[i].gruppo &&
           parti_.contains(candidate_[j].hash)) {
      ++j;
    }
    trovate.push_back({candidate_[i].inizio, candidate_[j - 1].fine,
                       j - i >= 2 ? shared_types::EntityCategory::NomeCompleto : *it});
    i = j;
  }
}

constexpr std::string_view TAG[] = {"[NOME_", "[COGNOME_", "[NOME_COMPLETO_"};

}  // namespace

class Lessico;

RiconoscitoreNomi::RiconoscitoreNomi() = default;
RiconoscitoreNomi::~RiconoscitoreNomi() = default;

std::expected<std::shared_ptr<const RiconoscitoreNomi>, std::string> RiconoscitoreNomi::carica(
    std::span<const std::string> file_vocabolari) {
  auto utente = VocabolarioUtente::carica(file_vocabolari);
  if (!utente) return std::unexpected(std::move(utente.error()));
  std::shared_ptr<RiconoscitoreNomi> r(new RiconoscitoreNomi());
  r->lessico_ = Lessico::incorporato();
  r->utente_ = std::move(*utente);
  for (const std::string_view nome : nomi_liste_incorporate()) r->vocabolari_.emplace_back(nome);
  for (const std::string& f : file_vocabolari) r->vocabolari_.push_back(std::filesystem::path(f).stem().string());
  return r;
}

const std::vector<std::string>& RiconoscitoreNomi::vocabolari() const { return vocabolari_; }

void RiconoscitoreNomi::trova(std::string_view testo, shared_types::Entities& trovati) const {
  std::vector<Trovata> trovate;
  trovate.reserve(8);
  Ricerca ricerca(testo, *lessico_);
  if (!utente_->vuoto()) {
    std::vector<Occorrenza> occorrenze;
    utente_->trova(testo, occorrenze);
    for (const Occorrenza& o : occorrenze) {
      shared_types::EntityCategory cat = shared_types::EntityCategory::NomeCompleto;
      const auto parole = utente_->parole_voce(o.voce);
      if (o.parole == 1) {
        const std::uint32_t t = lessico_->tratti(parole.front());
        cat = (t & DI_NOME) && !(t & DI_COGNOME) ? shared_types::EntityCategory::Nome : shared_types::EntityCategory::Cognome;
      }
      trovate.push_back({o.inizio, o.fine, cat});
      for (std::size_t k = 0; k < parole.size(); ++k) {
        const std::uint32_t t = lessico_->tratti(parole[k]);
        ricerca.nota_parola(parole[k], (t & DI_NOME) && !(t & DI_COGNOME) && k + 1 < parole.size()
                                           ? shared_types::EntityCategory::Nome
                                           : shared_types::EntityCategory::Cognome);
      }
    }
  }
  ricerca.esegui(trovate);

  // Left to right; where two overlap, the one starting first (then the longer) stays.
  std::sort(trovate.begin(), trovate.end(), [](const Trovata& x, const Trovata& y) {
    return x.inizio != y.inizio ? x.inizio < y.inizio : x.fine > y.fine;
  });
  std::size_t k = 0;
  std::uint32_t coperto = 0;
  char buffer[48];
  for (const Trovata& t : trovate) {
    if (t.inizio < coperto || t.fine <= t.inizio) continue;
    coperto = t.fine;
    shared_types::DetectedEntity& e = trovati.emplace_back();
    std::memcpy(buffer, "nome_", 5);
    char* fine = std::to_chars(buffer + 5, buffer + sizeof buffer, k).ptr;
    e.id.assign(buffer, fine);
    const std::string_view tag = TAG[t.categoria == shared_types::EntityCategory::Nome ? 0 : t.categoria == shared_types::EntityCategory::Cognome ? 1 : 2];
    std::memcpy(buffer, tag.data(), tag.size());
    fine = std::to_chars(buffer + tag.size(), buffer + sizeof buffer - 1, k + 1).ptr;
    *fine++ = ']';
    e.placeholder.emplace(buffer, fine);
    e.text.assign(testo.substr(t.inizio, t.fine - t.inizio));
    e.start = t.inizio;
    e.end = t.fine;
    e.validated = false;
    e.category = t.categoria;
    ++k;
  }
}

}  // namespace karvelon::names
