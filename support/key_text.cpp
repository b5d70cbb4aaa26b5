/*
 * Puts old record numbers into the key form the target stores and searches by. Trimming treats
 * control characters, blanks and byte 160 as blank at both ends. A purely numeric key is
 * left-padded with blanks to the column width, while any other key stays trimmed only. The file
 * also provides a byte-wise cut to a width and a check for text that has no letter case.
 */
#include "support/key_text.h"

#include "support/ansi.h"

namespace zbpv {

namespace {
bool IsKeyBlank(char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 32 || u == 160;
}
} // namespace

std::string TrimKey(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsKeyBlank(text[b]))
        ++b;
    while (e > b && IsKeyBlank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

// For example, "  42 " with width 6 trims to "42" and pads to "    42". "A42" stops at the first
// non-digit and is returned as "A42".
std::string NormalizeKey(std::string_view text, int width) {
    std::string key = TrimKey(text);
    if (key.empty())
        return key;
    for (char c : key)
        if (c < '0' || c > '9')
            return key;
    if (static_cast<int>(key.size()) < width)
        key.insert(0, static_cast<size_t>(width) - key.size(), ' ');
    return key;
}

std::string CutToWidth(std::string_view text, int width) {
    if (width <= 0 || static_cast<int>(text.size()) <= width)
        return std::string(text);
    return std::string(text.substr(0, static_cast<size_t>(width)));
}

bool HasNoLetterCase(std::string_view text) {
    // Compares the upper-case and lower-case forms of the text, so any letter with a case partner
    // makes them differ.
    return AnsiUpperCase(text) == AnsiLowerCase(text);
}

} // namespace zbpv
