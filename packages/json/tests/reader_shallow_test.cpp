// The shallow reader: the same accept/refuse decision as the full reader on
// every input, the same kept parts as the full tree holds, and nothing stored
// for the parts it drops.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/json/reader.hpp"

// Bytes requested from operator new while `counting` is set: enough to see
// whether a reading allocates for what it drops. Replacing operator new here
// affects the whole test program, which only ever reads the counters below.
namespace {
// Set only by bytes_allocated_by around a single parse_shallow call, so allocations made by the
// test framework or while building inputs stay out of the count.
std::atomic<bool> counting{false};
// Sum of every size passed to operator new while counting is set. Freed blocks are never
// subtracted, so it measures everything a reading asks for, not what it holds at the end. It is
// reset to zero before each measured call.
std::atomic<std::size_t> bytes_requested{0};
}  // namespace

// Kept out of line so that the compiler does not pair a new-expression with
// the free() inside and warn about a mismatch that is not there.
[[gnu::noinline]] void* operator new(std::size_t size) {
  // The counter only observes: the allocation below happens the same way whether counting is on or
  // off.
  if (counting.load(std::memory_order_relaxed)) {
    bytes_requested.fetch_add(size, std::memory_order_relaxed);
  }
  // A zero-byte request becomes one byte, because malloc(0) may return null, which would be taken
  // for failure and throw; new must give a usable pointer even for size zero.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  // The throwing form of operator new reports failure by exception and never returns null.
  throw std::bad_alloc();
}
// Both the plain and the sized delete release with std::free, to pair with the malloc above; the
// sized form ignores its size.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using karvelon::json::Keep;
using karvelon::json::Kind;
using karvelon::json::Member;
using karvelon::json::parse;
using karvelon::json::parse_shallow;
using karvelon::json::Shallow;
using karvelon::json::Value;

// Used as the element limit in Keep, this keeps every element, since no array can have more. In
// expected_from the bound i < keep.elements then never ends the loop early.
constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// The input in printable form for failure messages.
std::string shown(std::string_view text) {
  // Only the first 400 bytes are shown. Printable ASCII from 0x20 to 0x7E is copied as it is; any
  // other byte becomes a four-character escape, so byte 0x01 shows as \x01. The eight-byte buffer
  // fits those four characters and the terminating zero.
  std::string out;
  for (const char c : text.substr(0, 400)) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", b);
      out += buffer;
    }
  }
  // Longer inputs end with their total size; for example, a 1000-byte input ends with "... (1000
  // bytes)".
  if (text.size() > 400) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

// What the shallow reading must give, worked out from the full tree.
Value kind_only(const Value& value) {
  // Scalars keep their kind and text. An array or object becomes an empty one of the same kind, so
  // [1,[2]] becomes [] and {"a":1} becomes {}. This is the form the shallow reader gives a kept
  // value that is a container.
  if (value.kind != Kind::Array && value.kind != Kind::Object) return value;
  Value empty;
  empty.kind = value.kind;
  return empty;
}

// Derives the expected shallow result by cutting down the full tree. For an object, members whose
// key equals a kept name are copied in document order. A later member with the same key overwrites
// the first one's value in place and sets repeated. For example, {"testo":1,"x":2,"testo":[3]}
// keeping testo gives one member testo holding an empty array, with repeated true. For an array,
// the first keep.elements elements are kept and elements holds the full count. A scalar is copied
// whole.
Shallow expected_from(const Value& full, const Keep& keep) {
  Shallow expected;
  expected.value.kind = full.kind;
  if (full.kind == Kind::Object) {
    for (const Member& member : full.members) {
      // The break after the first matching name stops a name listed twice in keep.members from
      // storing the member twice.
      for (const std::string_view name : keep.members) {
        if (member.key != name) continue;
        Member* earlier = nullptr;
        // At most one earlier member can share the key, because duplicates are merged as they
        // arrive; the match found is therefore the only one.
        for (Member& kept : expected.value.members) {
          if (kept.key == member.key) earlier = &kept;
        }
        if (earlier != nullptr) {
          earlier->value = kind_only(member.value);
          expected.repeated = true;
        } else {
          expected.value.members.push_back(Member{member.key, kind_only(member.value)});
        }
        break;
      }
    }
  } else if (full.kind == Kind::Array) {
    // Both bounds apply. An array shorter than the limit keeps all its elements, and a limit of
    // zero keeps none. With eight elements and keep.elements 6, indices 0 to 5 are kept.
    for (std::size_t i = 0; i < full.elements.size() && i < keep.elements; ++i) {
      expected.value.elements.push_back(kind_only(full.elements[i]));
    }
    // Counts every element, kept or not, so eight elements cut down to six still report 8.
    expected.elements = full.elements.size();
  } else {
    expected.value = full;
  }
  return expected;
}

