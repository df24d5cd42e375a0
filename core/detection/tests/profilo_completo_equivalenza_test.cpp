// The full profile against two references: the default scan, whose findings
// it keeps (same span, same category) outside the listed mends, and the
// literal forms of its readers' fast paths (each reader tried at every byte
// of the text, left to right), on random texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "annunciati.hpp"
#include "completo/ancore.hpp"
#include "completo/cap_completo.hpp"
#include "completo/categorie.hpp"
#include "completo/carta_completa.hpp"
#include "completo/codice_fiscale_completo.hpp"
#include "completo/email_completa.hpp"
#include "completo/iban_completo.hpp"
#include "completo/parole.hpp"
#include "completo/partita_iva_completa.hpp"
#include "completo/regola.hpp"
#include "completo/telefono_completo.hpp"
#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/detection/scan.hpp"
#include "pipeline.hpp"
#include "rules/cap.hpp"
#include "rules/carta_credito.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/iban.hpp"
#include "rules/partita_iva.hpp"
#include "rules/telefono.hpp"
#include "test_support.hpp"

namespace karvelon::detection::completo {
namespace {

std::string documento(std::mt19937& rng, const std::vector<std::string_view>& pezzi, int quanti) {
  static constexpr std::string_view GIUNTE[] = {" ", "\n", ", ", " - ", "\n\n", ". "};
  std::string out;
  for (int i = 0; i < quanti; ++i) {
    out += pezzi[rng() % pezzi.size()];
    out += GIUNTE[rng() % std::size(GIUNTE)];
  }
  return out;
}

// Fragments with what the default finds, none of them one of the mends.
const std::vector<std::string_view> PEZZI_DEFAULT = {
    "C.F. RSSMRA85T10A562S",       "codice fiscale: SRPMLN55P60G224H", "P.IVA 12345678903",
    "Partita IVA 12345678900",     "IBAN IT60X0542811101000000123456", "mario.rossi@example.com",
    "PEC: studio@pec.it",          "Tel. 06 1234567",                  "+39 333 1234567",
    "Cell: 333-1234567",           "Via Roma 1, 00100 Roma",           "CAP 20121",
    "c.a.p.: 00184",               "carta 4111111111111111",           "cod. fisc. rssmra85t10a562s",
    "Gentile cliente,",            "la presente per comunicarle",      "fattura del 12/03/2024",
    "importo € 1.234,56",          "Milano",                           "cordiali saluti",
    "IT69A1234512345000000000001", "telefono 0612345678",              "Viale Monza 3 20127 Milano",
};

TEST(ProfiloCompletoEquivalenza, KeepsEveryDefaultFinding) {
  std::mt19937 rng(20261213);
  for (int prova = 0; prova < 3000; ++prova) {
    const std::string testo = documento(rng, PEZZI_DEFAULT, 1 + static_cast<int>(rng() % 10));
    const shared_types::Entities base = scan_da_scansione(testo);
    const shared_types::Entities completo = scan_completo(testo);
    for (const shared_types::DetectedEntity& e : base) {
      const bool tenuta = std::any_of(completo.begin(), completo.end(), [&](const shared_types::DetectedEntity& c) {
        return c.start == e.start && c.end == e.end && c.category == e.category;
      });
      ASSERT_TRUE(tenuta) << e << " in:\n" << testo;
    }
  }
}

// The mends: what the default reports here and the full profile does not,
// or reports as another category.
struct Mend {
  std::string testo;
  std::string valore;
  shared_types::EntityCategory nel_default;
  std::optional<shared_types::EntityCategory> nel_completo;
};

TEST(ProfiloCompletoEquivalenza, Mends) {
  const std::vector<Mend> mends = {
      {"info@respectful.it", "info@respectful.it", shared_types::EntityCategory::Pec, shared_types::EntityCategory::Email},
      {"mario@legalmail.it", "mario@legalmail.it", shared_types::EntityCategory::Email, shared_types::EntityCategory::Pec},
      {"Hotel 06 123456", "06 123456", shared_types::EntityCategory::Telefono, std::nullopt},
      {"Vercelli 06 123456", "06 123456", shared_types::EntityCategory::Telefono, std::nullopt},
      {"Telaio 06 123456", "06 123456", shared_types::EntityCategory::Telefono, std::nullopt},
      {"EAN 8001234567972", "8001234567972", shared_types::EntityCategory::CartaCredito, std::nullopt},
      {"avviso 301000000012345676", "301000000012345676", shared_types::EntityCategory::CartaCredito, std::nullopt},
      {"art. 12345678900", "12345678900", shared_types::EntityCategory::PartitaIva, std::nullopt},
  };
  for (const Mend& m : mends) {
    auto con_valore = [&](const shared_types::Entities& l) -> std::optional<shared_types::EntityCategory> {
      for (const shared_types::DetectedEntity& e : l)
        if (e.text == m.valore) return e.category;
      return std::nullopt;
    };
    EXPECT_EQ(con_valore(scan_da_scansione(m.testo)), m.nel_default) << m.testo;
    EXPECT_EQ(con_valore(scan_completo(m.testo)), m.nel_completo) << m.testo;
  }
}

// Random texts made of the pieces the readers look for.
const std::vector<std::string_view> PEZZI_LETTORI = {
    "IT", "it", "60", "X", "054", "2811", "1010", "0000", "0123", "456", "45G", "I", "O", " ", " ", "\n", ".", "-", "/",
    "(", ")", "+", "+39", "0039", "(+39)", "347", "06", "02", "1234567", "12", "34", "567", "800", "4111", "1111",
    "3782", "822463", "10005", "RSS", "MRA", "85T10", "A562S", "R", "S", "M", "A", "8", "5", "T", "1", "0", "rss",
    "mra", "85t10", "a562s", "tel ", "Tel. ", "hotel ", "fattura n. ", "P.IVA ", "123", "789", "03", "V.le ", "Via ",
    "20121", "2O121", "O0184", "0O184", " Milano", " (RM)", " Roma (RM)", "Roma", "€ ", "carta ", "EAN ", "\xC3\xA8",
    "l", "B", "41l1", "S111", "1O", ". ", "2012", "4012 1", "42 121", "2O12.1", "16/C, ", "snc ",
};

shared_types::Entities esegui(Trova regola, std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  const ParoleLunghe parole = raccogli_parole(*valido);
  const Richiesta richiesta{*valido, nullptr, &parole};
  Raccolta raccolta;
  regola(richiesta, raccolta);
  shared_types::Entities out;
  for (std::size_t i = 0; i < raccolta.size(); ++i) raccolta.costruisci(i, testo, out);
  return out;
}

std::vector<text::Match> spans(const shared_types::Entities& l) {
  std::vector<text::Match> out;
  for (const shared_types::DetectedEntity& e : l) out.push_back({e.start, e.end});
  return out;
}

// The default rule's spans from a full-profile rule's run-based list.
std::vector<text::Match> spans(const std::vector<ParolaGiudicata>& l) {
  std::vector<text::Match> out;
  for (const ParolaGiudicata& p : l) out.push_back(p.span);
  return out;
}

std::vector<text::Match> ordinate(std::vector<text::Match> v) {
  std::stable_sort(v.begin(), v.end(), [](const text::Match& a, const text::Match& b) { return a.start < b.start; });
  return v;
}

bool inizio_di_parola(std::string_view t, std::size_t i) { return i == 0 || !di_parola(t, i - 1); }

bool continua_un_numero(std::string_view t, std::size_t i, std::string_view separatori) {
  return i >= 2 && separatori.find(t[i - 1]) != std::string_view::npos && cifra(t[i - 2]);
}

// Literal forms: every byte is a possible start, left to right; a found form
// is skipped over.
std::vector<text::Match> iban_letterale(std::string_view t, const std::vector<text::Match>& regola) {
  std::vector<text::Match> out = regola;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if ((t[i] != 'I' && t[i] != 'i') || (t[i + 1] != 'T' && t[i + 1] != 't') || !inizio_di_parola(t, i)) continue;
    bool cifra_vicina = false;
    for (std::size_t k = i + 2; k < std::min(t.size(), i + 5); ++k) cifra_vicina = cifra_vicina || cifra(t[k]);
    if (!cifra_vicina) continue;
    const auto l = leggi_iban(t, i);
    if (!l || !l->validato) continue;
    if (std::none_of(regola.begin(), regola.end(), [&](const text::Match& m) { return m.start == i; })) out.push_back(l->span);
    i = l->span.end - 1;
  }
  return ordinate(out);
}

std::vector<text::Match> cf_letterale(std::string_view t, const std::vector<text::Match>& regola) {
  std::vector<text::Match> out = regola;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!lettera(t[i]) || !inizio_di_parola(t, i)) continue;
    if (std::any_of(regola.begin(), regola.end(), [&](const text::Match& m) { return m.start == i; })) continue;
    if (const auto m = leggi_codice_fiscale(t, i)) {
      out.push_back(*m);
      i = m->end - 1;
    }
  }
  return ordinate(out);
}

