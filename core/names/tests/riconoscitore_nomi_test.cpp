/*
 * Tests the person-name recogniser through its public calls: `carica` builds it from zero or more
 * user vocabulary files, `trova` appends its findings to an Entities list, and `vocabolari` names
 * the vocabularies loaded. A table of sentences pins the expected findings as "Categoria:testo"
 * summaries, and every finding's byte span is checked against the text it reports. Further tests
 * cover numbering after earlier findings, spans on UTF-8 boundaries, a very long input, one
 * recogniser shared by threads, and user vocabularies, including the error each unusable file
 * gives. Most tests share one default recogniser, built once on first use.
 */
#include "karvelon/names/riconoscitore_nomi.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace karvelon::names {
namespace {

namespace fs = std::filesystem;

// Returns the recogniser built with no user vocabularies, shared by every test that does not load
// its own files.
const RiconoscitoreNomi& riconoscitore() {
  // A function-local static is initialised once, even when several threads call this at the same
  // time; if the lambda throws, the next call tries to build it again.
  static const auto r = [] {
    auto caricato = RiconoscitoreNomi::carica({});
    // Turns a load failure into an exception carrying the loader's message, so the failing test
    // reports why the recogniser could not be built.
    if (!caricato) throw std::runtime_error(caricato.error());
    return *caricato;
  }();
  // The static holds what `carica` returned, so one more dereference reaches the recogniser
  // itself.
  return *r;
}

// "Categoria:testo" of each finding, joined by " | ".
std::string riassunto(const shared_types::Entities& e) {
  // An empty list gives an empty string, which is what the table rows with "" expect when nothing
  // is found.
  std::string out;
  for (const shared_types::DetectedEntity& x : e) {
    // The separator goes in only between findings, so one finding gives "Nome:Anna" with no
    // trailing " | ".
    if (!out.empty()) out += " | ";
    out += std::string(shared_types::nome_stampato(x.category)) + ":" + x.text;
  }
  return out;
}

// Runs the recogniser and checks that each finding's text matches its span before summarising. For
// example, in "Ieri ho incontrato Mario Rossi in ufficio." the span is bytes 19 to 30.
std::string trova(const RiconoscitoreNomi& r, std::string_view testo) {
  // Starts empty, so the summary holds only this call's findings.
  shared_types::Entities e;
  r.trova(testo, e);
  for (const shared_types::DetectedEntity& x : e) {
    // `start` and `end` are byte offsets into `testo`, with `end` exclusive; a finding whose text
    // was normalised or shifted fails here, even when the summary matches.
    EXPECT_EQ(x.text, testo.substr(x.start, x.end - x.start));
  }
  return riassunto(e);
}

// One table row: the input sentence and the summary the recogniser must give for it.
struct Caso {
  std::string testo;
  std::string atteso;
};

// Lets gtest show a failing row by its sentence rather than by its raw bytes.
void PrintTo(const Caso& c, std::ostream* os) { *os << '"' << c.testo << '"'; }

class Forme : public ::testing::TestWithParam<Caso> {};

// Each row goes through `trova`, so the span check runs as well as the comparison of summaries.
TEST_P(Forme, Tabella) { EXPECT_EQ(trova(riconoscitore(), GetParam().testo), GetParam().atteso); }

// Findings are listed in the order the recogniser appends them, and an empty expectation means no
// finding at all.
INSTANTIATE_TEST_SUITE_P(
    Nomi, Forme,
    ::testing::Values(
        // Given name and surname, in both orders and as registers write them.
        Caso{"Ieri ho incontrato Mario Rossi in ufficio.", "NomeCompleto:Mario Rossi"},
        Caso{"Rossi Mario, residente a Torino, chiede il rimborso.", "NomeCompleto:Rossi Mario"},
        Caso{"Cognome e nome: ROSSI MARIO", "NomeCompleto:ROSSI MARIO"},
        Caso{"Presenti: Rossi, Mario; Bianchi, Anna.", "NomeCompleto:Rossi, Mario | NomeCompleto:Bianchi, Anna"},
        Caso{"Ha firmato Maria Grazia Bianchi.", "NomeCompleto:Maria Grazia Bianchi"},
        Caso{"Il progetto di Gian Luca Verdi e Pier Paolo Neri.",
             "NomeCompleto:Gian Luca Verdi | NomeCompleto:Pier Paolo Neri"},
        // Particles and elisions, with the typographic apostrophe too.
        Caso{"Ha parlato Carlo De Luca.", "NomeCompleto:Carlo De Luca"},
        Caso{"Il ricorso di Anna Di Stefano.", "NomeCompleto:Anna Di Stefano"},
        Caso{"Il geometra Paolo Dell'Acqua.", "NomeCompleto:Paolo Dell'Acqua"},
        Caso{"Arriva Marco D'Angelo.", "NomeCompleto:Marco D'Angelo"},
        Caso{"Arriva Luisa D\u2019Amico.", "NomeCompleto:Luisa D\u2019Amico"},
        Caso{"Con Franco Lo Presti e Sara La Rosa.", "NomeCompleto:Franco Lo Presti | NomeCompleto:Sara La Rosa"},
        Caso{"La pittrice Giulia Rossi-Bianchi.", "NomeCompleto:Giulia Rossi-Bianchi"},
        Caso{"Il dipinto di Lamberto da Vercillo.", "NomeCompleto:Lamberto da Vercillo"},
        // Accents.
        Caso{"Lo firmano Niccolò Bianchi e Nicolò Verdi.", "NomeCompleto:Niccolò Bianchi | NomeCompleto:Nicolò Verdi"},
        // Initials.
        Caso{"La relazione di M. Rossi è pronta.", "NomeCompleto:M. Rossi"},
        Caso{"Visto, Rossi M. e Bianchi A. approvano.", "NomeCompleto:Rossi M. | NomeCompleto:Bianchi A."},
        // Titles: the span leaves them out; a lone word after one is a name.
        Caso{"Il Sig. Rossi è atteso.", "Cognome:Rossi"},
        Caso{"Visita della Dott.ssa Bianchi.", "Cognome:Bianchi"},
        Caso{"Incarico all'Avv. Mario Verdi.", "NomeCompleto:Mario Verdi"},
        Caso{"Parere dell'Ing. Zanardelli e della Prof.ssa Gualtieri.", "Cognome:Zanardelli | Cognome:Gualtieri"},
        Caso{"Il Geom. Brambillasca e il Rag. Pettenuzzo.", "Cognome:Brambillasca | Cognome:Pettenuzzo"},
        Caso{"Ne parlò don Abbondio con suor Angela.", "Nome:Abbondio | Nome:Angela"},
        Caso{"Il dott. Zanardelli ha visitato la sig.ra Pettenuzzo.", "Cognome:Zanardelli | Cognome:Pettenuzzo"},
        // Other words that announce a person.
        Caso{"Il sottoscritto Zanardelli dichiara quanto segue.", "Cognome:Zanardelli"},
        Caso{"La sottoscritta Pettenuzzo Lavinia dichiara.", "NomeCompleto:Pettenuzzo Lavinia"},
        Caso{"Zanardelli, nato a Brescia il 3 marzo 1950, dichiara.", "Cognome:Zanardelli"},
        Caso{"Gentile Mario, ti scrivo.", "Nome:Mario"},
        Caso{"Egregio Dott. Rossi,\nle scrivo.", "Cognome:Rossi"},
        Caso{"Cara Anna, come stai?", "Nome:Anna"},
        Caso{"La società, in persona di Zanardelli, conviene.", "Cognome:Zanardelli"},
        Caso{"Distinti saluti\nPettenuzzo", "Cognome:Pettenuzzo"},
        // The addressee of a letter or an invoice: "Spett.le" is no institution word.
        Caso{"Fattura n. 33\nSpett.le Riccardo Rizzo\nVia Roma 1", "NomeCompleto:Riccardo Rizzo"},
        Caso{"Spettabile Anna Bianchi,\nle inviamo", "NomeCompleto:Anna Bianchi"},
        Caso{"spett.le Riccardo Rizzo", "NomeCompleto:Riccardo Rizzo"},
        Caso{"Gent.le Anna, le scrivo", "Nome:Anna"},
        Caso{"Spett.le Agenzia delle Entrate\nVia Roma 1", ""},
        Caso{"Spett.le Comune di Milano", ""},
        Caso{"Ti aspetto.\nUn abbraccio,\nLucia", "Nome:Lucia"},
        Caso{"Il presidente della Regione Lombardia Attilio Fontana.", "NomeCompleto:Attilio Fontana"},
        Caso{"Ne ha parlato Giuseppe Sala. Poi ha detto Sala ai cronisti.",
             "NomeCompleto:Giuseppe Sala | Cognome:Sala"},
        // Later mentions of a name already found.
        Caso{"Mario Rossi è arrivato. Rossi ha poi parlato a lungo.", "NomeCompleto:Mario Rossi | Cognome:Rossi"},
        Caso{"L'avv. Marco Olivi ha depositato. Il ricorso dell'Olivi è accolto.",
             "NomeCompleto:Marco Olivi | Cognome:Olivi"},
        // Unknown words listed with names.
        Caso{"Hanno firmato Mario Rossi, Zanardelli e Pettenuzzo.",
             "NomeCompleto:Mario Rossi | Cognome:Zanardelli | Cognome:Pettenuzzo"},
        // Places, streets and institutions that carry a name.
        Caso{"Abito in Via Giuseppe Garibaldi 12.", ""},
        Caso{"Ci vediamo in piazza Garibaldi alle otto.", ""},
        Caso{"Ci vediamo in Piazza Garibaldi alle otto.", ""},
        Caso{"È ricoverato all'Ospedale San Raffaele.", ""},
        Caso{"Studia al Liceo Enrico Fermi.", ""},
        Caso{"Insegna alla Scuola Media Giovanni Pascoli.", ""},
        Caso{"Vivo a Roma da anni.", ""},
        Caso{"Sono andato a Marino per la sagra.", ""},
        Caso{"Rosa è un fiore che profuma.", ""},
        Caso{"Guido la macchina ogni giorno.", ""},
        Caso{"Severa la condanna inflitta.", ""},
        Caso{"Mario Rossi abita in via Rossi.", "NomeCompleto:Mario Rossi"},
        // Numerals and epithets of sovereigns and painters stay in the name; a longer capitalised run does not.
        Caso{"Il regno di Gualtiero III durò poco.", "Nome:Gualtiero III"},
        Caso{"Le cronache narrano di Gualtiero il Calvo e dei suoi figli.", "NomeCompleto:Gualtiero il Calvo"},
        Caso{"Il ritratto di Mario Rossi il Giovane è perduto.", "NomeCompleto:Mario Rossi il Giovane"},
        Caso{"Gualtiero il Grande Fratello non c'entra.", "Nome:Gualtiero"},
        // Five-letter particles, the old elided "de'" and foreign particles after given names.
        Caso{"Il ritratto di Ottavia della Scalvina fu venduto.", "NomeCompleto:Ottavia della Scalvina"},
        Caso{"La villa di Lorenzo de' Ghisleri fu venduta.", "NomeCompleto:Lorenzo de' Ghisleri"},
        Caso{"Lo dimostrò Abelardo de Villebrune nel 1750.", "NomeCompleto:Abelardo de Villebrune"},
        // Foreign given names; a plural article brings a team, not a person.
        Caso{"Ha vinto Kenny Pollard in tre set.", "NomeCompleto:Kenny Pollard"},
        Caso{"La vittoria arrivò contro i Jackson Rovers ieri.", ""},
        // A piece of two words the lists do not make a name is one when listed with names.
        Caso{"Hanno suonato Zebedee Monk e Anna Bianchi.", "NomeCompleto:Zebedee Monk | NomeCompleto:Anna Bianchi"},
        Caso{"Hanno suonato Zebedee Monk e il coro.", ""},
        Caso{"Sono passati da Mario Rossi, Reggio Calabria e Torino.", "NomeCompleto:Mario Rossi"},
        // Two places joined by a hyphen are a route; two names, a double surname.
        Caso{"Il tratto Ferrara-Verona è chiuso.", ""},
        Caso{"La pittrice Giulia Rossi-Bianchi.", "NomeCompleto:Giulia Rossi-Bianchi"},
        // Text recognition: a stray full stop inside a name, a digit read for a letter, a full stop after a
        // given name; the span is the name as written.
        Caso{"Paziente: Vale.ntina Ricci", "NomeCompleto:Vale.ntina Ricci"},
        Caso{"Gentile V.alentina Giordano,", "NomeCompleto:V.alentina Giordano"},
        Caso{"Spett.le Sere.n.a Rizzo", "NomeCompleto:Sere.n.a Rizzo"},
        Caso{"Da: Mar.co Conti <mc@x.it>", "NomeCompleto:Mar.co Conti"},
        Caso{"Il sottoscritto Paolo Gal1i, C.F.", "NomeCompleto:Paolo Gal1i"},
        Caso{"Medico: dott. Mario 8arbieri", "NomeCompleto:Mario 8arbieri"},
        Caso{"Paziente: 1rene Colombo", "NomeCompleto:1rene Colombo"},
        Caso{"Da: Pietro. Bruno <pb@x.it>", "NomeCompleto:Pietro. Bruno"},
        Caso{"Nome: Fabio De. Luca", "NomeCompleto:Fabio De. Luca"},
        Caso{"Da: Monica. De Luca <md@x.it>", "NomeCompleto:Monica. De Luca"},
        Caso{"Ho chiamato Anna. Domani arriva.", "Nome:Anna"},
        Caso{"Il Tota.le è dovuto.", ""},
        Caso{"Vedi S.p.A. e D.Lgs. 81/2008 su www.Sito.it", ""},
        // Companies, possessives and brands.
        Caso{"Delta Consulting S.a.s.\nVia Roma 1", ""},
        Caso{"Lavoro presso Rossi Bianchi S.r.l. da anni.", ""},
        Caso{"Lavoro presso Rossi Bianchi da anni.", "NomeCompleto:Rossi Bianchi"},
        Caso{"Cliente: Verdi Marco Srl", ""},
        Caso{"presso Delta Consulting. 5.a .s., gestione", ""},
        Caso{"presso Delta Cons.ulting S.a.s., gestione", ""},
        Caso{"La Sua Carta: 4386281497749426", ""},
        Caso{"dott. Filippo Bianchi, WhatsApp 051/2491545", "NomeCompleto:Filippo Bianchi"},
        Caso{"", ""}));

// The recogniser appends after entries already in the list and numbers only its own findings.
TEST(RiconoscitoreNomi, NumeraISuoiRitrovamentiDopoQuelliGiàPresenti) {
  // Two default-constructed entries stand in for earlier findings; their content is not checked.
  shared_types::Entities e(2);  // two findings of other rules
  riconoscitore().trova("Mario Rossi e la Dott.ssa Bianchi, poi Anna.", e);
  // Three findings are appended: the full name, the surname after the title, and the lone given
  // name.
  ASSERT_EQ(e.size(), 5u);
  // Ids count from 0 among this recogniser's findings, ignoring the two entries already present.
  EXPECT_EQ(e[2].id, "nome_0");
  EXPECT_EQ(e[2].placeholder, "[NOME_COMPLETO_1]");
  EXPECT_EQ(e[2].category, shared_types::EntityCategory::NomeCompleto);
  EXPECT_EQ(e[3].id, "nome_1");
  // Placeholder numbers run from 1 across all categories together: the surname gets 2 because the
  // full name took 1, not because it is the first surname.
  EXPECT_EQ(e[3].placeholder, "[COGNOME_2]");
  EXPECT_EQ(e[3].text, "Bianchi");
  EXPECT_EQ(e[4].id, "nome_2");
  EXPECT_EQ(e[4].placeholder, "[NOME_3]");
  EXPECT_EQ(e[4].text, "Anna");
  // Only the appended entries are checked for `validated` being false.
  for (std::size_t i = 2; i < e.size(); ++i) EXPECT_FALSE(e[i].validated);
}

// The text ends in "ò", two bytes in UTF-8, so an offset computed in characters instead of bytes
// would land one byte short or past the end.
TEST(RiconoscitoreNomi, FraseIntermaPrimaDellaFine) {
  // Spans on character boundaries and inside the text, whatever the text ends with.
  const std::string testo = "Firmato: Niccolò";
  shared_types::Entities e;
  riconoscitore().trova(testo, e);
  for (const shared_types::DetectedEntity& x : e) {
    EXPECT_LE(x.end, testo.size());
    // A byte of the form 10xxxxxx continues a multi-byte character; masking with 0xC0 and finding
    // 0x80 means the span starts mid-character.
    EXPECT_NE(static_cast<unsigned char>(testo[x.start]) & 0xC0, 0x80u);
  }
}

TEST(RiconoscitoreNomi, UnaCorsaLungaQuantoIlTesto) {
  // One run of capitalised words and particles as long as the text: no
  // recursion, no quadratic work, one answer.
  std::string testo;
  // 100000 copies of a 15-byte piece give 1,500,000 bytes with no sentence break.
  for (int i = 0; i < 100000; ++i) testo += "Rossi di Mario ";
  shared_types::Entities e;
  riconoscitore().trova(testo, e);
  // Only asserts that something is found; the time limit is left to the test runner.
  EXPECT_FALSE(e.empty());
}

// Four threads each call `trova` 200 times on the shared recogniser and must all get the
// single-threaded answer.
TEST(RiconoscitoreNomi, ThreadCondividonoUnRiconoscitore) {
  const std::string testo =
      "Il Sig. Mario Rossi e la Dott.ssa Anna Bianchi hanno incontrato Rossi in Via Garibaldi.";
  // The reference answer comes from one call on this thread, before any worker starts.
  const std::string atteso = trova(riconoscitore(), testo);
  ASSERT_FALSE(atteso.empty());
  std::vector<std::string> visti(4);
  std::vector<std::thread> thread;
  for (std::size_t t = 0; t < visti.size(); ++t) {
    // `t` is captured by value so each thread writes only its own slot of `visti`, with no shared
    // write between threads.
    thread.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        shared_types::Entities e;
        riconoscitore().trova(testo, e);
        // Records the latest differing summary, so a wrong answer survives later correct ones.
        if (riassunto(e) != atteso) visti[t] = riassunto(e);
      }
      // A thread that saw only the expected answer reports it, so its slot passes the final check.
      if (visti[t].empty()) visti[t] = atteso;
    });
  }
  for (auto& x : thread) x.join();
  for (const std::string& v : visti) EXPECT_EQ(v, atteso);
}