// Both readers accept or both refuse, at the same byte for the same reason;
// when they accept, the shallow result is the full tree cut down to what is
// kept. Returns whether the input was accepted.
bool expect_same_as_parse(std::string_view text, const Keep& keep) {
  // Both readers see the same bytes; the full reader's result is the reference for every check
  // below.
  const auto full = parse(text);
  const auto shallow = parse_shallow(text, keep);
  EXPECT_EQ(full.has_value(), shallow.has_value())
      << shown(text) << "\nfull: " << (full ? "accepted" : full.error().reason)
      << "\nshallow: " << (shallow ? "accepted" : shallow.error().reason);
  // When exactly one reader accepted, there is nothing common to compare further, so the mismatch
  // reported above is the only report.
  if (full.has_value() != shallow.has_value()) return false;
  if (!full) {
    // Refusals must agree on both the byte offset and the reason text. The shallow reader
    // therefore has to find the same first fault, even inside parts it drops.
    EXPECT_EQ(full.error().offset, shallow.error().offset) << shown(text);
    EXPECT_EQ(full.error().reason, shallow.error().reason) << shown(text);
    return false;
  }
  // For an accepted input, the kept tree, the element count and the repeated flag must all equal
  // what expected_from derives from the full tree.
  const Shallow expected = expected_from(*full, keep);
  EXPECT_TRUE(shallow->value == expected.value) << "kept parts differ for " << shown(text);
  EXPECT_EQ(shallow->elements, expected.elements) << shown(text);
  EXPECT_EQ(shallow->repeated, expected.repeated) << shown(text);
  return true;
}

// Five top-level names. The padded documents below carry two of them, operazione and testo, so
// this list decides which members survive there.
const std::vector<std::string_view> kBridgeNames = {"protocolVersion", "operazione", "testo",
                                                    "mappingId", "correlationId"};
const std::vector<std::string_view> kTesto = {"testo"};
const std::vector<std::string_view> kNoNames = {};

// ---------------------------------------------------------------------------
// Every file of the JSON parsing test suite, under several ways of keeping.

std::string read_file(const fs::path& path) {
  // Binary mode passes every byte, carriage returns included, to the readers unchanged. If the
  // file cannot be opened, nothing is read and an empty string is returned.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every .json file in the directory is read under four ways of keeping. The directory must exist,
// or the test stops at once.
TEST(ShallowReader, JsonTestSuiteGetsTheSameOutcomeAsTheFullReader) {
  const fs::path dir = KARVELON_JSON_SUITE_DIR;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int accepted = 0;
  int refused = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    const std::string text = read_file(entry.path());
    SCOPED_TRACE(entry.path().filename().string());

    // Names the file really uses at the top level: every other one is kept.
    std::vector<std::string> used;
    // For a top-level object the full reader accepts, the keys at positions 0, 2, 4 and so on are
    // taken, so within one file some members are kept and the rest dropped. Refused files and
    // non-objects leave the list empty.
    if (const auto full = parse(text); full && full->is_object()) {
      for (std::size_t i = 0; i < full->members.size(); i += 2) used.push_back(full->members[i].key);
    }
    // Views into used, which stays alive through the four calls below in this iteration.
    const std::vector<std::string_view> some(used.begin(), used.end());
    // These names are unlikely to occur and include the empty name and non-ASCII bytes; they check
    // that listing names which are absent changes nothing.
    const std::vector<std::string_view> odd = {"a", "", "\xC3\xA9", "asd", "\x7F"};

    // Only this call, which keeps nothing, decides whether the file counts as accepted or refused.
    // The three calls after it are checked but not counted.
    const bool ok = expect_same_as_parse(text, Keep{kNoNames, 0});
    expect_same_as_parse(text, Keep{some, 1});
    expect_same_as_parse(text, Keep{odd, 2});
    expect_same_as_parse(text, Keep{kBridgeNames, kAll});
    (ok ? accepted : refused)++;
  }
  // Both counts must be above zero, which shows the directory really held inputs of each outcome.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

// ---------------------------------------------------------------------------
// Chosen cases: each has a known outcome and must also match the full reader.

std::string nested_arrays(std::size_t depth) {
  // Depth n means n arrays with the innermost empty: nested_arrays(3) is "[[[]]]".
  return std::string(depth, '[') + std::string(depth, ']');
}

// Builds n objects, each with the key k, the innermost holding 0: nested_objects(2) is
// {"k":{"k":0}}.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
  text += "0" + std::string(depth, '}');
  return text;
}