std::vector<text::Match> carte_a_gruppi_letterale(std::string_view t) {
  std::vector<text::Match> out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!cifra(t[i]) || !inizio_di_parola(t, i) || continua_un_numero(t, i, " -")) continue;
    if (i + 5 >= t.size() || (t[i + 4] != ' ' && t[i + 4] != '-')) continue;
    if (const auto m = leggi_carta_a_gruppi(t, i)) {
      out.push_back(*m);
      i = m->end - 1;
    }
  }
  return out;
}

// Misread card numbers, announced, at every start a reader could take.
std::vector<text::Match> carte_lette_male_letterale(std::string_view t) {
  std::vector<text::Match> out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (cifra_letta(t[i]) < 0 || !(cifra(t[i]) || (i + 1 < t.size() && cifra(t[i + 1])))) continue;
    if (!inizio_di_parola(t, i)) continue;
    if (continua_un_numero_letto(t, i)) continue;
    if (const auto m = leggi_carta_letta_male(t, i)) {
      if (carta_annunciata(t, m->start)) out.push_back(*m);
      i = m->end - 1;
    }
  }
  return out;
}

std::vector<text::Match> telefoni_letterale(std::string_view t) {
  std::vector<text::Match> out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool inizio = cifra(t[i]) || ((t[i] == '+' || t[i] == '(') && i + 1 < t.size() && cifra(t[i + 1])) ||
                        (t[i] == '(' && i + 2 < t.size() && t[i + 1] == '+' && cifra(t[i + 2]));
    if (!inizio) continue;
    if (i > 0 && (di_parola(t, i - 1) || t[i - 1] == '+')) continue;
    if (continua_un_numero(t, i, " .-/")) continue;
    const auto n = leggi_numero(t, i);
    if (!n) continue;
    if (n->internazionale || annunciato_come_telefono(t, i) || (n->forma_certa && !preceduto_da_non_telefono(t, i))) {
      out.push_back(n->span);
      i = n->span.end - 1;
    }
  }
  return out;
}

