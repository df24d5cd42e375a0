// The in-place reading of a sealed mapping's plaintext against the general
// reader, and restore with a sealed mapping against decrypt-then-restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/json/writer.hpp"
#include "karvelon/pseudonymization/entity_mapping.hpp"
#include "sealing_support.hpp"
#include "restore_forms.hpp"

namespace karvelon::pseudonymization {
namespace {

std::vector<MappingEntry> entries_of(const WrittenForm& form) {
  std::vector<MappingEntry> out;
  for (const EntryView& entry : form.entries) {
    out.push_back({std::string(entry.placeholder), std::string(entry.original_value)});
  }
  return out;
}

bool has_the_shape(const EntityMapping& mapping) {
  for (const MappingEntry& entry : mapping.mappings) {
    const std::string_view p = entry.placeholder;
    if (p.size() < 2 || p.front() != '[' || p.back() != ']' ||
        p.substr(1, p.size() - 2).find_first_of("[]") != std::string_view::npos ||
        entry.original_value.find_first_of("[]") != std::string::npos) {
      return false;
    }
  }
  return true;
}

// Reads `text` both ways. When the in-place reader answers, the general
// reader gives the same entries and `bracketed` is true only for entries of
// the shape; when it does not, the text is left as it was. Returns whether
// the in-place reader answered.
bool reads_alike(const std::string& text) {
  std::string copy = text;
  const auto fast = read_written_form(std::span<char>(copy.data(), copy.size()));
  const auto general = from_json(text);
  if (!fast) {
    EXPECT_EQ(copy, text) << "text changed although not read";
    return false;
  }
  EXPECT_TRUE(general.has_value()) << text;
  if (!general) return true;
  EXPECT_EQ(entries_of(*fast), general->mappings) << text;
  if (fast->bracketed) {
    EXPECT_TRUE(has_the_shape(*general)) << text;
  }
  return true;
}

struct Plaintext {
  const char* name;
  std::string text;
  bool read_in_place;
};
void PrintTo(const Plaintext& c, std::ostream* os) { *os << c.name; }

class WrittenFormTable : public ::testing::TestWithParam<Plaintext> {};

TEST_P(WrittenFormTable, ReadsOnlyTheWrittenFormAndAgreesWithTheGeneralReader) {
  EXPECT_EQ(reads_alike(GetParam().text), GetParam().read_in_place);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WrittenFormTable,
    ::testing::Values(
        Plaintext{"empty_list", R"({"mappings":[]})", true},
        Plaintext{"two_entries",
                  R"({"mappings":[{"placeholder":"[CF_1]","original_value":"RSSMRA85T10A562S"},)"
                  R"({"placeholder":"[NOME_1]","original_value":"Zoë"}]})",
                  true},
        Plaintext{"escapes",
                  R"({"mappings":[{"placeholder":"[A\/B]","original_value":"\"q\"\\\n\t\u00e8\u0001\ud83d\ude00"}]})",
                  true},
        Plaintext{"upper_case_hex", R"({"mappings":[{"placeholder":"[A]","original_value":"\u00E8"}]})",
                  true},
        Plaintext{"lone_high_surrogate",
                  R"({"mappings":[{"placeholder":"[A]","original_value":"\ud83d"}]})", false},
        Plaintext{"lone_low_surrogate",
                  R"({"mappings":[{"placeholder":"[A]","original_value":"\ude00"}]})", false},
        Plaintext{"unknown_escape", R"({"mappings":[{"placeholder":"[A]","original_value":"\x"}]})",
                  false},
        Plaintext{"raw_control_byte",
                  "{\"mappings\":[{\"placeholder\":\"[A]\",\"original_value\":\"a\x01\"}]}", false},
        Plaintext{"not_utf8", "{\"mappings\":[{\"placeholder\":\"[A]\",\"original_value\":\"\xC3\"}]}",
                  false},
        Plaintext{"white_space", R"({"mappings": [{"placeholder":"[A]","original_value":"a"}]})",
                  false},
        Plaintext{"members_swapped", R"({"mappings":[{"original_value":"a","placeholder":"[A]"}]})",
                  false},
        Plaintext{"extra_member",
                  R"({"mappings":[{"placeholder":"[A]","original_value":"a","score":1}]})", false},
        Plaintext{"positional", R"([[["[A]","a"]]])", false},
        Plaintext{"missing_value", R"({"mappings":[{"placeholder":"[A]"}]})", false},
        Plaintext{"trailing_comma", R"({"mappings":[{"placeholder":"[A]","original_value":"a"},]})",
                  false},
        Plaintext{"trailing_text", R"({"mappings":[]}x)", false},
        Plaintext{"cut_short", R"({"mappings":[{"placeholder":"[A]","original_value":"a)", false},
        Plaintext{"empty", "", false}),
    [](const auto& p) { return std::string(p.param.name); });

