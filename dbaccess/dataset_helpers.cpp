/*
 * Implements the dataset helpers and a target database backed by the provider's active connection.
 * Old tables are opened through an ISourceOpener, and a failure is rethrown with a message naming
 * the path, keeping the exception's class. Field copying matches names once in a TFieldPlan, then
 * moves values record by record, applying a year range to date columns and ignoring values that do
 * not convert. TProviderTarget wraps client datasets in TClientDataSetAdapter; datasets opened
 * through OpenQuery go back to a pool keyed by SQL text when their adapter is destroyed.
 * Statements commit implicit work on the connection's interval, and statement batches keep each
 * queued row's key so that a refusal can be reported by key.
 */
#include "dbaccess/dataset_helpers.h"

#include "dbaccess/client_dataset.h"
#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "dbaccess/statement_batch.h"

#include "support/ansi.h"
#include "support/datetime.h"
#include "support/format_settings.h"

#include <algorithm>
#include <functional>
#include <map>

namespace zbpv {

// Linear scan comparing names without regard to case; with duplicate names the first one wins.
// Each call costs one comparison per field, which is why TFieldPlan does the matching only once
// per pair of datasets.
int IFieldList::FindField(std::string_view name) const {
    int n = FieldCount();
    for (int i = 0; i < n; ++i)
        if (AnsiSameText(Field(i).Name, name))
            return i;
    return -1;
}

// The message is prefixed with DataSetName(), e.g. "ADR: Feld 'NAME' nicht gefunden."
int IFieldList::FieldIndex(std::string_view name) const {
    int i = FindField(name);
    if (i < 0)
        throw EDatabaseError(DataSetName() + ": Feld '" + std::string(name) + "' nicht gefunden.");
    return i;
}

// Default for targets without generators; TProviderTarget overrides it.
void ITargetDatabase::SetGenerator(const std::string& name, int32_t) {
    throw EDatabaseError("Der Generator " + name + " kann in dieser Datenbank nicht gesetzt werden.");
}

namespace {

// Every row at once through the target's prepared statement.
class TRowByRowStatementBatch : public ITargetStatementBatch {
public:
    // Nothing is queued: each Add runs the statement at once. Only EDatabaseError goes to the
    // handler (and the caller carries on with the next row); any other exception propagates out of
    // Add.
    TRowByRowStatementBatch(std::unique_ptr<ITargetStatement> statement, TRefused refused)
        : statement_(std::move(statement)), refused_(std::move(refused)) {}
    void Add(const std::vector<Variant>& params, const std::string& key) override {
        try {
            statement_->Execute(params);
        } catch (const EDatabaseError& e) {
            refused_(key, e);
        }
    }
    void Flush() override {}

private:
    std::unique_ptr<ITargetStatement> statement_;
    TRefused refused_;
};

} // namespace

// Fallback for targets that do not batch: one prepared statement, executed once per Add.
std::unique_ptr<ITargetStatementBatch>
ITargetDatabase::PrepareStatementBatch(const std::string& sql, ITargetStatementBatch::TRefused refused) {
    return std::make_unique<TRowByRowStatementBatch>(PrepareStatement(sql), std::move(refused));
}

// A missing field still throws through FieldByName; only a Null value becomes "".
std::string ISourceTable::Text(std::string_view name) const {
    Variant v = FieldByName(name);
    return v.IsNull() ? std::string() : v.AsString();
}

namespace {

// Bytes 0 to 32 and byte 160 count as blank; the cast to unsigned char keeps bytes above 127 from
// comparing as negative.
bool IsPathBlank(char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 32 || u == 160;
}

// Rethrows `e` with a new message, keeping its class for the classes the lower layers raise.
[[noreturn]] void RethrowWithMessage(const std::exception& e, const std::string& message) {
    // A database error keeps its SqlState and ErrorCode; any class not listed here is rethrown as
    // a plain Exception with the new message.
    if (auto* db = dynamic_cast<const EDatabaseError*>(&e))
        throw EDatabaseError(message, db->SqlState(), db->ErrorCode());
    if (dynamic_cast<const EFileError*>(&e))
        throw EFileError(message);
    if (dynamic_cast<const EConvertError*>(&e))
        throw EConvertError(message);
    throw Exception(message);
}

} // namespace

// Trims from both ends, then adds a separator only when the path does not already end in one.
// Examples: "  C:\Daten " with "ADR.DB" gives "C:\Daten\ADR.DB"; "/srv/daten" gives
// "/srv/daten/ADR.DB"; "daten" (no separator at all) gets a backslash; an empty or all-blank
// folder leaves just the file name.
std::string SourceTableMessage(std::string_view folder, std::string_view fileName, std::string_view cause) {
    size_t b = 0, e = folder.size();
    while (b < e && IsPathBlank(folder[b]))
        ++b;
    while (e > b && IsPathBlank(folder[e - 1]))
        --e;
    std::string path(folder.substr(b, e - b));
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        // Windows paths keep their backslash; host paths get the host's separator.
        path += (path.find('\\') != std::string::npos || path.find('/') == std::string::npos) ? '\\' : '/';
    path += fileName;
    return "Die Tabelle \"" + path + "\" konnte nicht geöffnet werden.\r\n\r\n" + std::string(cause);
}

std::unique_ptr<ISourceTable> OpenSourceTable(ISourceOpener& opener, const std::string& folder,
                                              const std::string& fileName) {
    try {
        // Only std::exception is caught; anything else passes through unchanged, without the path
        // in its message.
        return opener.Open(folder, fileName);
    } catch (const std::exception& e) {
        RethrowWithMessage(e, SourceTableMessage(folder, fileName, e.what()));
    }
}

std::unique_ptr<ITargetDataSet> OpenTargetTable(ITargetDatabase& db, const std::string& table) {
    return db.OpenTable(table, true);
}

std::unique_ptr<ITargetDataSet> OpenTargetTableEmpty(ITargetDatabase& db, const std::string& table) {
    return db.OpenTable(table, false);
}

std::unique_ptr<ITargetQuery> PrepareTargetQuery(ITargetDatabase& db, const std::string& sql) {
    return db.PrepareQuery(sql);
}

std::unique_ptr<ITargetDataSet> OpenTargetQuery(ITargetDatabase& db, const std::string& sql,
                                                const std::vector<Variant>& params) {
    return db.OpenQuery(sql, params);
}

namespace {

// The date rule: the source's value as a date within the years 1900 to 2500, else nothing.
std::optional<TDateTime> CopyableDate(const Variant& v) {
    // Only Null, DateTime and Text are handled; numbers and every other kind give nothing, so the
    // destination column is not written at all.
    TDateTime dt = 0;
    switch (v.Kind()) {
    case VariantKind::Null:
        return std::nullopt;
    case VariantKind::DateTime:
        dt = v.AsDateTime();
        break;
    case VariantKind::Text:
        // Text is trimmed and parsed with the global format settings; text that does not parse
        // leaves the column untouched.
        if (!TryStrToDateTime(Trim(v.Bytes()), dt, GlobalFormatSettings()))
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    int year = DecodeDate(dt).year;
    // Bounds are inclusive: years 1900 and 2500 pass, while 1899 or 2501 give nothing.
    if (year < 1900 || year > 2500)
        return std::nullopt;
    return dt;
}

} // namespace

// If FieldCount itself throws, the plan stays empty with the failure flag set. A lookup that
// throws skips only that field. A source field with no same-named destination column is simply
// left out and does not count as a failure.
TFieldPlan::TFieldPlan(const IFieldList& source, const IFieldList& destination) {
    int n = 0;
    try {
        n = source.FieldCount();
    } catch (...) {
        lookupFailed_ = true;
        return;
    }
    for (int i = 0; i < n; ++i) {
        try {
            int d = destination.FindField(source.Field(i).Name);
            if (d < 0)
                continue;
            TDataKind kind = destination.Field(d).Kind;
            // Only Date and DateTime destinations get the year rule; a Time column takes the value
            // as it is.
            pairs_.push_back({i, d, kind == TDataKind::Date || kind == TDataKind::DateTime});
        } catch (...) {
            lookupFailed_ = true;
        }
    }
}

// Starts from the plan's own failure flag, so a plan that failed while being made still reports
// true. A failed source read sets the flag and skips that pair, while a failed write is swallowed
// without setting it. A date outside the rule writes nothing, so the column keeps its earlier
// value.
bool CopyFields(const ISourceTable& source, ITargetDataSet& destination, const TFieldPlan& plan) {
    bool lookupFailed = plan.LookupFailed();
    for (const TFieldPlan::TPair& p : plan.Pairs()) {
        Variant value;
        try {
            value = source.Value(p.Source);
        } catch (...) {
            lookupFailed = true;
            continue;
        }
        try {
            if (p.Date) {
                if (auto dt = CopyableDate(value))
                    destination.SetValue(p.Destination, Variant::FromDateTime(*dt));
            } else {
                destination.SetValue(p.Destination, value);
            }
        } catch (...) {
            // A value that does not fit the column leaves it as it is.
        }
    }
    return lookupFailed;
}

bool CopyFields(const ISourceTable& source, ITargetDataSet& destination) {
    // Builds a new plan on every call, so names are matched again for each record.
    return CopyFields(source, destination, TFieldPlan(source, destination));
}

bool DataSetEmpty(const ITargetDataSet& ds) {
    return ds.RecordCount() == 0;
}

// --- The target through the provider

namespace {

// Field types not listed here map to Other.
TDataKind KindOf(TFieldType t) {
    switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
        return TDataKind::Text;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        return TDataKind::Integer;
    case TFieldType::ftFloat:
        return TDataKind::Float;
    case TFieldType::ftFMTBcd:
        return TDataKind::Decimal;
    case TFieldType::ftDate:
        return TDataKind::Date;
    case TFieldType::ftTime:
        return TDataKind::Time;
    case TFieldType::ftTimeStamp:
        return TDataKind::DateTime;
    case TFieldType::ftMemo:
        return TDataKind::Memo;
    case TFieldType::ftBlob:
        return TDataKind::Blob;
    case TFieldType::ftBoolean:
        return TDataKind::Boolean;
    default:
        return TDataKind::Other;
    }
}

using TReleaseFn = std::function<void(std::unique_ptr<TKVClientDataSet>)>;

// Adapts a client dataset to ITargetDataSet. An optional release callback receives the dataset
// when the adapter is destroyed (OpenQuery uses it to return the dataset to the pool); without
// one, the dataset is destroyed along with the adapter. retryRows is raised to at least 1.
class TClientDataSetAdapter : public ITargetDataSet {
public:
    // `retryRows`: rows retried together after a refusal (a batch over a server, else 1).
    TClientDataSetAdapter(std::unique_ptr<TKVClientDataSet> ds, std::string name, std::size_t retryRows,
                          TReleaseFn release = {})
        : ds_(std::move(ds)), name_(std::move(name)), release_(std::move(release)),
          retryRows_(std::max<std::size_t>(retryRows, 1)) {
        // The field list is copied once at construction. Size is kept only for text columns and is
        // 0 for all others. Field(i) uses at(), so an index out of range throws std::out_of_range.
        for (const TFieldDef& d : ds_->FieldDefs())
            fields_.push_back(
                {d.Name, KindOf(d.DataType),
                 d.DataType == TFieldType::ftString || d.DataType == TFieldType::ftFixedChar ? d.Size : 0});
    }
    ~TClientDataSetAdapter() override {
        if (release_)
            release_(std::move(ds_));
    }
    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    const TDataField& Field(int i) const override { return fields_.at(static_cast<size_t>(i)); }
    std::string DataSetName() const override { return name_; }
    int RecordCount() const override { return static_cast<int>(ds_->RecordCount()); }
    void First() override { ds_->First(); }
    void Next() override { ds_->Next(); }
    bool Eof() const override { return ds_->Eof(); }
    void Append() override {
        // Records the row count before the first append since the last apply or EmptyBuffer. This
        // value only marks that appended rows are pending.
        if (pendingFrom_ < 0)
            pendingFrom_ = static_cast<int>(ds_->RecordCount());
        ds_->Append();
    }
    void Edit() override {
        ds_->Edit();
        // Once a row has been edited, a failed apply can no longer be split up, so the whole
        // buffer is refused.
        edited_ = true;
    }
    void Post() override { ds_->Post(); }
    void Cancel() override { ds_->Cancel(); }
    Variant Value(int i) const override { return ds_->Fields(static_cast<size_t>(i)).Value(); }
    void SetValue(int i, const Variant& v) override { ds_->Fields(static_cast<size_t>(i)).SetValue(v); }
    std::size_t PendingCount() const override { return ds_->ChangeCount(); }
    void EmptyBuffer() override {
        ds_->EmptyDataSet();
        pendingFrom_ = -1;
        edited_ = false;
    }