// One chosen input, whether the shallow reader must accept it, and how it is read. By default the
// name testo and one element are kept.
struct ShallowCase {
  std::string name;
  std::string text;
  bool accepted;
  std::vector<std::string_view> members = kTesto;
  std::size_t elements = 1;
};

// Lets the test framework print a case by its name instead of dumping its bytes.
void PrintTo(const ShallowCase& c, std::ostream* os) { *os << c.name; }

class ShallowOutcome : public ::testing::TestWithParam<ShallowCase> {};

// Checks the stated outcome first and then the full comparison, so a case where both readers agree
// but are both wrong still fails.
TEST_P(ShallowOutcome, MatchesTheRulesAndTheFullReader) {
  const auto& c = GetParam();
  const Keep keep{c.members, c.elements};
  const auto shallow = parse_shallow(c.text, keep);
  EXPECT_EQ(shallow.has_value(), c.accepted)
      << (shallow ? std::string("accepted") : "refused: " + shallow.error().reason);
  expect_same_as_parse(c.text, keep);
}

// Forty bytes, much longer than testo, so in the cases that use it the fault sits past the length
// of every kept name.
const std::string kLongName(40, 'n');

// The top-level value counts as depth 1. {"skip": followed by nested_arrays(126) reaches depth 127
// and is accepted; nested_arrays(127) reaches 128 and is refused, whether the deep part is kept or
// dropped. The other cases put one fault inside a dropped value or name, or text after the value.
// Each must be refused by both readers at the same byte.
INSTANTIATE_TEST_SUITE_P(
    DroppedParts, ShallowOutcome,
    ::testing::Values(
        // The depth limit counts dropped containers like any other.
        ShallowCase{"depth_127_in_dropped_member",
                    "{\"skip\":" + nested_arrays(126) + ",\"testo\":\"a\"}", true},
        ShallowCase{"depth_128_in_dropped_member",
                    "{\"skip\":" + nested_arrays(127) + ",\"testo\":\"a\"}", false},
        ShallowCase{"depth_127_objects_in_dropped_member",
                    "{\"skip\":" + nested_objects(126) + "}", true},
        ShallowCase{"depth_128_objects_in_dropped_member",
                    "{\"skip\":" + nested_objects(127) + "}", false},
        ShallowCase{"depth_127_in_kept_member", "{\"testo\":" + nested_arrays(126) + "}", true},
        ShallowCase{"depth_128_in_kept_member", "{\"testo\":" + nested_arrays(127) + "}", false},
        ShallowCase{"depth_127_in_dropped_element", "[1," + nested_arrays(126) + "]", true},
        ShallowCase{"depth_128_in_dropped_element", "[1," + nested_arrays(127) + "]", false},
        ShallowCase{"depth_128_in_kept_element", "[" + nested_arrays(127) + "]", false},
        // Strings that are dropped are still checked in full.
        ShallowCase{"lone_high_surrogate_in_dropped_value", R"({"x":"\ud800","testo":"a"})",
                    false},
        ShallowCase{"lone_low_surrogate_in_dropped_nested_key", R"({"x":[{"\udc00":1}]})",
                    false},
        ShallowCase{"lone_surrogate_in_dropped_name", R"({"\ud800":1,"testo":"a"})", false},
        ShallowCase{"lone_surrogate_after_the_longest_kept_name",
                    "{\"" + kLongName + "\\ud800\":1}", false},
        ShallowCase{"valid_pair_after_the_longest_kept_name",
                    "{\"" + kLongName + "\\ud83d\\ude00\":1}", true},
        ShallowCase{"control_character_in_dropped_value", "{\"x\":[\"a\x01\"]}", false},
        ShallowCase{"control_character_in_dropped_name", "{\"x\x1F\":1}", false},
        ShallowCase{"control_character_in_long_dropped_name",
                    "{\"" + kLongName + "\x1F\":1}", false},
        ShallowCase{"control_character_in_dropped_element", "[1,\"\x0A\"]", false},
        ShallowCase{"invalid_utf8_in_dropped_value", "{\"x\":\"\xC0\xAF\"}", false},
        ShallowCase{"invalid_utf8_in_long_dropped_name", "{\"" + kLongName + "\xFF\":1}",
                    false},
        ShallowCase{"unknown_escape_in_dropped_value", R"({"x":"\q"})", false},
        ShallowCase{"leading_zero_in_dropped_value", R"({"x":01,"testo":"a"})", false},
        ShallowCase{"bad_number_in_dropped_element", "[1,2,-]", false},
        ShallowCase{"bad_literal_in_dropped_element", "[1,nul]", false},
        ShallowCase{"trailing_comma_in_dropped_array", R"({"x":[1,],"testo":"a"})", false},
        ShallowCase{"missing_colon_in_dropped_object", R"({"x":{"a" 1}})", false},
        ShallowCase{"unterminated_dropped_string", R"({"x":"abc)", false},
        // Text after the value is refused whatever was kept.
        ShallowCase{"trailing_text_after_object", R"({"x":[1],"testo":"a"} x)", false},
        ShallowCase{"second_value_after_array", "[1,2] [3]", false},
        ShallowCase{"trailing_whitespace", "{\"x\":[1]} \t\r\n", true},
        // Keeping nothing still reads everything.
        ShallowCase{"nothing_kept_bad_tail", "[0,0,0,0,x]", false, kNoNames, 0},
        ShallowCase{"nothing_kept_good", R"({"a":[0,{"b":"c"}],"testo":[]})", true, kNoNames, 0}),
    [](const auto& p) { return p.param.name; });