// The user's vocabularies.
class VocabolariUtente : public ::testing::Test {
 protected:
  // The directory name joins gtest's random seed and the test's name, so different tests, and runs
  // with different seeds, get separate directories.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("karvelon_nomi_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Removes the directory and every file a test wrote, even after failed assertions.
  void TearDown() override { fs::remove_all(dir_); }
  std::string scrivi(const std::string& nome, const std::string& contenuto) {
    const fs::path p = dir_ / nome;
    // Binary mode keeps "\r\n" and other bytes exactly as given; the temporary stream is flushed
    // and closed at the end of this statement, before the path is returned.
    std::ofstream(p, std::ios::binary) << contenuto;
    return p.string();
  }
  fs::path dir_;
};

// Vocabulary entries match regardless of letter case, line breaks and runs of spaces, and the span
// keeps the text as written.
TEST_F(VocabolariUtente, OgniOccorrenzaSenzaBadareAMaiuscoleACapoESpazi) {
  // The first file has a blank line and a CRLF line ending; the second starts with a UTF-8
  // byte-order mark and has a different extension.
  const std::vector<std::string> file = {
      scrivi("clienti.txt", "Ermenegildo Zanobetti\n\nBrambillasca\r\n"),
      scrivi("personale.list", "\xEF\xBB\xBF" "Ottavina Pelizzari Ricci\n")};
  auto r = RiconoscitoreNomi::carica(file);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(trova(**r, "pratica ERMENEGILDO\nZANOBETTI e di ermenegildo   zanobetti."),
            "NomeCompleto:ERMENEGILDO\nZANOBETTI | NomeCompleto:ermenegildo   zanobetti");
  // A user-listed surname is found even before "srl", although the table shows a company suffix
  // hiding built-in names, as in "Cliente: Verdi Marco Srl".
  EXPECT_EQ(trova(**r, "la ditta brambillasca srl"), "Cognome:brambillasca");
  // A three-word entry still matches when the gaps are a double space and a newline followed by a
  // space.
  EXPECT_EQ(trova(**r, "OTTAVINA  PELIZZARI\n RICCI ha chiamato"), "NomeCompleto:OTTAVINA  PELIZZARI\n RICCI");
  // Names are whole words: no part of a longer word, no gap with punctuation.
  EXPECT_EQ(trova(**r, "la brambillascaio spa e zanobetti, ermenegildo"), "");
}

