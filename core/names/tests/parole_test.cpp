// The word reader and the word table are hand-made fast paths: each is
// checked here against its literal form on random input.
#include "parole.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "incorporati.hpp"
#include "karvelon/text/unicode.hpp"
#include "karvelon/text/utf8.hpp"
#include "lessico.hpp"

namespace karvelon::names {
namespace {

// Characters where the reader's classes and Unicode's agree: ASCII letters,
// digits and punctuation, Latin-1 and Latin Extended-A letters, the
// typographic apostrophe, the no-break space, Greek and Cyrillic capitals and
// small letters.
char32_t carattere_a_caso(std::mt19937& g) {
  static const std::u32string segni = U" \t\n,.;:!?'-\"()\u2019\u00A0";
  switch (g() % 6) {
    case 0: return segni[g() % segni.size()];
    case 1: return static_cast<char32_t>(U'0' + g() % 10);
    case 2: return static_cast<char32_t>((g() % 2 ? U'A' : U'a') + g() % 26);
    case 3: {
      const auto c = static_cast<char32_t>(0xC0 + g() % (0x180 - 0xC0));
      return c == 0xD7 || c == 0xF7 ? U'x' : c;
    }
    case 4: return static_cast<char32_t>(0x391 + g() % (0x3CA - 0x391));
    default: return static_cast<char32_t>(0x400 + g() % 0x50);
  }
}

bool lettera(char32_t c) { return text::is_alphabetic(c) && !text::is_number(c); }

struct ParolaLetterale {
  std::size_t inizio, fine;
  bool operator==(const ParolaLetterale&) const = default;
};

// The words as defined: maximal runs of letters and digits, with an
// apostrophe (ASCII or U+2019) or hyphen kept when a letter stands on each side.
std::vector<ParolaLetterale> parole_letterali(std::string_view t) {
  std::vector<char32_t> cp;
  std::vector<std::size_t> pos;
  for (std::size_t i = 0; i < t.size();) {
    std::size_t n = 0;
    cp.push_back(text::decode_at(t, i, n));
    pos.push_back(i);
    i += n;
  }
  pos.push_back(t.size());
  auto dentro = [&](std::size_t k) { return lettera(cp[k]) || text::is_number(cp[k]); };
  auto giunzione = [&](std::size_t k) {
    return (cp[k] == U'\'' || cp[k] == U'\u2019' || cp[k] == U'-') && k > 0 && k + 1 < cp.size() &&
           lettera(cp[k + 1]);
  };
  std::vector<ParolaLetterale> out;
  for (std::size_t k = 0; k < cp.size();) {
    if (!dentro(k)) {
      ++k;
      continue;
    }
    std::size_t j = k + 1;
    while (j < cp.size() && (dentro(j) || giunzione(j))) j += giunzione(j) ? 2 : 1;
    out.push_back({pos[k], pos[j]});
    k = j;
  }
  return out;
}

TEST(Lettore, ComeLaDefinizioneSuTestiACaso) {
  std::mt19937 g(20261213);
  for (int prova = 0; prova < 3000; ++prova) {
    std::string testo;
    const int n = static_cast<int>(1 + g() % 40);
    for (int i = 0; i < n; ++i) text::append_utf8(testo, carattere_a_caso(g));
    std::vector<ParolaLetterale> lette;
    Lettore l(testo);
    Parola p;
    while (l.prossima(p)) lette.push_back({p.inizio, p.fine - (p.forma == Forma::Iniziale)});
    ASSERT_EQ(lette, parole_letterali(testo)) << testo;
  }
}

// The shortcut from 64-byte masks against the reader a character at a time,
// field by field and position by position, on texts long enough for many
// windows: ASCII words of every form (initials, capitals, digits) among the
// characters the shortcut leaves to the other reader, read from the start
// and from random character boundaries.
TEST(Lettore, DaiBlocchiComeCaratterePerCarattere) {
  static const std::u32string ascii = U"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789   ..,,\n";
  std::mt19937 g(64);
  for (int prova = 0; prova < 4000; ++prova) {
    std::string testo;
    std::vector<std::size_t> confini;
    const int n = static_cast<int>(g() % 400);
    for (int i = 0; i < n; ++i) {
      confini.push_back(testo.size());
      text::append_utf8(testo, g() % 5 ? ascii[g() % ascii.size()] : carattere_a_caso(g));
    }
    confini.push_back(testo.size());
    for (int partenza = 0; partenza < 3; ++partenza) {
      const std::size_t da = partenza == 0 ? 0 : confini[g() % confini.size()];
      Lettore a(testo, da), b(testo, da);
      Parola pa, pb;
      for (;;) {
        const bool va = a.prossima(pa), vb = b.prossima_carattere_per_carattere(pb);
        ASSERT_EQ(va, vb) << testo << " da " << da;
        ASSERT_EQ(a.posizione(), b.posizione()) << testo << " da " << da;
        if (!va) break;
        ASSERT_EQ(pa.inizio, pb.inizio) << testo << " da " << da;
        ASSERT_EQ(pa.nucleo, pb.nucleo) << testo << " da " << da;
        ASSERT_EQ(pa.fine, pb.fine) << testo << " da " << da;
        ASSERT_EQ(pa.forma, pb.forma) << testo << " da " << da << " at " << pa.inizio;
        ASSERT_EQ(pa.intervallo, pb.intervallo) << testo << " da " << da << " at " << pa.inizio;
        ASSERT_EQ(pa.prefisso_maiuscolo, pb.prefisso_maiuscolo) << testo;
        ASSERT_EQ(pa.trattino, pb.trattino) << testo;
      }
    }
  }
}

// Texts made mostly of ASCII lowercase words and blanks, where the reader
// takes its shortcut: every field of every all-lowercase ASCII word must be
// what the definition gives (the gap's separators, the form).
TEST(Lettore, ParoleMinuscoleComeLaDefinizione) {
  static const std::u32string alfabeto = U"abcdefghijklmnopqrstuvwxyz          ,.;:!?\n\"'-A\u00E0\u2019\u00AB(0";
  auto bit = [](char32_t c) -> std::uint8_t {
    switch (c) {
      case U' ': return SPAZIO;
      case U'\n': return A_CAPO;
      case U',': return VIRGOLA;
      case U'.': case U'!': case U'?': return PUNTO;
      case U';': case U':': return PAUSA;
      case U'"': case U'\u00AB': return VIRGOLETTE;
      default: return SEGNO;
    }
  };
  std::mt19937 g(1213);
  for (int prova = 0; prova < 5000; ++prova) {
    std::u32string cp;
    for (int i = 0, n = static_cast<int>(1 + g() % 60); i < n; ++i) cp += alfabeto[g() % (g() % 4 ? 36 : alfabeto.size())];
    std::string testo;
    std::vector<std::size_t> pos;
    for (char32_t c : cp) {
      pos.push_back(testo.size());
      text::append_utf8(testo, c);
    }
    pos.push_back(testo.size());
    const std::vector<ParolaLetterale> attese = parole_letterali(testo);
    Lettore l(testo);
    Parola p;
    std::size_t k = 0, fine_prec = 0;
    while (l.prossima(p)) {
      ASSERT_LT(k, attese.size()) << testo;
      const ParolaLetterale& w = attese[k++];
      const std::string_view parola(testo.data() + w.inizio, w.fine - w.inizio);
      if (parola.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string_view::npos) {
        std::uint8_t intervallo = fine_prec == 0 ? INIZIO : 0;
        for (std::size_t c = 0; c < cp.size(); ++c) {
          if (pos[c] >= fine_prec && pos[c] < w.inizio) intervallo |= bit(cp[c]);
        }
        EXPECT_EQ(p.inizio, w.inizio) << testo;
        EXPECT_EQ(p.nucleo, w.inizio) << testo;
        EXPECT_EQ(p.fine, w.fine) << testo;
        EXPECT_EQ(p.forma, Forma::Minuscola) << testo;
        EXPECT_EQ(p.intervallo, intervallo) << testo;
        EXPECT_FALSE(p.trattino);
        EXPECT_FALSE(p.prefisso_maiuscolo);
      }
      fine_prec = p.fine;
    }
    ASSERT_EQ(k, attese.size()) << testo;
  }
}

TEST(Minuscolo, ComeIcuSuiCaratteriConMaiuscola) {
  std::mt19937 g(7);
  for (int prova = 0; prova < 20000; ++prova) {
    std::string parola;
    for (int i = 0, n = 1 + g() % 8; i < n; ++i) {
      char32_t c = carattere_a_caso(g);
      if (!lettera(c)) c = U'a';
      // Outside one-to-one lower-casing: İ (two characters), ĸ, ŉ, ſ (no capital pairs) and Σ
      // (its small form depends on the next letter).
      if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x17F || c == 0x3A2 || c == 0x3A3) c = U'b';
      text::append_utf8(parola, c);
    }
    char buffer[MAX_CHIAVE];
    const std::size_t n = minuscolo(parola, buffer, sizeof buffer);
    ASSERT_EQ(std::string(buffer, n), text::to_lower(parola)) << parola;
  }
}

TEST(Minuscolo, ApostrofoTipograficoComeQuelloAscii) {
  char buffer[MAX_CHIAVE];
  const std::size_t n = minuscolo("D\u2019Amico", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n), "d'amico");
  EXPECT_EQ(minuscolo(std::string(MAX_CHIAVE + 1, 'a'), buffer, sizeof buffer), 0u);
}