// ---------------------------------------------------------------------------
// What is kept, spelled out.

TEST(ShallowReader, KeepsListedMembersByTheirDecodedNameOnceWithTheLastValue) {
  // Keys that decode to testo match, whether written plainly or with an escape; testo followed by
  // a NUL, testox and test do not. Three members match, the last decoded value is the one kept,
  // and repeated is set. The top level is an object, so elements stays 0.
  const std::string text =
      R"({"x":1,"\u0074esto":"a","testo\u0000":2,"testox":3,"test":4,"testo":{"b":[1]},)"
      R"("testo":"c\n\u00e9"})";
  const auto shallow = parse_shallow(text, Keep{kTesto, 0});
  ASSERT_TRUE(shallow.has_value()) << shallow.error().reason;
  const auto& members = shallow->value.members;
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].key, "testo");
  EXPECT_EQ(members[0].value.text, "c\n\xC3\xA9");
  EXPECT_TRUE(shallow->repeated);
  EXPECT_EQ(shallow->elements, 0u);

  // A kept object value is stored empty. A string value that happens to equal a kept name does not
  // make a member.
  const auto once = parse_shallow(R"({"testo":{"b":[1]},"x":"testo"})", Keep{kTesto, 0});
  ASSERT_TRUE(once.has_value());
  ASSERT_EQ(once->value.members.size(), 1u);
  EXPECT_EQ(once->value.members[0].value.kind, Kind::Object);
  EXPECT_TRUE(once->value.members[0].value.members.empty());
  EXPECT_FALSE(once->repeated);
}

