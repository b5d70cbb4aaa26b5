#pragma once
// How a row of an old table without a key of its own is named in the run report: its place in the old
// table and the number it carries, if any ("Satz 17, Auftragnr 4711").

#include "invoicing/keys.h"

#include <string>

namespace zbpv {

inline std::string RowKey(long long record, const char* field, const std::string& value) {
    std::string key = "Satz " + std::to_string(record);
    if (const std::string v = TrimKey(value); !v.empty())
        key += std::string(", ") + field + " " + v;
    return key;
}

} // namespace zbpv