// Misread numbers, believed, at every start a reader could take.
std::vector<text::Match> telefoni_letti_male_letterale(std::string_view t) {
  std::vector<text::Match> out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!inizio_numero_letto_male(t, i)) continue;
    if (const auto n = leggi_numero_letto_male(t, i)) {
      if (letto_male_creduto(t, i, *n)) out.push_back(n->span);
      i = n->span.end - 1;
    }
  }
  return out;
}

// Partite IVA as text recognition leaves them: the reader tried at every
// start of a word, leftmost first.
std::vector<text::Match> piva_lette_male_letterale(std::string_view t) {
  std::vector<text::Match> out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!inizio_di_parola(t, i)) continue;
    if (const auto m = partita_iva_letta_male_a(t, i)) {
      out.push_back(*m);
      i = m->end - 1;
    }
  }
  return out;
}

std::vector<text::Match> cap_letti_male_letterale(std::string_view t) {
  std::vector<text::Match> out;
  for (std::size_t s = 0; s + 5 <= t.size(); ++s) {
    if ((s > 0 && di_parola(t, s - 1)) || (s + 5 < t.size() && di_parola(t, s + 5))) continue;
    const std::string_view c = t.substr(s, 5);
    if (!forma_di_cap(c) || std::all_of(c.begin(), c.end(), cifra)) continue;
    if (sembra_un_cap_completo(t, s, s + 5)) {
      out.push_back({s, s + 5});
      s += 4;
    }
  }
  return out;
}

std::vector<text::Match> cap_spezzati_letterale(std::string_view t) {
  std::vector<text::Match> out;
  for (std::size_t s = 0; s < t.size(); ++s) {
    if (cap_spezzato_continua(t, s)) continue;
    if (const auto m = leggi_cap_spezzato(t, s)) {
      if (sembra_un_cap_completo(t, m->start, m->end)) out.push_back(*m);
      s = m->end - 1;
    }
  }
  return out;
}

std::vector<std::tuple<std::size_t, std::size_t, bool>> giudicate(const std::vector<ParolaGiudicata>& l) {
  std::vector<std::tuple<std::size_t, std::size_t, bool>> out;
  for (const ParolaGiudicata& p : l) out.emplace_back(p.span.start, p.span.end, p.validato);
  return out;
}

// The bytes a run of digits keeps are the text's, near the text's start
// too (where fewer than four bytes precede the run).
TEST(ProfiloCompletoEquivalenza, RunKeptBytesEqualTheText) {
  std::mt19937 rng(53);
  for (int prova = 0; prova < 5000; ++prova) {
    std::string testo;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) testo += PEZZI_LETTORI[rng() % PEZZI_LETTORI.size()];
    const auto valido = text::ValidUtf8::check(testo);
    ASSERT_TRUE(valido);
    for (const RunCifre& run : raccogli_parole(*valido).inizi_cifre) {
      const std::size_t da = run.p >= 6 ? run.p - 6 : 0;
      for (std::size_t x = da; x < std::min(testo.size(), run.p + 3); ++x)
        ASSERT_EQ(run.byte_a(testo, x), testo[x]) << x << " in [" << testo << "]";
    }
  }
}

// The phone rule's kept answers to "announced?" are the function's, asked in
// sweeps of nondecreasing starts (as the rule asks) and in any order.
TEST(ProfiloCompletoEquivalenza, KeptPhoneAnswersEqualTheFunction) {
  std::mt19937 rng(29);
  for (int prova = 0; prova < 2000; ++prova) {
    std::string testo;
    const int n = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) testo += PEZZI_LETTORI[rng() % PEZZI_LETTORI.size()];
    AnnunciTelefono annunci(testo);
    const int giri = 1 + static_cast<int>(rng() % 4);
    for (int g = 0; g < giri; ++g) {
      std::vector<std::size_t> starts;
      const int quanti = static_cast<int>(rng() % 30);
      for (int q = 0; q < quanti; ++q) starts.push_back(rng() % testo.size());
      if (rng() % 4 != 0) std::sort(starts.begin(), starts.end());
      for (std::size_t s : starts)
        ASSERT_EQ(annunci(s), annunciato_come_telefono(testo, s)) << s << " in:\n" << testo;
      annunci.nuovo_giro();
    }
  }
}

// "Announced as a phone?" looking up only the words that may open a phone
// word (alone or as the first of two) answers as looking up every word, at
// every start of texts of phone words, pairs, their halves and other words.
TEST(ProfiloCompletoEquivalenza, PhoneWordsLookedUpOnlyWhereTheyMayOpen) {
  const std::vector<std::string_view> pezzi = {
      "numero verde", "numero", "verde", "per urgenze", "per", "urgenze", "mio numero", "mio", "Numero Verde",
      "tel", "Tel.", "TELEFONO", "cell", "cellulare", "hotel", "ufficio", "Ufficio", "fax", "n.", "nr", "fattura",
      "rea", "Dott.", "Contattare", "chiamami", "mobile", "m.", "t", "ph", "sms", "whatsapp", "recapiti",
      "precisamente", "abcdefghijklmnopqrstuvwxyz", "numeroverdeperurgenzemionumero", "verdeverdeverdeverdeverd",
      "\xC3\xA8", "citt\xC3\xA0", "\xC3\x88tel", "347", "1234567", "06", "+39", "(", ")", " ", " ", " ", "  ", ":", ".",
      ". ", "!", "?", ";", ",", "\n", "\n\n", "-", "/", "A", "Z", "x",
  };
  std::mt19937 rng(53);
  for (int prova = 0; prova < 3000; ++prova) {
    std::string testo;
    const int n = 1 + static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k) testo += pezzi[rng() % pezzi.size()];
    for (std::size_t s = 0; s < testo.size(); ++s)
      ASSERT_EQ(annunciato_come_telefono(testo, s), annunciato_come_telefono_parola_per_parola(testo, s))
          << s << " in:\n" << testo;
  }
}