// Pieces of mapping texts: brackets, placeholders, characters the writer
// escapes, multi-byte characters.
constexpr std::array<std::string_view, 16> STRING_PIECES = {
    "[", "]", "[NOME_1]", "a", "Rossi", "\"", "\\", "\n", "\x01", "\x1f", "/", "\xC3\xA8",
    "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "[CODICE_FISCALE_12]", " "};

std::string random_string(std::mt19937& random, int most) {
  std::string out;
  const int pieces = std::uniform_int_distribution<int>(0, most)(random);
  for (int i = 0; i < pieces; ++i) {
    out += STRING_PIECES[std::uniform_int_distribution<std::size_t>(0, STRING_PIECES.size() - 1)(random)];
  }
  return out;
}

EntityMapping random_mapping(std::mt19937& random) {
  EntityMapping mapping;
  const int entries = std::uniform_int_distribution<int>(0, 5)(random);
  for (int i = 0; i < entries; ++i) {
    if (random() % 2 == 0) {
      // The engine's shape.
      mapping.mappings.push_back(
          {"[N_" + std::to_string(random() % 7) + "]", std::string(random() % 2 ? "Anna" : "Zoë")});
    } else {
      mapping.mappings.push_back({random_string(random, 3), random_string(random, 3)});
    }
  }
  return mapping;
}

// Whatever `to_json` writes is read in place, and alike; plaintexts without
// escapes whose entries have the shape are known to have it.
TEST(WrittenForm, ReadsEveryWrittenMappingAlike) {
  std::mt19937 random(5150);
  int known = 0;
  for (int round = 0; round < 5000; ++round) {
    const EntityMapping mapping = random_mapping(random);
    std::string text = to_json(mapping);
    std::string copy = text;
    const auto form = read_written_form(std::span<char>(copy.data(), copy.size()));
    ASSERT_TRUE(form.has_value()) << text;
    ASSERT_EQ(entries_of(*form), mapping.mappings) << text;
    const bool plain = text.find("\\u") == std::string::npos;
    if (plain) {
      ASSERT_EQ(form->bracketed, has_the_shape(mapping)) << text;
    }
    if (form->bracketed) {
      ASSERT_TRUE(has_the_shape(mapping)) << text;
      ++known;
    }
  }
  EXPECT_GT(known, 100);
}

// Written texts with random edits (bytes changed, put in or taken out,
// escapes of every kind put in): the in-place reader answers only for texts
// the general reader reads, with its entries, and leaves the others as
// they were.
TEST(WrittenForm, EditedTextsAreReadAlikeOrLeftToTheGeneralReader) {
  // Escapes of every kind, and characters well-formed or not (a surrogate,
  // an overlong form, one past U+10FFFF, one cut short).
  constexpr std::array<std::string_view, 30> INSERTS = {
      "\"", "\\", "{", "}", "[", "]", ",", ":", " ", "u", "0", "a", "\x01", "\xC3", "\xA8",
      "\xFF", "\\u00e8", "\\ud83d\\ude00", "\\ud800", "\\udc00", "\\u12", "\\/", "\\x", "\\u005B",
      "\xED\xA0\x80", "\xC0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80"};
  std::mt19937 random(77);
  int answered = 0;
  constexpr int ROUNDS = 20000;
  for (int round = 0; round < ROUNDS; ++round) {
    std::string text = to_json(random_mapping(random));
    const int edits = std::uniform_int_distribution<int>(1, 2)(random);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
      const std::string_view piece =
          INSERTS[std::uniform_int_distribution<std::size_t>(0, INSERTS.size() - 1)(random)];
      switch (random() % 3) {
        case 0: text.insert(at, piece); break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        default:
          if (at < text.size()) text.replace(at, 1, piece);
      }
    }
    if (reads_alike(text)) ++answered;
    if (::testing::Test::HasFailure()) FAIL() << "round " << round << ": " << text;
  }
  // Both ways were taken.
  EXPECT_GT(answered, ROUNDS / 20);
  EXPECT_LT(answered, ROUNDS);
}

using test::fresh_key;
using test::seal_text;

// The literal form of restore with a sealed mapping.
std::expected<std::string, crypto::DecryptionError> decrypt_then_restore(
    const EncryptedMapping& sealed, std::string_view text, const crypto::Key& key) {
  auto mapping = sealed.decrypt(key);
  if (!mapping) return std::unexpected(mapping.error());
  return restore(text, *mapping);
}