// Vocabularies are named in loading order: seven built-in ones, then each user file in the order
// given.
TEST_F(VocabolariUtente, NomiDeiVocabolariNellOrdine) {
  auto r = RiconoscitoreNomi::carica(std::vector<std::string>{scrivi("clienti.txt", "Ermenegildo Zanobetti\n"),
                                                              scrivi("staff.v1.csv", "Lavinia\n")});
  ASSERT_TRUE(r.has_value()) << r.error();
  // A user file is named without its last extension only: "staff.v1.csv" becomes "staff.v1".
  const std::vector<std::string> attesi = {"nomi",  "cognomi", "nomi_stranieri", "cognomi_stranieri", "comuni",
                                           "stati", "parole",  "clienti",        "staff.v1"};
  EXPECT_EQ((*r)->vocabolari(), attesi);
  // The default recogniser lists only the seven built-in vocabularies.
  EXPECT_EQ(riconoscitore().vocabolari(), std::vector<std::string>(attesi.begin(), attesi.begin() + 7));
}

struct Guasto {
  std::string nome;
  // "-" and "/" are markers here, not file contents: the test creates no file, or creates a
  // directory, at the path.
  std::string contenuto;  // "-" for no file, "/" for a directory
  // The error text must be exactly "il vocabolario «path» " followed by this message.
  std::string messaggio;  // after «path»
};

