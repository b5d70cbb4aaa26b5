#pragma once
// Shorthands of the sample writers for the values of a row.

#include "support/ansi.h"
#include "support/variant.h"

#include <string>

namespace zbpv::sample {

using V = Variant;

// An empty field.
inline const V N;

// Source texts are UTF-8; the tables hold Windows-1252.
inline V T(const std::string& utf8) {
    return V(Utf8ToAnsi(utf8));
}

} // namespace zbpv::sample
