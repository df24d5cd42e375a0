// The full profile: an ordered table of rules. Every rule runs over the whole
// text; the findings of the rules that compete are pooled in table order
// (which breaks the last tie) and resolved by the detector's priority; the
// rules that fill gaps then add what collides with nothing. A new rule is
// its own files under completo/ plus one line of the table.
#include "karvelon/detection/profilo_completo.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "completo/cap_completo.hpp"
#include "completo/carta_completa.hpp"
#include "completo/codice_fiscale_completo.hpp"
#include "completo/email_completa.hpp"
#include "completo/iban_completo.hpp"
#include "completo/partita_iva_completa.hpp"
#include "completo/regola.hpp"
#include "completo/telefono_completo.hpp"
#include "karvelon/detection/scan.hpp"

namespace karvelon::detection {

namespace completo {
namespace {

void nomi_riconosciuti(const Richiesta& richiesta, Entities& trovati) {
  if (richiesta.nomi != nullptr) richiesta.nomi->trova(richiesta.testo.bytes(), trovati);
}

// The rules, in pool order. The first eight are the default scan's rules in
// their order, with the forms real documents use.
constexpr auto REGOLE = std::to_array<Regola>({
    {"codice fiscale", Ingresso::Concorre, trova_codice_fiscale},
    {"partita IVA", Ingresso::Concorre, trova_partita_iva},
    {"IBAN", Ingresso::Concorre, trova_iban},
    {"e-mail e PEC", Ingresso::Concorre, trova_email_e_pec},
    {"telefono", Ingresso::Concorre, trova_telefono},
    {"CAP", Ingresso::Concorre, trova_cap},
    {"carta di pagamento", Ingresso::Concorre, trova_carta},
    {"nomi di persona", Ingresso::Concorre, nomi_riconosciuti},
    {"codice fiscale annunciato", Ingresso::NeiVuoti, trova_codice_fiscale_annunciato},
});

bool si_sovrappone(const Entities& ordinate, const DetectedEntity& e) {
  // `ordinate` is disjoint and sorted by start: only the last one starting
  // before e's end can reach into it.
  auto it = std::lower_bound(ordinate.begin(), ordinate.end(), e.end,
                             [](const DetectedEntity& k, std::uint64_t fine) { return k.start < fine; });
  return it != ordinate.begin() && std::prev(it)->end > e.start;
}

}  // namespace
}  // namespace completo

Entities scan_completo(std::string_view testo, const Riconoscitore* nomi) {
  using namespace completo;
  const auto valido = text::ValidUtf8::check(testo);
  if (!valido) return {};
  const Richiesta richiesta{*valido, nomi};

  Entities pool;
  for (const Regola& r : REGOLE)
    if (r.ingresso == Ingresso::Concorre) r.trova(richiesta, pool);
  Entities lista = risolvi_sovrapposizioni(std::move(pool));

  for (const Regola& r : REGOLE) {
    if (r.ingresso != Ingresso::NeiVuoti) continue;
    Entities candidati;
    r.trova(richiesta, candidati);
    for (DetectedEntity& e : candidati) {
      if (si_sovrappone(lista, e)) continue;
      const auto dove = std::upper_bound(lista.begin(), lista.end(), e.start,
                                         [](std::uint64_t s, const DetectedEntity& k) { return s < k.start; });
      lista.insert(dove, std::move(e));
    }
  }
  return lista;
}

}  // namespace karvelon::detection
