// One parameterised INSERT, UPDATE or DELETE ("?" for the parameters) run for many rows of
// parameters, such as the updates of a second pass or link rows. When the connection writes in
// batches (over a server, see TKVDBConnection::WritesInBatches) the rows are queued and sent several at
// a time as one EXECUTE BLOCK, one round trip instead of one per row; otherwise each row runs when it
// is added.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/connection.h"
#include "dbaccess/fb_statement.h"

namespace zbpv {

class TStatementBatch {
public:
    TStatementBatch(TKVDBConnection& connection, const std::string& sql);
    ~TStatementBatch();
    TStatementBatch(const TStatementBatch&) = delete;
    TStatementBatch& operator=(const TStatementBatch&) = delete;

    // Runs the statement for these parameters now, or queues them (a full batch is sent at once).
    void Add(std::vector<TDbValue> params);
    // Sends what is queued, in the order it was added. When the database refuses a batch, its rows
    // run one at a time: the rows before the refused one stay written, the refused row's error is
    // raised and the rows after it are dropped, as if every row had run when it was added (with
    // OnRefused set, the refused row goes there and the rows after it run). Call it at
    // the caller's apply points and before the object goes: what is queued then is dropped.
    void Flush();
    std::size_t Queued() const { return queue_.size(); }
    // When set, a refused row goes here (with its place among the rows queued at that point, 0 for a
    // row run when it was added) instead of being raised, and the rows after it still run.
    std::function<void(std::size_t row, const EDatabaseError& error)> OnRefused;
    // Rows per batch for this statement (1: every row runs when it is added).
    std::size_t BatchRows() const { return maxRows_; }

private:
    void RunSingle(const std::vector<TDbValue>& params, std::size_t row);
    FbStatement* BlockFor(std::size_t rows);
    void Describe();

    TKVDBConnection& conn_;
    std::string sql_;
    FbStatement single_;
    std::vector<std::string> types_; // the parameters' types as a block declares them
    std::size_t maxRows_ = 1;
    std::vector<std::vector<TDbValue>> queue_;
    std::map<std::size_t, std::unique_ptr<FbStatement>> blocks_;
    std::vector<const TDbValue*> inputs_;
};

} // namespace zbpv
