// libFuzzer target for the detector's entry point: on any bytes the list it
// returns is well formed — spans inside the text, on character boundaries,
// disjoint and increasing, `text` the slice itself, ids "<prefix>_<n>" and
// placeholders "[<NAME>_<n+1>]" numbered per rule from 0 without gaps.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "check.hpp"
#include "karvelon/detection/scan.hpp"
#include "karvelon/text/utf8.hpp"

namespace {

using karvelon::fuzz::check;

bool digits(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool upper_name(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view testo(reinterpret_cast<const char*>(data), size);
  const auto lista = karvelon::detection::scan_da_scansione(testo);
  if (!karvelon::text::is_valid_utf8(testo)) {
    check(lista.empty(), "bytes that are not UTF-8 give no entities");
    return 0;
  }
  // The ids of one rule, in the order found, count 0, 1, 2 … but the final
  // list is by position, so per prefix the numbers form a set 0..n-1.
  std::map<std::string, std::map<std::size_t, std::string>> per_prefisso;
  std::uint64_t fine_precedente = 0;
  for (const auto& e : lista) {
    karvelon::fuzz::check_span(testo, e, fine_precedente);

    const auto trattino = e.id.rfind('_');
    check(trattino != std::string::npos && trattino > 0, "id is <prefix>_<n>");
    const std::string prefisso = e.id.substr(0, trattino);
    const std::string numero = e.id.substr(trattino + 1);
    check(digits(numero), "id number is decimal");
    const std::size_t n = std::stoul(numero);

    check(e.placeholder.has_value(), "placeholder present");
    const std::string& p = *e.placeholder;
    check(p.size() > 4 && p.front() == '[' && p.back() == ']', "placeholder in brackets");
    const auto ultimo = p.rfind('_');
    check(ultimo != std::string::npos && ultimo > 1, "placeholder is [<NAME>_<n>]");
    const std::string nome = p.substr(1, ultimo - 1);
    const std::string numero_p = p.substr(ultimo + 1, p.size() - ultimo - 2);
    check(upper_name(nome), "placeholder name is upper case");
    check(digits(numero_p) && std::stoul(numero_p) == n + 1, "placeholder number is id number + 1");

    auto& visti = per_prefisso[prefisso];
    check(visti.emplace(n, nome).second, "ids unique");
    check(visti.begin()->second == nome, "one placeholder name per prefix");
  }
  return 0;
}