// Traits of the lists as a plain map: the word table must agree on every
// one-word entry and give no list trait to words the lists do not hold.
TEST(Lessico, ComeLeListeLetterali) {
  const auto lessico = Lessico::incorporato();
  const std::uint32_t bit[] = {NOME, COGNOME, NOME_ESTERO, COGNOME_ESTERO, COMUNE, COMUNE, PAROLA};
  const std::uint32_t di_lista =
      NOME | COGNOME | NOME_ESTERO | COGNOME_ESTERO | COMUNE | PAROLA | FRASE_LUOGO | PRIMA_DI_LUOGO;
  std::unordered_map<std::string, std::uint32_t> voci;
  std::unordered_set<std::string> parti;  // every word of every entry, one-word or not
  std::vector<std::string> tutte;
  std::size_t indice = 0;
  for (const ListaIncorporata& lista : liste_incorporate()) {
    ASSERT_LT(indice, std::size(bit));
    std::string_view resto = lista.righe;
    while (!resto.empty()) {
      const std::size_t a_capo = resto.find('\n');
      const std::string riga(resto.substr(0, a_capo));
      resto = a_capo == std::string_view::npos ? std::string_view() : resto.substr(a_capo + 1);
      if (riga.find_first_of(" '") == std::string::npos) {
        voci[riga] |= bit[indice];
        tutte.push_back(riga);
      } else if (bit[indice] == COMUNE) {
        voci[riga] |= FRASE_LUOGO;
        tutte.push_back(riga);
      }
      // Words split at blanks and apostrophes, and at blanks only ("sant'angelo" of "sant'angelo lodigiano").
      for (const char* separatori : {" '", " "}) {
        std::size_t inizio = 0;
        for (std::size_t i = 0; i <= riga.size(); ++i) {
          if (i == riga.size() || std::string_view(separatori).find(riga[i]) != std::string_view::npos) {
            parti.insert(riga.substr(inizio, i - inizio));
            inizio = i + 1;
          }
        }
      }
    }
    ++indice;
  }
  // Closed word classes may take the name traits away from function words; the rest must match.
  const std::uint32_t chiuse = FUNZIONE | PARTICELLA | SUFFISSO_TITOLO | ARTICOLO | LOCATIVO;
  for (const auto& [parola, tratti] : voci) {
    const std::uint32_t t = lessico->tratti(parola);
    const std::uint32_t attesi = (t & chiuse) ? tratti & ~DI_PERSONA : tratti;
    ASSERT_EQ(t & attesi, attesi) << parola;
  }
  std::mt19937 g(11);
  for (int prova = 0; prova < 200000; ++prova) {
    std::string w = tutte[g() % tutte.size()];
    switch (g() % 3) {
      case 0: w[g() % w.size()] = static_cast<char>('a' + g() % 26); break;
      case 1: w += static_cast<char>('a' + g() % 26); break;
      default: w = w.substr(0, 1 + g() % w.size()); break;
    }
    const std::uint32_t t = lessico->tratti(w);
    if (parti.contains(w) || voci.contains(w)) continue;  // an entry, or a word of a longer one
    ASSERT_EQ(t & di_lista, 0u) << w;
  }
}

