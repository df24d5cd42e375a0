/*
 * Fits the connection bounds to the descriptor limit. alza_limite_descrittori raises and reports
 * the soft limit. descrittori_aperti counts the descriptors already in use. ripartisci_descrittori
 * splits what remains between served and waiting connections, and avviso_limiti_ridotti words any
 * reduction.
 */
#include "descrittori_disponibili.hpp"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>

namespace karvelon::ingress {

std::optional<std::size_t> alza_limite_descrittori() {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0) return std::nullopt;
  if (limite.rlim_cur < limite.rlim_max) {
    rlimit alzato = limite;
    alzato.rlim_cur = limite.rlim_max;
    // If raising the limit fails, the old soft limit is the one reported.
    if (::setrlimit(RLIMIT_NOFILE, &alzato) == 0) limite = alzato;
  }
  if (limite.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limite.rlim_cur);
}

std::size_t descrittori_aperti() {
  DIR* cartella = ::opendir("/proc/self/fd");
  if (cartella == nullptr) return 3;
  std::size_t voci = 0;
  while (const dirent* voce = ::readdir(cartella)) {
    // Entries starting with a dot are "." and ".."; every other entry is one open descriptor.
    if (voce->d_name[0] != '.') ++voci;
  }
  ::closedir(cartella);
  return voci > 0 ? voci - 1 : 0;  // the listing's own descriptor goes with it
}

Ripartizione ripartisci_descrittori(std::size_t disponibili, std::size_t per_posto, std::size_t max_posti,
                                    std::size_t max_in_attesa) {
  if (max_posti * per_posto + max_in_attesa <= disponibili) return {max_posti, max_in_attesa};
  Ripartizione r;
  // Example: 100 descriptors, 2 per place, bounds 64 and 50. Since 178 do not fit, waiting first
  // gets 25 and places get (100-25)/2 = 37. The 26 the places leave become the waiting bound.
  r.in_attesa = std::min(max_in_attesa, disponibili / 4);
  r.posti = std::clamp<std::size_t>((disponibili - r.in_attesa) / per_posto, 1, max_posti);
  // What the places leave goes to waiting heads.
  const std::size_t resto = disponibili > r.posti * per_posto ? disponibili - r.posti * per_posto : 0;
  r.in_attesa = std::min(max_in_attesa, resto);
  return r;
}

std::string avviso_limiti_ridotti(std::size_t limite_descrittori, const Ripartizione& voluta,
                                  const Ripartizione& data) {
  std::string avviso;
  const std::string con = "karvelon-ingress: con " + std::to_string(limite_descrittori) + " descrittori ";
  if (data.posti < voluta.posti) {
    avviso += con + "le connessioni servite insieme scendono da " + std::to_string(voluta.posti) + " a " +
              std::to_string(data.posti) + "\n";
  }
  if (data.in_attesa < voluta.in_attesa) {
    avviso += con + "le connessioni in attesa della testata scendono da " + std::to_string(voluta.in_attesa) +
              " a " + std::to_string(data.in_attesa) + "\n";
  }
  return avviso;
}

}  // namespace karvelon::ingress
