/*
 * Sizes and builds EXECUTE BLOCK inserts whose input parameters carry the values of several rows.
 * BatchRowsFor estimates one row's message bytes from its columns and caps the row count by the
 * per-statement limits below. InsertBlockSql then writes the block text for that count. The blob
 * helpers choose the VARCHAR length that carries blob values, and BatchRowsFor and InsertBlockSql
 * read it the same way. ServerFilledColumns reads from the catalog which columns have a default,
 * identity or computed value, and keeps the result on the connection per table.
 */
#include "dbaccess/row_batch.h"

#include <algorithm>

#include "dbaccess/fb_statement.h"
#include "dbaccess/sql_params.h"

namespace zbpv {

namespace {

// What one statement may carry. A block holds at most 256 statement contexts (one per INSERT), the
// message at most 32767 values (each with its null flag), and the message's length is kept well
// inside what the server accepts.
constexpr std::size_t kMaxRows = 255;
constexpr std::size_t kMaxValues = 30000;
constexpr std::size_t kMessageBudget = 1u << 20;

bool IsBlob(TFieldType t) {
    return t == TFieldType::ftMemo || t == TFieldType::ftBlob;
}

bool IsText(TFieldType t) {
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar;
}

// Message bytes of one value: the value, its null flag and room for alignment.
std::size_t MessageBytes(const TBatchColumn& c) {
    if (IsBlob(c.Type))
        return (c.InlineBytes ? c.InlineBytes : kInlineBlobBytes) + 2 + 4;
    if (IsText(c.Type))
        return c.Bytes + 2 + 4;
    // Every value that is neither text nor blob counts a flat 16 bytes, whatever its type.
    return 16;
}

} // namespace

// Returns 1 when preferred is below 2, when there are no columns, or when any column's type is
// unknown. Example: 10 numeric columns give 160 bytes per row, and preferred 500 becomes min(500,
// 255) = 255, then min(255, 30000/10) = 255, then min(255, 1048576/160 = 6553) = 255.
std::size_t BatchRowsFor(const std::vector<TBatchColumn>& columns, int preferred) {
    if (preferred < 2 || columns.empty())
        return 1;
    std::size_t rowBytes = 0;
    for (const TBatchColumn& c : columns) {
        // A column of unknown type has no estimate, so its rows go one at a time.
        if (c.Type == TFieldType::ftUnknown)
            return 1;
        rowBytes += MessageBytes(c);
    }
    std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(preferred), kMaxRows);
    rows = std::min(rows, kMaxValues / columns.size());
    rows = std::min(rows, kMessageBudget / rowBytes);
    // The message budget can divide to 0 for very wide rows; for example 200 text columns of 8000
    // bytes make 1601200 bytes per row. The result is still at least 1.
    return std::max<std::size_t>(rows, 1);
}

bool BlobFitsBatch(const TDbValue& value) {
    return InlineBlobLength(value) <= kInlineBlobBytes;
}

unsigned InlineBlobBytesFor(std::size_t longest) {
    // Rounds up to the next step: a NULL or empty value (length 0) gets 64, 500 bytes gets 1024,
    // and 9000 bytes gets kInlineBlobBytes.
    for (unsigned step : {64u, 1024u, 8192u})
        if (longest <= step)
            return step;
    return static_cast<unsigned>(kInlineBlobBytes);
}

std::size_t InlineBlobLength(const TDbValue& value) {
    if (IsNull(value))
        return 0;
    if (const std::string* s = std::get_if<std::string>(&value))
        return s->size();
    // A value that is not a string is measured by its text form.
    return DbToText(value).size();
}

bool IsBlobType(TFieldType type) {
    return IsBlob(type);
}

const std::set<std::string>& ServerFilledColumns(TKVDBConnection& conn, const std::string& table) {
    auto it = conn.ServerFilledColumns.find(table);
    if (it != conn.ServerFilledColumns.end())
        return it->second;
    std::set<std::string> filled;
    FbStatement q(conn);
    q.Prepare("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
              "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ? AND "
              "(RF.RDB$DEFAULT_SOURCE IS NOT NULL OR F.RDB$DEFAULT_SOURCE IS NOT NULL OR "
              "RF.RDB$IDENTITY_TYPE IS NOT NULL OR F.RDB$COMPUTED_BLR IS NOT NULL)");
    q.OpenCursor({TDbValue(table)});
    std::vector<TDbValue> row;
    // TRIM strips the padding of the catalog's fixed-length name fields, so the names compare
    // equal to TBatchColumn::Name.
    while (q.Fetch(row))
        filled.insert(DbToText(row[0]));
    q.CloseCursor();
    // The lookup above missed, so emplace inserts, and the returned reference points into the
    // connection's cache.
    return conn.ServerFilledColumns.emplace(table, std::move(filled)).first->second;
}

// Parameters are named P<row>_<column>. With 2 rows and columns A, B the header reads "P0_0 T = ?,
// P0_1 T = ?, P1_0 T = ?, P1_1 T = ?", and the body holds two INSERTs using :P0_0, :P0_1 and then
// :P1_0, :P1_1. The "= ?" makes each one a positional input.
std::string InsertBlockSql(const std::string& table, const std::vector<TBatchColumn>& columns,
                           std::size_t rows) {
    // The parameters take the columns' own types, so that the message stays small; blobs travel as
    // text and become blobs on the server.
    std::vector<std::string> types;
    std::string names;
    for (const TBatchColumn& c : columns) {
        if (IsBlob(c.Type))
            types.push_back("VARCHAR(" + std::to_string(c.InlineBytes ? c.InlineBytes : kInlineBlobBytes) +
                            ") CHARACTER SET OCTETS");
        else
            types.push_back("TYPE OF COLUMN " + table + "." + QuoteIdentifier(c.Name));
        names += (names.empty() ? "" : ", ") + QuoteIdentifier(c.Name);
    }
    std::string params, body;
    for (std::size_t r = 0; r < rows; ++r) {
        std::string values;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::string p = "P" + std::to_string(r) + "_" + std::to_string(i);
            params += (params.empty() ? "" : ", ") + p + " " + types[i] + " = ?";
            values += (i ? ", :" : ":") + p;
        }
        body += "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ");\n";
    }
    return "EXECUTE BLOCK (" + params + ")\nAS BEGIN\n" + body + "END";
}

} // namespace zbpv