// Every field of the runs of digits.
std::vector<std::tuple<std::size_t, std::uint32_t, char, unsigned, char>> runs_di(const std::vector<RunCifre>& runs) {
  std::vector<std::tuple<std::size_t, std::uint32_t, char, unsigned, char>> out;
  for (const RunCifre& r : runs) out.emplace_back(r.p, r.prima, r.primo, r.lunghezza, r.dopo);
  return out;
}

// The profile's one walk over the words gathers what the separate walks do.
TEST(ProfiloCompletoEquivalenza, OneWalkEqualsTheSeparateOnes) {
  std::mt19937 rng(11);
  for (int prova = 0; prova < 5000; ++prova) {
    std::string testo;
    const int n = 1 + static_cast<int>(rng() % 60);
    for (int k = 0; k < n; ++k) testo += PEZZI_LETTORI[rng() % PEZZI_LETTORI.size()];
    const auto valido = text::ValidUtf8::check(testo);
    ASSERT_TRUE(valido);
    const ParoleLunghe separate = raccogli_parole(*valido);
    ParoleLunghe insieme;
    const Posti posti(*valido, &insieme);
    raccogli_email(*valido, insieme);
    ASSERT_EQ(giudicate(insieme.cf), giudicate(separate.cf)) << testo;
    ASSERT_EQ(giudicate(insieme.pi), giudicate(separate.pi)) << testo;
    ASSERT_EQ(giudicate(insieme.iban), giudicate(separate.iban)) << testo;
    ASSERT_EQ(giudicate(insieme.carta), giudicate(separate.carta)) << testo;
    ASSERT_EQ(insieme.tredici, separate.tredici) << testo;
    ASSERT_EQ(insieme.indirizzi_email, separate.indirizzi_email) << testo;
    ASSERT_EQ(runs_di(insieme.inizi_cifre), runs_di(separate.inizi_cifre)) << testo;
    const Posti soli(*valido);
    ASSERT_EQ(posti.indirizzo, soli.indirizzo) << testo;
    ASSERT_EQ(posti.data_nascita, soli.data_nascita) << testo;
    ASSERT_EQ(posti.maiuscole, soli.maiuscole) << testo;
    ASSERT_EQ(posti.targa, soli.targa) << testo;
    ASSERT_EQ(posti.tessera, soli.tessera) << testo;
    ASSERT_EQ(posti.ip, soli.ip) << testo;
  }
}

// The pieces of the random texts the walks over word starts are compared on.
const std::vector<std::string_view>& pezzi_dei_posti() {
  static const std::vector<std::string_view> pezzi = {
      "Via ", "via ", "V.le ", "p.zza ", "Corso ", "c.so ", "nato il ", "nata a Roma il ", "data di nascita: ",
      "d. ", "DN ", "12/03/1980", "1.2.1990", "AB 123 CD", "AB123CD", "5B 12 3CD", "8O123", "CA12345AB", "8038000",
      "80380001234567890123", "192.168.0.1", "l0.0.0.1", "O.1.2.3", "fe80::1", "2001:db8::", "abcd:", "a:b", "dead.", "1 2 3 .4.5.6", "1 9 2 .1 6 8 .0 .1", "fe 80 :1::", "ab.cd 1:",
      "2001 db8:",
      "Ab1", "AB", "A", "Z9", "5", "8", "B", "n", "d", "da", "N.", "X", "_", "_A1", "\xC3\xA8", "\xC3\x88" "A1",
      "\xE2\x82\xAC" "5", "\xE2\x80\x99" "AB12", "\xCE\xB1" "B2", "1", "22", "333", "4444", ":", ".", " ", "  ", "\n", ",",
      "-", "/", "Milano ", "123 ", "IT60X0542811101000000123456", "RSSMRA85T10A562S", "4111 1111 1111 1111 ",
      "abcdefghijkl", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz0123456789AB",
      "responsabilit\xC3\xA0", "RSSMRA85T10\xC3\x88" "562S", "0123456789", "\xE4\xB8\xAD\xE6\x96\x87" "12345",
      "\xF0\x9F\x98\x80" "IT60X054", "\xE2\x80\x94", "\xCC\x81" "ABCDEFGHIJK", "ab\xC2\xB2" "cdefghij",
  };
  return pezzi;
}

// Up to `pezzi_al_piu` pieces, now and then any printable ASCII byte instead.
std::string testo_a_caso(std::mt19937& rng, const std::vector<std::string_view>& pezzi, unsigned pezzi_al_piu) {
  std::string testo;
  const unsigned n = 1 + static_cast<unsigned>(rng() % pezzi_al_piu);
  for (unsigned k = 0; k < n; ++k) {
    if (rng() % 5 == 0) testo += static_cast<char>(0x20 + rng() % 0x5F);  // any printable ASCII byte
    else testo += pezzi[rng() % pezzi.size()];
  }
  return testo;
}

// The places and long runs of a walk at some width against those of the
// word-by-word walk.
void stessi_posti(const Posti& veloci, const ParoleLunghe& blocchi, const Posti& attesi, const ParoleLunghe& parole,
                  const std::string& testo) {
  ASSERT_EQ(veloci.indirizzo, attesi.indirizzo) << testo;
  ASSERT_EQ(veloci.data_nascita, attesi.data_nascita) << testo;
  ASSERT_EQ(veloci.maiuscole, attesi.maiuscole) << testo;
  ASSERT_EQ(veloci.targa, attesi.targa) << testo;
  ASSERT_EQ(veloci.tessera, attesi.tessera) << testo;
  ASSERT_EQ(veloci.ip, attesi.ip) << testo;
  ASSERT_EQ(giudicate(blocchi.cf), giudicate(parole.cf)) << testo;
  ASSERT_EQ(giudicate(blocchi.pi), giudicate(parole.pi)) << testo;
  ASSERT_EQ(giudicate(blocchi.iban), giudicate(parole.iban)) << testo;
  ASSERT_EQ(giudicate(blocchi.carta), giudicate(parole.carta)) << testo;
  ASSERT_EQ(blocchi.tredici, parole.tredici) << testo;
  ASSERT_EQ(runs_di(blocchi.inizi_cifre), runs_di(parole.inizi_cifre)) << testo;
}

