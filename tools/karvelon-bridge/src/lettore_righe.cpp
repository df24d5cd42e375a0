#include "lettore_righe.hpp"

#include <algorithm>
#include <cstring>

namespace karvelon::bridge {

namespace {

// Whether the checked text holds only White_Space characters.
bool bianca(std::string_view testo) {
  for (std::size_t pos = 0, n = 0; pos < testo.size(); pos += n) {
    if (!is_white_space(text::decode_at(testo, pos, n))) return false;
  }
  return true;
}

}  // namespace

void EsameSpazi::feed(std::string_view bytes) {
  if (!blank_ || bytes.empty()) return;
  if (iniziati_ > 0) {
    // Complete the character the last piece cut.
    const std::size_t serve = text::sequence_length(static_cast<unsigned char>(iniziato_[0])) - iniziati_;
    const std::size_t presi = std::min(serve, bytes.size());
    std::copy_n(bytes.data(), presi, iniziato_.data() + iniziati_);
    iniziati_ += presi;
    bytes.remove_prefix(presi);
    if (presi < serve) return;
    blank_ = bianca(std::string_view(iniziato_.data(), iniziati_));
    iniziati_ = 0;
  }
  // Whole characters up to the last one the piece completes.
  std::size_t fine = bytes.size();
  for (std::size_t indietro = 0; indietro < 4 && indietro < bytes.size(); ++indietro) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - 1 - indietro]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte
    if (text::sequence_length(b) > indietro + 1) fine = bytes.size() - 1 - indietro;
    break;
  }
  if (blank_) blank_ = bianca(bytes.substr(0, fine));
  if (blank_ && fine < bytes.size()) {
    iniziati_ = bytes.size() - fine;
    std::copy_n(bytes.data() + fine, iniziati_, iniziato_.data());
  }
}

std::size_t LettoreRighe::consuma(std::string_view pezzo, std::optional<Riga>& riga) {
  riga.reset();
  if (da_ricominciare_) ricomincia();
  const void* fine_riga = std::memchr(pezzo.data(), '\n', pezzo.size());
  if (fine_riga == nullptr) {
    aggiungi(pezzo);
    return pezzo.size();
  }
  const auto fine = static_cast<std::size_t>(static_cast<const char*>(fine_riga) - pezzo.data());
  if (!iniziata_) {
    // The whole line is in this piece: examined and handed over in place.
    riga = esamina(pezzo.substr(0, fine));
    return fine + 1;
  }
  aggiungi(pezzo.substr(0, fine));
  riga = chiudi(true);
  return fine + 1;
}

LettoreRighe::Riga LettoreRighe::esamina(std::string_view riga) {
  const auto valida = text::ValidUtf8::check(riga);
  if (!valida) return {Genere::NonUtf8, {}};
  if (bianca(riga)) return {Genere::Vuota, {}};
  if (riga.size() > LIMITE_CONSERVATO) return {Genere::TroppoGrande, {}};
  const std::size_t senza_cr = riga.ends_with('\r') ? riga.size() - 1 : riga.size();
  return {Genere::Richiesta, valida->substr(0, senza_cr)};
}

std::optional<LettoreRighe::Riga> LettoreRighe::fine() {
  if (da_ricominciare_) ricomincia();
  if (!iniziata_) return std::nullopt;
  return chiudi(false);
}

void LettoreRighe::aggiungi(std::string_view parte) {
  if (parte.empty()) return;
  iniziata_ = true;
  // The blank test reads characters: only while the bytes are UTF-8.
  if (utf8_.feed(parte)) spazi_.feed(parte);
  if (oltre_limite_) return;
  if (riga_.size() + parte.size() <= LIMITE_CONSERVATO) {
    riga_.append(parte);
  } else {
    // Over the limit whatever follows: stop keeping the line.
    oltre_limite_ = true;
    riga_.clear();
  }
}

LettoreRighe::Riga LettoreRighe::chiudi(bool con_line_feed) {
  da_ricominciare_ = true;
  if (!utf8_.complete()) return {Genere::NonUtf8, {}};
  if (spazi_.blank()) return {Genere::Vuota, {}};
  if (oltre_limite_) return {Genere::TroppoGrande, {}};
  std::string_view testo = riga_;
  if (con_line_feed && testo.ends_with('\r')) testo.remove_suffix(1);
  // Complete and accepted by the validator, so the check passes.
  const auto valida = text::ValidUtf8::check(testo);
  if (!valida) return {Genere::NonUtf8, {}};
  return {Genere::Richiesta, *valida};
}

void LettoreRighe::ricomincia() {
  riga_.clear();
  iniziata_ = false;
  oltre_limite_ = false;
  da_ricominciare_ = false;
  utf8_ = text::Utf8Validator{};
  spazi_ = EsameSpazi{};
}

}  // namespace karvelon::bridge
