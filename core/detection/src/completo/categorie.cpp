#include "completo/categorie.hpp"

#include <algorithm>

namespace karvelon::detection::completo {

Posti::Posti(text::ValidUtf8 testo) {
  const std::string_view t = testo.bytes();
  std::vector<std::size_t> ip_parole;
  CifraVicina cifre_indirizzo(t), cifre_data(t);
  text::for_each_word_run(testo, 1, [&](text::WordRun r) {
    const std::size_t p = r.start;
    if (lettera_ascii(t[p])) {
      if (forse_indirizzo(t, p, cifre_indirizzo)) indirizzo.push_back(p);
      if (forse_data_nascita(t, p, cifre_data)) data_nascita.push_back(p);
      if (maiuscola_e_cifra(t, p)) maiuscole.push_back(p);
    }
    if (forse_tessera(t, p)) tessera.push_back(p);
    if (forse_indirizzo_ip(t, p)) ip_parole.push_back(p);
  });
  const std::vector<std::size_t> due_punti = inizi_con_due_punti(t);
  ip.resize(ip_parole.size() + due_punti.size());
  std::merge(ip_parole.begin(), ip_parole.end(), due_punti.begin(), due_punti.end(), ip.begin());
}

}  // namespace karvelon::detection::completo
