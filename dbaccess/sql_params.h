// Named parameters in SQL text: ":NAME" placeholders become "?" for the server, in text order.
#pragma once

#include <string>
#include <vector>

namespace zbpv {

struct ParsedSql {
    std::string Text;               // what goes to the server
    std::vector<std::string> Names; // one per placeholder, in text order ("" for a bare "?")
};

// Replaces ":NAME" outside string literals, quoted identifiers and comments by "?". A bare "?" stays
// and counts as an unnamed parameter.
ParsedSql ParseSqlParams(const std::string& sql);

// Gives every "?" outside literals, quoted identifiers and comments a name: `prefix` and its number,
// from 0 in text order (":P0", ":P1", ...), as a block of statements needs them.
std::string NameParamMarks(const std::string& sql, const std::string& prefix);

// `name` as a quoted identifier ("Name", inner quotes doubled): it stands as written, letter case too.
std::string QuoteIdentifier(const std::string& name);

} // namespace zbpv
