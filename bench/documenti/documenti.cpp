/*
 * Builds Italian documents of seven kinds from a seed and an index, each with its gold list: the
 * byte span and category of every personal-data item written into it. `Caso` supplies every random
 * choice, `Scrittore` appends text and records a span for each item, and the kind functions
 * combine labels, item forms and distractor lines. Codes that carry a check character are
 * completed by trying candidates against the detection validators until one passes. `con_rumore`
 * then copies a document with lookalike swaps and inserted marks, and carries each gold span into
 * the new text.
 */
#include "documenti.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "rules/carta_credito.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/iban.hpp"
#include "rules/partita_iva.hpp"

namespace karvelon::bench {

namespace {

using C = shared_types::EntityCategory;

// One city's data. `belfiore` supplies the last four characters of the codice fiscale body, `cap`
// becomes a Cap item in addresses, and `prefisso` starts landline numbers.
struct Citta {
  const char* nome;
  const char* cap;
  const char* provincia;
  const char* belfiore;
  const char* prefisso;  // telephone area code
};

// `Persona` and `Indirizzo` hold pointers into this table. They stay valid for the whole run
// because the array has static storage.
constexpr std::array<Citta, 12> CITTA = {{
    {"Roma", "00185", "RM", "H501", "06"},       {"Milano", "20121", "MI", "F205", "02"},
    {"Torino", "10121", "TO", "L219", "011"},    {"Napoli", "80133", "NA", "F839", "081"},
    {"Palermo", "90133", "PA", "G273", "091"},   {"Bologna", "40121", "BO", "A944", "051"},
    {"Firenze", "50122", "FI", "D612", "055"},   {"Venezia", "30121", "VE", "L736", "041"},
    {"Genova", "16121", "GE", "D969", "010"},    {"Bari", "70121", "BA", "A662", "080"},
    {"Verona", "37121", "VR", "L781", "045"},    {"Reggio nell'Emilia", "42121", "RE", "H223", "0522"},
}};

constexpr std::array<const char*, 24> NOMI_M = {
    "Mario", "Luca", "Marco", "Alessandro", "Giovanni", "Paolo", "Stefano", "Andrea",
    "Roberto", "Davide", "Francesco", "Matteo", "Lorenzo", "Simone", "Fabio", "Giorgio",
    "Enrico", "Riccardo", "Antonio", "Claudio", "Massimo", "Filippo", "Tommaso", "Pietro"};
constexpr std::array<const char*, 24> NOMI_F = {
    "Giulia", "Francesca", "Chiara", "Sara", "Elena", "Anna", "Laura", "Valentina",
    "Silvia", "Federica", "Martina", "Alessia", "Paola", "Roberta", "Elisa", "Marta",
    "Ilaria", "Beatrice", "Serena", "Cristina", "Monica", "Giorgia", "Irene", "Camilla"};
// Surnames with a space or an apostrophe reach the codes as they are. `tre_lettere` skips
// non-letters, and `email_di` turns the space into '_', so "De Luca" becomes "de_luca".
constexpr std::array<const char*, 28> COGNOMI = {
    "Rossi", "Bianchi", "Ferrari", "Esposito", "Romano", "Colombo", "Ricci", "Marino", "Greco", "Bruno",
    "Gallo", "Conti", "De Luca", "Costa", "Giordano", "Mancini", "Rizzo", "Lombardi", "Moretti",
    "Barbieri", "Fontana", "Santoro", "Mariani", "Rinaldi", "Caruso", "Ferrara", "Galli", "Martini"};
constexpr std::array<const char*, 20> STRADE = {
    "Roma", "Giuseppe Garibaldi", "Giuseppe Mazzini", "della Repubblica", "XX Settembre",
    "Dante Alighieri", "San Francesco", "dei Mille", "Vittorio Emanuele II", "Giacomo Matteotti",
    "Cavour", "Nazionale", "Guglielmo Marconi", "Aldo Moro", "delle Rose", "dell'Industria",
    "Sant'Antonio", "IV Novembre", "Europa", "G. Verdi"};
// "Via" appears three times, so a plain "Via" is drawn 3 times in 16. Only "Loc." ends with a full
// stop, and only it can be joined to the street name without a space.
constexpr std::array<const char*, 16> TIPI_STRADA = {
    "Via", "Via", "Via", "via", "Viale", "V.le", "Piazza", "P.zza", "Corso", "C.so",
    "Largo", "Vicolo", "Località", "Loc.", "Frazione", "P.le"};
// Indexed by month minus one in birth dates and in distractors.
constexpr std::array<const char*, 12> MESI = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                                              "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};
// `pec_di` builds the company's PEC address from the first word only, found with `find(' ')`.
// "Studio Tecnico Verdi" gives a local part of "studio".
constexpr std::array<const char*, 8> AZIENDE = {"Alfa Servizi S.r.l.", "Beta Impianti S.p.A.", "Gamma Logistica S.r.l.",
                                                "Delta Consulting S.a.s.", "Studio Tecnico Verdi", "Omega Forniture S.r.l.",
                                                "Sigma Informatica S.r.l.", "Edil Nord S.p.A."};
constexpr std::array<const char*, 6> DOMINI = {"gmail.com", "libero.it", "outlook.it", "hotmail.it", "yahoo.it", "tiscali.it"};
constexpr std::array<const char*, 6> DOMINI_PEC = {"pec.it", "legalmail.it", "postecert.it", "arubapec.it",
                                                   "cert.legalmail.it", "pec.ordineavvocati.it"};

// A deterministic random source. Every draw advances the one engine, so every later value depends
// on the order and number of earlier calls. Adding or moving a draw changes all documents produced
// for a seed after that point.
class Caso {
 public:
  explicit Caso(std::uint64_t seme) : r_(seme) {}
  // Inclusive at both ends: n(0, 9) can return 0 and 9.
  int n(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(r_); }
  // Compares a draw in [0, 1) with the probability. p(0) is never true and p(1) always is, but
  // both still consume a draw.
  bool p(double probabilita) { return std::uniform_real_distribution<double>(0, 1)(r_) < probabilita; }
  template <class A>
  auto scegli(const A& a) -> decltype(a[0]) {
    return a[static_cast<std::size_t>(n(0, static_cast<int>(a.size()) - 1))];
  }
  // The digits are independent, so the result can start with 0. A count of zero or less gives an
  // empty string.
  std::string cifre(int quante) {
    std::string s;
    for (int i = 0; i < quante; ++i) s += static_cast<char>('0' + n(0, 9));
    return s;
  }
  std::mt19937_64& motore() { return r_; }