// The walk over word starts by blocks finds the places the walk over every
// word does, and gathers the same long runs: random texts of the pieces the
// category rules look for, of bytes of every kind (word characters outside
// ASCII before a start, "_", colons and full stops near one), long enough
// to cross several 64-byte blocks.
TEST(ProfiloCompletoEquivalenza, PostiByBlocksEqualWordByWord) {
  const std::vector<std::string_view>& pezzi = pezzi_dei_posti();
  std::mt19937 rng(23);
  for (int prova = 0; prova < 4000; ++prova) {
    const std::string testo = testo_a_caso(rng, pezzi, 90);
    const auto valido = text::ValidUtf8::check(testo);
    ASSERT_TRUE(valido);
    ParoleLunghe parole;
    const Posti attesi = Posti::parola_per_parola(*valido, &parole);
    // Each width of the block classification this processor has.
    for (const text::BlockSteps passo : text::ALL_BLOCK_STEPS) {
      if (!text::block_steps_available(passo)) continue;
      SCOPED_TRACE(static_cast<int>(passo));
      ParoleLunghe blocchi;
      const Posti veloci(*valido, &blocchi, passo);
      ASSERT_NO_FATAL_FAILURE(stessi_posti(veloci, blocchi, attesi, parole, testo));
    }
  }
}

// The same for every width of the walk's own block classification this
// processor has (sixty-four bytes in one step among them): the places and
// the long runs of the walk over every word, on random texts of the same
// pieces, long enough to cross several blocks and to end inside one.
TEST(ProfiloCompletoEquivalenza, PostiEveryWidthEqualsWordByWord) {
  // The shared pieces, labels that announce a codice fiscale with the bytes
  // around them that a label search looks at, and addresses written with
  // markers and their brackets.
  std::vector<std::string_view> pezzi = pezzi_dei_posti();
  for (std::string_view etichetta : {"C.F. ", "c.f.", "CF: ", "cf ", "Cod. Fisc. ", "codice fiscale ", "Codice Fiscale: ",
                                     "c", "C", "_c", "_C.F. ", "9cf ", "\xC3\xA8" "cf ", "\xCE\xB1" "C.F. ", "co", "cod",
                                     "mario.rossi[at]example[dot]it ", "anna (at) pec.it", "x{AT}y.com", "[at]", " at ",
                                     "]", ")", "}", "(", "[", "{"})
    pezzi.push_back(etichetta);
  std::mt19937 rng(31);
  for (int prova = 0; prova < 4000; ++prova) {
    const std::string testo = testo_a_caso(rng, pezzi, 120);
    const auto valido = text::ValidUtf8::check(testo);
    ASSERT_TRUE(valido);
    ParoleLunghe parole;
    const Posti attesi = Posti::parola_per_parola(*valido, &parole);
    for (const PassoPosti passo : TUTTI_I_PASSI) {
      if (!passo_disponibile(passo)) continue;
      SCOPED_TRACE(static_cast<int>(passo));
      ParoleLunghe blocchi;
      const Posti veloci(*valido, &blocchi, passo);
      ASSERT_NO_FATAL_FAILURE(stessi_posti(veloci, blocchi, attesi, parole, testo));
      ASSERT_TRUE(blocchi.posti_raccolti);
      ASSERT_EQ(blocchi.c_libere, parole.c_libere) << testo;
      ASSERT_EQ(blocchi.chiuse, parole.chiuse) << testo;
      ASSERT_EQ(blocchi.telefoni, parole.telefoni) << testo;
      // The masked addresses read from those brackets are those read from
      // the brackets the reader finds itself.
      ASSERT_EQ(indirizzi_mascherati(testo, blocchi.chiuse), indirizzi_mascherati(testo)) << testo;
      // The label search fed those places finds what it finds on its own.
      RicercaEtichette ricerca(testo);
      for (const std::size_t c : blocchi.c_libere) ricerca.c_libera(c);
      ASSERT_EQ(ricerca.spans(), spans_annunciati(*valido)) << testo;
    }
  }
}

