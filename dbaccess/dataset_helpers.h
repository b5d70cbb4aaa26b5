#pragma once
// The datasets the import steps work on, and the helpers around them: opening an old table with a
// message that names its path, opening target tables and queries, the same-name field copy, emptiness
// test and release. The steps see the two sides through the small interfaces below, so that they run
// unchanged on the Firebird client dataset and the Paradox reader and, in tests, on in-memory tables.

#include "dbaccess/apply_error.h"
#include "support/errors.h"
#include "support/variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zbpv {

enum class TDataKind { Text, Integer, Float, Decimal, Boolean, Date, DateTime, Time, Memo, Blob, Other };

struct TDataField {
    std::string Name;
    TDataKind Kind = TDataKind::Other;
    int Size = 0; // characters of a text column
};

// Fields of a dataset by name, ignoring case.
class IFieldList {
public:
    virtual ~IFieldList() = default;
    virtual int FieldCount() const = 0;
    virtual const TDataField& Field(int index) const = 0;
    virtual std::string DataSetName() const = 0;
    // -1 when missing.
    int FindField(std::string_view name) const;
    // Throws EDatabaseError "Feld 'X' nicht gefunden." when missing.
    int FieldIndex(std::string_view name) const;
    bool HasField(std::string_view name) const { return FindField(name) >= 0; }
};

// An old table, read-only, walked in the order of its primary index.
class ISourceTable : public IFieldList {
public:
    // The current record's value; Null for an empty field.
    virtual Variant Value(int index) const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // Records of the current range (all without one).
    virtual int RecordCount() const = 0;
    // Leading key fields of the primary index equal to `key`.
    virtual bool FindKey(const std::vector<Variant>& key) = 0;
    virtual void SetRange(const std::vector<Variant>& low, const std::vector<Variant>& high) = 0;
    virtual void CancelRange() = 0;
    // Walks the records in the order of the named secondary index ("" the primary one); FindKey and
    // SetRange then work on its fields. A range is removed. Throws when the table has no such index.
    virtual void SetIndexName(const std::string& name) = 0;

    Variant FieldByName(std::string_view name) const { return Value(FieldIndex(name)); }
    // Text of a field; "" for an empty one.
    std::string Text(std::string_view name) const;
};

// Opens old tables by folder and file name; throws with the reader's message when it cannot.
class ISourceOpener {
public:
    virtual ~ISourceOpener() = default;
    virtual std::unique_ptr<ISourceTable> Open(const std::string& folder, const std::string& fileName) = 0;
};

// A table or query of the target with a local row buffer: appended and edited rows stay in memory
// until ApplyUpdates.
class ITargetDataSet : public IFieldList {
public:
    virtual int RecordCount() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;

    virtual void Append() = 0;
    virtual void Edit() = 0;
    virtual void Post() = 0;
    virtual void Cancel() = 0;
    virtual Variant Value(int index) const = 0;
    // Converts to the column's type; throws EConvertError when the value does not convert.
    virtual void SetValue(int index, const Variant& value) = 0;

    // Writes the pending rows. A row the database refuses is left out and returned; every other row
    // is written.
    // Rows already written stay in the buffer until EmptyBuffer (or are dropped when a refusal had the
    // rows written one at a time).
    virtual std::vector<TApplyError> ApplyUpdates() = 0;
    virtual std::size_t PendingCount() const = 0;
    // Drops the local rows (pending ones included).
    virtual void EmptyBuffer() = 0;

    Variant FieldByName(std::string_view name) const { return Value(FieldIndex(name)); }
    void SetByName(std::string_view name, const Variant& value) { SetValue(FieldIndex(name), value); }
};

// A prepared read-only query, parameters by position in the order of the SQL text.
class ITargetQuery {
public:
    virtual ~ITargetQuery() = default;
    // First column of the first row, nothing when there is no row.
    virtual std::optional<Variant> FirstValue(const std::vector<Variant>& params) = 0;
};

// A prepared statement without result ("UPDATE T SET … WHERE LFDNR = ?"), parameters by position,
// run in the work that is committed about once a second.
class ITargetStatement {
public:
    virtual ~ITargetStatement() = default;
    // The number of rows changed.
    virtual unsigned Execute(const std::vector<Variant>& params) = 0;
};

// A prepared statement without result run for many rows (the updates of a second pass): over a server
// the rows are sent several at a time, one round trip for many. A row the database refuses goes to the
// handler given when it was prepared, with the key the caller named the row by; every other row is
// written.
class ITargetStatementBatch {
public:
    using TRefused = std::function<void(const std::string& key, const EDatabaseError& error)>;
    virtual ~ITargetStatementBatch() = default;
    // Runs the statement for these parameters now, or queues them.
    virtual void Add(const std::vector<Variant>& params, const std::string& key) = 0;
    // Writes what is queued. Call it where the pass ends: rows still queued when the object goes are
    // dropped.
    virtual void Flush() = 0;
};

