/*
 * Client-side dataset over one prepared statement: Open fetches every row into rows_ (ForwardOnly
 * keeps only the current one), navigation moves cur_ over them, and edits go to a separate edit_
 * row that Post writes back marked Inserted or Modified, while deleted rows move to deleted_.
 * ApplyUpdates turns the pending rows into DELETE, UPDATE and INSERT statements keyed by column
 * masks, groups consecutive inserts into multi-row blocks when the connection writes in batches,
 * and runs them under a savepoint. ApplyAroundRefusal re-applies appended rows after a refusal so
 * only the refused ones stay unwritten. Changing the SQL text drops all cached statements and
 * batch shapes.
 */
#include "dbaccess/client_dataset.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <set>

#include "dbaccess/sql_params.h"
#include "support/ansi.h"
#include "support/errors.h"

namespace zbpv {

namespace {

// Unquoted names are stored in upper case; a quoted one ("Name") stands as written.
std::string TableIdentifier(const std::string& name) {
    // Both forms end as a quoted identifier; ApplyUpdates relies on that when it strips the first
    // and last character to get the bare name.
    if (!name.empty() && name.front() == '"')
        return name;
    return QuoteIdentifier(AnsiUpperCase(name));
}

// Returned by CellAt when there is no current row, so fields read as null instead of indexing an
// empty row.
const TDbValue kNullCell{};

} // namespace

TKVClientDataSet::TKVClientDataSet(TKVDBConnection& connection) : conn_(connection), stmt_(connection) {}

TKVClientDataSet::~TKVClientDataSet() {
    Dispose();
}

// Cached apply statements and batch shapes are dropped along with the main statement.
void TKVClientDataSet::Dispose() {
    state_ = TDataSetState::dsInactive;
    applyStatements_.clear();
    batchShapes_.clear();
    stmt_.Unprepare();
}

// Cached apply statements and batch shapes were built for the old column list, so they go too;
// parameter names are parsed from the text only while parameter checking is on, otherwise there
// are none.
void TKVClientDataSet::SetCommandText(const std::string& sql) {
    Close();
    stmt_.Unprepare();
    applyStatements_.clear();
    batchShapes_.clear();
    sql_ = sql;
    params_.Rebuild(paramCheck_ ? ParseSqlParams(sql).Names : std::vector<std::string>{});
}

// UpdateTableName keeps the name as given, and UpdateTable prefers it over the relation names
// reported for the columns.
void TKVClientDataSet::SetTableName(const std::string& table) {
    SetCommandText("SELECT * FROM " + TableIdentifier(table));
    UpdateTableName = table;
}

// With checking on, the prepared text comes from ParseSqlParams rather than the raw SQL, so
// switching re-runs SetCommandText to rebuild parameters and unprepare.
void TKVClientDataSet::SetParamCheck(bool on) {
    if (on == paramCheck_)
        return;
    paramCheck_ = on;
    SetCommandText(std::string(sql_));
}

// Prepared lazily on first need; an empty SQL text is an error.
void TKVClientDataSet::EnsureStatement() {
    if (!stmt_.IsPrepared()) {
        if (sql_.empty())
            throw EDatabaseError("Keine SQL-Anweisung angegeben.");
        stmt_.Prepare(paramCheck_ ? ParseSqlParams(sql_).Text : sql_);
    }
    stmt_.EnsurePrepared();
}

void TKVClientDataSet::Prepare() {
    EnsureStatement();
}

void TKVClientDataSet::Unprepare() {
    Close();
    stmt_.Unprepare();
}

// fieldBytes_ keeps each column's byte length for batch columns. If names, types and sizes all
// match the previous result, the existing TField objects stay, so fields a caller holds still
// refer to this dataset's columns after a reopen.
void TKVClientDataSet::BuildFields() {
    std::vector<TFieldDef> defs;
    fieldBytes_.clear();
    for (const FbColumn& c : stmt_.Outputs()) {
        defs.push_back(c.Def);
        fieldBytes_.push_back(c.Length);
    }
    bool same = defs.size() == defs_.size() && fields_.size() == defs.size();
    for (size_t i = 0; same && i < defs.size(); ++i)
        same = defs[i].Name == defs_[i].Name && defs[i].DataType == defs_[i].DataType &&
               defs[i].Size == defs_[i].Size;
    defs_ = std::move(defs);
    if (same)
        return;
    fields_.clear();
    for (size_t i = 0; i < defs_.size(); ++i)
        fields_.push_back(CreateField(*this, i, defs_[i]));
}

// Case-insensitive match against KeyFieldName; -1 when absent, which makes updates and deletes
// fail with the key error.
int TKVClientDataSet::KeyIndex() const {
    for (size_t i = 0; i < defs_.size(); ++i)
        if (AnsiSameText(defs_[i].Name, KeyFieldName))
            return static_cast<int>(i);
    return -1;
}

// With FetchRows off the statement is not run: the dataset opens empty in browse state, ready for
// appending. On a fetch error the cursor is closed, rows dropped and the set left inactive before
// rethrowing.
void TKVClientDataSet::Open() {
    if (Active())
        return;
    EnsureStatement();
    BuildFields();
    rows_.clear();
    deleted_.clear();
    cur_ = 0;
    fetched_ = 0;
    cursorDone_ = true;
    if (FetchRows) {
        stmt_.OpenCursor(params_.Values());
        cursorDone_ = false;
        state_ = TDataSetState::dsBrowse;
        try {
            if (ForwardOnly) {
                FetchOne();
            } else {
                FetchAll();
            }
        } catch (...) {
            state_ = TDataSetState::dsInactive;
            stmt_.CloseCursor();
            rows_.clear();
            throw;
        }
    }
    state_ = TDataSetState::dsBrowse;
    bof_ = true;
    eof_ = rows_.empty();
}

// The key column's value is copied into row.key as fetched, so UPDATE and DELETE find the row by
// its stored key even after the key column is edited. After the last row the cursor is closed and,
// outside an explicit transaction, MaybeCommitWork is called.
void TKVClientDataSet::FetchAll() {
    int key = KeyIndex();
    Row row;
    while (stmt_.Fetch(row.values)) {
        if (key >= 0)
            row.key = row.values[key];
        row.touched.assign(defs_.size(), false);
        rows_.push_back(row);
        ++fetched_;
    }
    stmt_.CloseCursor();
    cursorDone_ = true;
    if (!conn_.InTransaction())
        conn_.MaybeCommitWork();
}

// Replaces the single held row; fetched_ counts every row read, which is what RecordCount reports
// in forward-only mode.
bool TKVClientDataSet::FetchOne() {
    if (cursorDone_)
        return false;
    Row row;
    if (!stmt_.Fetch(row.values)) {
        stmt_.CloseCursor();
        cursorDone_ = true;
        return false;
    }
    rows_.clear();
    rows_.push_back(std::move(row));
    ++fetched_;
    return true;
}

void TKVClientDataSet::Close() {
    if (!Active())
        return;
    stmt_.CloseCursor();
    cursorDone_ = true;
    rows_.clear();
    deleted_.clear();
    state_ = TDataSetState::dsInactive;
    bof_ = eof_ = true;
    cur_ = 0;
}

// Any open result is closed first; output values are collected and discarded, and the affected row
// count is returned.
unsigned TKVClientDataSet::ExecSQL() {
    Close();
    EnsureStatement();
    std::vector<TDbValue> out;
    unsigned n = stmt_.Execute(params_.Values(), &out);
    // A single statement outside a transaction is committed at once, as callers of Execute expect
    // (another connection may need the rows it changed right away).
    if (!conn_.InTransaction())
        conn_.CommitWork();
    return n;
}

void TKVClientDataSet::CheckBrowse(const char* what) const {
    if (!Active())
        throw EDatabaseError(std::string("Operation nicht zulässig: Datenmenge ist geschlossen (") + what +
                             ").");
}

// A pending insert counts as a row, so an empty set being appended to is not empty.
bool TKVClientDataSet::IsEmpty() const {
    return !Active() || (rows_.empty() && state_ != TDataSetState::dsInsert);
}

// Any pending edit is posted first. Forward-only allows First only while at most one row has been
// fetched, that is, still on the first row.
void TKVClientDataSet::First() {
    CheckBrowse("First");
    if (state_ != TDataSetState::dsBrowse)
        Post();
    if (ForwardOnly) {
        if (fetched_ > 1)
            throw EDatabaseError("Operation bei unidirektionaler Datenmenge nicht zulässig.");
        bof_ = true;
        eof_ = rows_.empty();
        return;
    }
    cur_ = 0;
    bof_ = true;
    eof_ = rows_.empty();
}

// On the last row Next sets eof_ but cur_ stays there, so the last row is still current.
void TKVClientDataSet::Next() {
    CheckBrowse("Next");
    if (state_ != TDataSetState::dsBrowse)
        Post();
    if (eof_)
        return;
    if (ForwardOnly) {
        if (FetchOne())
            bof_ = false;
        else
            eof_ = true;
        return;
    }
    if (cur_ + 1 < rows_.size()) {
        ++cur_;
        bof_ = false;
    } else {
        eof_ = true;
    }
}

void TKVClientDataSet::Prior() {
    CheckBrowse("Prior");
    if (ForwardOnly)
        throw EDatabaseError("Operation bei unidirektionaler Datenmenge nicht zulässig.");
    if (state_ != TDataSetState::dsBrowse)
        Post();
    if (cur_ > 0) {
        --cur_;
        eof_ = false;
    } else {
        bof_ = true;
    }
}

// cur_ points at the last row with eof_ set; bof_ is true only when there is a single row.
void TKVClientDataSet::Last() {
    CheckBrowse("Last");
    if (ForwardOnly)
        throw EDatabaseError("Operation bei unidirektionaler Datenmenge nicht zulässig.");
    if (state_ != TDataSetState::dsBrowse)
        Post();
    if (!rows_.empty()) {
        cur_ = rows_.size() - 1;
        bof_ = rows_.size() == 1;
    }
    eof_ = true;
}

size_t TKVClientDataSet::RecordCount() const {
    return ForwardOnly ? fetched_ : rows_.size();
}

TField& TKVClientDataSet::Fields(size_t index) {
    if (index >= fields_.size())
        throw EDatabaseError("Feldindex " + std::to_string(index) + " außerhalb des gültigen Bereichs.");
    return *fields_[index];
}

TField* TKVClientDataSet::FindField(const std::string& name) {
    for (auto& f : fields_)
        if (AnsiSameText(f->FieldName(), name))
            return f.get();
    return nullptr;
}

TField& TKVClientDataSet::FieldByName(const std::string& name) {
    if (TField* f = FindField(name))
        return *f;
    throw EDatabaseError("Feld '" + name + "' nicht gefunden.");
}

void TKVClientDataSet::CheckEditable() const {
    CheckBrowse("Bearbeiten");
    if (ReadOnly || ForwardOnly)
        throw EDatabaseError("Schreibgeschützte Datenmenge kann nicht geändert werden.");
}

// In edit or insert state the edit buffer is current, so fields show values not yet posted.
const TKVClientDataSet::Row& TKVClientDataSet::CurrentRow() const {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return edit_;
    return rows_[cur_];
}

const TDbValue& TKVClientDataSet::CellAt(size_t index) const {
    if (!Active() || (state_ == TDataSetState::dsBrowse && rows_.empty()))
        return kNullCell;
    return CurrentRow().values[index];
}

// Only touched columns enter the INSERT or UPDATE column masks built in ApplyUpdates.
void TKVClientDataSet::StoreCell(size_t index, TDbValue v) {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError("Datenmenge nicht im Bearbeitungs- oder Einfügemodus.");
    edit_.values[index] = std::move(v);
    edit_.touched[index] = true;
}

// The new row is all null and marked Inserted; it reaches rows_ only on Post.
void TKVClientDataSet::Append() {
    CheckEditable();
    if (state_ != TDataSetState::dsBrowse)
        Post();
    edit_ = Row{};
    edit_.values.assign(defs_.size(), TDbValue{});
    edit_.touched.assign(defs_.size(), false);
    edit_.status = RowStatus::Inserted;
    state_ = TDataSetState::dsInsert;
}

// Already editing is a no-op; on an empty set Edit starts an append instead.
void TKVClientDataSet::Edit() {
    CheckEditable();
    if (state_ != TDataSetState::dsBrowse)
        return;
    if (rows_.empty()) {
        Append();
        return;
    }
    edit_ = rows_[cur_];
    state_ = TDataSetState::dsEdit;
}

// An inserted row goes to the end, not at the cursor, and becomes current. An edited row becomes
// Modified only if it was Unchanged and a column was touched; an edited Inserted row stays
// Inserted, so it is still written as an insert.
void TKVClientDataSet::Post() {
    if (state_ == TDataSetState::dsInsert) {
        rows_.push_back(std::move(edit_));
        cur_ = rows_.size() - 1;
    } else if (state_ == TDataSetState::dsEdit) {
        if (edit_.status == RowStatus::Unchanged) {
            bool any = false;
            for (bool t : edit_.touched)
                any = any || t;
            if (any)
                edit_.status = RowStatus::Modified;
        }
        rows_[cur_] = std::move(edit_);
    } else {
        return;
    }
    edit_ = Row{};
    state_ = TDataSetState::dsBrowse;
    bof_ = false;
    eof_ = false;
}

// The edit buffer is discarded unwritten; on an empty set both bof_ and eof_ end true.
void TKVClientDataSet::Cancel() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        edit_ = Row{};
        state_ = TDataSetState::dsBrowse;
        eof_ = bof_ = rows_.empty() ? true : bof_;
    }
}

