/*
 * Runs one parameterised statement for many rows of parameters. The constructor prepares it for
 * single rows. On a connection that writes in batches, Describe then works out a declared type for
 * each parameter and the batch size maxRows_. Add runs a row at once while maxRows_ is below 2,
 * and otherwise queues rows until maxRows_ is reached and calls Flush. Flush cuts the queue into
 * pieces and sends each as an EXECUTE BLOCK that BlockFor builds and caches per row count; when a
 * block fails, that piece's rows run singly through RunSingle. Both paths call MaybeCommitWork
 * when no transaction is open.
 */
#include "dbaccess/statement_batch.h"

#include <algorithm>
#include <bit>

#include "dbaccess/sql_params.h"

namespace zbpv {

namespace {

// As for the rows of a dataset (row_batch.cpp): statement contexts, values and message length.
constexpr std::size_t kMaxRows = 255;
constexpr std::size_t kMaxValues = 30000;
constexpr std::size_t kMessageBudget = 1u << 20;

std::string WithoutTrailingSemicolon(std::string sql) {
    // Trailing whitespace, control characters and semicolons go, so "UPDATE T SET A=?; \n" becomes
    // "UPDATE T SET A=?". BlockFor appends its own ";" after each copy.
    while (!sql.empty() && (static_cast<unsigned char>(sql.back()) <= ' ' || sql.back() == ';'))
        sql.pop_back();
    return sql;
}

} // namespace

TStatementBatch::TStatementBatch(TKVDBConnection& connection, const std::string& sql)
    : conn_(connection), sql_(WithoutTrailingSemicolon(sql)), single_(connection) {
    single_.Prepare(sql_);
    // Without Describe, maxRows_ stays 1 and every row runs when it is added.
    if (conn_.WritesInBatches())
        Describe();
}

TStatementBatch::~TStatementBatch() = default;

// The parameters' own types, so that a block can declare them; a statement with a parameter whose
// type a declaration cannot repeat (a blob, an untyped one) runs row by row.
void TStatementBatch::Describe() {
    FbStatement declared(conn_);
    declared.WidenTextParams = false;
    declared.Prepare(sql_);
    FbStatement charsets(conn_);
    std::map<unsigned, std::pair<std::string, unsigned>> charsetById;
    std::size_t rowBytes = 0;
    for (const FbColumn& c : declared.Inputs()) {
        std::string type;
        // The precision follows the storage width (4, 9 or 18 digits), so a scaled parameter keeps
        // a NUMERIC of the same size.
        std::string numeric = c.SqlType == SQL_SHORT ? "4" : c.SqlType == SQL_LONG ? "9" : "18";
        switch (c.SqlType) {
        case SQL_VARYING: {
            auto it = charsetById.find(c.CharSet);
            if (it == charsetById.end()) {
                if (!charsets.IsPrepared())
                    charsets.Prepare("SELECT TRIM(RDB$CHARACTER_SET_NAME), RDB$BYTES_PER_CHARACTER FROM "
                                     "RDB$CHARACTER_SETS WHERE RDB$CHARACTER_SET_ID = ?");
                std::vector<TDbValue> row;
                charsets.OpenCursor({TDbValue(std::int64_t{c.CharSet})});
                // Every early return leaves maxRows_ at 1, so the statement runs row by row.
                if (!charsets.Fetch(row))
                    return;
                charsets.CloseCursor();
                unsigned bytes = static_cast<unsigned>(std::max<std::int64_t>(1, DbToInt64(row[1])));
                it = charsetById.emplace(c.CharSet, std::make_pair(DbToText(row[0]), bytes)).first;
            }
            // Length is in bytes. For example 40 bytes in a character set of 4 bytes per character
            // declares VARCHAR(40/4 = 10).
            unsigned chars = std::max(1u, c.Length / it->second.second);
            type = "VARCHAR(" + std::to_string(chars) + ") CHARACTER SET " + it->second.first;
            rowBytes += c.Length + 6;
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (c.Scale < 0)
                type = "NUMERIC(" + numeric + ", " + std::to_string(-c.Scale) + ")";
            else
                type = c.SqlType == SQL_SHORT ? "SMALLINT" : c.SqlType == SQL_LONG ? "INTEGER" : "BIGINT";
            break;
        case SQL_FLOAT:
            type = "FLOAT";
            break;
        case SQL_DOUBLE:
            type = "DOUBLE PRECISION";
            break;
        case SQL_TIMESTAMP:
            type = "TIMESTAMP";
            break;
        case SQL_TYPE_DATE:
            type = "DATE";
            break;
        case SQL_TYPE_TIME:
            type = "TIME";
            break;
        case SQL_BOOLEAN:
            type = "BOOLEAN";
            break;
        // Any other parameter type cannot be declared, so the statement runs row by row.
        default:
            return;
        }
        if (c.SqlType != SQL_VARYING)
            rowBytes += 16;
        types_.push_back(std::move(type));
    }
    if (types_.empty())
        return;
    std::size_t rows =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(conn_.BatchRows, 1)), kMaxRows);
    rows = std::min(rows, kMaxValues / types_.size());
    rows = std::min(rows, kMessageBudget / rowBytes);
    maxRows_ = std::max<std::size_t>(rows, 1);
}