TEST(ShallowReader, AKeptNameRepeatedManyTimesStoresOneMember) {
  std::string text = "{";
  // 100001 members named testo in one object. One stored member holding the last value shows that
  // repeats replace earlier ones rather than pile up.
  for (int i = 0; i < 100000; ++i) text += R"("testo":"v",)";
  text += R"("testo":"fine"})";
  const auto shallow = parse_shallow(text, Keep{kTesto, 0});
  ASSERT_TRUE(shallow.has_value());
  ASSERT_EQ(shallow->value.members.size(), 1u);
  EXPECT_EQ(shallow->value.members[0].value.text, "fine");
  EXPECT_TRUE(shallow->repeated);
}

TEST(ShallowReader, NameAsLongAsTheLongestListedIsKeptOneMoreIsNot) {
  // With ab and abcd kept, abcde is one byte longer than the longest name, and abc falls between
  // the two lengths; neither is kept. The kept members stay in document order.
  const std::vector<std::string_view> names = {"ab", "abcd"};
  const auto shallow = parse_shallow(R"({"abcd":1,"abcde":2,"ab":3,"abc":4})", Keep{names, 0});
  ASSERT_TRUE(shallow.has_value());
  ASSERT_EQ(shallow->value.members.size(), 2u);
  EXPECT_EQ(shallow->value.members[0].key, "abcd");
  EXPECT_EQ(shallow->value.members[1].key, "ab");
}

TEST(ShallowReader, KeepsTheFirstElementsAndCountsThemAll) {
  // Eight elements cut down to six. Containers among them are stored empty, scalars keep their
  // text, and the count covers all eight.
  const auto shallow =
      parse_shallow(R"([1,"a",[2,[3]],{"b":3},null,-0.5,8,9])", Keep{kNoNames, 6});
  ASSERT_TRUE(shallow.has_value());
  const auto& elements = shallow->value.elements;
  ASSERT_EQ(elements.size(), 6u);
  EXPECT_EQ(shallow->elements, 8u);
  EXPECT_EQ(elements[0].text, "1");
  EXPECT_EQ(elements[1].text, "a");
  EXPECT_EQ(elements[2].kind, Kind::Array);
  EXPECT_TRUE(elements[2].elements.empty());
  EXPECT_EQ(elements[3].kind, Kind::Object);
  EXPECT_TRUE(elements[3].members.empty());
  EXPECT_TRUE(elements[4].is_null());
  EXPECT_EQ(elements[5].kind, Kind::Number);
  EXPECT_EQ(elements[5].text, "-0.5");
}

struct CountCase {
  std::string text;
  std::size_t elements;
};

class ShallowCount : public ::testing::TestWithParam<CountCase> {};

// Keeps up to six elements. The count covers only the outermost array's elements and is 0 for an
// object, a string or a number at the top. [1,2,3,4,5,6,7] shows the count runs past the six kept.
TEST_P(ShallowCount, CountsTopLevelElementsOnly) {
  const auto shallow = parse_shallow(GetParam().text, Keep{kTesto, 6});
  ASSERT_TRUE(shallow.has_value());
  EXPECT_EQ(shallow->elements, GetParam().elements);
}

INSTANTIATE_TEST_SUITE_P(Counts, ShallowCount,
                         ::testing::Values(CountCase{"[]", 0}, CountCase{"[ ]", 0},
                                           CountCase{"[[]]", 1}, CountCase{"[1,2,3,4]", 4},
                                           CountCase{"[1,2,3,4,5]", 5},
                                           CountCase{"[1,2,3,4,5,6,7]", 7},
                                           CountCase{"[[1,2,3],{\"a\":[4,5]}]", 2},
                                           CountCase{R"({"testo":[1,2,3]})", 0},
                                           CountCase{"\"[1,2]\"", 0}, CountCase{"7", 0}));

