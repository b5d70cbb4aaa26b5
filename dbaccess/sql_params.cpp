/*
 * Scans SQL text just far enough to find parameter markers. Scan copies literals, quoted
 * identifiers and comments unchanged and passes each ":NAME" or "?" to a callback. ParseSqlParams
 * uses that callback to collect the names and emit "?". NameParamMarks uses it to give bare "?"
 * numbered names. QuoteIdentifier builds a double-quoted identifier.
 */
#include "dbaccess/sql_params.h"

namespace zbpv {

namespace {
bool IsNameChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as name characters, so multibyte UTF-8 names are read whole.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x80;
}
} // namespace

namespace {

// Walks `sql`, copying literals, quoted identifiers and comments unchanged; every parameter (":NAME"
// or "?") is handed to `param` with its name ("" for "?"), which appends its replacement to `out`.
template <typename Param> std::string Scan(const std::string& sql, Param param) {
    std::string out;
    out.reserve(sql.size());
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // Literal or quoted identifier; a doubled quote stays inside.
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // For example 'it''s' is read as one literal: the doubled quote is skipped and
                    // the following single quote closes it.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal runs to the end of the text and is copied as it is.
            j = j < n ? j + 1 : n;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            j = j == std::string::npos ? n : j;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && IsNameChar(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && IsNameChar(sql[j]))
                ++j;
            param(sql.substr(i + 1, j - i - 1), out);
            i = j;
        } else if (c == '?') {
            param(std::string(), out);
            ++i;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

} // namespace

ParsedSql ParseSqlParams(const std::string& sql) {
    ParsedSql parsed;
    parsed.Text = Scan(sql, [&](std::string name, std::string& out) {
        parsed.Names.push_back(std::move(name));
        out.push_back('?');
    });
    return parsed;
}

std::string NameParamMarks(const std::string& sql, const std::string& prefix) {
    size_t index = 0;
    return Scan(sql, [&](const std::string& name, std::string& out) {
        if (name.empty())
            out += ":" + prefix + std::to_string(index++);
        else
            out += ":" + name;
    });
}

std::string QuoteIdentifier(const std::string& name) {
    std::string out = "\"";
    // Example: a"b becomes "a""b".
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace zbpv
