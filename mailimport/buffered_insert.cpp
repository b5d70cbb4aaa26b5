#include "mailimport/buffered_insert.h"

#include "dbaccess/client_dataset.h"
#include "dbaccess/sql_generator.h"
#include "mailimport/target_statement.h"
#include "support/ansi.h"
#include "support/errors.h"

#include <algorithm>
#include <optional>

namespace zbpv {

TBufferedRowInsert::TBufferedRowInsert(TKVDBConnection& connection, TSQLGenerator& keys,
                                       const std::string& table, std::vector<std::string> columns)
    : conn_(connection), keys_(keys) {
    insert_ = std::make_unique<TRowInsert>(connection, table, columns, true);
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
    insert_->CutTexts(values);
    if (!ds_) {
        try {
            results_.push_back({insert_->Exec(std::move(values)), {}});
        } catch (const Exception& e) {
            if (!conn_.Alive())
                throw;
            results_.push_back({0, e.what()});
        }
        return;
    }
    const std::int32_t key = keys_.NextValue();
    ds_->Append();
    ds_->StoreCell(keyField_, DbInt(key));
    for (std::size_t i = 0; i < values.size(); ++i) {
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
    if (!ds_ || results.empty())
        return results;
    try {
        ds_->ApplyUpdates();
        return results;
    } catch (const Exception&) {
        if (!conn_.Alive())
            throw;
        // Nothing of the apply was written; the rows are still pending.
    }
    Retry(results);
    return results;
}

// The rows of a refused apply again, a batch at a time, and only a refused batch's rows one by one:
// the refused rows are left out with their own error, every other row keeps its key.
void TBufferedRowInsert::Retry(std::vector<TResult>& results) {
    std::vector<std::size_t> fields{keyField_};
    fields.insert(fields.end(), fieldOf_.begin(), fieldOf_.end());
    std::vector<std::vector<TDbValue>> rows;
    for (ds_->First(); !ds_->Eof(); ds_->Next()) {
        std::vector<TDbValue>& row = rows.emplace_back();
        for (std::size_t f : fields)
            row.push_back(ds_->CellAt(f));
    }
    ds_->EmptyDataSet();
    if (rows.size() != results.size())
        throw Exception("Interner Fehler: " + std::to_string(rows.size()) + " von " +
                        std::to_string(results.size()) + " Zeilen im Puffer.");
    // `last`: the rows' values are not needed again and are handed over.
    auto apply = [&](std::size_t from, std::size_t to, bool last) -> std::optional<std::string> {
        for (std::size_t r = from; r < to; ++r) {
            ds_->Append();
            for (std::size_t i = 0; i < fields.size(); ++i)
                ds_->StoreCell(fields[i], last ? std::move(rows[r][i]) : rows[r][i]);
            ds_->Post();
        }
        try {
            ds_->ApplyUpdates();
            return std::nullopt;
        } catch (const Exception& e) {
            if (!conn_.Alive())
                throw;
            ds_->EmptyDataSet();
            return std::string(e.what());
        }
    };
    const std::size_t piece = static_cast<std::size_t>(std::max(conn_.BatchRows, 1));
    for (std::size_t from = 0; from < rows.size(); from += piece) {
        const std::size_t to = std::min(rows.size(), from + piece);
        if (to - from > 1 && !apply(from, to, false))
            continue;
        for (std::size_t r = from; r < to; ++r)
            if (std::optional<std::string> error = apply(r, r + 1, true))
                results[r] = {0, std::move(*error)};
    }
}

} // namespace zbpv