TEST(ShallowReader, KeepsATopLevelScalarWhole) {
  // A top-level string is kept with its decoded text even when no name and no element is kept.
  const auto shallow = parse_shallow(R"("a\tb")", Keep{kNoNames, 0});
  ASSERT_TRUE(shallow.has_value());
  EXPECT_EQ(shallow->value.kind, Kind::String);
  EXPECT_EQ(shallow->value.text, "a\tb");
}

// ---------------------------------------------------------------------------
// Generated documents, intact and damaged, under random ways of keeping.

class DocumentMaker {
 public:
  // A fixed seed makes every run produce the same sequence of documents, so a failure can be
  // reproduced.
  explicit DocumentMaker(std::uint32_t seed) : rng_(seed) {}

  // Optional whitespace, one value at depth 1, then optional whitespace. One document in four is
  // then damaged.
  std::string document() {
    std::string text = space();
    value(text, 1);
    text += space();
    if (chance(4)) damage(text);
    return text;
  }

  // Each name in the pool is listed with chance one in two, so the list may be empty. The element
  // limit is drawn from six counts, including 0 and kAll. The names go into the caller's vector,
  // which is cleared first.
  Keep keep(std::vector<std::string_view>& names) {
    static const std::vector<std::string_view> pool = {
        "testo", "operazione", "a", "", "\xC3\xA9", "protocolVersion", "k\"q"};
    names.clear();
    for (const auto name : pool) {
      if (chance(2)) names.push_back(name);
    }
    static const std::size_t counts[] = {0, 1, 2, 5, 6, kAll};
    return Keep{names, counts[pick(std::size(counts))]};
  }

 private:
  // Uniform over 0 to n-1; n must be at least 1.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  // True with probability 1/one_in, so chance(4) is true about a quarter of the time.
  bool chance(std::size_t one_in) { return pick(one_in) == 0; }

  std::string space() {
    // The empty string is listed three times, so three picks in seven add no whitespace.
    static const char* const spaces[] = {"", "", "", " ", "\n", "\t", "\r\n "};
    return spaces[pick(std::size(spaces))];
  }

  // A value whose containers open at `depth` (the top-level value at 1).
  void value(std::string& out, std::size_t depth) {
    // Below the top level, one value in 40 is a deep nest at, or one level past, the depth limit.
    if (depth > 1 && chance(40)) return deep(out, depth);
    // Past depth 4 only cases 0 to 5 can be drawn, all scalars or an empty array, which ends
    // ordinary nesting. At shallower depths, 2 of 9 draws are arrays and 1 of 9 is an object.
    switch (pick(depth > 4 ? 6 : 9)) {
      case 0: out += "null"; return;
      case 1: out += chance(2) ? "true" : "false"; return;
      case 2: out += number(); return;
      case 3:
      case 4: out += string_literal(); return;
      case 5: out += "[]"; return;
      case 6:
      case 7: return array(out, depth);
      default: return object(out, depth);
    }
  }

  void array(std::string& out, std::size_t depth) {
    out += '[';
    // Zero to seven elements.
    const std::size_t n = pick(8);
    for (std::size_t i = 0; i < n; ++i) {
      if (i != 0) out += ',';
      out += space();
      value(out, depth + 1);
      out += space();
    }
    out += ']';
  }

  void object(std::string& out, std::size_t depth) {
    out += '{';
    // Zero to five members.
    const std::size_t n = pick(6);
    for (std::size_t i = 0; i < n; ++i) {
      if (i != 0) out += ',';
      out += space() + name() + space() + ':' + space();
      value(out, depth + 1);
      out += space();
    }
    out += '}';
  }

  // Containers nested down to exactly the limit, or one level past it.
  void deep(std::string& out, std::size_t depth) {
    // target is the depth of the innermost container. From depth 3 with target 128,
    // nested_arrays(126) puts containers at depths 3 to 128, so both readers must refuse it; with
    // target 127 they must accept. If depth is already past the target, a plain 0 is written.
    const std::size_t target = chance(2) ? 127 : 128;
    if (depth > target) {
      out += "0";
    } else if (chance(2)) {
      out += nested_arrays(target - depth + 1);
    } else {
      out += nested_objects(target - depth + 1);
    }
  }

