// libFuzzer target for the bridge's request handling: any line gets exactly
// one response, and that response reads back as a JSON object with
// "protocolVersion" 1 and a boolean "success".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "check.hpp"
#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/bridge/motore.hpp"
#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/json/reader.hpp"

namespace {

using karvelon::fuzz::check;
using karvelon::json::Kind;
using karvelon::json::Value;

const Value* member(const Value& object, std::string_view key) {
  for (const auto& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One store for the whole run, as in the program: requests may restore or
  // delete what earlier inputs stored.
  static const std::shared_ptr<karvelon::motore::Deposito> deposito = karvelon::motore::Deposito::nuovo();
  const std::string_view riga(reinterpret_cast<const char*>(data), size);
  const auto risposta = karvelon::instradamento::tratta_richiesta(riga, *deposito);
  const std::string scritta = karvelon::protocollo::scrivi_risposta(risposta);
  check(scritta.find('\n') == std::string::npos, "response is one line");
  const auto letta = karvelon::json::parse(scritta);
  check(letta.has_value() && letta->kind == Kind::Object, "response is a JSON object");
  const Value* versione = member(*letta, "protocolVersion");
  check(versione != nullptr && versione->kind == Kind::Integer && versione->text == "1",
        "protocolVersion is 1");
  const Value* riuscita = member(*letta, "success");
  check(riuscita != nullptr && riuscita->kind == Kind::Boolean, "success is a boolean");
  return 0;
}