// The built-in table is the one the build made from the lists: the same
// cells as the table made now from them (its literal form), and so the same
// answer for any word, listed, changed or made up.
TEST(Lessico, IncorporatoUgualeAQuelloDalleListe) {
  const auto incorporato = Lessico::incorporato();
  const auto dalle_liste = Lessico::dalle_liste();
  const auto a = incorporato->celle();
  const auto b = dalle_liste->celle();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "cella " << i;
  std::vector<std::string_view> righe;
  for (const ListaIncorporata& lista : liste_incorporate()) {
    std::size_t inizio = 0;
    for (std::size_t i = 0; i < lista.righe.size(); ++i)
      if (lista.righe[i] == '\n') {
        if (i > inizio) righe.push_back(lista.righe.substr(inizio, i - inizio));
        inizio = i + 1;
      }
  }
  std::mt19937 g(19);
  std::size_t noti = 0;
  for (int prova = 0; prova < 100000; ++prova) {
    std::string w(righe[g() % righe.size()]);
    switch (g() % 4) {
      case 0: w[g() % w.size()] = static_cast<char>('a' + g() % 26); break;
      case 1: w = w.substr(0, 1 + g() % w.size()); break;
      case 2: for (std::size_t k = g() % 12 + 1; k > 0; --k) w += static_cast<char>('a' + g() % 26); break;
      default: break;
    }
    const std::uint32_t t = incorporato->tratti(w);
    ASSERT_EQ(t, dalle_liste->tratti(w)) << w;
    noti += t != 0;
  }
  EXPECT_GT(noti, 0u);  // the words looked up were not all unknown
  // The lists' names written out with it are the lists', in order.
  std::vector<std::string_view> nomi;
  for (const ListaIncorporata& lista : liste_incorporate()) nomi.push_back(lista.nome);
  const auto scritti = nomi_liste_incorporate();
  EXPECT_EQ(std::vector<std::string_view>(scritti.begin(), scritti.end()), nomi);
}