// The target database as the import steps use it.
class ITargetDatabase {
public:
    virtual ~ITargetDatabase() = default;
    // The whole table; without rows (structure only, for appending) when fetchRows is false.
    virtual std::unique_ptr<ITargetDataSet> OpenTable(const std::string& table, bool fetchRows) = 0;
    // An editable query over one table ("SELECT * FROM T WHERE LFDNR = :LFDNR").
    virtual std::unique_ptr<ITargetDataSet> OpenQuery(const std::string& sql,
                                                      const std::vector<Variant>& params) = 0;
    virtual std::unique_ptr<ITargetQuery> PrepareQuery(const std::string& sql) = 0;
    virtual std::unique_ptr<ITargetStatement> PrepareStatement(const std::string& sql) = 0;
    // The same statement for many rows; unless a target batches, every row runs when it is added.
    virtual std::unique_ptr<ITargetStatementBatch>
    PrepareStatementBatch(const std::string& sql, ITargetStatementBatch::TRefused refused);
    // A statement without result, committed at once.
    virtual void ExecuteDirect(const std::string& sql) = 0;
    // Next value of GEN_LFDNR.
    virtual int32_t NextLfdnr() = 0;
    // Sets a number generator (created with its procedure when missing) so that `nextValue` is drawn
    // next. Targets that cannot set generators throw EDatabaseError.
    virtual void SetGenerator(const std::string& name, int32_t nextValue);
    // Commits the work written so far.
    virtual void CommitWork() = 0;
};

// --- The helpers

// The message of a table that cannot be opened: the folder (trimmed, blanks, controls and 160) with a
// separator, the file name, two line breaks and the reader's own message.
std::string SourceTableMessage(std::string_view folder, std::string_view fileName, std::string_view cause);

// Opens an old table; on failure throws an exception of the same class whose message is
// SourceTableMessage.
std::unique_ptr<ISourceTable> OpenSourceTable(ISourceOpener& opener, const std::string& folder,
                                              const std::string& fileName);

std::unique_ptr<ITargetDataSet> OpenTargetTable(ITargetDatabase& db, const std::string& table);
std::unique_ptr<ITargetDataSet> OpenTargetTableEmpty(ITargetDatabase& db, const std::string& table);
std::unique_ptr<ITargetQuery> PrepareTargetQuery(ITargetDatabase& db, const std::string& sql);
std::unique_ptr<ITargetDataSet> OpenTargetQuery(ITargetDatabase& db, const std::string& sql,
                                                const std::vector<Variant>& params = {});

// Which source field fills which destination column (same names, ignoring case), worked out once for
// a pair of datasets so that copying a record compares no names.
class TFieldPlan {
public:
    TFieldPlan() = default;
    TFieldPlan(const IFieldList& source, const IFieldList& destination);
    struct TPair {
        int Source = 0, Destination = 0;
        bool Date = false; // the destination holds dates: the year rule applies
    };
    const std::vector<TPair>& Pairs() const { return pairs_; }
    // A field could not be looked up while the plan was made.
    bool LookupFailed() const { return lookupFailed_; }

private:
    std::vector<TPair> pairs_;
    bool lookupFailed_ = false;
};

// Copies every field of the source's current record into the same-named (ignoring case) column of the
// destination's current row. Dates are copied only when they lie in the years 1900 to 2500; a value
// that does not convert leaves the column untouched. Never throws; true only when a field lookup
// itself failed.
bool CopyFields(const ISourceTable& source, ITargetDataSet& destination);
// The same with a plan made for these two datasets (same results, no name matching per record).
bool CopyFields(const ISourceTable& source, ITargetDataSet& destination, const TFieldPlan& plan);

bool DataSetEmpty(const ITargetDataSet& ds);

template <class T> void FreeDataSet(std::unique_ptr<T>& p) {
    p.reset();
}

// --- The target through the system's provider

class TKVDBProvider;
class TSQLGenerator;
class TKVClientDataSet;

// The import's view of the target database on a provider (its active factory's connection) with
// keys drawn from the given GEN_LFDNR generator. Row readers of the same SQL text are kept prepared.
// Work outside explicit transactions is committed by the connection about once a second and on
// CommitWork.
class TProviderTarget : public ITargetDatabase {
public:
    TProviderTarget(TKVDBProvider& provider, TSQLGenerator& lfdnr);
    ~TProviderTarget() override;

    std::unique_ptr<ITargetDataSet> OpenTable(const std::string& table, bool fetchRows) override;
    std::unique_ptr<ITargetDataSet> OpenQuery(const std::string& sql,
                                              const std::vector<Variant>& params) override;
    std::unique_ptr<ITargetQuery> PrepareQuery(const std::string& sql) override;
    std::unique_ptr<ITargetStatement> PrepareStatement(const std::string& sql) override;
    std::unique_ptr<ITargetStatementBatch>
    PrepareStatementBatch(const std::string& sql, ITargetStatementBatch::TRefused refused) override;
    void ExecuteDirect(const std::string& sql) override;
    int32_t NextLfdnr() override;
    void SetGenerator(const std::string& name, int32_t nextValue) override;
    void CommitWork() override;

    struct Pool;

private:
    TKVDBProvider& provider_;
    TSQLGenerator& lfdnr_;
    std::shared_ptr<Pool> pool_;
};

} // namespace zbpv
