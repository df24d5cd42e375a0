// The word table's literal form: made from the built-in lists and the closed
// word classes written here. The build runs it (tools/genera_lessico.cpp)
// and keeps the cells; a process uses those (lessico_incorporato.cpp).
#include <bit>
#include <initializer_list>

#include "incorporati.hpp"
#include "lessico.hpp"
#include "parole.hpp"

namespace karvelon::names {

namespace {

// Traits of each built-in list, by data file name.
std::uint32_t tratti_lista(std::string_view nome) {
  // Gives every entry of a list the same trait, chosen by exact list name; "comuni" and "stati"
  // share COMUNE. Any other name gives 0. Its single-word entries still take cells but look up as
  // unknown. Its multi-word lines go through the name rules in dalle_liste, because those rules
  // test for exactly COMUNE and exactly PAROLA.
  if (nome == "nomi") return NOME;
  if (nome == "cognomi") return COGNOME;
  if (nome == "nomi_stranieri") return NOME_ESTERO;
  if (nome == "cognomi_stranieri") return COGNOME_ESTERO;
  if (nome == "comuni" || nome == "stati") return COMUNE;
  if (nome == "parole") return PAROLA;
  return 0;
}

// One closed word class, whose words all get the same trait bits. A word may sit in several
// classes ("via" is BLOCCO and VIA, "di" PARTICELLA and FUNZIONE) or appear twice in one
// ("medico"). aggiungi ORs the bits into one cell, so the word ends with the union of its traits
// and a repeat changes nothing.
struct Classe {
  std::uint32_t tratti;
  std::initializer_list<std::string_view> parole;
};

// Closed word classes: the words around a name that tell what it is.
const Classe CLASSI[] = {
    {TITOLO,
     {"sig", "sigg", "signor", "signore", "signora", "signorina", "sigra", "signa", "dott", "dottor", "dottore",
      "dottoressa", "dr", "dssa", "avv", "avvocato", "avvocata", "avvocatessa", "ing", "ingegner", "ingegnere",
      "prof", "profssa", "professor", "professore", "professoressa", "geom", "geometra", "rag", "ragioniere",
      "ragioniera", "arch", "architetto", "notaio", "don", "suor", "suora", "fra", "frate", "mons", "monsignor",
      "monsignore", "on", "onorevole", "sen", "senatore", "senatrice", "cav", "cavaliere", "comm", "commendatore",
      "gen", "generale", "col", "colonnello", "capitano", "magg", "mar", "maresciallo", "brig", "brigadiere",
      "app", "appuntato", "isp", "ispettore", "commissario", "giudice", "sindaco", "assessore", "consigliere",
      "ministro", "papa", "pontefice", "re", "regina", "principe", "principessa", "imperatore", "imperatrice",
      "conte", "contessa", "duca", "duchessa", "marchese", "marchesa", "barone", "baronessa", "cardinale",
      "vescovo", "arcivescovo", "beato", "beata", "mister", "miss", "mrs", "mr", "ms", "sir", "lady", "lord",
      "herr", "frau", "monsieur", "madame", "señor", "zio", "zia", "nonno", "nonna", "cugino", "cugina",
      "fratello", "sorella", "moglie", "marito", "figlio", "figlia", "nipote", "compagno", "compagna",
      "fidanzato", "fidanzata", "collega", "paziente", "assistito", "assistita", "cliente", "dipendente",
      "lavoratore", "lavoratrice", "candidato", "candidata", "studente", "studentessa", "alunno", "alunna",
      "maestro", "maestra", "presidente", "direttore", "direttrice", "segretario", "segretaria",
      // Roles and trades that, right before a name, say that it is one.
      "filosofo", "filosofa", "poeta", "poetessa", "scrittore", "scrittrice", "pittore", "pittrice", "scultore",
      "attore", "attrice", "regista", "cantante", "musicista", "compositore", "compositrice", "marinaio",
      "soldato", "tenente", "sergente", "caporale", "ammiraglio", "allievo", "allieva", "amico", "amica",
      "sovrano", "sovrana", "ninfa", "dea", "titano", "eroe", "eroina", "calciatore", "calciatrice", "giocatore",
      "giocatrice", "allenatore", "allenatrice", "deputato", "deputata", "giornalista", "storico", "storica",
      "matematico", "fisico", "chimico", "medico", "studioso", "studiosa", "critico", "autore", "autrice",
      "cantautore", "cantautrice", "chitarrista", "batterista", "bassista", "pianista", "violinista",
      "sassofonista", "tennista", "ciclista", "pilota", "atleta", "nuotatore", "nuotatrice", "pugile",
      "imprenditore", "imprenditrice", "economista", "politico", "sacerdote", "parroco", "pontefice", "profeta",
      "apostolo", "evangelista", "faraone", "zar", "sultano", "califfo", "emiro", "condottiero", "capitano",
      "comandante", "ufficiale", "esploratore", "navigatore", "inventore", "scienziato", "scienziata",
      "astronomo", "biologo", "botanico", "naturalista", "medico", "chirurgo", "infermiere", "infermiera",
      "vedova", "vedovo", "erede", "discepolo", "discepola", "successore", "predecessore", "rivale",
      "nonno", "bisnonno", "suocero", "suocera", "cognato", "cognata", "genero", "nuora", "padrino", "madrina",
      "tutore", "tutrice", "gemello", "gemella", "figliastro", "figliastra", "patrigno", "matrigna",
      "secondo"}},
    {SALUTO,
     {"caro", "cara", "carissimo", "carissima", "gentile", "gentilissimo", "gentilissima", "gent", "gentmo",
      "gentma", "egregio", "egregia", "egr", "spettabile", "spett", "spettle", "ciao", "buongiorno", "buonasera",
      "salve"}},
    {SUFFISSO_TITOLO, {"ssa", "ra", "na", "mo", "ma", "mi", "me", "ri", "ssi", "sse", "le"}},
    {BLOCCO,
     {"via", "viale", "vle", "piazza", "piazzale", "piazzetta", "pza", "corso", "largo", "vicolo", "vico", "strada",
      "stradone", "contrada", "località", "loc", "frazione", "fraz", "borgo", "borgata", "lungomare", "lungarno",
      "lungotevere", "salita", "calle", "rampa", "traversa", "galleria", "ospedale", "policlinico", "clinica",
      "ambulatorio", "istituto", "liceo", "scuola", "università", "ateneo", "politecnico", "accademia",
      "conservatorio", "collegio", "convitto", "asilo", "stazione", "aeroporto", "porto", "teatro", "cinema",
      "museo", "pinacoteca", "biblioteca", "archivio", "chiesa", "basilica", "cattedrale", "duomo", "santuario",
      "pieve", "parrocchia", "abbazia", "badia", "convento", "monastero", "cappella", "oratorio", "fondazione",
      "associazione", "banca", "hotel", "albergo", "ristorante", "trattoria", "pizzeria", "palazzo", "castello",
      "torre", "rocca", "ponte", "monte", "monti", "lago", "fiume", "valle", "val", "isola", "premio", "coppa",
      "trofeo", "memorial", "stadio", "palazzetto", "palasport", "centro", "comune", "provincia", "regione",
      "tribunale", "corte", "procura", "ministero", "caserma", "ufficio", "agenzia", "società", "azienda", "ditta",
      "cooperativa", "circolo", "club", "san", "santa", "sant", "santi", "santissima", "santissimo", "ss",
      "madonna", "cimitero", "parco", "giardino", "giardini", "rifugio", "passo", "autostrada", "tangenziale",
      "quartiere", "rione", "municipio", "consorzio", "ente", "nave", "operazione", "legge",
      "decreto", "progetto", "festival", "fratelli", "teorema", "sindrome", "morbo", "villa", "porta", "colle",
      "mar", "oceano", "torrente", "sonda", "missione",
      "poggio", "capo", "punta", "golfo", "baia", "canale", "grotta", "cima", "aula", "sala", "casa", "hospital",
      "street", "avenue", "road", "square", "university", "college", "school", "church", "saint", "st", "rue",
      "place", "avenida", "calle", "plaza", "straße", "strasse", "platz", "gasse", "viadotto", "traforo",
      "palazzina", "residence", "condominio", "complesso", "polo", "campus", "tenuta", "cascina", "masseria",
      "podere", "fattoria", "cantina", "hotel", "caffè", "bar", "gruppo", "team", "studio", "corporation",
      "company", "inc", "ltd", "spa", "srl", "snc", "sas", "onlus", "aps", "asd", "fc", "ac", "as", "us", "ss"}},
    {PARTICELLA,
     {"de", "di", "da", "del", "della", "dello", "dei", "degli", "delle", "dal", "dalla", "dallo", "lo", "la", "li",
      "van", "von", "der", "den", "du", "des", "le", "dos", "das", "do", "ten", "ter", "bin", "ibn", "al", "el",
      "mac", "mc", "d", "dell", "dall"}},
    {FUNZIONE,
     {"il", "lo", "la", "i", "gli", "le", "l", "un", "uno", "una", "di", "a", "da", "in", "con", "su", "per", "tra",
      "fra", "e", "ed", "o", "od", "ma", "se", "che", "chi", "non", "ne", "ci", "vi", "si", "mi", "ti", "del",
      "dello", "della", "dei", "degli", "delle", "al", "allo", "alla", "ai", "agli", "alle", "dal", "dallo", "dalla",
      "dai", "dagli", "dalle", "nel", "nello", "nella", "nei", "negli", "nelle", "sul", "sullo", "sulla", "sui",
      "sugli", "sulle", "col", "coi", "questo", "questa", "questi", "queste", "quello", "quella", "quelli",
      "quelle", "quel", "quei", "io", "tu", "lui", "lei", "noi", "voi", "loro", "egli", "ella", "esso", "essa",
      "essi", "esse", "come", "dove", "quando", "perché", "perche", "anche", "poi", "già", "ancora", "dopo",
      "prima", "mentre", "però", "quindi", "dunque", "infatti", "inoltre", "tuttavia", "secondo", "durante",
      "sono", "è", "era", "fu", "ha", "ho", "hanno", "the", "of", "and", "for", "to", "on", "at", "by", "with",
      "from", "les", "und", "die", "los", "las", "y", "nell", "dell", "all", "dall", "sull", "quest", "quell",
      "cui", "ogni", "tutti", "tutte", "tutto", "tutta", "suo", "sua", "suoi", "sue", "mio", "mia", "tuo", "tua",
      "nostro", "nostra", "vostro", "vostra", "oggi", "ieri", "domani", "qui", "qua", "là", "lì", "sì", "no",
      "oppure", "nonché", "ovvero", "cioè", "presso", "verso", "contro", "senza", "sotto", "sopra", "dentro",
      "fuori", "oltre", "entro", "circa", "dal", "nei", "gennaio", "febbraio", "marzo", "aprile", "maggio",
      "giugno", "luglio", "agosto", "settembre", "ottobre", "novembre", "dicembre", "lunedì", "martedì",
      "mercoledì", "giovedì", "venerdì", "sabato", "domenica", "art", "articolo", "comma", "n", "nr", "tel",
      "fax", "email", "pec", "cf", "iva", "iban", "cap", "ok", "euro", "eur"}},
    {VIA,
     {"via", "viale", "vle", "piazza", "piazzale", "piazzetta", "pza", "corso", "largo", "vicolo", "vico", "strada",
      "contrada", "località", "loc", "frazione", "fraz", "borgo", "lungomare", "lungarno", "lungotevere", "salita",
      "calle", "traversa", "galleria", "ospedale", "policlinico", "clinica", "istituto", "liceo", "scuola",
      "università", "politecnico", "accademia", "conservatorio", "collegio", "convitto", "stazione", "aeroporto",
      "teatro", "museo", "chiesa", "basilica", "cattedrale", "duomo", "santuario", "parrocchia", "abbazia",
      "convento", "fondazione", "associazione", "palazzo", "stadio", "cimitero", "parco", "giardini", "ponte",
      "caserma", "tribunale", "hotel", "albergo", "ristorante", "biblioteca", "pinacoteca", "viadotto", "rione",
      "quartiere", "mar", "mare", "oceano", "fiume", "torrente", "canale", "lago", "monte", "monti", "golfo",
      "isola", "isole", "sonda", "missione", "vettore", "razzo", "satellite", "linguaggio", "nave", "corazzata",
      "incrociatore", "sommergibile", "portaerei", "operazione", "progetto", "classe", "marchio", "modello",
      "album", "singolo", "brano", "canzone", "romanzo", "film", "serie", "rivista", "giornale", "quotidiano"}},
    {OPERA_DI,
     {"opere", "opera", "romanzo", "romanzi", "poesia", "poesie", "poema", "film", "regia", "musica", "musiche",
      "testo", "testi", "morte", "nascita", "figlio", "figlia", "figli", "moglie", "marito", "padre", "madre",
      "fratello", "sorella", "vita", "teoria", "teorie", "pensiero", "filosofia", "allievo", "allieva",
      "discepolo", "seguace", "seguaci", "successore", "erede", "eredi", "amante", "dipinto", "dipinti",
      "ritratto", "statua", "biografia", "lettere", "lettera", "scritti", "commedia", "tragedia", "dramma",
      "libro", "libri", "canzone", "canzoni", "interpretazione", "versione", "traduzione", "edizione",
      "memorie", "tomba", "sepolcro", "assassinio", "omicidio", "elezione", "abdicazione", "incoronazione",
      "nipote", "nipoti", "vedova", "amico", "amica", "amici", "nemico", "rivale", "avversario", "compagno",
      "compagna", "collaboratore", "collaboratrice", "biografo", "ammiratore", "insegnamento", "insegnamenti",
      "dottrina", "scuola", "stile", "mano", "volontà", "ordine", "comando", "governo", "pontificato",
      "scritto", "scritta", "diretto", "diretta", "fondato", "fondata", "ucciso", "uccisa", "sconfitto",
      "sconfitta", "interpretato", "interpretata", "composto", "composta", "prodotto", "prodotta", "ideato",
      "ideata", "creato", "creata", "disegnato", "disegnata", "progettato", "progettata", "commissionato",
      "commissionata", "sostituito", "sostituita", "battuto", "battuta", "eletto", "eletta", "nominato",
      "nominata", "guidato", "guidata", "allenato", "allenata", "inventato", "inventata", "scoperto",
      "scoperta", "descritto", "descritta", "citato", "citata", "tradotto", "tradotta", "illustrato",
      "illustrata", "pubblicato", "pubblicata", "governato", "governata", "assassinato", "assassinata",
      "sposato", "sposata", "adottato", "adottata", "ospitato", "ospitata", "cantato", "cantata", "suonato",
      "registrato", "registrata", "doppiato", "doppiata", "voluto", "voluta", "raccontato", "raccontata"}},
    {ARTICOLO,
     {"il", "lo", "la", "i", "gli", "le", "l", "un", "uno", "una", "del", "dello", "della", "dei", "degli", "delle",
      "dell", "nel", "nello", "nella", "nei", "negli", "nelle", "nell", "sul", "sullo", "sulla", "sui", "sugli",
      "sulle", "sull", "dal", "dallo", "dalla", "dai", "dagli", "dalle", "dall", "al", "allo", "alla", "ai", "agli",
      "alle", "all", "col", "coi",
      // Possessives stand where an article does: "la Sua Carta" is a card.
      "suo", "sua", "suoi", "mio", "mia", "miei", "mie", "tuo", "tua", "tuoi", "tue", "nostro", "nostra",
      "nostri", "nostre", "vostro", "vostra", "vostri", "vostre"}},
    {PLURALE,
     {"i", "gli", "le", "dei", "degli", "delle", "nei", "negli", "nelle", "sui", "sugli", "sulle", "dai", "dagli",
      "dalle", "ai", "agli", "alle", "coi"}},
    {LOCATIVO,
     {"a", "ad", "in", "nel", "nello", "nella", "nei", "negli", "nelle", "nell", "sul", "sullo", "sulla", "sull",
      "verso", "presso", "fino", "attraverso", "lungo", "oltre", "sotto", "sopra", "tra", "fra", "dentro",
      "at", "to"}},
    {DI_LUOGO,
     {"città", "paese", "villaggio", "comune", "provincia", "regione", "frazione", "contea", "ducato", "regno",
      "principato", "repubblica", "stato", "capitale", "diocesi", "arcidiocesi", "territorio", "distretto",
      "valle", "fiume", "lago", "monte", "porto", "baia", "penisola", "quartiere", "isola", "golfo", "mare",
      "castello", "borgo", "stazione", "aeroporto", "università", "cantone", "dipartimento", "prefettura",
      "circondario", "località", "zona", "area", "periferia", "abitanti", "battaglia", "assedio", "trattato",
      "pace", "concilio", "duca", "duchessa", "conte", "contessa", "principe", "principessa", "re", "regina",
      "vescovo", "arcivescovo", "patriarca", "imperatore", "marchese", "signore", "signoria", "sindaco",
      "governatore", "emiro", "sultano", "califfo", "scià", "zar", "granducato", "contado", "marca", "campagna",
      "stagione", "guerra", "sacco", "presa", "caduta", "liberazione", "strada", "via", "piazza", "chiesa",
      "cattedrale", "duomo", "provincie", "province", "regioni", "dintorni", "centro", "nord", "sud", "est",
      "ovest", "stadio", "teatro", "museo", "ospedale", "aeroporto", "porto", "municipio", "tribunale"}},
    {NASCITA,
     {"nato", "nata", "nati", "nate", "residente", "residenti", "domiciliato", "domiciliata", "deceduto",
      "deceduta", "coniugato", "coniugata", "nubile", "celibe", "vedovo", "vedova", "classe"}},
    {SOTTOSCRITTO,
     {"sottoscritto", "sottoscritta", "sottoscritti", "sottoscritte", "persona", "firmato", "firmata", "firma",
      "saluti", "fede", "cordialmente", "mittente", "destinatario", "destinataria", "intestatario",
      "intestataria", "richiedente", "dichiarante", "ricorrente", "convenuto", "convenuta", "imputato",
      "imputata", "testimone", "defunto", "defunta", "attenzione", "delegato", "delegata", "nominativo",
      "cognome", "nome", "sposato", "sposata", "omaggio", "ringrazio", "ringraziamo", "abbraccio", "abbracci",
      "abbraccione", "bacio", "baci", "bacioni", "saluto", "salutoni", "affettuosamente", "sinceramente",
      "distintamente"}},
    {LUOGO,
     {"italia", "europa", "asia", "africa", "america", "oceania", "australia", "francia", "germania", "spagna",
      "inghilterra", "russia", "cina", "india", "grecia", "austria", "svizzera", "olanda", "belgio", "portogallo",
      "irlanda", "scozia", "giappone", "brasile", "argentina", "messico", "canada", "egitto", "turchia",
      "israele", "siria", "persia", "roma", "milano", "napoli", "torino", "venezia", "firenze", "genova",
      "bologna", "palermo", "bari", "catania", "verona", "trieste", "padova", "emilia", "romagna", "toscana",
      "lombardia", "sicilia", "sardegna", "calabria", "puglia", "puglie", "campania", "liguria", "umbria",
      "marche", "lazio", "abruzzo", "molise", "basilicata", "lucania", "veneto", "piemonte", "trentino", "friuli",
      "aosta", "reggio", "londra", "parigi", "berlino", "vienna", "madrid", "mosca", "atene", "gerusalemme",
      "costantinopoli", "bisanzio", "cartagine", "sparta", "troia", "nord", "sud", "est", "ovest", "dio",
      "alto", "adige", "stati", "uniti", "unito", "regno", "repubblica", "impero", "unione", "sovietica",
      "nazionale", "internazionale", "italiano", "italiana", "italiani", "serie", "lega", "calcio", "cup", "grand",
      "prix", "gran", "premier", "league", "champions", "world", "city", "united", "new", "york", "los", "angeles",
      "san", "francisco", "washington", "jersey", "university", "press", "records", "music", "band", "tour",
      "album", "show", "film", "award", "awards", "grammy", "olimpiadi", "giochi", "mondiali", "campionato",
      "guerra", "mondiale", "battaglia", "rivoluzione", "medioevo", "rinascimento", "risorgimento", "natale",
      "pasqua", "vaticano", "senato", "camera", "parlamento", "governo", "stato", "chiesa", "cattolica", "partito",
      "democratico", "socialista", "comunista", "fascista", "liberale", "popolare", "forza", "movimento",
      "esercito", "marina", "aeronautica", "polizia", "carabinieri", "armata", "flotta", "divisione", "brigata",
      "reggimento", "corpo", "fronte", "linea", "alleanza", "patto", "trattato", "accordo", "codice", "bibbia",
      "vangelo", "corano", "genesi", "apocalisse", "atlantico", "pacifico", "mediterraneo", "adriatico",
      "tirreno", "ionio", "alpi", "appennini", "appennino", "dolomiti", "po", "tevere", "arno", "sole", "luna",
      "terra", "marte", "venere", "giove", "saturno", "mercurio", "urano", "nettuno", "plutone"}},
};

}  // namespace

// Adds a key's traits by linear probing from the cell its hash picks. An empty cell takes the key.
// A cell with the same 40-bit fingerprint has the traits ORed in, so a word in two lists (a given
// name that is also a surname) ends with both bits. Cells are matched by fingerprint alone, never
// by the key's text. The loop stops only at an empty or matching cell, so it needs dalle_liste to
// have left empty cells.
void Lessico::aggiungi(std::string_view chiave, std::uint32_t tratti) {
  // Empty keys and keys over 255 bytes get no cell of their own.
  if (chiave.empty() || chiave.size() > 255) return;
  const std::uint64_t h = hash_chiave(chiave);
  // The fingerprint is the hash's top 40 bits (h >> 24), raised from 0 to 1 so that a used cell
  // never reads as empty.
  const std::uint64_t f = impronta(h);
  // The first cell to try comes from the hash's low bits. The capacity is a power of two, so with
  // 131072 cells the mask 131071 keeps the low 17 bits.
  std::size_t i = h & maschera_;
  while (true) {
    Cella& c = proprie_[i];
    if (impronta_di(c) == 0) {
      // Fingerprint and traits are packed into one 64-bit cell. Trait bits above bit 23 would be
      // cut off, and every Tratto lies below that.
      c = cella(f, tratti);
      return;
    }
    if (impronta_di(c) == f) {
      c = cella(f, tratti_di(c) | tratti);
      return;
    }
    // Moves to the next cell, wrapping from the last one back to cell 0.
    i = (i + 1) & maschera_;
  }
}

// Builds the table at run time in four steps: size it from the entry count, add every list line by
// the rules below, add every closed class, then strip person traits from function words. The order
// matters, because class traits are ORed onto list traits and the final pass must see both.
std::unique_ptr<const Lessico> Lessico::dalle_liste() {
  auto l = std::unique_ptr<Lessico>(new Lessico());
  // Counts newline bytes, one per line that ends in '\n'. A last line without a newline is still
  // read below but is not counted here.
  std::size_t righe = 0;
  for (const ListaIncorporata& lista : liste_incorporate()) {
    for (char c : lista.righe) righe += c == '\n';
  }
  // Each class word counts once, repeats included.
  for (const Classe& k : CLASSI) righe += k.parole.size();
  // Entries of several words give one key per word; the table stays about 60 % full.
  const std::size_t capienza = std::bit_ceil(righe + 16);
  // A zero cell is an empty cell, since its fingerprint is 0; the build needs every cell to start
  // that way.
  l->proprie_.assign(capienza, Cella{});
  l->maschera_ = capienza - 1;

  for (const ListaIncorporata& lista : liste_incorporate()) {
    // One trait serves the whole list. COMUNE and PAROLA select the special handling below; any
    // other trait takes the name rules.
    const std::uint32_t tratti = tratti_lista(lista.nome);
    std::string_view resto = lista.righe;
    while (!resto.empty()) {
      const std::size_t a_capo = resto.find('\n');
      std::string_view riga = resto.substr(0, a_capo);
      // The line runs up to the next '\n'. A last line with no newline is taken whole and leaves
      // resto empty, which ends the loop.
      resto = a_capo == std::string_view::npos ? std::string_view() : resto.substr(a_capo + 1);
      // Blank lines, such as the one between two consecutive newlines, add nothing.
      if (riga.empty()) continue;
      // A single word, with no space or apostrophe, becomes a key of its own with the list's
      // trait. A line "rossi" in cognomi would get COGNOME.
      if (riga.find(' ') == std::string_view::npos && riga.find('\'') == std::string_view::npos) {
        l->aggiungi(riga, tratti);
        continue;
      }
      // "carpi marasco", "de luca", "d'angelo", "reggio nell'emilia": a
      // municipality of several words marks none of its words (San Giovanni
      // Rotondo must not make Giovanni a place), nor does a surname with a
      // particle ("Di Mario" must not make Mario a surname); another name
      // marks each of its words.
      if (tratti == COMUNE) {
        // A multi-word municipality becomes one FRASE_LUOGO key for the whole line, with spaces
        // and apostrophes kept. None of its words takes COMUNE.
        l->aggiungi(riga, FRASE_LUOGO);  // looked up as a whole: "romagnano sesia"
        // Its first word, as a word of a text is looked up (after an elision too: "sant'anna d'alfaedo").
        const std::string_view prima_parola = riga.substr(0, riga.find(' '));
        // The first word runs up to the first space, or is the whole line when the line has only
        // an apostrophe. So "reggio nell'emilia" marks "reggio", and "sant'anna d'alfaedo" marks
        // "sant'anna".
        l->aggiungi(prima_parola, PRIMA_DI_LUOGO);
        // The part of that word after its first apostrophe is marked as well ("anna" from
        // "sant'anna").
        if (const std::size_t ap = prima_parola.find('\''); ap != std::string_view::npos) {
          l->aggiungi(prima_parola.substr(ap + 1), PRIMA_DI_LUOGO);
        }
        continue;
      }
      // Common-word lines that have several words or an apostrophe add nothing at all.
      if (tratti == PAROLA) continue;
      // The first word ends at the first space or apostrophe: "d'angelo" gives "d", and "de luca"
      // gives "de".
      const std::string_view prima = riga.substr(0, riga.find_first_of(" '"));
      // A name line that opens with one of these particles or saint words is skipped whole, so
      // none of its words takes the list's trait.
      if (prima == "d" || prima == "de" || prima == "di" || prima == "da" || prima == "del" || prima == "della" ||
          prima == "dell" || prima == "dal" || prima == "dalla" || prima == "dall" || prima == "lo" ||
          prima == "la" || prima == "li" || prima == "le" || prima == "dei" || prima == "degli" || prima == "van" ||
          prima == "von" || prima == "el" || prima == "al" || prima == "ben" || prima == "bin" || prima == "abu" ||
          prima == "mc" || prima == "mac" || prima == "o" || prima == "san" || prima == "santa" || prima == "dos" ||
          prima == "das" || prima == "du" || prima == "des" || prima == "ter" || prima == "ten") {
        continue;
      }
      std::size_t inizio = 0;
      // Splits the line at spaces and apostrophes. For "anna maria" (size 10), the space at index
      // 4 adds "anna" and inizio becomes 5; the end at index 10 then adds "maria".
      for (std::size_t i = 0; i <= riga.size(); ++i) {
        if (i == riga.size() || riga[i] == ' ' || riga[i] == '\'') {
          // Only parts of two bytes or more become keys. One-letter parts and the empty part
          // between two adjacent spaces are skipped.
          if (i > inizio + 1) l->aggiungi(riga.substr(inizio, i - inizio), tratti);
          inizio = i + 1;
        }
      }
    }
  }
  // Class words go in after the lists, so their traits join any a list already gave. A word that
  // is both a listed name and FUNZIONE carries both sets of bits until the pass below.
  for (const Classe& k : CLASSI) {
    for (std::string_view p : k.parole) l->aggiungi(p, k.tratti);
  }
  // A function word is never a name, whatever the name lists say ("Di", "Secondo", "Durante").
  for (Cella& c : l->proprie_) {
    // Any cell that has FUNZIONE, PARTICELLA, SUFFISSO_TITOLO, ARTICOLO or LOCATIVO loses its
    // given-name and surname bits and keeps the rest; a cell holding COGNOME | FUNZIONE ends as
    // FUNZIONE. The pass works on cells, not words, and must come after the class loop, which is
    // where these bits come from.
    if (tratti_di(c) & (FUNZIONE | PARTICELLA | SUFFISSO_TITOLO | ARTICOLO | LOCATIVO))
      c = cella(impronta_di(c), tratti_di(c) & ~DI_PERSONA);
  }
  // celle_ views proprie_'s buffer. Lessico can be neither copied nor moved, and it is handed out
  // behind a unique_ptr, so the view stays valid for the table's whole life.
  l->celle_ = l->proprie_;
  return l;
}

}  // namespace karvelon::names