void PrintTo(const Guasto& g, std::ostream* os) { *os << g.nome; }

// Combines the temporary-directory fixture with a table parameter, so each broken file lands in a
// fresh directory.
class VocabolariGuasti : public VocabolariUtente, public ::testing::WithParamInterface<Guasto> {};

TEST_P(VocabolariGuasti, FermanoIlCaricamentoNominandoIlFile) {
  const Guasto& g = GetParam();
  // A valid file is loaded first, so the error must name the second, broken file and not merely
  // report that loading failed.
  const std::string buono = scrivi("buono.txt", "Ermenegildo Zanobetti\n");
  // For "-" this path is used as it is, pointing to a file that was never written.
  std::string percorso = (dir_ / g.nome).string();
  if (g.contenuto == "/") fs::create_directories(percorso);
  else if (g.contenuto != "-") percorso = scrivi(g.nome, g.contenuto);
  auto r = RiconoscitoreNomi::carica(std::vector<std::string>{buono, percorso});
  ASSERT_FALSE(r.has_value());
  // Loading stops with no recogniser, and the message quotes the path exactly as it was passed in.
  EXPECT_EQ(r.error(), "il vocabolario «" + percorso + "» " + g.messaggio);
}

// A lone 0xF2 byte followed by a space is not valid UTF-8; an empty file and one holding only
// blanks, newlines and a tab give the same "è vuoto" error.
INSTANTIATE_TEST_SUITE_P(Tabella, VocabolariGuasti,
                         ::testing::Values(Guasto{"manca.txt", "-", "non esiste"},
                                           Guasto{"cartella", "/", "non si può leggere"},
                                           Guasto{"latin1.txt", "Nicol\xF2 Rossi\n", "non è testo UTF-8"},
                                           Guasto{"vuoto.txt", "", "è vuoto"},
                                           Guasto{"bianco.txt", " \n\n\t\n", "è vuoto"}));

}  // namespace
}  // namespace karvelon::names