// The block classifications of every width this processor has mark each
// byte as the literal classes do: every byte value at every place of a
// block, and blocks cut short by the text's end (through the places of
// texts made of one byte value between capitals, digits and blanks).
TEST(ProfiloCompletoEquivalenza, PostiEveryWidthOnEveryByteValue) {
  for (int b = 1; b < 256; ++b) {
    for (std::size_t lunghezza : {1u, 63u, 64u, 65u, 130u}) {
      std::string testo;
      for (std::size_t i = 0; i < lunghezza; ++i) {
        switch (i % 5) {
          case 0: testo += 'A'; break;
          case 1: testo += static_cast<char>(b); break;
          case 2: testo += (i % 2 == 0) ? '1' : ' '; break;
          case 3: testo += static_cast<char>(b); break;
          default: testo += (i % 3 == 0) ? ':' : '.'; break;
        }
      }
      const auto valido = text::ValidUtf8::check(testo);
      if (!valido) continue;  // a byte that is no character alone
      ParoleLunghe parole;
      const Posti attesi = Posti::parola_per_parola(*valido, &parole);
      for (const PassoPosti passo : TUTTI_I_PASSI) {
        if (!passo_disponibile(passo)) continue;
        ParoleLunghe blocchi;
        const Posti veloci(*valido, &blocchi, passo);
        ASSERT_EQ(veloci.maiuscole, attesi.maiuscole) << b << " " << lunghezza;
        ASSERT_EQ(veloci.targa, attesi.targa) << b << " " << lunghezza;
        ASSERT_EQ(veloci.ip, attesi.ip) << b << " " << lunghezza;
        ASSERT_EQ(veloci.indirizzo, attesi.indirizzo) << b << " " << lunghezza;
        ASSERT_EQ(runs_di(blocchi.inizi_cifre), runs_di(parole.inizi_cifre)) << b << " " << lunghezza;
        ASSERT_EQ(blocchi.c_libere, parole.c_libere) << b << " " << lunghezza;
        ASSERT_EQ(blocchi.chiuse, parole.chiuse) << b << " " << lunghezza;
      }
    }
  }
}

// The default postal-code rule's matches read from the runs of digits the
// walk gathers are those of its own pass: random texts of runs of four to
// six digits, with word characters outside ASCII (digits and letters), "_",
// letters and blanks around them, over several blocks.
TEST(ProfiloCompletoEquivalenza, CapMatchesFromRunsEqualTheRulesOwnPass) {
  const std::vector<std::string_view> pezzi = {
      "1234", "12345", "123456", "00100", "20121", " ", "  ", "\n", "-", ",", ".", "_", "a", "Z", "CAP ",
      "\xC3\xA8", "\xD9\xA3", "\xEF\xBC\x95", "\xE2\x82\xAC", "\xC2\xA0", "(MI)", "/", "x12345y",
  };
  std::mt19937 rng(41);
  for (int prova = 0; prova < 3000; ++prova) {
    std::string testo;
    const int n = 1 + static_cast<int>(rng() % 60);
    for (int k = 0; k < n; ++k) testo += pezzi[rng() % pezzi.size()];
    const auto valido = text::ValidUtf8::check(testo);
    ASSERT_TRUE(valido);
    const std::vector<text::Match> attese = corrispondenze_cap(*valido);
    ParoleLunghe parole;
    const Posti posti(*valido, &parole);
    ASSERT_EQ(corrispondenze_cap_dai_run(*valido, parole.inizi_cifre), attese) << testo;
    ASSERT_EQ(corrispondenze_cap_dai_run(*valido, raccogli_parole(*valido).inizi_cifre), attese) << testo;
  }
}

// The default phone rule's matches found by the walk of Posti (each width
// this processor has) are those of the rule's own pass: random texts of
// numbers as written and as broken, runs of digits and of bytes outside
// ASCII (digits of other scripts, symbols), separators and letters, over
// several blocks, so that stretches cross blocks and end inside them.
TEST(ProfiloCompletoEquivalenza, PhoneMatchesFromTheWalkEqualTheRulesOwnPass) {
  const std::vector<std::string_view> pezzi = {
      "+39 347 1234567", "347 123 4567", "02-1234 5678", "0039 06 1234567", "06/1234567", "3471234567", "123456",
      "12345", "1", "22", " ", "  ", "\t", "\n", "-", "+", ".", "/", "a", "Tel: ", "\xD9\xA3\xD9\xA3\xD9\xA3",
      "\xEF\xBC\x95", "\xE2\x82\xAC", "\xC3\xA8", "\xC2\xA0", "(", ")",
      "0123456789012345678901234567890123456789012345678901234567890123456789",
  };
  std::mt19937 rng(43);
  for (int prova = 0; prova < 3000; ++prova) {
    std::string testo;
    const int n = 1 + static_cast<int>(rng() % 70);
    for (int k = 0; k < n; ++k) testo += pezzi[rng() % pezzi.size()];
    const auto valido = text::ValidUtf8::check(testo);
    ASSERT_TRUE(valido);
    const std::vector<text::Match> attese = corrispondenze_telefono(*valido);
    for (const PassoPosti passo : TUTTI_I_PASSI) {
      if (!passo_disponibile(passo)) continue;
      SCOPED_TRACE(static_cast<int>(passo));
      ParoleLunghe parole;
      const Posti posti(*valido, &parole, passo);
      ASSERT_EQ(parole.telefoni, attese) << testo;
    }
  }
}

// The sentence start found sixteen bytes a step is the byte-by-byte walk's,
// from every byte of random texts of the bytes that may end a sentence,
// words of every length before a full stop, capitals after it, line feeds
// with and without letters between them, and bytes outside ASCII, long
// enough that the 100-byte window ends inside a word and inside a block.
TEST(ProfiloCompletoEquivalenza, SentenceStartEqualsByteByByte) {
  const std::vector<std::string_view> pezzi = {
      "\n", "\n\n", "\r\n", "!", "?", ";", ".", ". ", ". A", ". a", "Dott. ", "Tel. ", "fattura. Il ", "numero",
      "abcde", "abcd", "a", "Z", " ", "  ", "\t", "347 123 4567", "0", "12", ":", ",", "\xC3\xA8", "\xC3\x88",
      "\xE2\x82\xAC", "telefono", "cell.", "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5",
  };
  std::mt19937 rng(47);
  for (int prova = 0; prova < 3000; ++prova) {
    std::string testo;
    const int n = 1 + static_cast<int>(rng() % 80);
    for (int k = 0; k < n; ++k) testo += pezzi[rng() % pezzi.size()];
    for (std::size_t start = 0; start <= testo.size(); ++start) {
      if (start < testo.size() && (static_cast<unsigned char>(testo[start]) & 0xC0) == 0x80) continue;  // inside a character
      ASSERT_EQ(inizio_frase(testo, start), inizio_frase_byte_per_byte(testo, start)) << testo << " @" << start;
    }
  }
}

