#pragma once
// Prepared statements of the mail import on its own connection: statements run in the connection's
// work transaction, which the connection commits about once a second, and row inserts that cut texts
// to their column's width as the old datasets did, telling the caller what was cut.

#include "dbaccess/connection.h"
#include "dbaccess/db_value.h"
#include "dbaccess/fb_statement.h"

#include <functional>
#include <string>
#include <vector>

namespace zbpv {

class TMailStatement {
public:
    // `sql` uses "?" for parameters; prepared on first use.
    TMailStatement(TKVDBConnection& connection, std::string sql);
    // Runs a statement without rows; returns the rows changed. The values of a RETURNING clause land
    // in `returned`.
    unsigned Exec(const std::vector<TDbValue>& values = {}, std::vector<TDbValue>* returned = nullptr);
    // Runs a query and hands every row to `onRow`.
    void ForEachRow(const std::vector<TDbValue>& values,
                    const std::function<void(const std::vector<TDbValue>&)>& onRow);

private:
    TKVDBConnection& conn_;
    FbStatement stmt_;
    std::string sql_;
};

// "INSERT INTO table (columns) VALUES (?, …)". Texts longer than their column are cut to its width.
// With `generatedKey` the row's LFDNR is drawn from GEN_LFDNR inside the statement (no round trip of
// its own) and Exec returns it.
class TRowInsert {
public:
    TRowInsert(TKVDBConnection& connection, const std::string& table, std::vector<std::string> columns,
               bool generatedKey = false);
    // One value per column, in the order given (LFDNR not among them with a generated key). Returns
    // the generated key, else 0.
    std::int32_t Exec(std::vector<TDbValue> values);
    // Cuts the texts of a row to their columns' widths, as Exec does (once cut, a row stays as it is).
    void CutTexts(std::vector<TDbValue>& values);
    // Called for a text that was cut: column and the whole old text.
    std::function<void(const std::string& column, const std::string& fullText)> OnCut;
    const std::string& Table() const { return table_; }

private:
    std::string table_;
    std::vector<std::string> columns_;
    std::vector<int> widths_; // 0: no text column
    bool generatedKey_;
    TMailStatement stmt_;
    std::vector<TDbValue> returned_;
};

// Character widths of the text columns of a table, by upper-case column name (0 for other columns).
std::vector<int> ColumnWidths(TKVDBConnection& connection, const std::string& table,
                              const std::vector<std::string>& columns);

// Text or null.
inline TDbValue DbText(const std::string& s) {
    return TDbValue(s);
}
inline TDbValue DbText(std::string&& s) {
    return TDbValue(std::move(s));
}
inline TDbValue DbInt(std::int64_t i) {
    return TDbValue(i);
}
inline TDbValue DbNull() {
    return TDbValue();
}

} // namespace zbpv
