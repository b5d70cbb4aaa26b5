/*
 * Converts text between the single-byte Windows-1252 encoding and UTF-8, and gives case mapping,
 * case-insensitive comparison and trimming for that single-byte encoding. Every byte outside
 * 0x80..0x9F stands for the code point of the same number, so the 32-entry table is the only
 * mapping both conversion directions need. Both conversions copy runs of ASCII whole and handle
 * one byte or one UTF-8 sequence at a time otherwise. A line splitter at the end accepts CR, LF
 * and CRLF endings.
 */
#include "support/ansi.h"

namespace zbpv {
namespace {

// 0x80..0x9F of Windows-1252; undefined slots keep their C1 code point.
constexpr char32_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Picks 1 to 4 bytes by the code point's range and fills the lead byte's marker bits. For example,
// 0xE9 is below 0x800, so it becomes 0xC0|3 = 0xC3 followed by 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when it is not valid UTF-8.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as invalid, not as a shorter sequence.
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values beyond the Unicode range and surrogates. For example, C0 80
    // decodes to 0, which is below the two-byte minimum 0x80, so the result is 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

char32_t AnsiCharToUnicode(unsigned char c) {
    // Only this range differs from Latin-1. The other bytes, ASCII and 0xA0..0xFF alike, are
    // returned as their own code point.
    if (c >= 0x80 && c < 0xA0)
        return kHigh[c - 0x80];
    return c;
}

int UnicodeToAnsiChar(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    // A linear search over the 32 slots. Because the undefined slots hold their own C1 code point,
    // those code points map back to the same byte. Anything else outside Latin-1 gives -1.
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == cp)
            return 0x80 + k;
    return -1;
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    // Sizes the buffer for roughly one multi-byte character in every eight input bytes.
    out.reserve(ansi.size() + ansi.size() / 8);
    for (size_t i = 0; i < ansi.size();) {
        // Runs of ASCII, most of any text, go in one piece.
        size_t end = i;
        while (end < ansi.size() && static_cast<unsigned char>(ansi[end]) < 0x80)
            ++end;
        out.append(ansi, i, end - i);
        // The ASCII run stopped at a byte of 0x80 or more. That byte always becomes 2 or 3 UTF-8
        // bytes, because every table entry and 0xA0..0xFF are below 0x10000.
        if (end < ansi.size())
            AppendUtf8(out, AnsiCharToUnicode(static_cast<unsigned char>(ansi[end++])));
        i = end;
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        size_t end = i;
        while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80)
            ++end;
        if (end > i) {
            out.append(utf8, i, end - i);
            i = end;
            continue;
        }
        char32_t cp;
        size_t len = DecodeUtf8(utf8, i, cp);
        // A byte that does not start a valid sequence is copied unchanged, so single-byte text
        // mixed into the input survives. For example, 0xE9 followed by 'x' fails the continuation
        // check and 0xE9 is kept.
        if (len == 0) {
            out += utf8[i];
            ++i;
            continue;
        }
        int a = UnicodeToAnsiChar(cp);
        // A code point with no byte in the encoding becomes '?'.
        out += a < 0 ? '?' : static_cast<char>(a);
        i += len;
    }
    return out;
}

char AnsiUpperChar(char ch) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 32);
    // Shifts the accented lower-case range down by 32 to its upper-case partner, leaving out 0xF7.
    // AnsiLowerChar leaves out the matching 0xD7, so the two functions invert each other.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char>(c - 32);
    switch (c) {
    case 0x9A:
        return static_cast<char>(0x8A); // š
    case 0x9C:
        return static_cast<char>(0x8C); // œ
    case 0x9E:
        return static_cast<char>(0x8E); // ž
    case 0xFF:
        return static_cast<char>(0x9F); // ÿ
    default:
        return ch;
    }
}

char AnsiLowerChar(char ch) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char>(c + 32);
    switch (c) {
    case 0x8A:
        return static_cast<char>(0x9A);
    case 0x8C:
        return static_cast<char>(0x9C);
    case 0x8E:
        return static_cast<char>(0x9E);
    case 0x9F:
        return static_cast<char>(0xFF);
    default:
        return ch;
    }
}

std::string AnsiUpperCase(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        c = AnsiUpperChar(c);
    return r;
}

std::string AnsiLowerCase(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        c = AnsiLowerChar(c);
    return r;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Compares the lower-cased bytes as unsigned values, so bytes of 0x80 and above sort after
        // ASCII. For example, "abc" against "ABD" meets c < d and gives -1.
        auto x = static_cast<unsigned char>(AnsiLowerChar(a[i]));
        auto y = static_cast<unsigned char>(AnsiLowerChar(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // Equal up to the shorter length: the shorter text sorts first, so "ab" < "abc".
    return a.size() < b.size() ? -1 : 1;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
    // The size check runs first, so texts of different length skip the byte loop.
    return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

std::string TrimLeft(std::string_view s) {
    size_t i = 0;
    // Every byte up to and including the blank counts as white space, which covers control
    // characters. Byte 160 does not count.
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ')
        --n;
    return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) {
    return TrimLeft(TrimRight(s));
}

} // namespace zbpv

namespace zbpv {

// Each CR, LF or CRLF ends a line, and a CRLF pair counts once. A final terminator adds no empty
// line, and empty text gives no lines. For example, "a\r\nb\n" gives {"a","b"} and "a\n\nb" gives
// {"a","","b"}. The results are views into `text`, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace zbpv