    // Success clears both markers and returns no errors. When an edit is pending or nothing was
    // appended, every pending change is reported with the same message; for example, three pending
    // rows give errors 0, 1 and 2. Otherwise the rows are applied again around the refusal in
    // pieces of retryRows. Only Exception is caught; any other exception leaves the buffer as it
    // was.
    std::vector<TApplyError> ApplyUpdates() override {
        std::string message;
        try {
            ds_->ApplyUpdates(0);
            pendingFrom_ = -1;
            edited_ = false;
            return {};
        } catch (const Exception& e) {
            if (edited_ || pendingFrom_ < 0) {
                // An edited row cannot be told apart from the others: the batch is refused whole.
                std::vector<TApplyError> errors;
                for (std::size_t i = 0, pending = ds_->ChangeCount(); i < pending; ++i)
                    errors.push_back({i, e.what()});
                EmptyBuffer();
                return errors;
            }
            // The text is copied because `e` ceases to exist when the catch block ends, and the
            // retry runs after it.
            message = e.what();
        }
        std::vector<TApplyError> errors = ds_->ApplyAroundRefusal(message, retryRows_);
        EmptyBuffer();
        return errors;
    }

private:
    std::unique_ptr<TKVClientDataSet> ds_;
    std::string name_;
    TReleaseFn release_;
    std::size_t retryRows_;
    std::vector<TDataField> fields_;
    int pendingFrom_ = -1; // first appended row not yet applied
    bool edited_ = false;
};

class TClientQuery : public ITargetQuery {
public:
    // Prepared once as a forward-only, read-only cursor, so FirstValue can be called repeatedly
    // with new parameters.
    TClientQuery(TKVDBConnection& conn, const std::string& sql) : ds_(conn) {
        ds_.ForwardOnly = true;
        ds_.ReadOnly = true;
        ds_.SetCommandText(sql);
        ds_.Prepare();
    }
    std::optional<Variant> FirstValue(const std::vector<Variant>& params) override {
        // Closing first lets the query be reopened after an earlier call. Parameters are set by
        // position: extra ones are ignored, and missing ones keep their previous values.
        ds_.Close();
        for (size_t i = 0; i < params.size() && i < ds_.Params().Count(); ++i)
            ds_.Params()[i].SetValue(params[i]);
        ds_.Open();
        std::optional<Variant> v;
        if (!ds_.Eof())
            v = ds_.Fields(0).Value();
        ds_.Close();
        return v;
    }

private:
    TKVClientDataSet ds_;
};

class TClientStatement : public ITargetStatement {
public:
    TClientStatement(TKVDBConnection& conn, const std::string& sql) : conn_(conn), stmt_(conn) {
        stmt_.Prepare(sql);
    }
    // values_ is a member so its storage is reused between rows. Outside an explicit transaction,
    // the implicit work is committed once CommitInterval has passed since it started.
    unsigned Execute(const std::vector<Variant>& params) override {
        values_.clear();
        for (const Variant& v : params)
            values_.push_back(VariantToDb(v));
        unsigned n = stmt_.Execute(values_);
        if (!conn_.InTransaction())
            conn_.MaybeCommitWork();
        return n;
    }

private:
    TKVDBConnection& conn_;
    FbStatement stmt_;
    std::vector<TDbValue> values_;
};

// Over a server the rows go in blocks (TStatementBatch); each row's key waits beside it until its
// block is sent, so that a refusal names the row.
class TClientStatementBatch : public ITargetStatementBatch {
public:
    TClientStatementBatch(TKVDBConnection& conn, const std::string& sql, TRefused refused)
        : batch_(conn, sql), refused_(std::move(refused)) {
        // The callback holds `this`, so it must not outlive this object. The row index counts
        // within the queued block; an index with no stored key yields an empty key.
        batch_.OnRefused = [this](std::size_t row, const EDatabaseError& e) {
            refused_(row < keys_.size() ? keys_[row] : std::string(), e);
        };
    }
    void Add(const std::vector<Variant>& params, const std::string& key) override {
        std::vector<TDbValue> values;
        values.reserve(params.size());
        for (const Variant& v : params)
            values.push_back(VariantToDb(v));
        // The key is stored before Add, because Add may send the block and report a refusal for
        // this very row.
        keys_.push_back(key);
        Guarded([&] { batch_.Add(std::move(values)); });
    }
    void Flush() override {
        Guarded([&] { batch_.Flush(); });
    }

private:
    // Keeps the keys in step with the queue, which is empty after a sent block and after an error.
    template <class Fn> void Guarded(Fn fn) {
        try {
            fn();
        } catch (...) {
            keys_.clear();
            throw;
        }
        if (batch_.Queued() == 0)
            keys_.clear();
    }