// Deleting in insert state just cancels the new row. A row never written (Inserted) simply
// disappears; any other row is kept in deleted_ for a DELETE by key. Deleting the last row moves
// the cursor back, e.g. three rows with cur_ 2 leave cur_ 1.
void TKVClientDataSet::Delete() {
    CheckEditable();
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (rows_.empty())
        throw EDatabaseError("Operation bei leerer Datenmenge nicht zulässig.");
    Row row = std::move(rows_[cur_]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(cur_));
    if (row.status != RowStatus::Inserted) {
        row.status = RowStatus::Deleted;
        deleted_.push_back(std::move(row));
    }
    if (cur_ >= rows_.size() && cur_ > 0)
        --cur_;
    eof_ = rows_.empty();
    bof_ = rows_.empty() || cur_ == 0;
}

// Each changed or deleted row counts once; a pending edit or insert adds one.
size_t TKVClientDataSet::ChangeCount() const {
    size_t n = deleted_.size();
    for (const Row& r : rows_)
        n += r.status != RowStatus::Unchanged;
    return n + (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsEdit ? 1 : 0);
}

// Drops rows and pending changes without writing anything.
void TKVClientDataSet::EmptyDataSet() {
    Cancel();
    rows_.clear();
    deleted_.clear();
    cur_ = 0;
    bof_ = eof_ = true;
}

