#pragma once
// Links between records of different kinds (an e-mail to a customer address, a task to a contact …):
// one link table per kind of linking record, each row pointing from its owner to one target record
// of a given kind.

#include "support/datetime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zbpv {

class TKVDBProvider;
class TKVDBConnection;
class TMailStatement;
class TStatementBatch;

// Link table and owner column of a kind; empty names for an unknown kind.
struct TLinkKind {
    int Kind;
    const char* Table;
    const char* Column;
};
const TLinkKind& LinkKindOf(int kind);

// A link that could not be written.
struct TFailedLink {
    std::int32_t Source = 0;
    int SourceKind = 0;
    std::int32_t Target = 0;
    int TargetKind = 0;
    std::string Message;
};

// A sorted list of 64-bit keys.
using TInt64List = std::vector<std::int64_t>;

class IosSQLInterface {
public:
    virtual ~IosSQLInterface() = default;
};

class IosPvLinker : public IosSQLInterface {
public:
    virtual std::int32_t GetSourceLfdnr() const = 0;
    virtual std::int32_t GetTargetLfdnr() const = 0;
    virtual int GetSourceKind() const = 0;
    virtual int GetTargetKind() const = 0;
    virtual std::string GetText() const = 0;
    virtual void SetSourceLfdnr(std::int32_t v) = 0;
    virtual void SetTargetLfdnr(std::int32_t v) = 0;
    virtual void SetSourceKind(int v) = 0;
    virtual void SetTargetKind(int v) = 0;
    virtual void SetText(const std::string& v) = 0;
    virtual std::string GetLastError() const = 0;
    virtual void Clear() = 0;
    // The targets of kind TargetKind linked from the source, ascending.
    virtual TInt64List GetTargets() = 0;
    virtual bool LinkExists() = 0;
    // Writes one link (or queues it in deferred mode). False when source or target is 0 or the write
    // failed; the failure is also handed to OnLinkFailed.
    virtual bool AddLink() = 0;
    // AddLink for every item as target, stopping at the first failure.
    virtual bool AddLinks(const TInt64List& targets) = 0;
    // Copies every link of the source to the record TargetLfdnr of the same kind; errors are ignored.
    virtual void CopyLinks() = 0;
    virtual void CopyLinksFrom(const TInt64List& sources) = 0;
    virtual void DeleteLink() = 0;
    // Links of the source to kind TargetKind (an e-mail's address links take its contact-person links
    // with them).
    virtual void DeleteLinksOfKind() = 0;
    virtual void DeleteAllLinks() = 0;
    // Links of the source to kind `targetKind`, or to every kind for 0.
    virtual int CountLinks(int targetKind) = 0;
    // Sets a date column of every linked target record of kind `targetKind`.
    virtual void SetTargetColumn(const std::string& table, const std::string& column, TDateTime value,
                                 int targetKind) = 0;
    virtual void SetAddressColumn(const std::string& column, TDateTime value) = 0;
    virtual void SetContactPersonColumn(const std::string& column, TDateTime value) = 0;
    // A contact record for every address linked to the source, unless an equal one exists; for an
    // e-mail each such contact is linked back to it.
    virtual void AddContacts(const std::string& occasion, const std::string& contactKind,
                             const std::string& employee, const std::string& direction, int priority,
                             TDateTime date) = 0;
    // Every address linked to the source joins each group (per address all or none).
    virtual void AddAddressGroupLinks(const TInt64List& groups, std::int64_t value) = 0;
};

// The linker on a provider. Link rows are written with one prepared statement per link table; whether
// a row is its owner's first link (MASTER) is answered from memory: the owners of a link table are read
// once, on its first link, and kept current.
class TosPvLinker : public IosPvLinker {
public:
    explicit TosPvLinker(TKVDBProvider& provider);
    ~TosPvLinker() override;

    std::int32_t GetSourceLfdnr() const override { return sourceLfdnr_; }
    std::int32_t GetTargetLfdnr() const override { return targetLfdnr_; }
    int GetSourceKind() const override { return sourceKind_; }
    int GetTargetKind() const override { return targetKind_; }
    std::string GetText() const override { return text_; }
    void SetSourceLfdnr(std::int32_t v) override { sourceLfdnr_ = v; }
    void SetTargetLfdnr(std::int32_t v) override { targetLfdnr_ = v; }
    void SetSourceKind(int v) override { sourceKind_ = v; }
    void SetTargetKind(int v) override { targetKind_ = v; }
    void SetText(const std::string& v) override { text_ = v; }
    std::string GetLastError() const override { return lastError_; }
    void Clear() override;
    TInt64List GetTargets() override;
    bool LinkExists() override;
    bool AddLink() override;
    bool AddLinks(const TInt64List& targets) override;
    void CopyLinks() override;
    void CopyLinksFrom(const TInt64List& sources) override;
    void DeleteLink() override;
    void DeleteLinksOfKind() override;
    void DeleteAllLinks() override;
    int CountLinks(int targetKind) override;
    void SetTargetColumn(const std::string& table, const std::string& column, TDateTime value,
                         int targetKind) override;
    void SetAddressColumn(const std::string& column, TDateTime value) override;
    void SetContactPersonColumn(const std::string& column, TDateTime value) override;
    void AddContacts(const std::string& occasion, const std::string& contactKind, const std::string& employee,
                     const std::string& direction, int priority, TDateTime date) override;
    void AddAddressGroupLinks(const TInt64List& groups, std::int64_t value) override;

    // Deferred mode: AddLink only queues the link (and answers true when source and target are set);
    // ApplyPendingLinks writes the queue once the owners' rows are written. Failed links reach
    // OnLinkFailed in both modes.
    void SetDeferred(bool on) { deferred_ = on; }
    bool Deferred() const { return deferred_; }
    // Writes the queued links; returns how many failed.
    std::size_t ApplyPendingLinks();
    std::size_t PendingLinks() const { return pending_.size(); }
    std::function<void(const TFailedLink&)> OnLinkFailed;

private:
    struct TPending {
        std::int32_t Source, Target;
        int SourceKind, TargetKind;
        std::string Text;
    };
    struct TTableState {
        std::unique_ptr<TMailStatement> Insert;
        std::unique_ptr<TStatementBatch> Batch; // the same insert for queued links, several per round trip
        bool OwnersLoaded = false;
        std::unordered_set<std::int32_t> Owners; // owners with at least one link
    };
    // Writes one link; LastError and OnLinkFailed on failure.
    bool WriteLink(const TPending& link);
    // Prepares what writing links of this kind needs (statement, owners); throws for an unknown kind.
    TTableState& Ready(int kind);
    void LinkFailed(const TPending& link, const std::string& message);
    // Writes a link table's queued links; returns how many failed.
    std::size_t WriteQueued(int kind, const std::vector<const TPending*>& links);
    TTableState& State(int kind);
    // A statement other than AddLink changed the link table: its owners are read again when needed.
    void Forget(int kind);
    TKVDBConnection& Connection();
    std::int64_t QueryInteger(const std::string& sql);
    void Exec(const std::string& sql);

    TKVDBProvider& provider_;
    std::int32_t sourceLfdnr_ = 0, targetLfdnr_ = 0;
    int sourceKind_ = 0, targetKind_ = 0;
    std::string text_, lastError_;
    bool deferred_ = false;
    std::vector<TPending> pending_;
    std::unordered_map<int, TTableState> tables_;
    int textWidth_ = 80;
};

} // namespace zbpv
