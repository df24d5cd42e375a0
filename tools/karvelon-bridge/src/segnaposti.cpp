/*
 * Replaces the findings in a text with bracketed placeholders and records the result in a
 * Sostituzione. It keeps the placeholder-to-value mapping, where each placeholder stands in the
 * output, and which input span it replaced. segnaposti_presenti collects the placeholders already
 * in the input so that sostituisci can skip them. fuori_dai_segnaposti uses the two span lists to
 * carry findings from a rescan of the output back to input offsets. cancella overwrites a
 * mapping's texts before clearing it.
 */
#include "segnaposti.hpp"

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "karvelon/crypto/aes_gcm.hpp"

namespace karvelon::motore {

namespace {

// The bytes a placeholder may hold between its brackets.
bool in_segnaposto(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

struct Valore {
  shared_types::EntityCategory categoria;
  std::string_view testo;
  friend bool operator==(const Valore&, const Valore&) = default;
};

struct HashValore {
  std::size_t operator()(const Valore& v) const {
    // Mixes the category into the text's hash, and equality compares both, so the same text under
    // two categories gives two keys.
    return std::hash<std::string_view>{}(v.testo) * 131 + static_cast<std::size_t>(v.categoria);
  }
};

}  // namespace

// A run stops at the first byte outside [A-Z0-9_], "[" included, so the runs
// never overlap and the whole search is linear.
std::unordered_set<std::string_view> segnaposti_presenti(std::string_view testo) {
  std::unordered_set<std::string_view> presenti;
  for (std::size_t aperta = testo.find('['); aperta != std::string_view::npos;
       aperta = testo.find('[', aperta + 1)) {
    std::size_t i = aperta + 1;
    while (i < testo.size() && in_segnaposto(testo[i])) ++i;
    // The run must be non-empty and closed by "]", so "[]" and "[ab]" are not collected.
    if (i < testo.size() && testo[i] == ']' && i > aperta + 1) {
      presenti.insert(testo.substr(aperta, i + 1 - aperta));
    }
    // The search resumes at the byte that ended the run; after an empty run it resumes just past
    // this "[", which "[[A]" needs.
    if (i > aperta + 1) aperta = i - 1;  // nothing in the run can open another
  }
  return presenti;
}

std::string etichetta(shared_types::EntityCategory categoria) {
  const std::string_view nome = shared_types::nome_stampato(categoria);
  std::string tag;
  tag.reserve(nome.size() + 4);
  // Upper-case letters get "_" before them except at the start, lower-case letters are raised,
  // digits are kept and any other byte is dropped: "AbC1" gives "AB_C1".
  for (std::size_t i = 0; i < nome.size(); ++i) {
    const char c = nome[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0) tag.push_back('_');
      tag.push_back(c);
    } else if (c >= 'a' && c <= 'z') {
      tag.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if (c >= '0' && c <= '9') {
      tag.push_back(c);
    }
  }
  return tag;
}

Sostituzione sostituisci(std::string_view testo, const shared_types::Entities& trovati) {
  return sostituisci(testo, trovati, segnaposti_presenti(testo));
}

Sostituzione sostituisci(std::string_view testo, const shared_types::Entities& trovati,
                         const std::unordered_set<std::string_view>& presenti) {
  Sostituzione esito;
  esito.testo.reserve(testo.size() + testo.size() / 8);
  // Keys are views into testo; each value is the index of that value's entry in
  // esito.mappatura.mappings.
  std::unordered_map<Valore, std::size_t, HashValore> indice;  // value -> entry
  std::array<std::size_t, shared_types::NUMERO_CATEGORIE> prossimo{};         // next number per category
  std::array<std::string, shared_types::NUMERO_CATEGORIE> tag{};

  std::size_t copiato = 0;  // input bytes up to here are in esito.testo
  for (const shared_types::DetectedEntity& e : trovati) {
    // A finding that starts inside the part already copied (overlapping or out of order), or lies
    // out of range, is skipped, and its text stays in the output.
    if (e.start < copiato || e.end < e.start || e.end > testo.size()) continue;
    const Valore valore{e.category, testo.substr(e.start, e.end - e.start)};
    // A new key gets the current size, which is the slot the push_back below fills.
    const auto [voce, nuova] = indice.try_emplace(valore, esito.mappatura.mappings.size());
    if (nuova) {
      const auto c = static_cast<std::size_t>(e.category);
      if (tag[c].empty()) tag[c] = etichetta(e.category);
      std::string segnaposto;
      // The counter is not reset after a skip: if "[T_1]" is in the input, the first value gets
      // "[T_2]" and the next one "[T_3]".
      do {
        segnaposto = "[" + tag[c] + "_" + std::to_string(++prossimo[c]) + "]";
      } while (presenti.contains(segnaposto));
      esito.mappatura.mappings.push_back({std::move(segnaposto), std::string(valore.testo)});
    }
    const std::string& segnaposto = esito.mappatura.mappings[voce->second].placeholder;
    esito.testo.append(testo.substr(copiato, e.start - copiato));
    // Recorded before the append, so the span covers exactly the bytes the placeholder is about to
    // occupy.
    esito.segnaposti.push_back({esito.testo.size(), esito.testo.size() + segnaposto.size()});
    esito.sostituiti.push_back({e.start, e.end});
    esito.testo.append(segnaposto);
    copiato = e.end;
  }
  // The text after the last finding, or the whole input when nothing was replaced.
  esito.testo.append(testo.substr(copiato));
  return esito;
}

Rimasti fuori_dai_segnaposti(const shared_types::Entities& trovati, const Sostituzione& s) {
  Rimasti rimasti;
  std::size_t j = 0;  // the first placeholder that ends after the finding starts
  for (const shared_types::DetectedEntity& e : trovati) {
    while (j < s.segnaposti.size() && s.segnaposti[j].fine <= e.start) ++j;
    if (j < s.segnaposti.size()) {
      const Intervallo& p = s.segnaposti[j];
      if (e.start >= p.inizio && e.end <= p.fine) continue;  // inside
      // The finding crosses a placeholder's edge, so the scan stops here and later findings are
      // not reported.
      if (e.end > p.inizio) {
        rimasti.a_cavallo = &e;
        return rimasti;
      }
    }
    // Between placeholder j - 1 and j: the protected text there is the
    // input's, shifted by what the replacements before it changed.
    shared_types::DetectedEntity spostato = e;
    if (j > 0) {
      // Example: input "ab Al cd" with finding [3,5) replaced by "[T_1]" at [3,8); a protected
      // finding at [9,11) maps to 9-8+5=6 and 11-8+5=8, the input's "cd". The loop above keeps
      // segnaposti[j - 1].fine <= e.start, so the subtraction does not wrap.
      spostato.start = e.start - s.segnaposti[j - 1].fine + s.sostituiti[j - 1].fine;
      spostato.end = e.end - s.segnaposti[j - 1].fine + s.sostituiti[j - 1].fine;
    }
    rimasti.nell_originale.push_back(std::move(spostato));
  }
  return rimasti;
}

void cancella(pseudonymization::EntityMapping& mappatura) {
  for (pseudonymization::MappingEntry& voce : mappatura.mappings) {
    // Overwrites the bytes in place before clear releases the strings.
    crypto::wipe(voce.placeholder.data(), voce.placeholder.size());
    crypto::wipe(voce.original_value.data(), voce.original_value.size());
  }
  mappatura.mappings.clear();
}

}  // namespace karvelon::motore
