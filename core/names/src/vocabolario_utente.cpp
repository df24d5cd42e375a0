/*
 * Loads users' name files into a word trie and finds the trie's entries in a text. The trie's
 * states are indices into `finale_`, and all its transitions live in one hash map keyed by mixing
 * the state number into the word's hash. `carica` turns each line into lowercase word keys and
 * walks or extends the trie along them, marking the last state with the entry's index. `trova`
 * starts a walk at each word not already covered and extends it over words separated only by
 * blanks or line breaks. It keeps the longest entry reached.
 */
#include "vocabolario_utente.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "karvelon/text/utf8.hpp"
#include "parole.hpp"

namespace karvelon::names {

namespace {

// State 0 multiplies to zero, so the root's transitions are keyed by the bare word hash, which is
// what `trova` looks up first.
std::uint64_t arco(std::uint32_t stato, std::uint64_t h) {
  return h ^ (static_cast<std::uint64_t>(stato) * 0x9E3779B97F4A7C15ULL);
}

std::string citato(const std::string& file) { return "«" + file + "»"; }

}  // namespace

bool chiave_parola(std::string_view testo, const Parola& p, std::string& out) {
  // The whole word when it is all lowercase ("d'angelo") or its particle is part of it ("D'Angelo").
  const bool intera = p.prefisso_maiuscolo || p.nucleo == p.inizio || p.forma == Forma::Minuscola;
  const std::uint32_t da = intera ? p.inizio : p.nucleo;
  const std::uint32_t fine = p.fine;
  char buffer[MAX_CHIAVE];
  // `minuscolo` returns 0 when the lowercase form does not fit in `MAX_CHIAVE` bytes, so such a
  // word gets no key.
  const std::size_t n = minuscolo(testo.substr(da, fine - da), buffer, sizeof buffer);
  if (n == 0) return false;
  out.assign(buffer, n);
  return true;
}

std::expected<std::unique_ptr<const VocabolarioUtente>, std::string> VocabolarioUtente::carica(
    std::span<const std::string> file) {
  auto v = std::unique_ptr<VocabolarioUtente>(new VocabolarioUtente());
  // State numbers equal slots in `finale_`, so a new state is numbered `finale_.size()` before its
  // slot is pushed.
  v->finale_.push_back(-1);  // the root
  for (const std::string& percorso : file) {
    std::error_code ec;
    const auto stato = std::filesystem::status(percorso, ec);
    if (ec || !std::filesystem::exists(stato)) {
      return std::unexpected("il vocabolario " + citato(percorso) + " non esiste");
    }
    std::ifstream in(percorso, std::ios::binary);
    std::string dati;
    // A directory is never read; it then fails at the next check as unreadable.
    if (in && !std::filesystem::is_directory(stato)) {
      dati.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!in || std::filesystem::is_directory(stato) || in.bad()) {
      return std::unexpected("il vocabolario " + citato(percorso) + " non si può leggere");
    }
    if (!text::is_valid_utf8(dati)) {
      return std::unexpected("il vocabolario " + citato(percorso) + " non è testo UTF-8");
    }
    std::string_view testo = dati;
    // Skipping the UTF-8 byte order mark keeps it out of the first word of the first line.
    if (testo.starts_with("\xEF\xBB\xBF")) testo.remove_prefix(3);
    std::size_t nomi_del_file = 0;
    std::string chiave;
    while (!testo.empty()) {
      const std::size_t a_capo = testo.find('\n');
      const std::string_view riga = testo.substr(0, a_capo);
      testo = a_capo == std::string_view::npos ? std::string_view() : testo.substr(a_capo + 1);
      std::vector<std::string> parole;
      Lettore l(riga);
      Parola p;
      while (l.prossima(p)) {
        if (!chiave_parola(riga, p, chiave)) continue;
        parole.push_back(chiave);
      }
      // A line whose words all lack a key, or a blank line, adds nothing and does not count as a
      // name.
      if (parole.empty()) continue;
      std::uint32_t s = 0;
      for (const std::string& w : parole) {
        const auto [it, nuovo] =
            v->archi_.try_emplace(arco(s, hash_chiave(w)), static_cast<std::uint32_t>(v->finale_.size()));
        if (nuovo) v->finale_.push_back(-1);
        s = it->second;
      }
      // A repeated name keeps the index of its first entry, but it still counts toward
      // `nomi_del_file`.
      if (v->finale_[s] < 0) {
        v->finale_[s] = static_cast<std::int32_t>(v->voci_.size());
        v->max_parole_ = std::max(v->max_parole_, static_cast<std::uint32_t>(parole.size()));
        v->voci_.push_back(std::move(parole));
      }
      ++nomi_del_file;
    }
    if (nomi_del_file == 0) {
      return std::unexpected("il vocabolario " + citato(percorso) + " è vuoto");
    }
  }
  return v;
}

void VocabolarioUtente::trova(std::string_view testo, std::vector<Occorrenza>& out) const {
  if (voci_.empty()) return;
  Lettore l(testo);
  Parola p;
  std::uint32_t coperto_fino = 0;  // matches never overlap
  char buffer[MAX_CHIAVE];
  auto hash_di = [&](const Parola& w, std::uint64_t& h) {
    const bool intera = w.prefisso_maiuscolo || w.nucleo == w.inizio || w.forma == Forma::Minuscola;
    const std::uint32_t da = intera ? w.inizio : w.nucleo;
    const std::size_t n = minuscolo(testo.substr(da, w.fine - da), buffer, sizeof buffer);
    if (n == 0) return false;
    h = hash_chiave(std::string_view(buffer, n));
    return true;
  };
  while (l.prossima(p)) {
    // Words inside the previous match are skipped, so matches never overlap.
    if (p.inizio < coperto_fino) continue;
    std::uint64_t h = 0;
    if (!hash_di(p, h)) continue;
    auto it = archi_.find(arco(0, h));
    if (it == archi_.end()) continue;
    // Walk on while the next words, separated by blanks and line breaks only, go on matching.
    std::uint32_t s = it->second, parole = 1, fine = p.fine;
    Occorrenza migliore{};
    const std::uint32_t inizio = p.prefisso_maiuscolo || p.forma == Forma::Minuscola ? p.inizio : p.nucleo;
    if (finale_[s] >= 0) migliore = {inizio, p.fine, 1, static_cast<std::uint32_t>(finale_[s])};
    // A second reader looks ahead, so `l` itself does not advance. The words it passes are skipped
    // afterwards through `coperto_fino`.
    Lettore avanti(testo, l.posizione());
    Parola q;
    // No entry has more than `max_parole_` words, so walking further cannot reach a final state.
    while (parole < max_parole_ && avanti.prossima(q)) {
      // Any other separator, such as a comma, ends the name.
      if ((q.intervallo & ~(SPAZIO | A_CAPO)) != 0) break;
      std::uint64_t hq = 0;
      if (!hash_di(q, hq)) break;
      auto jt = archi_.find(arco(s, hq));
      if (jt == archi_.end()) break;
      s = jt->second;
      ++parole;
      fine = q.fine;
      // Only final states update `migliore`, so the longest entry wins. With entries "maria" and
      // "maria rossi", the text "Maria\nRossi" yields one two-word match.
      if (finale_[s] >= 0) {
        migliore = {inizio, fine, parole, static_cast<std::uint32_t>(finale_[s])};
      }
    }
    // The walk matched only a prefix of an entry and never reached its end.
    if (migliore.parole == 0) continue;
    out.push_back(migliore);
    coperto_fino = migliore.fine;
  }
}

}  // namespace karvelon::names
