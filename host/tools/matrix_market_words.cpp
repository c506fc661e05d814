// The words of a Matrix Market file: a line split into them (split, of
// matrix_market.hpp), and what each may be (matrix_market_words.hpp).
#include "matrix_market_words.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "matrix_market.hpp"

namespace matrix_market {
namespace {

// The newline is absent because Reader::next drops it; '\r' counts as blank, so lines ending in
// CRLF split into the same words.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// all_of is true for an empty range, so the empty test is what refuses a value that is a bare "+"
// before read_value computes digits.size() - 1.
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::string quote(std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    std::string q(1, '\'');
    for (char c : s) {
        // Where char is signed, a byte such as 0xe9 is negative, and shifting it unconverted would
        // index before the start of hex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            q += c;
        } else {
            q += "\\x";
            q += hex[byte >> 4];
            q += hex[byte & 0xf];
        }
    }
    q += '\'';
    return q;
}

bool parse_count(std::string_view s, std::size_t& out)
{
    if (!all_digits(s))
        return false;
    std::size_t v = 0;
    // Both steps are checked, so with a 64-bit size_t 18446744073709551615 parses and
    // 18446744073709551616 fails at the last addition. On failure out keeps its old value.
    for (char c : s)
        if (__builtin_mul_overflow(v, std::size_t{10}, &v) ||
            __builtin_add_overflow(v, static_cast<std::size_t>(c - '0'), &v))
            return false;
    out = v;
    return true;
}

bool is_special_word(std::string_view s)
{
    const std::string word = lower(s.substr(!s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0));
    return word == "inf" || word == "infinity" || word == "nan";
}

bool is_decimal(std::string_view s)
{
    if (is_special_word(s))
        return true;
    // k is the one cursor, which the lambda advances too; for "-1.5e-3" it passes the sign, "1",
    // ".", "5", "e", "-" and "3".
    std::size_t k = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    auto digits = [&] {
        const std::size_t start = k;
        while (k < s.size() && is_digit(s[k]))
            ++k;
        return k - start;
    };
    std::size_t mantissa = digits();
    if (k < s.size() && s[k] == '.') {
        ++k;
        mantissa += digits();
    }
    // Digits on either side of the point will do, so "5." and ".5" pass while "." and "e5" do not.
    if (mantissa == 0)
        return false;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            ++k;
        if (digits() == 0)
            return false;
    }
    // Leftover characters refuse the word: "0x10" stops at the x, though strtod would take it as
    // hexadecimal.
    return k == s.size();
}

bool mantissa_is_zero(std::string_view s)
{
    // Exponent digits don't count: "0e5" is a true zero, while "1e-400" has a nonzero mantissa, so
    // read_value reports its underflow.
    for (char c : s) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '1' && c <= '9')
            return false;
    }
    return true;
}

std::vector<std::string_view> split(std::string_view line)
{
    // The words are views into the caller's buffer, so those of a Reader line last only until the
    // next one is read.
    std::vector<std::string_view> words;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && is_blank(line[k]))
            ++k;
        const std::size_t start = k;
        while (k < line.size() && !is_blank(line[k]))
            ++k;
        // After trailing blanks start equals the line's size; skipping that empty run lets callers
        // read words[0][0] whenever there is a word.
        if (k > start)
            words.push_back(line.substr(start, k - start));
    }
    return words;
}

}  // namespace matrix_market
