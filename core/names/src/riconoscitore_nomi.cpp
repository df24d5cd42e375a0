// How names are found: the text is read word by word; capitalised words
// (and the particles and initials between them) standing next to each other
// on one line form a run; each run is cut where a word cannot be part of a
// name (a common word, a place, a street or institution word) and each piece
// is judged on what the vocabularies know of its words and on the words
// around it. A second sweep marks every other capitalised occurrence of a
// word already found in a name. See docs/DESIGN.md ("Person names").
#include "karvelon/names/riconoscitore_nomi.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "incorporati.hpp"
#include "lessico.hpp"
#include "parole.hpp"
#include "vocabolario_utente.hpp"

namespace karvelon::nomi {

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
  EntityCategory categoria = EntityCategory::Nome;
};

// A capitalised word that was not taken: a name if the same word is taken
// elsewhere in the text.
struct Candidata {
  std::uint32_t inizio = 0;
  std::uint32_t fine = 0;
  std::uint64_t hash = 0;
  std::uint32_t gruppo = 0;  // words of one piece of a run share it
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
  Ricerca(std::string_view testo, const Lessico& lessico) : testo_(testo), lessico_(lessico) {}

  void esegui(std::vector<Trovata>& trovate);
  // Marks the words of a name found elsewhere (a user's vocabulary).
  void nota_parola(std::string_view parola, EntityCategory ruolo);

 private:
  Lessico::Esito cerca(const Parola& p) const {
    return lessico_.cerca(testo_.substr(p.nucleo, p.fine - p.nucleo - (p.forma == Forma::Iniziale)));
  }
  std::uint32_t tratti(const Parola& p) const { return cerca(p).tratti; }
  Voce voce(const Parola& p) const {
    const Lessico::Esito e = cerca(p);
    return {p, e.tratti, e.hash, false};
  }
  // Traits of the elided article or preposition in front of a word ("nell'" of "nell'Essex").
  std::uint32_t tratti_elisione(const Parola& p) const {
    if (p.nucleo == p.inizio || p.prefisso_maiuscolo) return 0;
    return lessico_.cerca(testo_.substr(p.inizio, p.nucleo - p.inizio - 1)).tratti;
  }
  void chiudi(const Parola* dopo);
  void giudica(std::size_t da, std::size_t a, Contesto c);
  bool valuta(std::size_t da, std::size_t a, const Contesto& c);
  void candida(std::size_t da, std::size_t a);
  void seconda_passata(std::vector<Trovata>& trovate);

  std::string_view testo_;
  const Lessico& lessico_;
  std::vector<Voce> corsa_;
  Parola prec1_{}, prec2_{};  // the two words before the run
  bool ha_prec1_ = false, ha_prec2_ = false;
  std::vector<Trovata>* trovate_ = nullptr;
  std::vector<Candidata> candidate_;
  std::uint32_t gruppi_ = 0;
  std::unordered_map<std::uint64_t, EntityCategory> parti_;  // words taken, with their role
  // The last finding, for "Rossi, Mario".
  bool ultima_cognome_ = false;
  std::uint32_t ultima_fine_ = 0;
};

