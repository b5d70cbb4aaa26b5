#pragma once
// Rows of one table with a generated LFDNR, written a buffer at a time: over a server (or whenever
// the connection writes in batches) the rows wait in a client dataset and travel together as batches;
// otherwise each row is inserted as it comes, the key drawn inside the statement, which costs no
// more. Either way the caller learns at Flush which rows were written under which key, so that what
// hangs on a row (its links, its place in a key map) follows only once the row is in the table.

#include "dbaccess/connection.h"
#include "dbaccess/db_value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zbpv {

class TKVClientDataSet;
class TRowInsert;
class TSQLGenerator;

class TBufferedRowInsert {
public:
    // `keys` draws the LFDNR of buffered rows (in blocks over a server: keys ascend, gaps allowed).
    TBufferedRowInsert(TKVDBConnection& connection, TSQLGenerator& keys, const std::string& table,
                       std::vector<std::string> columns);
    ~TBufferedRowInsert();
    TBufferedRowInsert(const TBufferedRowInsert&) = delete;
    TBufferedRowInsert& operator=(const TBufferedRowInsert&) = delete;

    // One row, a value per column in the order given (LFDNR not among them). Texts longer than their
    // column are cut (OnCut tells). The values are taken over, not copied.
    void Add(std::vector<TDbValue> values);
    // Rows added since the last Flush, and the bytes of their texts still waiting in memory.
    std::size_t Pending() const { return results_.size(); }
    std::size_t PendingBytes() const { return pendingBytes_; }

    struct TResult {
        std::int32_t Key = 0; // 0: refused
        std::string Error;    // why the database refused the row
    };
    // Writes what waits and answers for every row added since the last Flush, in the order added. A
    // row the database refuses is left out, every other row is written.
    std::vector<TResult> Flush();

    std::function<void(const std::string& column, const std::string& fullText)> OnCut;
    bool Buffered() const { return ds_ != nullptr; }

private:
    TKVDBConnection& conn_;
    TSQLGenerator& keys_;
    std::unique_ptr<TRowInsert> insert_;
    std::unique_ptr<TKVClientDataSet> ds_;
    std::vector<std::size_t> fieldOf_; // dataset field of each column
    std::size_t keyField_ = 0;
    std::vector<TResult> results_;
    std::size_t pendingBytes_ = 0;
};

} // namespace zbpv