// The partita IVA reader's look-alike letters are the default rule's
// (cifra_da_confusione) and a lower-case l: each, put for its digit in a
// valid number, is read; any other letter is not.
TEST(ProfiloCompletoEquivalenza, PartitaIvaLettaMaleUsesTheDefaultLookAlikes) {
  const std::string valida = "12345678903";
  ASSERT_TRUE(validate_pi_checksum(valida));
  for (char c = 'A'; c <= 'z'; ++c) {
    if (!lettera(c)) continue;
    const std::optional<char> d = c == 'l'   ? std::optional<char>('1')
                                  : c >= 'a' ? std::nullopt
                                             : cifra_da_confusione(static_cast<char32_t>(c));
    const std::size_t pos = valida.find(d.value_or('4'));
    std::string letta = valida;
    letta[pos] = c;
    const auto m = leggi_partita_iva_letta_male(letta, 0);
    EXPECT_EQ(m.has_value(), d.has_value()) << letta;
  }
}

// Partite IVA: the rule's other findings are single words (the default
// rule's and the glued form); the literal reader's findings are kept where
// none of those lies.
void partite_iva_come_letterale(const std::string& testo) {
  const std::vector<text::Match> trovate = spans(esegui(trova_partita_iva, testo));
  const std::vector<text::Match> lette = piva_lette_male_letterale(testo);
  std::vector<text::Match> altre;
  for (const text::Match& m : trovate)
    if (std::find(lette.begin(), lette.end(), m) == lette.end()) altre.push_back(m);
  for (const text::Match& m : altre) {
    const std::string_view s = std::string_view(testo).substr(m.start, m.end - m.start);
    ASSERT_EQ(s.find_first_of(" .-"), std::string_view::npos) << testo;
  }
  std::vector<text::Match> attese = altre;
  for (const text::Match& m : lette)
    if (std::none_of(altre.begin(), altre.end(), [&](const text::Match& x) { return x.start < m.end && m.start < x.end; }))
      attese.push_back(m);
  std::sort(attese.begin(), attese.end(), [](const text::Match& a, const text::Match& b) { return a.start < b.start; });
  ASSERT_EQ(trovate, attese) << testo;
}

// Split and misread partite IVA, from pieces of one to four characters
// (digits, look-alike letters, separators, labels): the readings with nine
// to eleven real digits that the rule's count of digits near a run decides.
TEST(ProfiloCompletoEquivalenza, SplitPartitaIvaEqualsItsLiteralForm) {
  static constexpr std::string_view PEZZI[] = {
      "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "12", "345", "6789", "O", "I", "l", "B", "S", "Z", "G",
      " ", " ", ".", "-", "P.IVA ", "partita iva ", "IT", "1T", "IT ", "\n", "a", "n. ", "it", "iT", "lT", "i"};
  std::mt19937 rng(41);
  for (int prova = 0; prova < 20000; ++prova) {
    std::string testo;
    const int n = 1 + static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k) testo += PEZZI[rng() % std::size(PEZZI)];
    partite_iva_come_letterale(testo);
    if (HasFatalFailure()) return;
  }
}

