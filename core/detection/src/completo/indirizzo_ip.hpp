// IP addresses of the full profile: IPv4 in dotted decimal (four numbers
// 0–255 without leading zeros, not part of a longer dotted run) and IPv6 in
// the full or the "::" form of hexadecimal groups (not part of a longer run
// of hexadecimal digits and colons, so times and MAC addresses are not
// taken). Digits misread by text recognition as look-alike letters (O I l
// S B) are read as digits, at least one digit kept in each IPv4 number; an
// IPv4 full stop may have a space before it or a second full stop after it,
// and a space may fall between two digits of a number; an IPv6 group may
// hold a space or full stop, or have one before its colon. Four numbers
// followed by a decimal comma are an amount, not an address.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "completo/modello_ancorato.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "rules/entita.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

const ModelloAncorato& modello_indirizzo_ip();

// Whether an address may begin at the word that starts at `p` (IPv4, or
// IPv6 beginning with a hexadecimal digit).
bool forse_indirizzo_ip(std::string_view testo, std::size_t p);
// Its two halves: an IPv4 address (its first full stop lies within the six
// bytes after `p`), an IPv6 address (a colon within the eight after it).
bool forse_ipv4(std::string_view testo, std::size_t p);
bool forse_ipv6(std::string_view testo, std::size_t p);

// The places where an IPv6 address beginning with a colon may begin; and
// whether the colon at `c` is one (no colon nor ASCII word byte before it:
// the places are the colons where this holds).
std::vector<std::size_t> inizi_con_due_punti(std::string_view testo);
bool inizio_con_due_punti(std::string_view testo, std::size_t c);

// "ip_0", "[INDIRIZZO_IP_1]", … validated (the shape is the test). The
// second form tries only the places given (increasing, a superset of the
// two above).
shared_types::Entities find_indirizzo_ip(text::ValidUtf8 testo);
shared_types::Entities find_indirizzo_ip(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
// The same findings unbuilt, in the same order, and their marking: for the
// profile, which builds only the findings it keeps.
std::vector<Riscontro> riscontri_indirizzo_ip(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
const Marcatura& marcatura_indirizzo_ip();

}  // namespace karvelon::detection::completo
