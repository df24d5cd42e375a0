// IP addresses of the full profile: IPv4 in dotted decimal (four numbers
// 0–255 without leading zeros, not part of a longer dotted run) and IPv6 in
// the full or the "::" form of hexadecimal groups (not part of a longer run
// of hexadecimal digits and colons, so times and MAC addresses are not
// taken).
#pragma once

#include "completo/modello_ancorato.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

const ModelloAncorato& modello_indirizzo_ip();

// "ip_0", "[INDIRIZZO_IP_1]", … validated (the shape is the test).
Entities find_indirizzo_ip(text::ValidUtf8 testo);

}  // namespace karvelon::detection::completo