// `mapping` sealed as written, or (`positional`) in the positional form,
// which only the general reader reads.
EncryptedMapping seal_as(const EntityMapping& mapping, const crypto::Key& key, bool positional) {
  if (positional) {
    json::Writer writer;
    writer.begin_array().begin_array();
    for (const MappingEntry& entry : mapping.mappings) {
      writer.begin_array().string(entry.placeholder).string(entry.original_value).end_array();
    }
    writer.end_array().end_array();
    const std::string text = std::move(writer).take();
    EXPECT_EQ(from_json(text), mapping) << text;
    return seal_text(text, key);
  }
  const auto written = EncryptedMapping::seal(mapping, key);
  EXPECT_TRUE(written.has_value());
  return written.value_or(EncryptedMapping{});
}

// A text made of the mapping's placeholders, brackets and other pieces.
std::string random_text_for(std::mt19937& random, const EntityMapping& mapping) {
  std::string text = random_string(random, 6);
  for (const MappingEntry& entry : mapping.mappings) {
    if (random() % 2 == 0) text += entry.placeholder + random_string(random, 2);
  }
  return text;
}

std::string escaped(std::string_view text) {
  std::string out;
  json::append_escaped(out, text);
  return out;
}

// Random mappings, sealed as written or in other forms the general reader
// takes, and texts made of their placeholders, brackets and other pieces.
TEST(SealedRestore, EqualsDecryptThenRestore) {
  std::mt19937 random(4242);
  const crypto::Key key = fresh_key();
  for (int round = 0; round < 3000; ++round) {
    const EntityMapping mapping = random_mapping(random);
    const std::string text = random_text_for(random, mapping);
    const EncryptedMapping sealed = seal_as(mapping, key, round % 4 == 0);
    const auto expected = decrypt_then_restore(sealed, text, key);
    ASSERT_EQ(sealed.restore(text, key), expected) << "round " << round << ", text \"" << text << "\"";
    EncryptedMapping copy = sealed;
    ASSERT_EQ(std::move(copy).restore(text, key), expected) << "round " << round;
  }
}

// The restore answered as JSON string contents, from the text as such
// contents: the escaped answer of restore, whichever way it is reached (the
// one pass over the JSON form, the text restored then escaped, the general
// reader). The pieces put the writer's escapes inside and beside
// placeholders, and into placeholders and values.
TEST(SealedRestore, AsJsonEqualsRestoreThenEscape) {
  std::mt19937 random(7373);
  const crypto::Key key = fresh_key();
  int one_pass = 0;
  constexpr int ROUNDS = 3000;
  for (int round = 0; round < ROUNDS; ++round) {
    EntityMapping mapping = random_mapping(random);
    if (round % 3 == 0) {
      // A placeholder of the engine's shape holding a byte JSON escapes.
      constexpr std::array<std::string_view, 3> INSIDE = {"\"", "\n", "\\"};
      mapping.mappings.push_back({"[N" + std::string(INSIDE[random() % 3]) + "]", "q"});
    }
    const std::string text = random_text_for(random, mapping);
    const std::string json_text = escaped(text);
    const auto views = views_of(mapping);
    if (const auto fast = restore_bracketed_json(json_text, views)) {
      ++one_pass;
      const auto plain = restore_bracketed(text, mapping);
      ASSERT_TRUE(plain.has_value()) << "round " << round;
      ASSERT_EQ(*fast, escaped(*plain)) << "round " << round << ", text \"" << text << "\"";
    }
    const EncryptedMapping sealed = seal_as(mapping, key, round % 4 == 0);
    auto expected = decrypt_then_restore(sealed, text, key);
    if (expected) expected = escaped(*expected);
    EncryptedMapping copy = sealed;
    ASSERT_EQ(std::move(copy).restore_json(json_text, text, key), expected)
        << "round " << round << ", text \"" << text << "\"";
  }
  // Both ways were taken.
  EXPECT_GT(one_pass, ROUNDS / 10);
  EXPECT_LT(one_pass, ROUNDS);
}

