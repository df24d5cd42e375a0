#include "completo/ancore.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "completo/email_completa.hpp"
#include "karvelon/text/word_runs.hpp"
#include "rules/carta_credito.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/email.hpp"
#include "rules/iban.hpp"
#include "rules/partita_iva.hpp"

namespace karvelon::detection::completo {

void raccogli_parola_lunga(std::string_view t, const text::WordRun& r, ParoleLunghe& p) {
  const text::Match span{r.start, r.end};
  if (r.end - r.start == 13) {
    bool cifre = false;
    for (std::size_t i = r.start; i < r.end; ++i) cifre = cifre || (t[i] >= '0' && t[i] <= '9');
    if (cifre) p.tredici.push_back(span);
  }
  // Each judge answers only runs of its lengths (a codice fiscale 16 bytes,
  // a partita IVA 11, an IBAN 27, a card 13 to 19): the others are not asked.
  const std::size_t n = r.end - r.start;
  if (n == 16)
    if (const auto v = cf_su_parola(t, r)) p.cf.push_back({span, *v});
  if (n == 11)
    if (const auto v = pi_su_parola(t, r)) p.pi.push_back({span, *v});
  if (n == 27)
    if (const auto v = iban_su_parola(t, r)) p.iban.push_back({span, *v});
  if (n >= 13 && n <= 19)
    if (const auto v = carta_su_parola(t, r)) p.carta.push_back({span, *v});
}

ParoleLunghe raccogli_parole(text::ValidUtf8 testo) {
  ParoleLunghe p;
  text::for_each_word_run(testo, 11, [&](const text::WordRun& r) { raccogli_parola_lunga(testo.bytes(), r, p); });
  raccogli_cifre_ed_email(testo, p);
  return p;
}

RunCifre run_cifre_a(std::string_view t, std::size_t i, std::size_t lunghezza) {
  RunCifre r;
  r.p = i;
  if (std::endian::native == std::endian::little && i >= 4) {
    std::uint32_t quattro;  // t[i - 4] … t[i - 1], the first in the low byte
    std::memcpy(&quattro, t.data() + i - 4, 4);
    r.prima = __builtin_bswap32(quattro);
  } else {
    for (unsigned k = 1; k <= i; ++k)
      r.prima |= static_cast<std::uint32_t>(static_cast<unsigned char>(t[i - k])) << (8 * (k - 1));
  }
  r.primo = t[i];
  std::size_t j = i + std::min<std::size_t>(lunghezza, 255);
  if (lunghezza == 0)
    while (j < t.size() && t[j] >= '0' && t[j] <= '9' && j - i < 255) ++j;
  r.lunghezza = static_cast<std::uint8_t>(j - i);
  r.dopo = j < t.size() ? t[j] : '\0';
  return r;
}

void raccogli_cifre(text::ValidUtf8 testo, ParoleLunghe& p) {
  const std::string_view t = testo.bytes();
  // Room for a run every 32 bytes (documents hold about one every 35), so
  // that the list is seldom copied as it grows.
  p.inizi_cifre.reserve(p.inizi_cifre.size() + t.size() / 32 + 16);
  per_ogni_inizio_di_cifre(t, [&](std::size_t i) { p.inizi_cifre.push_back(run_cifre_a(t, i)); });
}

void raccogli_email(text::ValidUtf8 testo, ParoleLunghe& p) {
  const std::string_view t = testo.bytes();
  p.indirizzi_email = email::corrispondenze(t);
  for (const text::Match& m : tutti_gli_indirizzi(t, p.indirizzi_email))
    p.indirizzi.push_back({m, messaggio_pec(t.substr(m.start, m.end - m.start))});
}

void raccogli_cifre_ed_email(text::ValidUtf8 testo, ParoleLunghe& p) {
  raccogli_cifre(testo, p);
  raccogli_email(testo, p);
}

}  // namespace karvelon::detection::completo