 private:
  std::mt19937_64 r_;
};

// ASCII only: the bytes of accented letters pass through unchanged.
std::string minuscolo(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string maiuscolo(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Zero-padded to two digits: 7 gives "07". Values above 99 print in full.
std::string due(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Spaces every `passo` characters.
std::string a_gruppi(std::string_view s, const std::vector<int>& gruppi, char sep = ' ') {
  std::string out;
  std::size_t pos = 0;
  for (int g : gruppi) {
    if (pos >= s.size()) break;
    if (!out.empty()) out += sep;
    out += s.substr(pos, static_cast<std::size_t>(g));
    pos += static_cast<std::size_t>(g);
  }
  if (pos < s.size()) out += std::string(1, sep) + std::string(s.substr(pos));
  return out;
}

// The day is drawn from 1 to 28, so every day and month pair is a real date.
struct Persona {
  std::string nome, cognome;
  bool donna = false;
  int giorno = 1, mese = 1, anno = 1980;
  const Citta* nascita = nullptr;
  const Citta* residenza = nullptr;
  std::string cf;
};

// Gives the three-letter codice fiscale code for a name or surname. A first name with at least
// four consonants uses its first, third and fourth consonant: "Giovanni" (G, V, N, N) gives "GNN".
// Any other word takes consonants, then vowels, padded with X: "Rossi" gives "RSS" and "Elena"
// gives "LNE".
std::string tre_lettere(const std::string& parola, bool e_nome) {
  std::string consonanti, vocali;
  for (char c : maiuscolo(parola)) {
    if (c < 'A' || c > 'Z') continue;
    if (std::string_view("AEIOU").find(c) != std::string_view::npos) vocali += c;
    else consonanti += c;
  }
  if (e_nome && consonanti.size() >= 4) return {consonanti[0], consonanti[2], consonanti[3]};
  std::string s = consonanti + vocali + "XXX";
  return s.substr(0, 3);
}

// Builds the 15-character body: surname, name, two-digit year, month letter and day, with 40 added
// for women, then the city code. A woman born on 7 December 1985 gets "85T47". The body is then
// completed by trying each letter A to Z until `validate_cf_checksum` accepts one. 'X' is used
// when none passes.
std::string codice_fiscale(const Persona& p) {
  static constexpr char MESE[] = "ABCDEHLMPRST";
  std::string s = tre_lettere(p.cognome, false) + tre_lettere(p.nome, true) + due(p.anno % 100) +
                  MESE[p.mese - 1] + due(p.giorno + (p.donna ? 40 : 0)) + p.nascita->belfiore;
  for (char c = 'A'; c <= 'Z'; ++c)
    if (detection::validate_cf_checksum(s + c)) return s + c;
  return s + 'X';
}

// Birth city and residence city are drawn independently, so they often differ.
Persona persona(Caso& k) {
  Persona p;
  p.donna = k.p(0.5);
  p.nome = p.donna ? k.scegli(NOMI_F) : k.scegli(NOMI_M);
  p.cognome = k.scegli(COGNOMI);
  p.anno = k.n(1940, 2004);
  p.mese = k.n(1, 12);
  p.giorno = k.n(1, 28);
  p.nascita = &k.scegli(CITTA);
  p.residenza = &k.scegli(CITTA);
  p.cf = codice_fiscale(p);
  return p;
}

// Seven random digits, then `due` of a 0–9 draw ("00" to "09"), then one more digit, for ten in
// all. The eleventh digit is the first of 0–9 that `validate_pi_checksum` accepts.
std::string partita_iva(Caso& k) {
  const std::string s = k.cifre(7) + due(k.n(0, 9)) + std::to_string(k.n(0, 9));
  for (char c = '0'; c <= '9'; ++c)
    if (detection::validate_pi_checksum(s + c)) return s + c;
  return s + '0';
}

std::string iban(Caso& k) {
  // One letter, "0" and 4 + 5 + 12 digits make 23 characters. With "IT" and two check digits the
  // IBAN has 27.
  const std::string bban = std::string(1, static_cast<char>('A' + k.n(0, 25))) + "0" + k.cifre(4) + k.cifre(5) + k.cifre(12);
  // Tries check digits 00 to 99 in turn and keeps the first that `validate_iban_checksum` accepts.
  for (int cc = 0; cc < 100; ++cc) {
    const std::string s = "IT" + due(cc) + bban;
    if (detection::validate_iban_checksum(s)) return s;
  }
  return "IT00" + bban;
}

// Pads `inizio` with random digits to one less than `lunghezza`, then appends the first check
// digit that `validate_luhn` accepts. luhn(k, "4", 16) draws 14 digits. `inizio` must be shorter
// than `lunghezza`.
std::string luhn(Caso& k, std::string inizio, int lunghezza) {
  inizio += k.cifre(lunghezza - 1 - static_cast<int>(inizio.size()));
  for (char c = '0'; c <= '9'; ++c)
    if (detection::validate_luhn(inizio + c)) return inizio + c;
  return inizio + '0';
}

// A Luhn check digit that fails, for distractors that must not look valid.
std::string ean13(Caso& k) {
  // Twelve digits starting "80", weighted 1 and 3 alternately from the left. The thirteenth digit
  // is (10 − sum mod 10) mod 10, so a sum of 47 gives 3.
  std::string s = "80" + k.cifre(10);
  int somma = 0;
  for (int i = 0; i < 12; ++i) somma += (s[static_cast<std::size_t>(i)] - '0') * (i % 2 ? 3 : 1);
  return s + static_cast<char>('0' + (10 - somma % 10) % 10);
}

// Builds one document. `t` appends plain text and `v` appends an item, recording [start, end) as
// byte offsets at the current length. Labels written with `t` are therefore never part of a gold
// span.
class Scrittore {
 public:
  Scrittore& t(std::string_view s) {
    d_.testo += s;
    return *this;
  }
  Scrittore& v(C categoria, std::string_view s) {
    d_.oro.push_back({d_.testo.size(), d_.testo.size() + s.size(), categoria});
    d_.testo += s;
    return *this;
  }
  // Moves the document out, so the writer must not be used afterwards.
  Documento fine(Tipo tipo) {
    d_.tipo = tipo;
    return std::move(d_);
  }

 private:
  Documento d_;
};

// ---- the forms of each item ----

std::string forma_cf(Caso& k, const std::string& cf, bool con_etichetta) {
  // Half the draws (0–4) give the plain code. 5 gives lowercase, 6 groups 3-3-5-5, and 7 the same
  // groups in lowercase. 8 spaces out every character, but only when a label precedes it. 9, or 8
  // without a label, breaks the line after the tenth character.
  const int f = k.n(0, 9);
  if (f <= 4) return cf;
  if (f == 5) return minuscolo(cf);
  if (f == 6) return a_gruppi(cf, {3, 3, 5, 5});
  if (f == 7) return minuscolo(a_gruppi(cf, {3, 3, 5, 5}));
  if (f == 8 && con_etichetta) return a_gruppi(cf, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  return cf.substr(0, 10) + "\n" + cf.substr(10);
}

void scrivi_cf(Scrittore& w, Caso& k, const std::string& cf) {
  // Choice 5 writes no label, which also rules out the one-character-per-box form.
  const int e = k.n(0, 5);
  const bool etichetta = e != 5;
  w.t(std::array<const char*, 6>{"C.F.: ", "Codice Fiscale: ", "C.F. ", "cod. fisc. ", "CF: ", ""}[static_cast<std::size_t>(e)]);
  w.v(C::CodiceFiscale, forma_cf(k, cf, etichetta));
}

// When "IT" is written it is inside the PartitaIva span. The label is outside it.
void scrivi_piva(Scrittore& w, Caso& k) {
  const std::string pi = partita_iva(k);
  switch (k.n(0, 5)) {
    case 0: w.t("P.IVA ").v(C::PartitaIva, pi); break;
    case 1: w.t("P.IVA ").v(C::PartitaIva, "IT" + pi); break;
    case 2: w.t("VAT: ").v(C::PartitaIva, "IT" + pi); break;
    case 3: w.t("Partita IVA: ").v(C::PartitaIva, pi); break;
    case 4: w.t("C.F./P.IVA ").v(C::PartitaIva, pi); break;
    default: w.t("P. IVA n. ").v(C::PartitaIva, pi); break;
  }
}

// The label is drawn before the form, so a label draw is always taken even when a plain form
// follows.
void scrivi_iban(Scrittore& w, Caso& k) {
  const std::string s = iban(k);
  w.t(std::array<const char*, 4>{"IBAN: ", "IBAN ", "Coordinate bancarie IBAN ", "codice IBAN "}[static_cast<std::size_t>(k.n(0, 3))]);
  switch (k.n(0, 5)) {
    case 0: w.v(C::Iban, s); break;
    case 1: case 2: w.v(C::Iban, a_gruppi(s, {4, 4, 4, 4, 4, 4, 4})); break;
    // Splits after "IT", after the two check digits, after the single letter, and after two groups
    // of five. The rest of the code stays as one group.
    case 3: w.v(C::Iban, "IT " + s.substr(2, 2) + " " + s.substr(4, 1) + " " + s.substr(5, 5) + " " + s.substr(10, 5) + " " + s.substr(15)); break;
    case 4: w.v(C::Iban, minuscolo(s)); break;
    // `a_gruppi(s, {4, 4, 4, 4})` also appends the rest as a fifth group, and `substr(0, 19)`
    // keeps only "XXXX XXXX XXXX XXXX". The remaining 11 characters follow on a new line as 4, 4
    // and 3.
    default: w.v(C::Iban, a_gruppi(s, {4, 4, 4, 4}) .substr(0, 19) + "\n" + a_gruppi(s.substr(16), {4, 4, 4})); break;
  }
}

// Five forms: 16 digits starting 4 in groups of four, 16 starting 51–55 with hyphens, 15 starting
// 34 or 37 as 4-6-5, 16 ungrouped, and 14 digits as 4-4-4-2. Each ends with a Luhn check digit.
void scrivi_carta(Scrittore& w, Caso& k) {
  w.t(std::array<const char*, 4>{"carta di credito n. ", "Carta: ", "pagamento con carta ", "numero carta "}[static_cast<std::size_t>(k.n(0, 3))]);
  switch (k.n(0, 4)) {
    case 0: w.v(C::CartaCredito, a_gruppi(luhn(k, "4", 16), {4, 4, 4, 4})); break;
    case 1: w.v(C::CartaCredito, a_gruppi(luhn(k, "5" + std::to_string(k.n(1, 5)), 16), {4, 4, 4, 4}, '-')); break;
    case 2: w.v(C::CartaCredito, a_gruppi(luhn(k, k.p(0.5) ? "34" : "37", 15), {4, 6, 5})); break;
    case 3: w.v(C::CartaCredito, luhn(k, "4", 16)); break;
    default: w.v(C::CartaCredito, a_gruppi(luhn(k, "4", 14), {4, 4, 4, 2})); break;
  }
}

// Mobile numbers (55 %) start with 3 and two more digits, followed by seven digits. Landlines use
// the city's area code and fill up to 10 digits, minus 0 or 1. Rome's "06" leaves 8 or 7 digits
// and "0522" leaves 6 or 5. `mobile` reports which was chosen.
std::string numero_telefono(Caso& k, const Citta& c, bool& mobile) {
  mobile = k.p(0.55);
  const std::string pre = mobile ? "3" + std::to_string(k.n(2, 9)) + std::to_string(k.n(0, 9)) : c.prefisso;
  // The 0/1 draw happens only for landlines, so the two paths consume different numbers of draws.
  const int resto = mobile ? 7 : 10 - static_cast<int>(pre.size()) - k.n(0, 1);
  std::string num = k.cifre(resto);
  // Keeps the part after the prefix from starting with 0.
  if (num[0] == '0') num[0] = '2';
  switch (k.n(0, 7)) {
    case 0: return pre + " " + num;
    case 1: return mobile ? pre + " " + num.substr(0, 3) + " " + num.substr(3) : pre + " " + num.substr(0, 4) + " " + num.substr(4);
    case 2: return "+39 " + pre + " " + num;
    case 3: return "(+39) " + pre + " " + num;
    case 4: return "0039 " + pre + num;
    case 5: return pre + "/" + num;
    case 6: return pre + "." + num;
    default: return mobile ? pre + " " + num.substr(0, 2) + " " + num.substr(2, 2) + " " + num.substr(4) : "(" + pre + ") " + num;
  }
}

void scrivi_telefono(Scrittore& w, Caso& k, const Citta& c) {
  bool mobile = false;
  const std::string num = numero_telefono(k, c, mobile);
  static constexpr std::array<const char*, 16> ETICHETTE = {
      "Tel. ", "Tel: ", "Cell. ", "Cellulare: ", "telefono ", "T. ", "M. ", "Mob. ", "WhatsApp ",
      "Ufficio: ", "Centralino ", "Per urgenze: ", "recapito telefonico ", "Il mio numero: ",
      "contattare la filiale al numero ", "tel. "};
  // Only the number is a Telefono item; the label stays plain text.
  w.t(k.scegli(ETICHETTE)).v(C::Telefono, num);
}

struct Indirizzo {
  std::string via;  // street type, name and civic number
  const Citta* citta;
};

// Uses `c` when given, otherwise a random city. The number 1–220 is always drawn, even for the
// "snc" form that leaves it out.
Indirizzo indirizzo(Caso& k, const Citta* c = nullptr) {
  std::string tipo = k.scegli(TIPI_STRADA);
  // The 20 % draw happens only after "Loc.", because `&&` skips it otherwise. It gives for
  // instance "Loc.Cavour".
  std::string via = tipo + (tipo.back() == '.' && k.p(0.2) ? "" : " ") + k.scegli(STRADE);
  const std::string numero = std::to_string(k.n(1, 220));
  switch (k.n(0, 6)) {
    case 0: via += ", " + numero; break;
    case 1: via += " " + numero + "/" + static_cast<char>('A' + k.n(0, 3)); break;
    case 2: via += " n. " + numero; break;
    case 3: via += k.p(0.5) ? " " + numero + " bis" : std::string(" snc"); break;
    default: via += " " + numero; break;
  }
  return {via, c != nullptr ? c : &k.scegli(CITTA)};
}

// "Via Roma 12, 00185 Roma (RM)" in one of the forms of letters and forms.
void scrivi_indirizzo(Scrittore& w, Caso& k, const Indirizzo& ind, bool su_due_righe) {
  // The street and the CAP are two separate items. The city and province that follow are plain
  // text, so a finding on them pairs with nothing.
  w.v(C::Indirizzo, ind.via);
  w.t(su_due_righe ? "\n" : std::array<const char*, 3>{", ", " - ", " "}[static_cast<std::size_t>(k.n(0, 2))]);
  w.v(C::Cap, ind.citta->cap);
  switch (k.n(0, 2)) {
    case 0: w.t(" ").t(ind.citta->nome).t(" (").t(ind.citta->provincia).t(")"); break;
    case 1: w.t(" ").t(ind.citta->nome).t(" ").t(ind.citta->provincia); break;
    default: w.t(" ").t(ind.citta->nome); break;
  }
}

void scrivi_nascita(Scrittore& w, Caso& k, const Persona& p) {
  const std::string d = due(p.giorno), m = due(p.mese), y = std::to_string(p.anno);
  std::string data;
  // The last form drops padding and shortens the year, so 7 March 1985 becomes "7/3/85".
  switch (k.n(0, 4)) {
    case 0: data = d + "/" + m + "/" + y; break;
    case 1: data = d + "." + m + "." + y; break;
    case 2: data = d + "-" + m + "-" + y; break;
    case 3: data = std::to_string(p.giorno) + " " + MESI[static_cast<std::size_t>(p.mese - 1)] + " " + y; break;
    default: data = std::to_string(p.giorno) + "/" + std::to_string(p.mese) + "/" + y.substr(2); break;
  }
  const char* nato = p.donna ? "nata" : "nato";
  switch (k.n(0, 4)) {
    case 0: w.t(nato).t(" a ").t(p.nascita->nome).t(" il "); break;
    case 1: w.t(nato).t(" il "); break;
    case 2: w.t("Data di nascita: "); break;
    case 3: w.t("d.n. "); break;
    default: w.t(nato).t(" a ").t(p.nascita->nome).t(" (").t(p.nascita->provincia).t(") il "); break;
  }
  // Only the date is a DataNascita item; "nato a Roma il" and other lead-ins stay text.
  w.v(C::DataNascita, data);
}

std::string email_di(Caso& k, const Persona& p) {
  // The dot between name and surname appears half the time, and 30 % of addresses get a number
  // from 1 to 99.
  std::string locale = minuscolo(p.nome) + (k.p(0.5) ? "." : "") + minuscolo(p.cognome);
  for (char& c : locale)
    if (c == ' ' || c == '\'') c = '_';
  if (k.p(0.3)) locale += std::to_string(k.n(1, 99));
  return locale + "@" + k.scegli(DOMINI);
}

void scrivi_email(Scrittore& w, Caso& k, const Persona& p) {
  const std::string e = email_di(k, p);
  const std::size_t at = e.find('@');
  const std::size_t punto = e.rfind('.');
  switch (k.n(0, 7)) {
    case 0: w.v(C::Email, e.substr(0, at) + " [at] " + e.substr(at + 1, punto - at - 1) + " [dot] " + e.substr(punto + 1)); break;
    case 1: w.v(C::Email, e.substr(0, at) + "(at)" + e.substr(at + 1)); break;
    default: w.v(C::Email, e); break;
  }
}

// Lowercases the name and turns spaces and apostrophes into dots. Trailing dots are removed and
// runs of dots collapsed to one. "Anna.De Luca" gives "anna.de.luca".
std::string pec_di(Caso& k, const std::string& nome) {
  std::string locale = minuscolo(nome);
  for (char& c : locale)
    if (c == ' ' || c == '\'' || c == '.') c = '.';
  while (!locale.empty() && locale.back() == '.') locale.pop_back();
  std::string pulito;
  for (char c : locale)
    if (!(c == '.' && !pulito.empty() && pulito.back() == '.')) pulito += c;
  return pulito + "@" + k.scegli(DOMINI_PEC);
}

std::string targa(Caso& k) {
  // 22 letters, so n(0, 21) reaches each of them.
  static constexpr char L[] = "ABCDEFGHJKLMNPRSTVWXYZ";
  auto l = [&] { return L[k.n(0, 21)]; };
  std::string s{l(), l()};
  const std::string c = k.cifre(3);
  const std::string fine{l(), l()};
  // Two letters, three digits and two letters, spaced half the time: "AB 123 CD" or "AB123CD".
  return k.p(0.5) ? s + " " + c + " " + fine : s + c + fine;
}

std::string carta_identita(Caso& k) {
  auto l = [&] { return static_cast<char>('A' + k.n(0, 25)); };
  // Nine characters: 'C', a letter, five digits, two letters.
  return std::string{'C', l()} + k.cifre(5) + std::string{l(), l()};
}

std::string tessera(Caso& k) {
  // "80380" and 14 random digits make 19, so `luhn` only appends the check digit, for 20 digits in
  // all. 30 % are split into four groups of five.
  std::string s = luhn(k, "80380" + k.cifre(14), 20);
  return k.p(0.3) ? a_gruppi(s, {5, 5, 5, 5}) : s;
}

// The first octet is 1–223 and the last 1–254, so the address never ends in 0 or 255.
std::string ipv4(Caso& k) {
  return std::to_string(k.n(1, 223)) + "." + std::to_string(k.n(0, 255)) + "." + std::to_string(k.n(0, 255)) + "." +
         std::to_string(k.n(1, 254));
}

// Each group has 1–4 hex digits, and a leading 0 in a longer group becomes 'a'. Half the addresses
// use the 2001:db8 prefix with "::". The others are "fe80" and seven more groups, eight in all.
std::string ipv6(Caso& k) {
  static constexpr char H[] = "0123456789abcdef";
  auto gruppo = [&] {
    std::string g;
    for (int i = 0, n = k.n(1, 4); i < n; ++i) g += H[k.n(0, 15)];
    if (g.size() > 1 && g[0] == '0') g[0] = 'a';
    return g;
  };
  if (k.p(0.5)) return "2001:db8:" + gruppo() + ":" + gruppo() + "::" + gruppo();
  std::string s = "fe80";
  for (int i = 0; i < 7; ++i) s += ":" + gruppo();
  return s;
}

// ---- distractors: not personal data ----

std::string data_qualsiasi(Caso& k) { return due(k.n(1, 28)) + "/" + due(k.n(1, 12)) + "/" + std::to_string(k.n(2019, 2026)); }
// A dot separates thousands and a comma the cents: 12345 and 7 give "12.345,07". The euro part
// stays below 98 001, so there is at most one dot.
std::string importo(Caso& k) {
  const int euro = k.n(10, 98000);
  std::string e = std::to_string(euro);
  if (euro >= 1000) e = e.substr(0, e.size() - 3) + "." + e.substr(e.size() - 3);
  return e + "," + due(k.n(0, 99));
}

// Twelve kinds of line, each ending in a newline and written only with `t`, so none is a gold
// item. Several are long digit runs shaped like codes: 13-digit EAN codes starting 80, 18 digits
// starting with 3, and 11 digits.
void distrattore(Scrittore& w, Caso& k) {
  switch (k.n(0, 11)) {
    case 0: w.t("Data: ").t(data_qualsiasi(k)).t(" ore ").t(due(k.n(8, 19))).t(":").t(due(k.n(0, 59))).t("\n"); break;
    case 1: w.t("Totale documento: EUR ").t(importo(k)).t("\n"); break;
    case 2: w.t("Prezzo unitario € ").t(importo(k)).t(" - quantità ").t(std::to_string(k.n(1, 40))).t("\n"); break;
    case 3: w.t("Fattura n. ").t(std::to_string(k.n(2020, 2026))).t("/").t(k.cifre(5)).t(" del ").t(data_qualsiasi(k)).t("\n"); break;
    case 4: w.t("REA ").t(std::array<const char*, 4>{"MI", "RM", "TO", "NA"}[static_cast<std::size_t>(k.n(0, 3))]).t("-").t(k.cifre(7)).t("\n"); break;
    case 5: w.t("Cod. EAN ").t(ean13(k)).t("\n"); break;
    case 6: w.t("Codice avviso pagoPA: ").t("3" + k.cifre(17)).t("\n"); break;
    case 7: w.t("Art. ").t(k.cifre(11)).t(" - ").t(std::to_string(k.n(1, 9))).t(" pz\n"); break;
    case 8: w.t("Codice articolo: ").t(std::string{static_cast<char>('A' + k.n(0, 25))}).t(k.cifre(6)).t("\n"); break;
    case 9: w.t("Scadenza pagamento: 30 ").t(MESI[static_cast<std::size_t>(k.n(0, 11))]).t(" ").t(std::to_string(k.n(2024, 2026))).t("\n"); break;
    case 10: w.t("Protocollo n. ").t(k.cifre(6)).t(" del ").t(data_qualsiasi(k)).t(", ore ").t(due(k.n(8, 19))).t(".").t(due(k.n(0, 59))).t("\n"); break;
    default: w.t("Sconto ").t(std::to_string(k.n(2, 30))).t("% su importo di € ").t(importo(k)).t("\n"); break;
  }
}

void distrattori(Scrittore& w, Caso& k, int quanti) {
  for (int i = 0; i < quanti; ++i) distrattore(w, k);
}

// The gold span covers first name, space and surname.
void nome(Scrittore& w, const Persona& p) { w.v(C::NomeCompleto, p.nome + " " + p.cognome); }

// ---- the seven kinds ----

Documento fattura(Caso& k) {
  // An invoice: the issuer's address, partita IVA, phone and PEC, then two distractors and the
  // customer's name, address and codice fiscale. More distractors, the IBAN and two last
  // distractors follow.
  Scrittore w;
  const Persona cliente = persona(k);
  const std::string azienda = k.scegli(AZIENDE);
  w.t(azienda).t("\n");
  scrivi_indirizzo(w, k, indirizzo(k), true);
  w.t("\n");
  scrivi_piva(w, k);
  w.t(" - ");
  // The phone's area code comes from a random city, not from the issuer's address.
  scrivi_telefono(w, k, k.scegli(CITTA));
  w.t("\nPEC: ").v(C::Pec, pec_di(k, azienda.substr(0, azienda.find(' ')))).t("\n\n");
  distrattori(w, k, 2);
  w.t("Spett.le ");
  nome(w, cliente);
  w.t("\n");
  scrivi_indirizzo(w, k, indirizzo(k, cliente.residenza), k.p(0.6));
  w.t("\n");
  scrivi_cf(w, k, cliente.cf);
  w.t("\n\n");
  distrattori(w, k, k.n(3, 6));
  w.t("Modalità di pagamento: bonifico bancario\n");
  scrivi_iban(w, k);
  w.t("\n");
  distrattori(w, k, 2);
  return w.fine(Tipo::Fattura);
}

// A lease: person `a` (the landlord) with birth, address, codice fiscale and CIE number, and
// person `b` with birth, codice fiscale, phone and e-mail. The property address, an IBAN and a
// number plate follow.
Documento contratto(Caso& k) {
  Scrittore w;
  const Persona a = persona(k), b = persona(k);
  w.t("CONTRATTO DI LOCAZIONE AD USO ABITATIVO\n\nTra il sig./la sig.ra ");
  nome(w, a);
  w.t(", ");
  scrivi_nascita(w, k, a);
  w.t(", residente in ");
  scrivi_indirizzo(w, k, indirizzo(k, a.residenza), false);
  w.t(", ");
  scrivi_cf(w, k, a.cf);
  // The CIE number is always recorded as a CartaIdentita item.
  w.t(", documento CIE n. ").v(C::CartaIdentita, carta_identita(k));
  w.t(" (di seguito \"locatore\")\n\ne ");
  nome(w, b);
  w.t(", ");
  scrivi_nascita(w, k, b);
  w.t(", ");
  scrivi_cf(w, k, b.cf);
  w.t(", ");
  scrivi_telefono(w, k, *b.residenza);
  w.t(", e-mail ");
  scrivi_email(w, k, b);
  w.t("\n\nsi conviene quanto segue: il locatore concede in locazione l'immobile sito in ");
  scrivi_indirizzo(w, k, indirizzo(k), false);
  w.t(", per la durata di anni 4 a decorrere dal ").t(data_qualsiasi(k)).t(".\n");
  w.t("Il canone annuo è di € ").t(importo(k)).t(", da versare sul conto ");
  scrivi_iban(w, k);
  w.t(".\nPosto auto per il veicolo targato ").v(C::Targa, targa(k)).t(".\n");
  distrattori(w, k, 3);
  // The city of residence appears again as plain text, not as an item.
  w.t("Letto, confermato e sottoscritto a ").t(a.residenza->nome).t(", il ").t(data_qualsiasi(k)).t("\n");
  return w.fine(Tipo::Contratto);
}

// A referral: the patient's data with health-card number, then a doctor and a second phone.
Documento referto(Caso& k) {
  Scrittore w;
  const Persona p = persona(k);
  w.t("AZIENDA SANITARIA LOCALE - Ambulatorio di Cardiologia\nRichiesta di visita specialistica\n\nPaziente: ");
  nome(w, p);
  w.t("\n");
  scrivi_nascita(w, k, p);
  w.t("\n");
  scrivi_cf(w, k, p.cf);
  w.t("\nTessera sanitaria n. ").v(C::TesseraSanitaria, tessera(k)).t("\nResidenza: ");
  scrivi_indirizzo(w, k, indirizzo(k, p.residenza), false);
  w.t("\n");
  scrivi_telefono(w, k, *p.residenza);
  w.t("\n\nQuesito diagnostico: dolore toracico da sforzo. Visita del ").t(data_qualsiasi(k)).t(" ore ");
  w.t(due(k.n(8, 18))).t(":").t(due(k.n(0, 59))).t(". Ticket € ").t(importo(k)).t(".\n");
  distrattori(w, k, 2);
  w.t("Medico prescrittore: dott. ");
  // A full `persona` is drawn here, codice fiscale included, but only its name is written.
  nome(w, persona(k));
  w.t(", ");
  scrivi_telefono(w, k, *p.residenza);
  w.t("\n");
  return w.fine(Tipo::Referto);
}

// A bank letter with the branch and customer addresses, an IBAN, a card, a phone and a toll-free
// number. It ends with the codice fiscale.
Documento lettera_banca(Caso& k) {
  Scrittore w;
  const Persona p = persona(k);
  w.t("Banca Popolare del Territorio - Filiale di ").t(p.residenza->nome).t("\n");
  scrivi_indirizzo(w, k, indirizzo(k, p.residenza), true);
  w.t("\n\nGentile ");
  nome(w, p);
  w.t("\n");
  scrivi_indirizzo(w, k, indirizzo(k, p.residenza), true);
  w.t("\n\nOggetto: estratto conto al ").t(data_qualsiasi(k)).t("\n\nLe comunichiamo le coordinate del Suo conto: ");
  scrivi_iban(w, k);
  w.t(".\nSaldo contabile: € ").t(importo(k)).t("\nLa Sua ");
  scrivi_carta(w, k);
  w.t(" è stata rinnovata.\nPer informazioni può ");
  scrivi_telefono(w, k, *p.residenza);
  // The 800 number is written straight as a Telefono item, without `numero_telefono` or a label.
  w.t(" oppure chiamare il numero verde ").v(C::Telefono, k.p(0.5) ? "800 " + k.cifre(3) + " " + k.cifre(3) : "800." + k.cifre(3) + "." + k.cifre(3));
  w.t(".\n");
  distrattori(w, k, 3);
  w.t("Codice fiscale intestatario: ");
  // A label always precedes it here, so the boxed form is possible.
  w.v(C::CodiceFiscale, forma_cf(k, p.cf, true));
  w.t("\nCordiali saluti\n");
  return w.fine(Tipo::LetteraBanca);
}

// An e-mail: sender and recipient addresses and two IP addresses in headers, then address, phone,
// plate and codice fiscale in the body. A second address form and a signature phone follow.
Documento email(Caso& k) {
  Scrittore w;
  const Persona a = persona(k), b = persona(k);
  w.t("Da: ");
  nome(w, a);
  w.t(" <");
  w.v(C::Email, email_di(k, a));
  w.t(">\nA: ");
  w.v(C::Email, email_di(k, b));
  w.t("\nData: ").t(data_qualsiasi(k)).t(" ").t(due(k.n(8, 22))).t(":").t(due(k.n(0, 59))).t("\nReceived: from mail.example.it ([");
  w.v(C::IndirizzoIp, ipv4(k)).t("])\nX-Originating-IP: ");
  // The recipient's first name in "Ciao" is plain text, not a NomeCompleto item.
  w.v(C::IndirizzoIp, k.p(0.5) ? ipv4(k) : ipv6(k)).t("\nOggetto: R: preventivo\n\nCiao ").t(b.nome).t(",\n");
  w.t("ti mando i miei dati per il preventivo. Abito in ");
  scrivi_indirizzo(w, k, indirizzo(k, a.residenza), false);
  w.t(". ");
  scrivi_telefono(w, k, *a.residenza);
  w.t("\nLa macchina è targata ").v(C::Targa, targa(k)).t(", il codice fiscale è ");
  // Written without a label, so this codice fiscale is never in the boxed form.
  w.v(C::CodiceFiscale, forma_cf(k, a.cf, false)).t(".\nScrivimi pure a ");
  scrivi_email(w, k, a);
  w.t(".\n\n> Il giorno ").t(data_qualsiasi(k)).t(" ha scritto:\n> il preventivo è di € ").t(importo(k)).t(" IVA inclusa.\n");
  distrattori(w, k, 1);
  w.t("--\n");
  nome(w, a);
  w.t("\n");
  bool mobile = false;
  w.v(C::Telefono, numero_telefono(k, *a.residenza, mobile)).t("\n");
  return w.fine(Tipo::Email);
}

// A PEC delivery notice with two PEC addresses and a person's codice fiscale, partita IVA and
// address. The message identifier line contains an '@' but is plain text.
Documento avviso_pec(Caso& k) {
  Scrittore w;
  const Persona p = persona(k);
  const std::string azienda = k.scegli(AZIENDE);
  w.t("POSTA CERTIFICATA: avviso di consegna\n\nIl giorno ").t(data_qualsiasi(k)).t(" alle ore ");
  w.t(due(k.n(8, 22))).t(":").t(due(k.n(0, 59))).t(":").t(due(k.n(0, 59))).t(" il messaggio \"Diffida\" proveniente da \"");
  w.v(C::Pec, pec_di(k, p.nome + "." + p.cognome)).t("\" ed indirizzato a ");
  w.v(C::Pec, pec_di(k, azienda.substr(0, azienda.find(' ')))).t(" è stato consegnato.\n");
  w.t("Identificativo messaggio: opec").t(k.cifre(5)).t(".").t(k.cifre(14)).t(".").t(k.cifre(5)).t(".").t(k.cifre(3)).t(".1.53@pec.aruba.it\n\n");
  w.t("Il sottoscritto ");
  nome(w, p);
  w.t(", ");
  scrivi_cf(w, k, p.cf);
  w.t(", ");
  scrivi_piva(w, k);
  w.t(", con studio in ");
  scrivi_indirizzo(w, k, indirizzo(k, p.residenza), false);
  w.t(", diffida ").t(azienda).t(" al pagamento di € ").t(importo(k)).t(" entro il ").t(data_qualsiasi(k)).t(".\n");
  distrattori(w, k, 2);
  return w.fine(Tipo::AvvisoPec);
}

// A CV with name, birth date, address, two unlabelled-form phones, e-mail, PEC, codice fiscale and
// an IPv4 address inside prose.
Documento curriculum(Caso& k) {
  Scrittore w;
  const Persona p = persona(k);
  w.t("CURRICULUM VITAE\n\nINFORMAZIONI PERSONALI\nNome: ");
  nome(w, p);
  w.t("\n");
  scrivi_nascita(w, k, p);
  w.t("\nIndirizzo: ");
  scrivi_indirizzo(w, k, indirizzo(k, p.residenza), false);
  w.t("\nTelefono: ");
  bool mobile = false;
  w.v(C::Telefono, numero_telefono(k, *p.residenza, mobile));
  w.t("\nE-mail: ");
  scrivi_email(w, k, p);
  w.t("\nPEC: ").v(C::Pec, pec_di(k, p.nome + "." + p.cognome)).t("\n");
  scrivi_cf(w, k, p.cf);
  w.t("\nPatente B, automunito\n\nESPERIENZA\n").t(std::to_string(k.n(2005, 2015))).t("–").t(std::to_string(k.n(2016, 2025)));
  w.t(": sistemista presso ").t(k.scegli(AZIENDE)).t(", gestione della rete ").t(ipv4(k).substr(0, 0));
  w.v(C::IndirizzoIp, ipv4(k)).t(" e dei server.\nRetribuzione lorda annua € ").t(importo(k)).t("\n");
  w.t("\nIl mio numero: ");
  w.v(C::Telefono, numero_telefono(k, *p.residenza, mobile));
  w.t("\nAutorizzo il trattamento dei dati personali ai sensi del Reg. UE 2016/679.\n");
  return w.fine(Tipo::Curriculum);
}

}  // namespace

// Looks up the name by the numeric value of `tipo`, so it must be below NUMERO_TIPI.
std::string_view nome_tipo(Tipo tipo) {
  static constexpr std::array<std::string_view, NUMERO_TIPI> NOMI = {
      "fattura", "contratto", "referto", "lettera_banca", "email", "avviso_pec", "curriculum"};
  return NOMI[static_cast<std::size_t>(tipo)];
}

Documento genera(std::uint64_t seme, std::size_t indice) {
  // Each document is seeded from the seed and its index alone, so any index can be regenerated
  // without the others.
  Caso k(seme * 0x9E3779B97F4A7C15ULL + indice);
  // The kind rotates with the index: indices that differ by NUMERO_TIPI get the same kind.
  switch (static_cast<Tipo>(indice % NUMERO_TIPI)) {
    case Tipo::Fattura: return fattura(k);
    case Tipo::Contratto: return contratto(k);
    case Tipo::Referto: return referto(k);
    case Tipo::LetteraBanca: return lettera_banca(k);
    case Tipo::Email: return email(k);
    case Tipo::AvvisoPec: return avviso_pec(k);
    default: return curriculum(k);
  }
}

namespace {

bool lettera_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// XORing the seed with a constant keeps the noise stream apart from the generation stream even
// when callers pass related seeds.
Documento con_rumore(const Documento& doc, double tasso, std::uint64_t seme) {
  Caso k(seme ^ 0xD1B54A32D192ED03ULL);
  Documento out;
  out.tipo = doc.tipo;
  // nuovo[i]: where byte i of the document begins in the noisy text.
  std::vector<std::size_t> nuovo(doc.testo.size() + 1);
  for (std::size_t i = 0; i < doc.testo.size(); ++i) {
    nuovo[i] = out.testo.size();
    const char c = doc.testo[i];
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // A draw is taken only for ASCII letters and digits. All other bytes, including every byte of
    // a multi-byte UTF-8 character, are copied, so the text stays valid UTF-8.
    if (!alnum || !k.p(tasso)) {
      out.testo += c;
      continue;
    }
    switch (c) {
      case 'O': out.testo += '0'; break;
      case '0': out.testo += 'O'; break;
      case 'I': case 'l': out.testo += '1'; break;
      // 1 becomes 'l' or 'I' with equal chance.
      case '1': out.testo += k.p(0.5) ? 'l' : 'I'; break;
      case 'S': out.testo += '5'; break;
      case '5': out.testo += 'S'; break;
      case 'B': out.testo += '8'; break;
      case '8': out.testo += 'B'; break;
      default: {
        // A speck read as a full stop can fall anywhere; a word break only
        // where the engine sees a gap between glyphs: not between two letters
        // of one word, which a font sets closer than its word space.
        out.testo += c;
        // A following byte of 0xC0 or above starts an accented letter, so it counts as a letter
        // too.
        const bool tra_lettere = lettera_ascii(c) && i + 1 < doc.testo.size() &&
                                 (lettera_ascii(doc.testo[i + 1]) || static_cast<unsigned char>(doc.testo[i + 1]) >= 0xC0);
        // Two draws in three choose a space and one chooses a full stop. A '2' followed by '0' can
        // become "2 0" or "2.0". Between two letters, a space draw adds nothing, so the character
        // is only kept.
        const bool spazio = k.n(0, 2) < 2;
        if (!spazio) out.testo += '.';
        else if (!tra_lettere) out.testo += ' ';
        break;
      }
    }
  }
  // The entry past the last byte allows lookups at the document's length.
  nuovo[doc.testo.size()] = out.testo.size();
  // Every original byte yields exactly one output byte, plus at most one inserted after it. So the
  // new end is one past the mapped last character, which leaves out a mark added after the item. A
  // mark inside the item stays in the span. Items must be non-empty.
  for (const Oro& o : doc.oro) {
    // The end follows the item's last character, not what was inserted after it.
    std::size_t fine = nuovo[o.end - 1] + 1;
    out.oro.push_back({nuovo[o.start], fine, o.categoria});
  }
  return out;
}

}  // namespace karvelon::bench