    TStatementBatch batch_;
    TRefused refused_;
    std::vector<std::string> keys_;
};

// Takes the first word after the first "FROM" in the uppercased text, and returns it uppercased:
// "select * from Adr where LFDNR = :LFDNR" gives "ADR". Text with no FROM is returned unchanged.
// The result only names the adapter.
std::string TableAfterFrom(const std::string& sql) {
    std::string up = AnsiUpperCase(sql);
    size_t p = up.find("FROM");
    if (p == std::string::npos)
        return sql;
    p += 4;
    while (p < up.size() && static_cast<unsigned char>(up[p]) <= ' ')
        ++p;
    size_t e = p;
    while (e < up.size() && static_cast<unsigned char>(up[e]) > ' ')
        ++e;
    return up.substr(p, e - p);
}

} // namespace

// Closed, prepared datasets waiting for reuse, keyed by exact SQL text. The target holds it
// through a shared_ptr and the release callbacks through weak_ptr, so adapters that outlive the
// target destroy their datasets instead of pooling them.
struct TProviderTarget::Pool {
    std::map<std::string, std::vector<std::unique_ptr<TKVClientDataSet>>> free;
};

TProviderTarget::TProviderTarget(TKVDBProvider& provider, TSQLGenerator& lfdnr)
    : provider_(provider), lfdnr_(lfdnr), pool_(std::make_shared<Pool>()) {}

TProviderTarget::~TProviderTarget() = default;

// Looks up the active factory on every call, so a change of factory takes effect with the next
// dataset or statement.
static TKVDBConnection& ConnectionOf(TKVDBProvider& p) {
    if (!p.ActiveFactory())
        throw EDatabaseError("Keine Verbindung zur Zieldatenbank eingestellt.");
    return p.ActiveFactory()->Connection();
}

// After a refused apply the rows are written again in pieces of a batch, so that only the refused
// row's piece goes one row at a time. Without batches there is nothing to keep.
static std::size_t RetryRows(const TKVDBConnection& conn) {
    return conn.WritesInBatches() ? static_cast<std::size_t>(std::max(conn.BatchRows, 1)) : 1;
}

std::unique_ptr<ITargetDataSet> TProviderTarget::OpenTable(const std::string& table, bool fetchRows) {
    // Table datasets are not pooled. With fetchRows false the dataset opens without rows, ready
    // for Append.
    auto ds = std::make_unique<TKVClientDataSet>(ConnectionOf(provider_));
    ds->SetTableName(table);
    ds->FetchRows = fetchRows;
    ds->Open();
    return std::make_unique<TClientDataSetAdapter>(std::move(ds), table, RetryRows(ConnectionOf(provider_)));
}

std::unique_ptr<ITargetDataSet> TProviderTarget::OpenQuery(const std::string& sql,
                                                           const std::vector<Variant>& params) {
    std::unique_ptr<TKVClientDataSet> ds;
    // A pooled dataset skips Prepare. Different spellings of the same SQL are separate pool
    // entries.
    auto& list = pool_->free[sql];
    if (!list.empty()) {
        ds = std::move(list.back());
        list.pop_back();
    } else {
        ds = std::make_unique<TKVClientDataSet>(ConnectionOf(provider_));
        ds->SetCommandText(sql);
        ds->Prepare();
    }
    for (size_t i = 0; i < params.size() && i < ds->Params().Count(); ++i)
        ds->Params()[i].SetValue(params[i]);
    ds->Open();
    std::weak_ptr<Pool> pool = pool_;
    return std::make_unique<TClientDataSetAdapter>(std::move(ds), TableAfterFrom(sql),
                                                   RetryRows(ConnectionOf(provider_)),
                                                   [pool, sql](std::unique_ptr<TKVClientDataSet> d) {
                                                       // If Close throws, the dataset is dropped rather
                                                       // than pooled; it is also dropped when the pool no
                                                       // longer exists.
                                                       if (auto p = pool.lock()) {
                                                           try {
                                                               d->Close();
                                                           } catch (...) {
                                                               return;
                                                           }
                                                           p->free[sql].push_back(std::move(d));
                                                       }
                                                   });
}

std::unique_ptr<ITargetQuery> TProviderTarget::PrepareQuery(const std::string& sql) {
    return std::make_unique<TClientQuery>(ConnectionOf(provider_), sql);
}

std::unique_ptr<ITargetStatement> TProviderTarget::PrepareStatement(const std::string& sql) {
    return std::make_unique<TClientStatement>(ConnectionOf(provider_), sql);
}

std::unique_ptr<ITargetStatementBatch>
TProviderTarget::PrepareStatementBatch(const std::string& sql, ITargetStatementBatch::TRefused refused) {
    return std::make_unique<TClientStatementBatch>(ConnectionOf(provider_), sql, std::move(refused));
}

void TProviderTarget::ExecuteDirect(const std::string& sql) {
    TKVDBConnection& conn = ConnectionOf(provider_);
    conn.ExecuteDirect(sql);
    // Commits the implicit work straight away instead of waiting for the interval.
    conn.CommitWork();
}

int32_t TProviderTarget::NextLfdnr() {
    return lfdnr_.NextValue();
}

void TProviderTarget::SetGenerator(const std::string& name, int32_t nextValue) {
    // A temporary generator on the provider; CanChange is set before SetValue.
    TSQLGenerator gen(&provider_, name);
    gen.CanChange = true;
    gen.SetValue(nextValue);
}

void TProviderTarget::CommitWork() {
    // Commits only the connection's implicit transaction; an explicit transaction is not touched.
    ConnectionOf(provider_).CommitWork();
}

} // namespace zbpv
