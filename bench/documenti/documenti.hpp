// Realistic Italian documents with personal data in the forms real documents
// use, and where each item lies (gold spans), for measuring the detector.
//
// Seven kinds: invoices, contracts, medical referrals, bank letters, e-mail
// threads, PEC notices, CVs. Codes come from the detector's own check-digit
// code (valid codici fiscali, partite IVA, IBANs, Luhn card numbers, health
// cards); distractors that are not personal data (dates, times, prices,
// amounts, invoice and REA numbers, EAN-13 barcodes, 18-digit payment-notice
// codes, article codes) carry no gold span. Deterministic for a given seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/shared_types/detected_entity.hpp"

namespace karvelon::bench {

// One item of personal data: bytes [start, end) of the document.
struct Oro {
  std::size_t start = 0;
  std::size_t end = 0;
  shared_types::EntityCategory categoria = shared_types::EntityCategory::Nome;
};

enum class Tipo { Fattura, Contratto, Referto, LetteraBanca, Email, AvvisoPec, Curriculum };
inline constexpr int NUMERO_TIPI = 7;
std::string_view nome_tipo(Tipo tipo);

struct Documento {
  Tipo tipo = Tipo::Fattura;
  std::string testo;
  std::vector<Oro> oro;  // in increasing start, disjoint
};

// The document number `indice` of the series with this seed: its kind is
// indice modulo 7, its content drawn from the seed and the index.
Documento genera(std::uint64_t seme, std::size_t indice);

// Text recognition noise at rate `tasso` (0.02 for 2 %): every ASCII letter
// or digit is hit with that probability; a hit O, 0, I, l, 1, S, 5, B or 8
// becomes its look-alike (O↔0, I→1, l→1, 1→l or I, S↔5, B↔8), a hit on any
// other letter or digit puts a space (two times in three) or a full stop
// after it; no space between two letters of a word, accented ones included
// (text recognition breaks words where glyphs stand apart, not inside a run
// of letters), so such a hit puts only its full stop, one time in three. Gold spans follow the text: a span keeps every character of its
// item, with what was inserted among them.
Documento con_rumore(const Documento& doc, double tasso, std::uint64_t seme);

}  // namespace karvelon::bench
