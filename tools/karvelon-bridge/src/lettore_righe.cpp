#include "lettore_righe.hpp"

#include <cstring>

namespace karvelon::bridge {

void EsameSpazi::feed(std::string_view bytes) {
  for (const char ch : bytes) {
    if (!blank_) return;
    const auto b = static_cast<unsigned char>(ch);
    if (pending_ == 0) {
      if (b < 0x80) {
        blank_ = is_white_space(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        code_ = b & 0x1F;
        pending_ = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        code_ = b & 0x0F;
        pending_ = 2;
      } else if (b >= 0xF0 && b <= 0xF4) {
        code_ = b & 0x07;
        pending_ = 3;
      } else {
        blank_ = false;  // not UTF-8; the validator rejects the line
      }
    } else if ((b & 0xC0) != 0x80) {
      blank_ = false;
    } else {
      code_ = (code_ << 6) | (b & 0x3F);
      if (--pending_ == 0) blank_ = is_white_space(code_);
    }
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
  const auto lunghezza = static_cast<std::size_t>(static_cast<const char*>(fine_riga) - pezzo.data());
  aggiungi(pezzo.substr(0, lunghezza));
  riga = chiudi(true);
  return lunghezza + 1;
}

std::optional<LettoreRighe::Riga> LettoreRighe::fine() {
  if (da_ricominciare_) ricomincia();
  if (!iniziata_) return std::nullopt;
  return chiudi(false);
}

void LettoreRighe::aggiungi(std::string_view parte) {
  if (parte.empty()) return;
  iniziata_ = true;
  utf8_.feed(parte);
  spazi_.feed(parte);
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
  return {Genere::Richiesta, testo};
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