  std::string name() {
    static const char* const names[] = {
        R"("testo")", R"("\u0074esto")", R"("testo ")", R"("operazione")", R"("a")", R"("")",
        R"("\u00e9")", "\"\xC3\xA9\"", R"("k\"q")", R"("protocolVersion")", R"("x")"};
    // One name in five is a random string. The others include escaped, padded and near-miss
    // spellings of kept names, and a name holding an escaped quote.
    if (chance(5)) return string_literal();
    return names[pick(std::size(names))];
  }

  std::string number() {
    // Includes -0, exponents and an integer too large for 64 bits; all are valid JSON numbers.
    static const char* const numbers[] = {"0", "-0", "7", "12", "-3.25", "1e9", "2E-3",
                                          "18446744073709551616", "0.5e+1"};
    return numbers[pick(std::size(numbers))];
  }

  std::string string_literal() {
    static const char* const pieces[] = {
        "a", "testo", "0123456789abcdef", "\\n", "\\\"", "\\\\", "\\/", "\\u00e9", "\\u20AC",
        "\\ud83d\\ude00", "\xC3\xA8", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " ", "\x7F"};
    std::string out = "\"";
    // One string in eight has up to 39 pieces and the rest up to 4; zero pieces gives an empty
    // string.
    const std::size_t n = pick(chance(8) ? 40 : 5);
    for (std::size_t i = 0; i < n; ++i) out += pieces[pick(std::size(pieces))];
    return out + "\"";
  }

  // Puts one fault, or something that may or may not be one, somewhere.
  void damage(std::string& text) {
    // Tokens that usually break the text, such as lone surrogate escapes, control bytes, invalid
    // UTF-8 and stray punctuation, are mixed with ones that may be harmless where they land, such
    // as a space or a 0.
    static const std::string tokens[] = {
        "\\ud800", "\\udc00", "\\u12", "\\q", "\x01", "\x1F", "\xFF", "\xC3", "\xED\xA0\x80",
        ",", "]", "}", "[", "{", "\"", ":", "0", "-", "01", " ", "x", "\\", "nul",
        std::string(1, '\0'), "\xEF\xBB\xBF"};
    // Any position from the start to just past the end, so inserting and cutting can hit either
    // end.
    const std::size_t at = pick(text.size() + 1);
    // One of four edits: insert a token, remove one byte, cut the text off at the position, or
    // append a token. Cutting at 0 leaves empty input, which both readers must refuse.
    switch (pick(4)) {
      case 0: text.insert(at, tokens[pick(std::size(tokens))]); break;
      case 1: if (at < text.size()) text.erase(at, 1); break;
      case 2: text.resize(at); break;
      default: text += tokens[pick(std::size(tokens))]; break;
    }
  }

  std::mt19937 rng_;
};

TEST(ShallowReader, GeneratedDocumentsGetTheSameOutcomeAsTheFullReader) {
  // The fixed seed gives the same 20000 documents on every run.
  DocumentMaker maker(20240611);
  int accepted = 0;
  int refused = 0;
  int after_first_failure = 0;
  // Refilled by maker.keep for each document; each Keep is built from it.
  std::vector<std::string_view> names;
  // Each document is read by both readers under its own randomly drawn Keep.
  for (int i = 0; i < 20000; ++i) {
    const std::string text = maker.document();
    const Keep keep = maker.keep(names);
    (expect_same_as_parse(text, keep) ? accepted : refused)++;
    // Stop after a few reports rather than flooding the log.
    if (::testing::Test::HasFailure() && ++after_first_failure > 5) break;
  }
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(accepted, 5000);
  // Refusals come from damaged documents and from nests one level past the limit, both of which
  // the generator produces.
  EXPECT_GT(refused, 2000);
}

// ---------------------------------------------------------------------------
// Memory: nothing is stored or allocated for dropped values.

std::size_t count_values(const Value& value) {
  // Counts the value itself and every value below it, so {"a":[],"b":1} counts 3.
  std::size_t n = 1;
  for (const Value& element : value.elements) n += count_values(element);
  for (const Member& member : value.members) n += count_values(member.value);
  return n;
}

