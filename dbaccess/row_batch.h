// Several rows of one table written by one EXECUTE BLOCK whose input parameters carry all of them, so
// that a batch costs one round trip to a server instead of one per row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dbaccess/connection.h"
#include "dbaccess/db_value.h"

namespace zbpv {

// A column of the rows a batch writes.
struct TBatchColumn {
    std::string Name; // the column's name in the table, as stored (upper case unless quoted)
    TFieldType Type = TFieldType::ftUnknown;
    unsigned Bytes = 0; // bytes of one value as the table stores it (text: its declared length)
    // Blobs: the length of the text parameter that carries the value inside the block.
    unsigned InlineBytes = 0;
};

// The longest blob that rides inside a batch as a text parameter (the VARCHAR limit). A row with a
// longer one is written by itself, its blob created beforehand.
constexpr std::size_t kInlineBlobBytes = 32765;

// Rows per batch for rows of these columns: `preferred`, as far as the size of the message and the
// statement's limits allow. Below 2 the rows are better written one at a time.
std::size_t BatchRowsFor(const std::vector<TBatchColumn>& columns, int preferred);

// True when a blob column's value can ride inside a batch.
bool BlobFitsBatch(const TDbValue& value);
// The parameter length that carries blob values up to `longest` bytes: one of a few steps, so that
// short texts and NULLs keep the message small while few block shapes need preparing.
unsigned InlineBlobBytesFor(std::size_t longest);
// The length of a blob value as it rides inside a batch (0 for NULL).
std::size_t InlineBlobLength(const TDbValue& value);
bool IsBlobType(TFieldType type);

// The columns of `table` (bare name as stored) that get a value of their own when an INSERT leaves
// them out. Every other column may be given NULL instead of being left out, so that rows which assign
// different columns can share a batch. Read from the catalog once per table and attachment.
const std::set<std::string>& ServerFilledColumns(TKVDBConnection& conn, const std::string& table);

// "EXECUTE BLOCK (...) AS BEGIN INSERT INTO table (...) VALUES (...); ... END" for `rows` rows: the
// parameters are the rows' values, row after row, in the order of `columns`. `table` is quoted.
std::string InsertBlockSql(const std::string& table, const std::vector<TBatchColumn>& columns,
                           std::size_t rows);

} // namespace zbpv