FbStatement* TStatementBatch::BlockFor(std::size_t rows) {
    // Blocks are cached per row count, so each size is prepared once.
    if (auto it = blocks_.find(rows); it != blocks_.end())
        return it->second.get();
    std::string params, body;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::string prefix = "P" + std::to_string(r) + "_";
        for (std::size_t i = 0; i < types_.size(); ++i)
            params += (params.empty() ? "" : ", ") + prefix + std::to_string(i) + " " + types_[i] + " = ?";
        // NameParamMarks with this row's prefix turns the statement's "?" into :P<r>_<i>, matching
        // the declared inputs.
        body += NameParamMarks(sql_, prefix) + "\n;\n"; // the line break ends a trailing comment
    }
    auto block = std::make_unique<FbStatement>(conn_);
    block->WidenTextParams = false;
    try {
        block->Prepare("EXECUTE BLOCK (" + params + ")\nAS BEGIN\n" + body + "END");
    } catch (const Exception&) {
        // Too many statement contexts for the statement's kind (a subquery takes one more): smaller
        // batches from now on.
        maxRows_ = std::max<std::size_t>(1, rows / 2);
        return nullptr;
    }
    return blocks_.emplace(rows, std::move(block)).first->second.get();
}

void TStatementBatch::RunSingle(const std::vector<TDbValue>& params, std::size_t row) {
    // Without OnRefused the database error propagates to the caller.
    if (!OnRefused) {
        single_.Execute(params);
        return;
    }
    try {
        single_.Execute(params);
    } catch (const EDatabaseError& e) {
        OnRefused(row, e);
    }
}

void TStatementBatch::Add(std::vector<TDbValue> params) {
    // A row runs at once only while nothing is queued, so it never overtakes queued rows.
    if (maxRows_ < 2 && queue_.empty()) {
        RunSingle(params, 0);
        if (!conn_.InTransaction())
            conn_.MaybeCommitWork();
        return;
    }
    queue_.push_back(std::move(params));
    if (queue_.size() >= maxRows_)
        Flush();
}

void TStatementBatch::Flush() {
    std::size_t done = 0;
    try {
        while (done < queue_.size()) {
            const std::size_t left = queue_.size() - done;
            // Full pieces of maxRows_ go first, and the rest goes in powers of two so that few
            // block sizes need preparing. Example: with maxRows_ 100 and 237 queued, the pieces
            // are 100, 100, 32, 4 and 1; a piece of 1 runs singly.
            std::size_t piece = left >= maxRows_ ? maxRows_ : std::bit_floor(left);
            FbStatement* block = piece >= 2 ? BlockFor(piece) : nullptr;
            if (piece >= 2 && !block)
                continue; // maxRows_ was lowered; try again with the smaller size
            bool written = false;
            if (block) {
                inputs_.clear();
                // inputs_ points into queue_, which stays unchanged until the block has executed.
                for (std::size_t r = done; r < done + piece; ++r)
                    for (const TDbValue& v : queue_[r])
                        inputs_.push_back(&v);
                try {
                    block->Execute(inputs_);
                    written = true;
                } catch (const Exception&) {
                    // The block left nothing behind; its rows one by one find the refused row.
                }
            }
            if (written) {
                done += piece;
                continue;
            }
            // The queue position done is what OnRefused receives as the row.
            for (const std::size_t end = done + piece; done < end; ++done)
                RunSingle(queue_[done], done);
        }
    } catch (...) {
        // A refused row without OnRefused leaves the rows before it written; the rest of the queue
        // is dropped before the error is rethrown.
        queue_.clear();
        throw;
    }
    queue_.clear();
    if (!conn_.InTransaction())
        conn_.MaybeCommitWork();
}

} // namespace zbpv