// Columns without a relation, such as computed ones, are ignored; columns from two different
// relations make the result unwritable.
std::string TKVClientDataSet::UpdateTable() const {
    if (!UpdateTableName.empty())
        return UpdateTableName;
    std::string table;
    for (const TFieldDef& d : defs_) {
        if (d.Relation.empty())
            continue;
        if (table.empty())
            table = d.Relation;
        else if (table != d.Relation)
            throw EDatabaseError(
                "Die Änderungen können nicht gespeichert werden: die Abfrage liest aus mehreren "
                "Tabellen.");
    }
    if (table.empty())
        throw EDatabaseError(
            "Die Änderungen können nicht gespeichert werden: keine Tabelle zum Aktualisieren.");
    return "\"" + table + "\"";
}

// Prepared once per SQL text and kept until the command text changes or the dataset is disposed.
FbStatement& TKVClientDataSet::CachedStatement(const std::string& sql) {
    auto it = applyStatements_.find(sql);
    if (it == applyStatements_.end()) {
        auto stmt = std::make_unique<FbStatement>(conn_);
        stmt->Prepare(sql);
        it = applyStatements_.emplace(sql, std::move(stmt)).first;
    }
    return *it->second;
}

// The key joins the mask with the blob sizes, e.g. mask B0110 and one blob of 256 bytes give
// B0110/256. Blob sizes are assigned to blob columns in column order. Only masks starting with B
// get a row limit from BatchRowsFor; any other gets 1.
TKVClientDataSet::BatchShape& TKVClientDataSet::ShapeFor(const std::string& mask,
                                                         const std::vector<unsigned>& inlineBytes) {
    std::string key = mask;
    for (unsigned n : inlineBytes)
        key += "/" + std::to_string(n);
    auto it = batchShapes_.find(key);
    if (it != batchShapes_.end())
        return it->second;
    BatchShape shape;
    shape.key = key;
    for (size_t i = 0; i < defs_.size(); ++i) {
        if (mask[i + 1] != '1')
            continue;
        TBatchColumn c{defs_[i].Origin, defs_[i].DataType, i < fieldBytes_.size() ? fieldBytes_[i] : 0};
        if (IsBlobType(defs_[i].DataType)) {
            if (shape.blobFields.size() < inlineBytes.size())
                c.InlineBytes = inlineBytes[shape.blobFields.size()];
            shape.blobFields.push_back(i);
        }
        shape.columns.push_back(c);
        shape.fields.push_back(i);
    }
    shape.maxRows = mask[0] == 'B' ? BatchRowsFor(shape.columns, conn_.BatchRows) : 1;
    return batchShapes_.emplace(key, std::move(shape)).first->second;
}

