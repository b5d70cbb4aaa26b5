/*
 * Buffers row inserts for one table. On a connection that writes in batches, rows are posted into
 * a client dataset with keys from the generator and written together by Flush; otherwise each row
 * goes in at once through TRowInsert. Both ways keep one result per added row, in order, holding
 * its key or its error message, and Flush hands these back and starts afresh. TRowInsert always
 * does the text cutting, and its cut notices are passed on through OnCut.
 */
#include "mailimport/buffered_insert.h"

#include "dbaccess/client_dataset.h"
#include "dbaccess/sql_generator.h"
#include "mailimport/target_statement.h"
#include "support/ansi.h"
#include "support/errors.h"

#include <algorithm>

namespace zbpv {

TBufferedRowInsert::TBufferedRowInsert(TKVDBConnection& connection, TSQLGenerator& keys,
                                       const std::string& table, std::vector<std::string> columns)
    : conn_(connection), keys_(keys) {
    insert_ = std::make_unique<TRowInsert>(connection, table, columns, true);
    // Forwarding through a lambda lets OnCut be set after construction.
    insert_->OnCut = [this](const std::string& column, const std::string& fullText) {
        if (OnCut)
            OnCut(column, fullText);
    };
    if (!connection.WritesInBatches())
        return;
    ds_ = std::make_unique<TKVClientDataSet>(connection);
    ds_->SetTableName(table);
    ds_->FetchRows = false;
    ds_->EmptyAfterApply = true;
    ds_->Open();
    // Columns are matched case-insensitively; a missing one throws before any row is taken.
    auto fieldOf = [&](const std::string& name) {
        const std::vector<TFieldDef>& defs = ds_->FieldDefs();
        for (std::size_t i = 0; i < defs.size(); ++i)
            if (AnsiSameText(defs[i].Name, name))
                return i;
        throw Exception("Interner Fehler: die Spalte " + name + " fehlt in der Tabelle " + table + ".");
    };
    keyField_ = fieldOf("LFDNR");
    for (const std::string& c : columns)
        fieldOf_.push_back(fieldOf(c));
}

TBufferedRowInsert::~TBufferedRowInsert() = default;

void TBufferedRowInsert::Add(std::vector<TDbValue> values) {
    // Texts are cut before either path, so the batch path also stores the cut values.
    insert_->CutTexts(values);
    if (!ds_) {
        try {
            results_.push_back({insert_->Exec(std::move(values)), {}});
        } catch (const Exception& e) {
            // Only a lost connection ends the import; on a live one the error is recorded for this
            // row with key 0.
            if (!conn_.Alive())
                throw;
            results_.push_back({0, e.what()});
        }
        return;
    }
    // The key is drawn before the write, so a batched row's result carries it straight away.
    const std::int32_t key = keys_.NextValue();
    ds_->Append();
    ds_->StoreCell(keyField_, DbInt(key));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // pendingBytes_ counts the text bytes waiting in the buffer and is reset by Flush.
        if (const std::string* s = std::get_if<std::string>(&values[i]))
            pendingBytes_ += s->size();
        ds_->StoreCell(fieldOf_[i], std::move(values[i]));
    }
    ds_->Post();
    results_.push_back({key, {}});
}

std::vector<TBufferedRowInsert::TResult> TBufferedRowInsert::Flush() {
    std::vector<TResult> results;
    results.swap(results_);
    pendingBytes_ = 0;
    // Without a dataset, the results were already collected row by row in Add.
    if (!ds_ || results.empty())
        return results;
    std::string message;
    try {
        ds_->ApplyUpdates();
        return results;
    } catch (const Exception& e) {
        if (!conn_.Alive())
            throw;
        message = e.what();
    }
    // Nothing of the apply was written: the rows are written again around the refused ones, a batch
    // at a time; each refused row is left out with its own error, every other row keeps its key.
    if (ds_->ChangeCount() != results.size())
        throw Exception("Interner Fehler: " + std::to_string(ds_->ChangeCount()) + " von " +
                        std::to_string(results.size()) + " Zeilen im Puffer.");
    // Rows are written again BatchRows at a time, with at least 1 when BatchRows is 0 or negative.
    const std::size_t piece = static_cast<std::size_t>(std::max(conn_.BatchRows, 1));
    for (TApplyError& error : ds_->ApplyAroundRefusal(message, piece))
        results[error.Position] = {0, std::move(error.Message)};
    return results;
}

} // namespace zbpv