void Ricerca::nota_parola(std::string_view parola, EntityCategory ruolo) {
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
    if (!corsa_.empty()) {
      const Voce& ultima = corsa_.back();
      const bool dopo_titolo = (ultima.tratti & TITOLO) != 0 || ultima.ignorata;
      const std::uint8_t ammessi = dopo_titolo ? (SPAZIO | PUNTO) : SPAZIO;
      if ((p.intervallo & ~ammessi) == 0) {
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
        if (p.forma == Forma::Minuscola && p.fine - p.inizio <= 4) {
          const Voce v = voce(p);
          if ((ultima.tratti & TITOLO) && (v.tratti & SUFFISSO_TITOLO) && (p.intervallo & PUNTO)) {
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
  seconda_passata(trovate);
}

void Ricerca::chiudi(const Parola* dopo) {
  // The words before the run.
  Contesto c;
  bool bloccata = false;
  const Parola& primo = corsa_.front().p;
  if (const std::uint32_t e = tratti_elisione(primo); e != 0) {
    c.prima = e;  // "nell'Essex", "dell'Olivi"
    if (ha_prec1_ && prec1_.fine <= primo.inizio) c.prima2 = tratti(prec1_);
  } else if (ha_prec1_ && prec1_.fine <= primo.inizio) {
    const std::uint32_t t1 = tratti(prec1_);
    c.prima = t1;
    const bool vicino = (primo.intervallo & ~(SPAZIO | PUNTO)) == 0;
    if ((t1 & TITOLO) && vicino) c.annuncio = Annuncio::Titolo;
    else if ((t1 & SALUTO) && vicino) c.annuncio = Annuncio::Saluto;
    else if (t1 & SOTTOSCRITTO) c.annuncio = Annuncio::Persona;
    else if ((t1 & VIA) && (primo.intervallo & ~SPAZIO) == 0) bloccata = true;
    if (ha_prec2_) {
      const std::uint32_t t2 = tratti(prec2_);
      c.prima2 = t2;
      if (c.annuncio == Annuncio::Nessuno && !bloccata) {
        if ((t1 & SUFFISSO_TITOLO) && (prec1_.intervallo & PUNTO) && (t2 & TITOLO)) c.annuncio = Annuncio::Titolo;
        else if ((t1 & (FUNZIONE | PARTICELLA)) && (t2 & SOTTOSCRITTO)) c.annuncio = Annuncio::Persona;  // "in persona di"
      }
    }
  }
  // The words after it: ", nato a".
  if (dopo != nullptr && dopo->forma == Forma::Minuscola && (dopo->intervallo & ~(SPAZIO | VIRGOLA)) == 0 &&
      c.annuncio == Annuncio::Nessuno && (tratti(*dopo) & NASCITA)) {
    c.annuncio = Annuncio::Persona;
  }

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
  if (i < n && (corsa_[i].tratti & BLOCCO) &&
      !((corsa_[i].tratti & DI_PERSONA) && c.annuncio != Annuncio::Nessuno)) {
    bloccata = true;
  }
  if (!bloccata) {
    // Pieces between the words that cannot be in a name.
    std::size_t da = i;
    for (; i < n; ++i) {
      const std::uint32_t t = corsa_[i].tratti;
      // A common word right after a given name is taken for a surname ("Paolo Villaggio").
      const bool dopo_nome = i > da && (corsa_[i - 1].tratti & DI_NOME) && corsa_[i].p.forma == Forma::Capitale &&
                             !(t & FUNZIONE);
      const bool parola_comune =
          (t & (PAROLA | FUNZIONE)) && !(t & DI_PERSONA) && !(t & (PARTICELLA | ROMANO)) && !dopo_nome;
      const bool luogo = (t & LUOGO) != 0;
      const bool blocco = (t & BLOCCO) && !(t & DI_COGNOME);
      const bool titolo = (t & (TITOLO | SALUTO)) && i > da && !(t & DI_COGNOME) &&
                          !(corsa_[i - 1].tratti & PARTICELLA);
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
    candidate_.push_back({v.p.nucleo, v.p.fine, v.hash, gruppi_});
  }
}

// A piece of a run, lowercase particles included: "Leonardo da Vinci".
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
    const bool presa = valuta(da, m, c);
    // A name, particles, more capitalised words: they belong to the name
    // ("Leonardo da Vinci", "Ruggero II di Sicilia", "Julien Offray de La Mettrie").
    std::size_t k = m;
    while (presa && k < a) {
      std::size_t dopo = k;
      while (dopo < a && corsa_[dopo].p.forma == Forma::Minuscola) ++dopo;
      if (dopo == a) break;
      const bool dopo_romano = corsa_[k - 1].tratti & ROMANO;
      std::size_t fine = dopo;
      while (fine < a && corsa_[fine].p.forma != Forma::Minuscola && (fine == dopo || !elisa(fine))) {
        const std::uint32_t t = corsa_[fine].tratti;
        const bool ammessa = (corsa_[fine].p.forma == Forma::Capitale || (t & ROMANO)) &&
                             !(t & BLOCCO) && (!(t & LUOGO) || dopo_romano);
        if (!ammessa) break;
        ++fine;
      }
      if (fine == dopo || (fine < a && corsa_[fine].p.forma != Forma::Minuscola && !elisa(fine))) break;
      Trovata& t = trovate_->back();
      t.fine = corsa_[fine - 1].p.fine;
      t.categoria = EntityCategory::NomeCompleto;
      ultima_cognome_ = false;
      ultima_fine_ = t.fine;
      for (std::size_t j = dopo; j < fine; ++j) {
        if (corsa_[j].hash != 0 && !(corsa_[j].tratti & (ROMANO | LUOGO | PARTICELLA))) {
          parti_.try_emplace(corsa_[j].hash, EntityCategory::Cognome);
        }
      }
      k = fine;
      if (k == a) return;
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

// A piece without lowercase words: is it a name, and which kind?
bool Ricerca::valuta(std::size_t da, std::size_t a, const Contesto& c) {
  // Not at the end: particles and Roman numerals after nothing.
  while (a > da && (corsa_[a - 1].tratti & PARTICELLA) && !(corsa_[a - 1].tratti & DI_PERSONA)) --a;
  // At the start, a capitalised particle belongs to the surname after it ("De Luca", "Lo Presti"),
  // unless it is the article that starts a sentence ("La Commissione").
  while (da < a && (corsa_[da].tratti & (PARTICELLA | FUNZIONE | ROMANO)) && !(corsa_[da].tratti & DI_PERSONA)) {
    const Voce& v = corsa_[da];
    const bool di_cognome = (v.tratti & PARTICELLA) && v.p.forma == Forma::Capitale && da + 1 < a &&
                            !(corsa_[da + 1].tratti & ROMANO) &&
                            !(inizio_frase(v.p) && (v.tratti & FUNZIONE) && !(corsa_[da + 1].tratti & DI_COGNOME));
    if (di_cognome) break;
    ++da;
  }
  if (da >= a) return false;

  std::size_t nomi = 0, iniziali = 0, di_nome = 0, di_persona = 0, noti = 0, maiuscoli = 0, comuni = 0;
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
    if (v.tratti & (NOME | COGNOME)) ++noti;
    if ((v.tratti & PAROLA) && !(v.tratti & (NOME | COGNOME))) ++comuni;
  }
  const Voce& prima = corsa_[da];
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
    if (maiuscoli == nomi) presa = presa && di_nome >= 1 && noti >= 1;
    if (di_luogo && di_nome == 0) presa = false;
    if (!presa && nomi <= 3 && maiuscoli == 0 && iniziali == 0 && comuni == 0 &&
        !inizio_frase(prima.p) && !c.dopo_taglio && !di_luogo && !(c.prima & ARTICOLO)) {
      bool ok = true;
      for (std::size_t k = da; k < a; ++k) ok = ok && !(corsa_[k].tratti & (COMUNE | PAROLA | LUOGO));
      presa = ok;
    }
  } else if (nomi == 1 && iniziali == 0) {
    const std::uint32_t t = tratti_unico;
    if ((t & DI_PERSONA) && !(t & COMUNE) && prima.p.forma == Forma::Capitale) {
      const bool comune = (t & PAROLA) != 0;
      if (inizio_frase(prima.p) || c.dopo_taglio) presa = !comune;
      else if (comune) presa = (t & (NOME | COGNOME)) && !(c.prima & ARTICOLO);
      else presa = true;
      if (di_luogo && !(t & NOME)) presa = false;
    }
  }
  if (!presa) {
    candida(da, a);
    return false;
  }

  EntityCategory cat = EntityCategory::NomeCompleto;
  if (nomi == 1) {
    const std::uint32_t t = tratti_unico;
    const bool nome = (t & DI_NOME) != 0, cognome = (t & DI_COGNOME) != 0;
    if (c.annuncio == Annuncio::Saluto) cat = nome || !cognome ? EntityCategory::Nome : EntityCategory::Cognome;
    else if (c.annuncio == Annuncio::Titolo || c.annuncio == Annuncio::Persona) cat = EntityCategory::Cognome;
    else cat = nome && !cognome ? EntityCategory::Nome : EntityCategory::Cognome;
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
      trovate_->back().categoria = EntityCategory::NomeCompleto;
      ultima_cognome_ = false;
      ultima_fine_ = fine;
      for (std::size_t k = da; k < a; ++k) {
        if (corsa_[k].hash != 0) parti_.try_emplace(corsa_[k].hash, EntityCategory::Nome);
      }
      return true;
    }
  }
  trovate_->push_back({inizio, fine, cat});
  ultima_cognome_ = nomi == 1 && cat == EntityCategory::Cognome && (tratti_unico & COGNOME) && !(tratti_unico & NOME);
  ultima_fine_ = fine;

  // Its words, for the later mentions.
  for (std::size_t k = da; k < a; ++k) {
    const Voce& v = corsa_[k];
    if (v.p.forma == Forma::Iniziale || (v.tratti & ROMANO) || ((v.tratti & PARTICELLA) && !(v.tratti & DI_PERSONA))) {
      continue;
    }
    if (v.p.fine - v.p.nucleo < 2 || v.hash == 0) continue;
    EntityCategory ruolo = cat;
    if (cat == EntityCategory::NomeCompleto) {
      const bool nome = v.tratti & DI_NOME, cognome = v.tratti & DI_COGNOME;
      ruolo = nome && !cognome ? EntityCategory::Nome
              : cognome && !nome ? EntityCategory::Cognome
              : (k + 1 == a ? EntityCategory::Cognome : EntityCategory::Nome);
    }
    parti_.try_emplace(v.hash, ruolo);
  }
  return true;
}

void Ricerca::seconda_passata(std::vector<Trovata>& trovate) {
  if (parti_.empty()) return;
  for (std::size_t i = 0; i < candidate_.size();) {
    auto it = parti_.find(candidate_[i].hash);
    if (it == parti_.end()) {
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
                       j - i >= 2 ? EntityCategory::NomeCompleto : it->second});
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
  for (const ListaIncorporata& lista : liste_incorporate()) r->vocabolari_.emplace_back(lista.nome);
  for (const std::string& f : file_vocabolari) r->vocabolari_.push_back(std::filesystem::path(f).stem().string());
  return r;
}

const std::vector<std::string>& RiconoscitoreNomi::vocabolari() const { return vocabolari_; }

void RiconoscitoreNomi::trova(std::string_view testo, Entities& trovati) const {
  std::vector<Trovata> trovate;
  Ricerca ricerca(testo, *lessico_);
  if (!utente_->vuoto()) {
    std::vector<Occorrenza> occorrenze;
    utente_->trova(testo, occorrenze);
    for (const Occorrenza& o : occorrenze) {
      EntityCategory cat = EntityCategory::NomeCompleto;
      const auto parole = utente_->parole_voce(o.voce);
      if (o.parole == 1) {
        const std::uint32_t t = lessico_->tratti(parole.front());
        cat = (t & DI_NOME) && !(t & DI_COGNOME) ? EntityCategory::Nome : EntityCategory::Cognome;
      }
      trovate.push_back({o.inizio, o.fine, cat});
      for (std::size_t k = 0; k < parole.size(); ++k) {
        const std::uint32_t t = lessico_->tratti(parole[k]);
        ricerca.nota_parola(parole[k], (t & DI_NOME) && !(t & DI_COGNOME) && k + 1 < parole.size()
                                           ? EntityCategory::Nome
                                           : EntityCategory::Cognome);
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
    DetectedEntity& e = trovati.emplace_back();
    std::memcpy(buffer, "nome_", 5);
    char* fine = std::to_chars(buffer + 5, buffer + sizeof buffer, k).ptr;
    e.id.assign(buffer, fine);
    const std::string_view tag = TAG[t.categoria == EntityCategory::Nome ? 0 : t.categoria == EntityCategory::Cognome ? 1 : 2];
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

}  // namespace karvelon::nomi
