/*
 * Setters store a value and then call Change, which passes the object to OnChange unless an update
 * is under way; folder values are cleaned first and may have to exist.
 */
#include "mailimport/connection_props.h"

#include <filesystem>

namespace zbpv {

void TConnectionProp::Change() {
    if (updateCount_ == 0 && OnChange)
        OnChange(*this);
}

void TFbdConnectionProp::SetProtocol(int v) {
    protocol_ = v;
    Change();
}

void TFbdConnectionProp::SetSQLDialect(int v) {
    if (v < -32768 || v > 32767)
        throw EConvertError("Der SQL-Dialekt " + std::to_string(v) + " ist ungültig.");
    sqlDialect_ = v;
    Change();
}

std::string TFbdConnectionProp::ConnectionPath() const {
    // With server "srv" and database "/d/a.fdb" this gives "srv:/d/a.fdb".
    return server_.empty() ? databaseName_ : server_ + ":" + databaseName_;
}

namespace {
std::string CleanFolder(const std::string& v) {
    size_t b = 0, e = v.size();
    auto blank = [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 32 || u == 160;
    };
    while (b < e && blank(v[b]))
        ++b;
    while (e > b && blank(v[e - 1]))
        --e;
    std::string s = v.substr(b, e - b);
    // Only one separator goes, and never a lone one: "C:\Daten\\" becomes "C:\Daten\", while "/"
    // stays "/".
    if (s.size() > 1 && (s.back() == '\\' || s.back() == '/'))
        s.pop_back();
    return s;
}
} // namespace

void TPdxConnectionProp::Set(std::string& field, const std::string& v, bool mustExist) {
    std::string s = CleanFolder(v);
    // With the error_code, a failing check reads as "not a folder" instead of throwing.
    std::error_code ec;
    if (mustExist && !std::filesystem::is_directory(s, ec))
        throw EosDirNotFound("Das Verzeichnis \"" + v + "\" konnte nicht gefunden werden.");
    field = s;
    Change();
}

} // namespace zbpv
