/*
 * Builds the default rules' table and the range of word-run lengths those rules read. Rules
 * decided run by run give a length range and `su_parola`. The others fill their lists through
 * `trova`, or through `dalla_passata` from the shared pass. E-mail and PEC share one address
 * matcher and are reported validated, while phone and postal-code findings are not.
 * `lunghezze_parole` folds the run lengths of the table once.
 */
#include "regole_predefinite.hpp"

#include <algorithm>
#include <cstdint>

#include "rules/cap.hpp"
#include "rules/carta_credito.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/email.hpp"
#include "rules/iban.hpp"
#include "rules/partita_iva.hpp"
#include "rules/telefono.hpp"

namespace karvelon::detection {

namespace {

// Copies the spans in the order given, each with the same validated flag.
void metti(std::vector<Trovata>& lista, const std::vector<text::Match>& spans, bool validated) {
  lista.reserve(spans.size());
  for (const text::Match& m : spans) lista.push_back({m, validated});
}

// E-mail and PEC come from one pass of the address matcher.
void indirizzi(text::ValidUtf8 testo, Liste& liste) {
  // One call fills both lists; the Pec line of the table has no `trova`, so its list is filled
  // only here.
  std::vector<text::Match> email, pec;
  indirizzi_tenuti(testo, email, pec);
  metti(lista_di(liste, Regola::Email), email, true);
  metti(lista_di(liste, Regola::Pec), pec, true);
}

void indirizzi_passata(text::ValidUtf8 testo, const Passata& passata, Liste& liste) {
  std::vector<text::Match> email, pec;
  // The same split, applied to the address candidates the shared pass already found.
  indirizzi_divisi(testo, passata.indirizzi, email, pec);
  metti(lista_di(liste, Regola::Email), email, true);
  metti(lista_di(liste, Regola::Pec), pec, true);
}

void telefoni_passata(text::ValidUtf8, const Passata& passata, Liste& liste) {
  // The pass has already judged these candidates by context, so they are copied as they are.
  metti(lista_di(liste, Regola::Telefono), passata.telefoni, false);
}

void cap_passata(text::ValidUtf8, const Passata& passata, Liste& liste) {
  metti(lista_di(liste, Regola::Cap), passata.cap, false);
}

void telefoni(text::ValidUtf8 testo, Liste& liste) {
  metti(lista_di(liste, Regola::Telefono), telefoni_tenuti(testo), false);
}

void cap(text::ValidUtf8 testo, Liste& liste) { metti(lista_di(liste, Regola::Cap), cap_tenuti(testo), false); }

// Run lengths in bytes: a codice fiscale is 16 ASCII characters, a partita
// IVA 11, an IBAN 27, a card number 13 to 19.
constexpr RegolaPredefinita REGOLE[] = {
    {.regola = Regola::CodiceFiscale, .minimo = 16, .massimo = 16, .su_parola = cf_su_parola,
     .da_sola = find_codice_fiscale},
    {.regola = Regola::PartitaIva, .minimo = 11, .massimo = 11, .su_parola = pi_su_parola,
     .da_sola = find_partita_iva},
    {.regola = Regola::Iban, .minimo = 27, .massimo = 27, .su_parola = iban_su_parola, .da_sola = find_iban},
    {.regola = Regola::Email, .trova = indirizzi, .dalla_passata = indirizzi_passata, .da_sola = find_email},
    {.regola = Regola::Pec, .da_sola = find_pec},  // listed by the e-mail line's matcher
    {.regola = Regola::Telefono, .trova = telefoni, .dalla_passata = telefoni_passata, .da_sola = find_telefono_italiano},
    {.regola = Regola::Cap, .trova = cap, .dalla_passata = cap_passata, .da_sola = find_cap},
    {.regola = Regola::CartaCredito, .minimo = 13, .massimo = 19, .su_parola = carta_su_parola,
     .da_sola = find_carta_credito},
};

}  // namespace

// The table in pool order, which settles the last ties of the overlap resolution.
std::span<const RegolaPredefinita> regole_predefinite() { return REGOLE; }

LunghezzeParole lunghezze_parole() {
  // Built once at first use: a sanitizer build cannot compare the rules'
  // function addresses while compiling.
  static const LunghezzeParole LUNGHEZZE = [] {
    // Starting at SIZE_MAX and 0 lets the first run-by-run rule set both bounds; with 16, 11, 27
    // and 13–19 the result is {11, 27}.
    LunghezzeParole l{SIZE_MAX, 0};
    for (const RegolaPredefinita& r : REGOLE)
      if (r.su_parola != nullptr) {
        l.minimo = std::min(l.minimo, r.minimo);
        l.massimo = std::max(l.massimo, r.massimo);
      }
    // When no rule has `su_parola`, minimo stays SIZE_MAX; {0, 0} then asks the pass for no runs.
    return l.minimo == SIZE_MAX ? LunghezzeParole{} : l;
  }();
  return LUNGHEZZE;
}

}  // namespace karvelon::detection
