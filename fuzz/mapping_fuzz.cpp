// libFuzzer target for the mapping reader and restore. The input is a mapping
// text, optionally followed by a NUL byte and a protected text. A mapping that
// reads survives writing, reading back, sealing and opening unchanged; restore
// never fails, leaves alone a text in which no placeholder occurs, and gives
// the same text from the sealed mapping (read in place) as from the opened one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "check.hpp"
#include "karvelon/crypto/aes_gcm.hpp"
#include "karvelon/pseudonymization/entity_mapping.hpp"

using karvelon::fuzz::check;
namespace ps = karvelon::pseudonymization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view json = input.substr(0, nul);
  const std::string_view testo = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const auto mapping = ps::from_json(json);
  if (!mapping) {
    // A text that is no mapping still restores to itself under no entries.
    check(ps::restore(testo, ps::EntityMapping{}) == testo, "empty mapping leaves text alone");
    return 0;
  }
  const std::string written = ps::to_json(*mapping);
  const auto back = ps::from_json(written);
  check(back.has_value() && *back == *mapping, "written mapping reads back the same");

  static const karvelon::crypto::Key key = *karvelon::crypto::generate_key();
  const auto sealed = ps::EncryptedMapping::seal(*mapping, key);
  check(sealed.has_value(), "sealing succeeds");
  const auto opened = sealed->decrypt(key);
  check(opened.has_value() && *opened == *mapping, "sealed mapping opens the same");

  // Each entry works on the text the entries before it left, so a few
  // entries whose values hold the next placeholder (or empty placeholders)
  // make the text grow geometrically: restore is only run when a bound on
  // the result's size stays small. Mappings come sealed from the engine,
  // which never writes such entries.
  double bound = static_cast<double>(testo.size());
  for (const auto& entry : mapping->mappings) {
    const double value = static_cast<double>(entry.original_value.size());
    if (entry.placeholder.empty()) bound += (bound + 1) * value;
    else bound += bound / static_cast<double>(entry.placeholder.size()) * value;
  }
  if (bound > 1e6) return 0;

  bool occurs = false;
  for (const auto& entry : mapping->mappings)
    occurs = occurs || entry.placeholder.empty() || testo.find(entry.placeholder) != std::string_view::npos;
  const std::string restored = ps::restore(testo, *mapping);
  check(static_cast<double>(restored.size()) <= bound, "restored size within the bound");
  // The sealed mapping restores in place (its plaintext read where it lies)
  // exactly as the opened one does.
  const auto sealed_restored = sealed->restore(testo, key);
  check(sealed_restored.has_value() && *sealed_restored == restored, "sealed restore equals restore");
  auto copy = *sealed;
  const auto moved_restored = std::move(copy).restore(testo, key);
  check(moved_restored.has_value() && *moved_restored == restored, "in-place sealed restore equals restore");
  if (!occurs) check(restored == testo, "no placeholder, no change");
  return 0;
}