// A request line padded with `n` of each kind of droppable thing.
std::string padded_request(std::size_t n) {
  // The kept members are operazione and testo. x, y, the member named by n k bytes, z and the o
  // members are all dropped. x holds n zeros and z holds n escaped runs, so the dropped data grows
  // with n while the kept part stays fixed.
  std::string text = R"({"operazione":"health","x":[)";
  for (std::size_t i = 0; i < n; ++i) text += i == 0 ? "0" : ",0";
  text += R"(],"y":[{"k":[true,"v\n\u00e9"]}],")";
  text += std::string(n, 'k') + R"(":1,"z":")";
  for (std::size_t i = 0; i < n; ++i) text += "ab\\n";
  text += R"(","testo":[[1],[2]]})";
  // Numbers too long to sit inside a std::string without a heap block.
  const std::string o = R"(,"o":{"p":-1.5,"q":123456789012345678901234567890e-1})";
  // Each copy is inserted before the closing brace, after testo, so every o member is one more
  // dropped top-level member.
  for (std::size_t i = 0; i < n; ++i) text.insert(text.size() - 1, o);
  return text;
}

TEST(ShallowReader, DroppedContainersHoldNothing) {
  // 50000 of each kind of padding.
  const std::string text = padded_request(50000);
  const auto shallow = parse_shallow(text, Keep{kBridgeNames, 6});
  ASSERT_TRUE(shallow.has_value()) << shallow.error().reason;
  const Value& root = shallow->value;
  ASSERT_EQ(root.members.size(), 2u);
  EXPECT_EQ(root.members[0].value.text, "health");
  EXPECT_EQ(root.members[1].key, "testo");
  EXPECT_EQ(root.members[1].value.kind, Kind::Array);
  EXPECT_TRUE(root.members[1].value.elements.empty());
  // 3 is the root plus the values of operazione and testo. Nothing from the dropped members, or
  // from testo's inner arrays, is stored.
  EXPECT_EQ(count_values(root), 3u);

  // 100000 elements with six kept. The root plus six elements makes 7 values, and the count still
  // reports all of them.
  std::string zeros = "[0";
  for (int i = 1; i < 100000; ++i) zeros += ",0";
  zeros += "]";
  const auto array = parse_shallow(zeros, Keep{kNoNames, 6});
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->elements, 100000u);
  EXPECT_EQ(count_values(array->value), 7u);
}

// Counts only the bytes requested during one parse_shallow call; the result is destroyed within
// the same statement, and frees are never subtracted. The input must be accepted.
std::size_t bytes_allocated_by(const std::string& text, const Keep& keep) {
  bytes_requested = 0;
  counting = true;
  const bool ok = parse_shallow(text, keep).has_value();
  counting = false;
  EXPECT_TRUE(ok);
  return bytes_requested.load();
}

TEST(ShallowReader, AllocatesNothingForWhatItDrops) {
  const std::string small = padded_request(10);
  const std::string large = padded_request(20000);
  const Keep keep{kBridgeNames, 6};
  // padded_request(10) and padded_request(20000) differ only in how much is dropped.
  const std::size_t for_small = bytes_allocated_by(small, keep);
  const std::size_t for_large = bytes_allocated_by(large, keep);
  // The large line has 2000 times as many dropped values (long numbers
  // among them), a 20000-byte name and a 60000-byte string, yet costs the
  // same.
  EXPECT_EQ(for_small, for_large);
  // A fixed ceiling of 64 KiB, so the two equal counts cannot both be large.
  EXPECT_LT(for_large, 64u * 1024u);

  // The count is real: keeping the long string costs at least its size.
  const std::vector<std::string_view> z = {"z"};
  // Keeping z stores its decoded text: 20000 times "ab" plus a newline, or 60000 bytes. The count
  // must therefore exceed 40000, which shows the hook does see the reader's allocations.
  EXPECT_GE(bytes_allocated_by(large, Keep{z, 0}), 40000u);
}

}  // namespace
