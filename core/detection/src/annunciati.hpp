// The label search for codici fiscali in recognised text: the labels and the
// separators it reads past.
#pragma once

#include <string>
#include <vector>

namespace karvelon::detection {

// The 86 labels that announce a codice fiscale, lower-case ASCII, longest
// first, labels of one length in byte order.
const std::vector<std::string>& ETICHETTE();

// Between a label and its code (at most 6): tab, line feed, carriage return,
// space, quotation mark, hyphen-minus, full stop, colon, equals sign,
// no-break space, », en dash.
bool separatore_iniziale(char32_t c);

// Inside a code (at most 4): the same without line feed and carriage return.
bool separatore_interno(char32_t c);

}  // namespace karvelon::detection
