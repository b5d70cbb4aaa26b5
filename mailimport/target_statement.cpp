/*
 * Implements the prepared statements declared in target_statement.h. TMailStatement prepares its
 * SQL on first use and, when no explicit transaction is open, lets the connection decide after
 * each execution whether to commit its work. ColumnWidths reads a table's column definitions
 * through an empty SELECT. TRowInsert builds its INSERT text and its width table from those
 * definitions once, at construction, so each Exec only has to cut texts and run the prepared
 * statement.
 */
#include "mailimport/target_statement.h"

#include "support/ansi.h"
#include "support/errors.h"

namespace zbpv {

TMailStatement::TMailStatement(TKVDBConnection& connection, std::string sql)
    : conn_(connection), stmt_(connection), sql_(std::move(sql)) {}

unsigned TMailStatement::Exec(const std::vector<TDbValue>& values, std::vector<TDbValue>* returned) {
    if (!stmt_.IsPrepared())
        stmt_.Prepare(sql_);
    unsigned n = stmt_.Execute(values, returned);
    // Inside a caller's explicit transaction no commit is attempted, so the caller's statements
    // stay together until the caller ends it.
    if (!conn_.InTransaction())
        conn_.MaybeCommitWork();
    return n;
}

void TMailStatement::ForEachRow(const std::vector<TDbValue>& values,
                                const std::function<void(const std::vector<TDbValue>&)>& onRow) {
    if (!stmt_.IsPrepared())
        stmt_.Prepare(sql_);
    stmt_.OpenCursor(values);
    try {
        std::vector<TDbValue> row;
        while (stmt_.Fetch(row))
            onRow(row);
    } catch (...) {
        stmt_.CloseCursor();
        throw;
    }
    stmt_.CloseCursor();
}

std::vector<int> ColumnWidths(TKVDBConnection& connection, const std::string& table,
                              const std::vector<std::string>& columns) {
    FbStatement probe(connection);
    std::string list;
    for (const std::string& c : columns)
        list += (list.empty() ? "" : ", ") + c;
    // WHERE 1 = 0 lets the statement be prepared for its output descriptions without reading a
    // row. The outputs follow the listed order, so widths[i] belongs to columns[i].
    probe.Prepare("SELECT " + list + " FROM " + table + " WHERE 1 = 0");
    std::vector<int> widths;
    for (const FbColumn& c : probe.Outputs())
        widths.push_back(c.Def.DataType == TFieldType::ftString || c.Def.DataType == TFieldType::ftFixedChar
                             ? c.Def.Size
                             : 0);
    return widths;
}

namespace {
std::string InsertSql(const std::string& table, const std::vector<std::string>& columns, bool generatedKey) {
    // With a generated key, LFDNR leads the column list with the value GEN_ID(GEN_LFDNR, 1), so
    // only the caller's columns get "?" marks. For example, table T with columns {A, B} gives
    // INSERT INTO T (LFDNR, A, B) VALUES (GEN_ID(GEN_LFDNR, 1), ?, ?) RETURNING LFDNR.
    std::string cols = generatedKey ? "LFDNR" : "", marks = generatedKey ? "GEN_ID(GEN_LFDNR, 1)" : "";
    for (const std::string& c : columns) {
        cols += (cols.empty() ? "" : ", ") + c;
        marks += marks.empty() ? "?" : ", ?";
    }
    return "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")" +
           (generatedKey ? " RETURNING LFDNR" : "");
}
} // namespace

// columns_ is declared before widths_ and stmt_, so both of them read the moved-in list, not the
// emptied parameter.
TRowInsert::TRowInsert(TKVDBConnection& connection, const std::string& table,
                       std::vector<std::string> columns, bool generatedKey)
    : table_(table), columns_(std::move(columns)), widths_(ColumnWidths(connection, table, columns_)),
      generatedKey_(generatedKey), stmt_(connection, InsertSql(table, columns_, generatedKey)) {}

void TRowInsert::CutTexts(std::vector<TDbValue>& values) {
    // A count mismatch throws before anything is cut, so widths_[i] below is never read past its
    // end.
    if (values.size() != columns_.size())
        throw Exception("Interner Fehler: " + std::to_string(values.size()) + " Werte für " +
                        std::to_string(columns_.size()) + " Spalten der Tabelle " + table_ + ".");
    for (size_t i = 0; i < values.size(); ++i) {
        auto* s = std::get_if<std::string>(&values[i]);
        // Only string values in text columns that are longer than their width are cut; nulls and
        // numbers pass unchanged. For example, with width 10 and a 14-character text, OnCut sees
        // all 14 characters, and the value then keeps its first 10.
        if (s && widths_[i] > 0 && static_cast<int>(s->size()) > widths_[i]) {
            if (OnCut)
                OnCut(columns_[i], *s);
            s->resize(static_cast<size_t>(widths_[i]));
        }
    }
}

std::int32_t TRowInsert::Exec(std::vector<TDbValue> values) {
    CutTexts(values);
    if (!generatedKey_) {
        stmt_.Exec(values);
        return 0;
    }
    stmt_.Exec(values, &returned_);
    // returned_ is reused across calls. An empty RETURNING result yields 0, the same as an insert
    // without a key.
    return returned_.empty() ? 0 : static_cast<std::int32_t>(DbToInt64(returned_[0]));
}

} // namespace zbpv