// Where the one pass over the JSON form must decline or look twice.
TEST(RestoreForms, OnePassOverJsonDeclinesWhereTokensWouldDiffer) {
  const EntityMapping line_feed{{{"[a\nb]", "v"}}};
  // The placeholder holds a byte JSON escapes: its token is "[a\\nb]" in the
  // JSON form, so only the text restored then escaped answers.
  EXPECT_FALSE(restore_bracketed_json("[a\\nb]", views_of(line_feed)));
  const EntityMapping quote{{{"[A]", "say \"x\"\n"}}};
  EXPECT_EQ(restore_bracketed_json("\\[A]\"", views_of(quote)), "\\say \\\"x\\\"\\n\"");
  // A token holding an escape is no placeholder in either form.
  EXPECT_EQ(restore_bracketed_json("[A\\\"]", views_of(quote)), "[A\\\"]");
  EXPECT_FALSE(restore_bracketed_json("[a[A]b]", views_of(quote)));  // "[" then "["
  const crypto::Key key = fresh_key();
  auto sealed = EncryptedMapping::seal(line_feed, key);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(EncryptedMapping(*sealed).restore_json("x[a\\nb]", "x[a\nb]", key), "xv");
  EXPECT_EQ(EncryptedMapping(*sealed).restore_json("x", "x", fresh_key()),
            std::unexpected(crypto::DecryptionError{}));
}

TEST(SealedRestore, FailsAsDecryptDoes) {
  const crypto::Key key = fresh_key();
  const crypto::DecryptionError error;
  const auto sealed = EncryptedMapping::seal({{{"[A]", "a"}}}, key);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed->restore("[A]", key), "a");
  EXPECT_EQ(sealed->restore("[A]", fresh_key()), std::unexpected(error));
  EncryptedMapping damaged = *sealed;
  damaged.ciphertext[5] ^= 0x01;
  EXPECT_EQ(damaged.restore("[A]", key), std::unexpected(error));
  EXPECT_EQ(EncryptedMapping(damaged).restore("[A]", key), std::unexpected(error));
  EXPECT_EQ(EncryptedMapping(*sealed).restore("[A]", key), "a");
  for (std::string_view text : {R"({"mappings":[{"placeholder":"[A]"}]})", "not json", "",
                                "{\"mappings\":[]}\xFF", R"({"mappings":[]}{"mappings":[]})"}) {
    const EncryptedMapping not_a_mapping = seal_text(text, key);
    EXPECT_EQ(not_a_mapping.restore("[A]", key), std::unexpected(error)) << text;
    EXPECT_EQ(EncryptedMapping(not_a_mapping).restore("[A]", key), std::unexpected(error)) << text;
  }
}

// Many entries whose placeholders share their length and first and last
// eight bytes, and differ only inside: the table must still tell them apart.
// In half the rounds the placeholders are distinct and the text brings them
// in mostly in entry order, as a protected text does, with repeats, skips and
// strangers between.
TEST(RestoreForms, ManyLookalikePlaceholdersAgreeWithTheSequentialForm) {
  std::mt19937 random(99);
  auto placeholder = [](std::size_t n) {
    return "[NOME_COMPLETO_" + std::to_string(1000 + n) + "_FINE_X]";
  };
  for (int round = 0; round < 200; ++round) {
    const bool distinct = round % 2 == 0;
    EntityMapping mapping;
    const int entries = std::uniform_int_distribution<int>(1, 400)(random);
    std::vector<std::size_t> numbers;
    for (int i = 0; i < entries; ++i) numbers.push_back(distinct ? static_cast<std::size_t>(i) : random() % 500);
    if (distinct) std::shuffle(numbers.begin(), numbers.end(), random);
    for (int i = 0; i < entries; ++i) {
      mapping.mappings.push_back({placeholder(numbers[static_cast<std::size_t>(i)]), "v" + std::to_string(i)});
    }
    std::string text;
    std::size_t next = 0;
    for (int i = 0; i < 300; ++i) {
      const bool in_order = distinct && next < numbers.size() && random() % 3 != 0;
      if (in_order && random() % 8 == 0) ++next;  // an entry the text never brings
      const std::size_t n = in_order && next < numbers.size() ? numbers[next++] : random() % 520;
      text += "x " + placeholder(n) + " ";
      if (random() % 10 == 0) text += "] [y] ";
    }
    const std::string expected = restore_sequential(text, mapping);
    const auto fast = restore_bracketed(text, mapping);
    ASSERT_TRUE(fast.has_value());
    ASSERT_EQ(*fast, expected) << "round " << round;
    std::string plaintext = to_json(mapping);
    const auto form = read_written_form(std::span<char>(plaintext.data(), plaintext.size()));
    ASSERT_TRUE(form && form->bracketed);
    ASSERT_EQ(restore_entries(text, form->entries, form->bracketed), expected) << "round " << round;
  }
}

}  // namespace
}  // namespace karvelon::pseudonymization