TEST(ProfiloCompletoEquivalenza, AnchoredReadersEqualTheirLiteralForms) {
  std::mt19937 rng(7);
  for (int prova = 0; prova < 20000; ++prova) {
    std::string testo;
    const int n = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) testo += PEZZI_LETTORI[rng() % PEZZI_LETTORI.size()];
    const auto valido = text::ValidUtf8::check(testo);
    ASSERT_TRUE(valido);
    const ParoleLunghe parole = raccogli_parole(*valido);

    ASSERT_EQ(ordinate(spans(esegui(trova_iban, testo))), iban_letterale(testo, spans(parole.iban))) << testo;
    ASSERT_EQ(ordinate(spans(esegui(trova_codice_fiscale, testo))), cf_letterale(testo, spans(parole.cf))) << testo;

    // Cards: the rule's list before its word tests is the run-based one and
    // the grouped one; its findings must be among them, and every grouped
    // number with a Luhn pass and a card word right before it is found.
    // Misread numbers: the literal form's, where no number of those lies.
    const std::vector<text::Match> gruppi = carte_a_gruppi_letterale(testo);
    const std::vector<text::Match> lette_male = carte_lette_male_letterale(testo);
    const std::vector<text::Match> carte = spans(esegui(trova_carta, testo));
    auto tra = [](const std::vector<text::Match>& v, const text::Match& m) {
      return std::find(v.begin(), v.end(), m) != v.end();
    };
    auto sovrapposta = [](const std::vector<text::Match>& v, const text::Match& m) {
      return std::any_of(v.begin(), v.end(), [&](const text::Match& x) { return x.start < m.end && m.start < x.end; });
    };
    for (const text::Match& m : carte) {
      const bool nota = tra(gruppi, m) || tra(lette_male, m) ||
                        std::any_of(parole.carta.begin(), parole.carta.end(),
                                    [&](const ParolaGiudicata& p) { return p.span == m; });
      ASSERT_TRUE(nota) << testo;
    }
    for (const text::Match& m : lette_male) {
      if (!sovrapposta(gruppi, m) && !sovrapposta(spans(parole.carta), m)) {
        ASSERT_TRUE(tra(carte, m)) << testo;
      }
    }

    // Phones: the rule's findings are the default pattern's believed matches
    // and the literal form's numbers, without repeats.
    std::vector<text::Match> attesi = telefoni_letterale(testo);
    for (const text::Match& m : detection::corrispondenze_telefono(*valido)) {
      const std::string_view c = std::string_view(testo).substr(m.start, m.end - m.start);
      std::string pulito;
      for (char x : c)
        if (x != ' ' && x != '-' && pulito.size() < 3) pulito.push_back(x);
      if (pulito != "+39" && (pulito.empty() || (pulito[0] != '0' && pulito[0] != '3'))) continue;
      if (c[0] == '+' || annunciato_come_telefono(testo, m.start)) attesi.push_back(m);
    }
    std::sort(attesi.begin(), attesi.end(), [](const text::Match& a, const text::Match& b) {
      return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    attesi.erase(std::unique(attesi.begin(), attesi.end()), attesi.end());
    // Then the misread ones where none of those lies.
    std::vector<text::Match> con_letti_male = attesi;
    for (const text::Match& m : telefoni_letti_male_letterale(testo)) {
      std::erase_if(con_letti_male, [&](const text::Match& x) { return dentro_parola_e_contenuto(testo, x, m); });
      if (std::none_of(con_letti_male.begin(), con_letti_male.end(),
                       [&](const text::Match& x) { return x.start < m.end && m.start < x.end; }))
        con_letti_male.push_back(m);
    }
    std::sort(con_letti_male.begin(), con_letti_male.end(), [](const text::Match& a, const text::Match& b) {
      return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    ASSERT_EQ(spans(esegui(trova_telefono, testo)), con_letti_male) << "[" << testo << "]";

    partite_iva_come_letterale(testo);

    // Postal codes with a misread letter, and broken ones where no other
    // code lies.
    std::vector<text::Match> letti_male, spezzati, altri;
    for (const text::Match& m : spans(esegui(trova_cap, testo))) {
      const std::string_view c = std::string_view(testo).substr(m.start, m.end - m.start);
      if (c.size() == 6) spezzati.push_back(m);
      else if (!std::all_of(c.begin(), c.end(), cifra)) letti_male.push_back(m);
      if (c.size() == 5) altri.push_back(m);
    }
    ASSERT_EQ(letti_male, cap_letti_male_letterale(testo)) << testo;
    std::vector<text::Match> spezzati_attesi;
    for (const text::Match& m : cap_spezzati_letterale(testo))
      if (std::none_of(altri.begin(), altri.end(), [&](const text::Match& x) { return x.start < m.end && m.start < x.end; }))
        spezzati_attesi.push_back(m);
    ASSERT_EQ(spezzati, spezzati_attesi) << testo;
  }
}

// The byte classes the readers share, from their table, against their
// literal forms, for every byte.
TEST(ProfiloCompletoEquivalenza, ByteClassesEqualTheirLiteralForms) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    EXPECT_EQ(cifra(c), forma_letterale::cifra(c));
    EXPECT_EQ(lettera(c), forma_letterale::lettera(c));
    EXPECT_EQ(alfanumerico(c), forma_letterale::alfanumerico(c));
    EXPECT_EQ(minuscola(c), forma_letterale::minuscola(c));
    EXPECT_EQ(maiuscola(c), forma_letterale::maiuscola(c));
    EXPECT_EQ(cifra_letta(c), forma_letterale::cifra_letta(c));
    EXPECT_EQ(separatore(c), forma_letterale::separatore(c));
    EXPECT_EQ(byte_di_parola(c), forma_letterale::byte_di_parola(c));
  }
}

// The long runs are handed to a judge only when their length is one it
// answers: the lists are those of asking all four judges of every run.
TEST(ProfiloCompletoEquivalenza, LongRunsJudgedOnlyAtTheirLengths) {
  const std::vector<std::string_view> pezzi = {
      "RSSMRA85T10A562S", "RSSMRA85T10A562X", "12345678903", "1234567890", "IT60X0542811101000000123456",
      "IT60X054281110100000012345", "4111111111111111", "4111111111111", "4111111111111111111", "41111111111111111111",
      "8038000", "0123456789", "ABCDEFGHIJKLMNOP", "\xC3\xA8", "\xC3\xA8" "1234567890", "_", " ", "\n", ".", "-", "A", "7",
  };
  std::mt19937 rng(41);
  for (int prova = 0; prova < 3000; ++prova) {
    std::string testo;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) testo += pezzi[rng() % pezzi.size()];
    const auto valido = text::ValidUtf8::check(testo);
    ASSERT_TRUE(valido);
    ParoleLunghe lunghe, attese;
    text::for_each_word_run(*valido, 11, [&](const text::WordRun& r) {
      raccogli_parola_lunga(testo, r, lunghe);
      const text::Match span{r.start, r.end};
      if (const auto v = cf_su_parola(testo, r)) attese.cf.push_back({span, *v});
      if (const auto v = pi_su_parola(testo, r)) attese.pi.push_back({span, *v});
      if (const auto v = iban_su_parola(testo, r)) attese.iban.push_back({span, *v});
      if (const auto v = carta_su_parola(testo, r)) attese.carta.push_back({span, *v});
    });
    ASSERT_EQ(giudicate(lunghe.cf), giudicate(attese.cf)) << testo;
    ASSERT_EQ(giudicate(lunghe.pi), giudicate(attese.pi)) << testo;
    ASSERT_EQ(giudicate(lunghe.iban), giudicate(attese.iban)) << testo;
    ASSERT_EQ(giudicate(lunghe.carta), giudicate(attese.carta)) << testo;
  }
}


}  // namespace
}  // namespace karvelon::detection::completo