// `Lessico::cerca` folds ASCII words eight bytes at a time; its literal form
// folds with `minuscolo`, hashes with `hash_chiave` and looks the key up, a
// hyphenated word unknown as a whole by its parts.
Lessico::Esito cerca_letterale(const Lessico& lessico, std::string_view parola) {
  char buffer[MAX_CHIAVE];
  const std::size_t n = minuscolo(parola, buffer, sizeof buffer);
  if (n == 0) return {};
  const std::string_view chiave(buffer, n);
  const std::uint32_t t = lessico.tratti(chiave);
  if (t != 0 || chiave.find('-') == std::string_view::npos) return {t, hash_chiave(chiave)};
  std::size_t inizio = 0;
  bool persona = true, luogo = true;
  for (std::size_t i = 0; i <= chiave.size(); ++i) {
    if (i == chiave.size() || chiave[i] == '-') {
      const std::uint32_t parte = lessico.tratti(chiave.substr(inizio, i - inizio));
      persona = persona && (parte & DI_PERSONA);
      luogo = luogo && (parte & (COMUNE | LUOGO));
      inizio = i + 1;
    }
  }
  return {luogo ? COMUNE : persona ? COGNOME : 0u, hash_chiave(chiave)};
}

TEST(Lessico, CercaUgualeAllaFormaLetterale) {
  const auto lessico = Lessico::incorporato();
  std::mt19937 g(2026);
  // Listed words with their case changed, cut, glued with hyphens, and random bytes of every kind.
  std::vector<std::string> parole;
  for (const ListaIncorporata& lista : liste_incorporate()) {
    std::size_t inizio = 0;
    for (std::size_t i = 0; i < lista.righe.size() && parole.size() < 200000; ++i) {
      if (lista.righe[i] != '\n') continue;
      if (g() % 8 == 0) parole.emplace_back(lista.righe.substr(inizio, i - inizio));
      inizio = i + 1;
    }
  }
  const std::string bytes = "aZ-'.0\x80\xC3\xA8\xE2\x80\x99 ";
  for (int prova = 0; prova < 300000; ++prova) {
    std::string w = parole[g() % parole.size()];
    switch (g() % 6) {
      case 0: for (char& c : w) if (g() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32); break;
      case 1: w += "-" + parole[g() % parole.size()]; break;
      case 2: w = w.substr(0, g() % (w.size() + 1)); break;
      case 3: w.insert(g() % (w.size() + 1), 1, bytes[g() % bytes.size()]); break;
      case 4: w = std::string(g() % 80, static_cast<char>('A' + g() % 26)); break;
      default: break;
    }
    const Lessico::Esito veloce = lessico->cerca(w);
    const Lessico::Esito letterale = cerca_letterale(*lessico, w);
    ASSERT_EQ(veloce.tratti, letterale.tratti) << w;
    ASSERT_EQ(veloce.hash, letterale.hash) << w;
  }
}

}  // namespace
}  // namespace karvelon::names