bool TKVClientDataSet::FitsBatch(const BatchShape& shape, const Row& r) const {
    for (size_t f : shape.blobFields)
        if (!BlobFitsBatch(r.values[f]))
            return false;
    return true;
}

// Blocks are cached per shape and row count under key#count. If preparing a block fails, the
// shape's maxRows drops to 1 so later runs of that shape stop trying, and nullptr sends the caller
// to single rows.
FbStatement* TKVClientDataSet::BlockFor(BatchShape& shape, size_t count) {
    const std::string id = shape.key + "#" + std::to_string(count);
    if (auto it = applyStatements_.find(id); it != applyStatements_.end())
        return it->second.get();
    if (shape.maxRows < 2)
        return nullptr;
    auto block = std::make_unique<FbStatement>(conn_);
    block->WidenTextParams = false;
    try {
        block->Prepare(InsertBlockSql(TableIdentifier(UpdateTable()), shape.columns, count));
    } catch (const Exception&) {
        shape.maxRows = 1;
        return nullptr;
    }
    return applyStatements_.emplace(id, std::move(block)).first->second.get();
}

int TKVClientDataSet::ApplyUpdates(int /*maxErrors*/) {
    // Reset so that after a failure refusedRow_ names only a row of this apply.
    refusedRow_ = static_cast<size_t>(-1);
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
    if (ChangeCount() == 0)
        return 0;
    const std::string tableText = UpdateTable();
    const std::string table = TableIdentifier(tableText);
    // Relation names from the server are bare upper-case names; compare against the unquoted form.
    std::string bare = table.substr(1, table.size() - 2);
    const int key = KeyIndex();
    // A column is writable when it comes from a base column and belongs to this table or to no
    // relation.
    std::vector<bool> writable(defs_.size());
    for (size_t i = 0; i < defs_.size(); ++i)
        writable[i] = !defs_[i].Origin.empty() && (defs_[i].Relation.empty() || defs_[i].Relation == bare);

    auto keyError = [&]() {
        return EDatabaseError("Die Tabelle " + tableText + " hat keine Schlüsselspalte " + KeyFieldName +
                              "; Änderungen können nicht gespeichert werden.");
    };

    // The prepared INSERT or UPDATE for rows of this mask; nullptr for an update that sets nothing.
    auto statementFor = [&](const Row& r, const std::string& mask) -> FbStatement* {
        if (auto it = applyStatements_.find(mask); it != applyStatements_.end())
            return it->second.get();
        std::string sql;
        if (r.status == RowStatus::Inserted) {
            std::string cols, marks;
            for (size_t i = 0; i < defs_.size(); ++i) {
                if (mask[i + 1] != '1')
                    continue;
                cols += (cols.empty() ? "" : ", ") + QuoteIdentifier(defs_[i].Origin);
                marks += marks.empty() ? "?" : ", ?";
            }
            // An insert assigning no column uses DEFAULT VALUES.
            sql = cols.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                               : "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")";
        } else {
            if (key < 0)
                throw keyError();
            std::string sets;
            for (size_t i = 0; i < defs_.size(); ++i)
                if (mask[i + 1] == '1')
                    sets += (sets.empty() ? "" : ", ") + QuoteIdentifier(defs_[i].Origin) + " = ?";
            if (sets.empty())
                return nullptr;
            sql =
                "UPDATE " + table + " SET " + sets + " WHERE " + QuoteIdentifier(defs_[key].Origin) + " = ?";
        }
        auto prepared = std::make_unique<FbStatement>(conn_);
        prepared->Prepare(sql);
        return applyStatements_.emplace(mask, std::move(prepared)).first->second.get();
    };

    // What this apply executes, in order: each deleted row, each changed row, or a batch of inserted
    // rows of one column set (consecutive in posting order, so keys reach the table in their order).
    enum class UnitKind : std::uint8_t { Delete, Row, Batch };
    // `row` indexes deleted_ for a Delete and rows_ otherwise; `mask` points at the row mask, or
    // at the shape key for a Batch.
    struct Unit {
        UnitKind kind;
        size_t row, count;
        FbStatement* stmt;
        const std::string* mask;
    };
    std::vector<Unit> units;
    for (size_t i = 0; i < deleted_.size(); ++i)
        units.push_back({UnitKind::Delete, i, 1, nullptr, nullptr});
    // Sized once and never resized, so the references maskOf hands out stay valid while units are
    // built and run.
    std::vector<std::string> masks(rows_.size());
    auto maskOf = [&](size_t i) -> const std::string& {
        const Row& r = rows_[i];
        std::string& mask = masks[i];
        if (mask.empty() && r.status != RowStatus::Unchanged) {
            // E.g. an inserted row touching columns 0 and 2 of three writable columns gives I101.
            mask.assign(1, r.status == RowStatus::Inserted ? 'I' : 'U');
            for (size_t c = 0; c < defs_.size(); ++c)
                mask += (r.touched[c] && writable[c]) ? '1' : '0';
        }
        return mask;
    };
    const bool batching = conn_.WritesInBatches();
    // In a batch a column the row leaves unassigned is given NULL, which is what leaving it out
    // means, unless the server would fill it (a default, identity or computed column): rows that
    // assign different columns then still share a batch.
    std::vector<bool> nullWhenUnset;
    std::vector<std::string> batchMasks(batching ? rows_.size() : 0);
    auto batchMaskOf = [&](size_t i) -> const std::string& {
        std::string& mask = batchMasks[i];
        if (mask.empty()) {
            // Server-filled columns are looked up once per apply, when the first batch mask is
            // needed.
            if (nullWhenUnset.empty()) {
                const std::set<std::string>& filled = ServerFilledColumns(conn_, bare);
                for (size_t c = 0; c < defs_.size(); ++c)
                    nullWhenUnset.push_back(writable[c] && filled.count(defs_[c].Origin) == 0);
            }
            const Row& r = rows_[i];
            mask.assign(1, 'B');
            for (size_t c = 0; c < defs_.size(); ++c)
                mask += (r.touched[c] && writable[c]) || nullWhenUnset[c] ? '1' : '0';
        }
        return mask;
    };
    for (size_t i = 0; i < rows_.size();) {
        const Row& r = rows_[i];
        if (r.status == RowStatus::Unchanged) {
            ++i;
            continue;
        }
        if (batching && r.status == RowStatus::Inserted) {
            const std::string& mask = batchMaskOf(i);
            // The shape without blob sizes supplies the row limit and blob columns used to decide
            // whether the run can be batched.
            const BatchShape& widest = ShapeFor(mask);
            if (widest.maxRows >= 2 && FitsBatch(widest, r)) {
                // A run extends over consecutive inserted rows with the same batch mask whose
                // blobs fit.
                size_t end = i + 1;
                while (end < rows_.size() && rows_[end].status == RowStatus::Inserted &&
                       batchMaskOf(end) == mask && FitsBatch(widest, rows_[end]))
                    ++end;
                // Blobs take as much room in the message as the run's longest needs.
                std::vector<unsigned> inlineBytes;
                for (size_t f : widest.blobFields) {
                    size_t longest = 0;
                    for (size_t k = i; k < end; ++k)
                        longest = std::max(longest, InlineBlobLength(rows_[k].values[f]));
                    inlineBytes.push_back(InlineBlobBytesFor(longest));
                }
                BatchShape& shape = ShapeFor(mask, inlineBytes);
                // Full batches, then the rest in pieces of powers of two, so that few block sizes
                // need preparing.
                for (size_t left = end - i; left >= 2;) {
                    // E.g. maxRows 50 and a run of 123 rows give pieces 50, 50, 16, 4 and 2; the
                    // one row left goes alone.
                    size_t piece = left >= shape.maxRows ? shape.maxRows : std::bit_floor(left);
                    units.push_back({UnitKind::Batch, i, piece, nullptr, &shape.key});
                    i += piece;
                    left -= piece;
                }
                if (i < end) {
                    // A leftover row is written with its own insert mask, not the batch mask, so
                    // unassigned columns are left out.
                    units.push_back({UnitKind::Row, i, 1, statementFor(r, maskOf(i)), &maskOf(i)});
                    ++i;
                }
                continue;
            }
        }
        const std::string& mask = maskOf(i);
        FbStatement* stmt = statementFor(r, mask);
        if (!stmt) { // an update that changes no column
            ++i;
            continue;
        }
        units.push_back({UnitKind::Row, i++, 1, stmt, &mask});
    }

    // Inputs follow column order, with the stored key last for an update; an update hitting no row
    // means the key no longer matches.
    auto runRow = [&](const Row& r, const std::string& mask, FbStatement& stmt) {
        applyInputs_.clear();
        for (size_t c = 0; c < defs_.size(); ++c)
            if (mask[c + 1] == '1')
                applyInputs_.push_back(&r.values[c]);
        if (r.status == RowStatus::Modified)
            applyInputs_.push_back(&r.key);
        unsigned n = stmt.Execute(applyInputs_);
        if (r.status == RowStatus::Modified && n == 0)
            throw EDatabaseError(
                "Der Datensatz wurde nicht gefunden oder von einem anderen Benutzer geändert.");
    };

    conn_.WorkTransaction();
    // A single statement is all or none by itself; several are bracketed by a savepoint. Prepared
    // once: a batch every few rows would otherwise parse both savepoint statements anew.
    static const std::vector<const TDbValue*> kNoInputs;
    bool savepoint = false;
    auto setSavepoint = [&]() {
        CachedStatement("SAVEPOINT ZBPV_APPLY").Execute(kNoInputs);
        savepoint = true;
    };
    if (units.size() > 1)
        setSavepoint();
    int written = 0;
    constexpr size_t kNoRow = static_cast<size_t>(-1);
    size_t running = kNoRow; // the row whose own statement runs
    try {
        for (const Unit& u : units) {
            switch (u.kind) {
            // Deletes match on the key value as fetched.
            case UnitKind::Delete: {
                if (key < 0)
                    throw keyError();
                std::string sql =
                    "DELETE FROM " + table + " WHERE " + QuoteIdentifier(defs_[key].Origin) + " = ?";
                applyInputs_.assign(1, &deleted_[u.row].key);
                if (CachedStatement(sql).Execute(applyInputs_) == 0)
                    throw EDatabaseError(
                        "Der Datensatz wurde nicht gefunden oder von einem anderen Benutzer geändert.");
                break;
            }
            case UnitKind::Row:
                running = u.row;
                runRow(rows_[u.row], *u.mask, *u.stmt);
                running = kNoRow;
                break;
            case UnitKind::Batch: {
                BatchShape& shape = batchShapes_.at(*u.mask);
                bool done = false;
                if (FbStatement* block = BlockFor(shape, u.count)) {
                    applyInputs_.clear();
                    for (size_t i = u.row; i < u.row + u.count; ++i)
                        for (size_t f : shape.fields)
                            applyInputs_.push_back(&rows_[i].values[f]);
                    try {
                        block->Execute(applyInputs_);
                        done = true;
                    } catch (const Exception&) {
                        // The block left nothing behind; its rows one by one tell which one is refused
                        // and why, in the words of a single row's error.
                    }
                }
                // The savepoint is set now if missing, so rows written one by one before a refusal
                // are undone even when the batch was the only unit.
                if (!done) {
                    if (!savepoint)
                        setSavepoint();
                    for (size_t i = u.row; i < u.row + u.count; ++i) {
                        FbStatement* single = statementFor(rows_[i], maskOf(i));
                        // Recorded so that a failure names this row in refusedRow_.
                        running = i;
                        runRow(rows_[i], maskOf(i), *single);
                        running = kNoRow;
                    }
                }
                break;
            }
            }
            // Counts rows, so a batch adds its whole piece.
            written += static_cast<int>(u.count);
        }
        if (savepoint)
            CachedStatement("RELEASE SAVEPOINT ZBPV_APPLY ONLY").Execute(kNoInputs);
    } catch (...) {
        // The refused row's index in rows_, or -1 when a delete, a block or the savepoint itself
        // failed.
        refusedRow_ = running;
        try {
            // Rows keep their statuses and deleted_ stays filled, so the same changes can be
            // applied again.
            if (savepoint && conn_.Alive())
                conn_.ExecuteDirect("ROLLBACK TO SAVEPOINT ZBPV_APPLY", false);
        } catch (...) {
            // The original error tells more than a failed undo.
        }
        throw;
    }
    deleted_.clear();
    // Otherwise written rows turn Unchanged and take their key from the current values, so later
    // updates find them by the new key.
    if (EmptyAfterApply) {
        rows_.clear();
        cur_ = 0;
        bof_ = eof_ = true;
    } else {
        for (Row& r : rows_) {
            if (r.status == RowStatus::Unchanged)
                continue;
            r.status = RowStatus::Unchanged;
            r.touched.assign(defs_.size(), false);
            if (key >= 0)
                r.key = r.values[key];
        }
    }
    if (!conn_.InTransaction())
        conn_.MaybeCommitWork();
    return written;
}

