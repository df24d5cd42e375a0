// Helpers shared by the detector's tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "karvelon/shared_types/detected_entity.hpp"

namespace karvelon {

namespace shared_types {

// Prints an entity as {id category [start,end) "text" placeholder V|-}, with "-" when there is no
// placeholder and V when it is validated. Declaring it in the entity's own namespace lets
// argument-dependent lookup find it whenever a test prints a failing value.
inline std::ostream& operator<<(std::ostream& os, const DetectedEntity& e) {
  return os << "{" << e.id << " " << nome_stampato(e.category) << " [" << e.start << "," << e.end
            << ") \"" << e.text << "\" " << e.placeholder.value_or("-") << (e.validated ? " V" : " -")
            << "}";
}

}  // namespace shared_types

namespace detection::test {

// The parts of an entity a rule table names.
struct Atteso {
  std::string id;
  std::string text;
  std::size_t start;
  bool validated;
};

// Reduces each entity, in list order, to the four fields a rule table states, so tests can compare
// results without naming end, category or placeholder.
inline std::vector<Atteso> riassunto(const shared_types::Entities& lista) {
  std::vector<Atteso> out;
  for (const auto& e : lista) out.push_back({e.id, e.text, e.start, e.validated});
  return out;
}

inline bool operator==(const Atteso& a, const Atteso& b) {
  return a.id == b.id && a.text == b.text && a.start == b.start && a.validated == b.validated;
}

inline std::ostream& operator<<(std::ostream& os, const Atteso& a) {
  return os << "{" << a.id << " \"" << a.text << "\" @" << a.start << (a.validated ? " V" : " -")
            << "}";
}

}  // namespace detection::test
}  // namespace karvelon
