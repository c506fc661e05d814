// The words of a Matrix Market file as the reader takes them: counts,
// numbers and the special values, and a word quoted for a message. The
// reader's own (matrix_market_reader.cpp); split() is in matrix_market.hpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace matrix_market {

// s with A to Z made lower case, and nothing else changed.
std::string lower(std::string_view s);

// One or more decimal digits and nothing else.
bool all_digits(std::string_view s);

// A word of the file in quotes, every byte outside printable ASCII written
// as \xHH, so that a message shows exactly what the file holds and a NUL
// or a control byte cannot cut it short or garble the terminal.
std::string quote(std::string_view s);

// A whole number of decimal digits; false when it is not one or exceeds size_t.
bool parse_count(std::string_view s, std::size_t& out);

// inf, infinity or nan, in any case, with an optional sign.
bool is_special_word(std::string_view s);

// A decimal number as C writes one ("-1.5e-3", "7", ".5"), or inf, infinity
// or nan with an optional sign, which is what the writer writes for them.
bool is_decimal(std::string_view s);

// Whether the digits before the exponent are all zeros, so that a result of
// 0 is the number written rather than one too small for a double.
bool mantissa_is_zero(std::string_view s);

}  // namespace matrix_market