// Meant for a failed ApplyUpdates: only appended rows may be pending. Rows go in pieces of
// pieceRows; refused rows are returned with their position among the appended rows, the rest
// written.
std::vector<TApplyError> TKVClientDataSet::ApplyAroundRefusal(const std::string& message, size_t pieceRows) {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
    constexpr size_t kNoRow = static_cast<size_t>(-1);
    const auto internalError = [] {
        return Exception("Interner Fehler: nur angefügte Zeilen können ohne die abgelehnte erneut "
                         "geschrieben werden.");
    };
    if (!deleted_.empty())
        throw internalError();
    // The appended rows (rows written before are left out), and where the refused one stands among them.
    std::vector<Row> rows;
    size_t refused = kNoRow;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].status == RowStatus::Unchanged)
            continue;
        if (rows_[i].status != RowStatus::Inserted)
            throw internalError();
        if (i == refusedRow_)
            refused = rows.size();
        rows.push_back(std::move(rows_[i]));
    }
    auto clear = [this] {
        rows_.clear();
        cur_ = 0;
        bof_ = eof_ = true;
    };
    clear();
    std::string refusal = message;

    // Rows [from, to) in one apply. Refused, they come back unwritten and the error is returned; the
    // row the database named, if any, goes to `named`.
    auto apply = [&](size_t from, size_t to, size_t& named) -> std::optional<std::string> {
        for (size_t r = from; r < to; ++r)
            rows_.push_back(std::move(rows[r]));
        try {
            ApplyUpdates();
            clear();
            return std::nullopt;
        } catch (const Exception& e) {
            // A lost connection ends the whole attempt instead of being recorded as a refused row.
            if (!conn_.Alive())
                throw;
            for (size_t r = from; r < to; ++r)
                rows[r] = std::move(rows_[r - from]);
            // rows_ held exactly rows [from, to), so the refused index maps to from plus
            // refusedRow_.
            named = refusedRow_ == kNoRow ? kNoRow : from + refusedRow_;
            clear();
            return std::string(e.what());
        }
    };

    std::vector<TApplyError> errors;
    // A piece size of zero is treated as one.
    pieceRows = std::max<size_t>(pieceRows, 1);
    for (size_t from = 0; from < rows.size();) {
        size_t to = std::min(rows.size(), from + pieceRows);
        // E.g. pieceRows 100 and refused row 130: rows 100 to 129 are applied as a piece, then 130
        // is recorded with the message and the next piece starts at 131.
        if (refused >= from && refused < to) {
            if (refused == from) {
                errors.push_back({from, refusal});
                refused = kNoRow;
                ++from;
                continue;
            }
            to = refused; // the rows before it, which the database took
        }
        if (to - from > 1) {
            size_t named = kNoRow;
            std::optional<std::string> error = apply(from, to, named);
            if (!error) {
                from = to;
                continue;
            }
            // When the database names the refused row, the loop repeats with that row as the known
            // refusal; when it names none, the piece falls through to single rows.
            if (named != kNoRow) {
                refused = named;
                refusal = std::move(*error);
                continue; // the rows before it, then the row itself
            }
        }
        // Single rows isolate every refused row of the piece; the others are written.
        for (size_t r = from; r < to; ++r) {
            size_t named = kNoRow;
            if (std::optional<std::string> error = apply(r, r + 1, named))
                errors.push_back({r, std::move(*error)});
        }
        from = to;
    }
    return errors;
}

} // namespace zbpv
