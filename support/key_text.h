#pragma once
// Old record numbers as the target stores and finds them.

#include <string>
#include <string_view>

namespace zbpv {

// Blanks, control characters and the no-break space (160) removed at both ends.
std::string TrimKey(std::string_view text);

// The trimmed text; a purely numeric one is left-padded with blanks to `width` (right-aligned in the
// number column), a longer one stays as it is.
std::string NormalizeKey(std::string_view text, int width);

// The text cut to `width` bytes (Windows-1252: one byte a character); width <= 0 leaves it whole.
std::string CutToWidth(std::string_view text, int width);

// True when upper and lower case of the text are the same (digits, blanks, punctuation only), so a
// lookup ignoring case cannot find anything an exact one does not.
bool HasNoLetterCase(std::string_view text);

} // namespace zbpv
