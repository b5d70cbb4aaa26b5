#pragma once
// The mail-office import: one module per run that owns its target connection, the maps from old keys
// to new LFDNR values, the counters and progress callbacks, and runs its steps in a fixed order. The
// steps live in files of their own (users and rights, folders, accounts, …); the record linker and the
// import log with its check beside them.

#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "mailimport/connection_props.h"
#include "mailimport/pv_linker.h"
#include "support/datetime.h"
#include "support/import_counter.h"
#include "support/link_list.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zbpv {

class ISourceOpener;
class ISourceTable;
class TosLogfile;
class TMailStatement;
class TRowInsert;

// The five old mail tables by index: sent, outbox, inbox, sent archive, inbox archive.
inline constexpr const char* MailTableFiles[5] = {"MailGesendet.DB", "MailAusgang.DB", "MailEingang.DB",
                                                  "MailGesendetArchiv.DB", "MailEingangArchiv.DB"};
// The "Ordner" of the row that keeps the next free number in every old mail table (Windows-1252).
extern const char* const kMailMarkerFolder;

// The eight folders every mail tree has, in the order they are inserted.
struct TDefaultFolder {
    std::int32_t Lfdnr;
    std::int32_t Parent; // 0: none
    const char* Name;    // Windows-1252
};
extern const TDefaultFolder kDefaultFolders[8];

// Field references of an opened old table: every field the steps read is looked up once; a missing
// one is an error naming table and field unless the field is optional.
class TSourceFields {
public:
    TSourceFields(const ISourceTable& table, std::string tableName);
    int Required(std::string_view field) const;
    int Optional(std::string_view field) const; // -1 when missing

private:
    const ISourceTable& table_;
    std::string name_;
};

// True when `folder` holds a file of that name (letter case ignored).
bool SourceFileExists(const std::string& folder, const std::string& fileName);

class TdmMailImport {
public:
    // `sources` opens the old tables; it must outlive the module.
    explicit TdmMailImport(ISourceOpener& sources);
    ~TdmMailImport();
    TdmMailImport(const TdmMailImport&) = delete;
    TdmMailImport& operator=(const TdmMailImport&) = delete;

    // --- settings
    // Log of unresolved e-mail links; default: the program's folder + "Log.txt".
    std::string LogfileName;
    TPdxConnectionProp& PdxConnectionProp() { return pdx_; }
    TFbdConnectionProp& FbdConnectionProp() { return fbd_; }
    // The handler of both property objects; the wizard also calls it after EndUpdate.
    void ApplyConnection(TConnectionProp& prop);
    // The old tables' password (plain text, from the program's configuration); registered with the
    // table reader when the run or the log check starts.
    std::string SourcePassword;
    int ImportMode = 16; // 16 mail office only, 17 both products
    bool IgnoreTree = false, IgnoreAccounts = false, IgnoreMailRules = false, IgnoreTask = false,
         IgnoreMails = false, IgnoreBPlates = false, IgnoreSalut = false;
    bool ImportMailArchive = false;

    // --- maps
    TLinkList LnkUserImport;        // old user number "Nr" -> BENUTZER.LFDNR
    TLinkList LnkUserImport2{true}; // short name "Kuerzel" (case-sensitive) -> BENUTZER.LFDNR
    TLinkList LnkContacts;          // old contact ID -> KONTAKTE.LFDNR (set by the caller)
    TLinkList LnkAccounts;          // account name -> MAILKONTEN.LFDNR
    TLinkList LnkTasks;             // old task number -> EVENTDETAILS.LFDNR
    // Copies the caller's contact keys (none clears them).
    void SetLnkContacts(const TLinkList* links);

    // --- progress (the key texts are Windows-1252)
    std::function<void(TImportCounter, int)> OnProgress, OnMaxProgress;
    std::function<void(const std::string&)> OnKeyProgress;
    // What the run report lists: rows written per table, rows and links the database refused, texts
    // cut to their column.
    std::function<void(const std::string&table, long long rows)> OnRowsRead, OnRowsWritten;
    std::function<void(const std::string& table, const std::string& oldKey, const std::string& message)>
        OnRefused;
    std::function<void(const std::string& table, const std::string& oldKey, const std::string& column,
                       const std::string& fullText)>
        OnTextCut;
    int Counter(TImportCounter c) const { return counters_[static_cast<size_t>(c)]; }
    // The key of the row being imported (kept also when the display is not redrawn).
    const std::string& KeyValue() const { return keyValue_; }

    // --- the run
    // Connects, runs the steps in order, disconnects (also when a step fails; what was written stays).
    void RunImport();
    struct TStep {
        const char* Name;
        bool TdmMailImport::*Ignore;   // nullptr: cannot be switched off
        void (TdmMailImport::*Body)(); // nullptr: not part of this build
    };
    static const std::vector<TStep>& Steps();
    const std::string& ActiveStep() const { return activeStep_; }

    // --- support of the steps
    bool TableExists(const std::string& table);
    long long TableRowCount(const std::string& table);
    void ExecuteTargetSQL(const std::string& sql);
    void BumpCounter(TImportCounter c);
    void MaxProgress(TImportCounter c, int total);
    void KeyProgress(const std::string& key);
    TKVDBConnection& Connection() { return factory_.Connection(); }
    TKVDBProvider& Provider() { return provData_; }
    std::int32_t NextLfdnr() { return genLfdNr_.NextValue(); }
    IosPvLinker& Linker() { return *linker_; }
    TosPvLinker& LinkerImpl() { return *linker_; }
    std::unique_ptr<ISourceTable> OpenSource(const std::string& folder, const std::string& fileName);

    // --- users and rights
    bool ImportUsers();
    void AddUserRights(std::int32_t user, bool skipExisting);
    bool UserRightExists(std::int32_t ident, std::int32_t user);

    // --- folders
    void ImportMailTree();
    // Makes sure the eight default folders exist (missing ones are inserted); with `canonical` the
    // existing ones also get their canonical names and belong to no user again.
    void EnsureDefaultFolders(bool canonical);
    std::int32_t ResolveFolder(const std::string& path, std::int32_t user, bool create);
    std::int32_t FindOrCreateFolder(const std::string& name, std::int32_t user, bool create,
                                    std::int32_t parent);

    // --- accounts
    void ImportAccounts();
    bool AccountExists(const std::string& name);

    // --- e-mails, tasks, text blocks, salutations, mail rules
    void ImportEMails();
    void ImportTasks();
    void ImportTextBlocks();
    void ImportSalutations();
    void ImportMailRules();
    struct TEMailRow; // an old mail between reading and writing
    // The ADRESSEN key of a customer by its old number (right-aligned like the stored numbers; exact,
    // then ignoring letter case); 0 when there is none.
    std::int32_t LookupCustomer(const std::string& number);

    // --- import log and its check
    void LogUnresolvedLink(const std::string& tableFile, const std::string& lfdnr, const std::string& field,
                           const std::string& missingNumber);
    // A line of the log that is not an unresolved link ("Hinweis: " and the text); the check leaves it.
    void LogNote(const std::string& text);
    enum class TLogCheck { NoLog, Shown, Checked };
    // Looks each missing number of the log up in the old mail tables and writes the findings behind
    // the entries. OnInformation shows the closing message (only when the file was rewritten), OnOpenFile
    // shows the file. Errors pass on (the file then stays as it was).
    TLogCheck CheckLogfile();
    std::function<void(const std::string& text)> OnInformation; // UTF-8
    std::function<void(const std::string& path)> OnOpenFile;

    // The target connection (RunImport opens and closes it itself). Disconnecting commits.
    void Connect();
    void Disconnect();

private:
    void EndStep();
    void ReportCut(TRowInsert& insert);
    void WrittenRows(const std::string& table, long long n);
    // Folders.
    struct TFolder {
        std::int32_t Lfdnr, Parent, Owner; // 0: none
    };
    void LoadFolders();
    std::int32_t FolderRoot(std::int32_t lfdnr) const;
    void RememberFolder(std::int32_t lfdnr, std::int32_t parent, std::int32_t owner, const std::string& name);
    std::int32_t InsertFolder(const std::string& name, std::int32_t user, std::int32_t parent);
    void ImportAccount(const ISourceTable& src, const TSourceFields& f);
    void OpenLog();
    struct TEMailPass;
    void ImportEMail(TEMailRow& row, TEMailPass& pass);
    // Writes the mails waiting in the pass's writer, then their links.
    void FlushEMails(TEMailPass& pass);
    void LinkEMailsSecondPass(TEMailPass& pass);

    ISourceOpener& sources_;
    TPdxConnectionProp pdx_;
    TFbdConnectionProp fbd_;
    TKVDBIBOProviderFactory factory_;
    TKVDBProvider provData_{&factory_};
    TSQLGenerator genLfdNr_{&provData_, "GEN_LFDNR"};
    std::unique_ptr<TosPvLinker> linker_;
    std::unique_ptr<TosLogfile> log_;

    std::array<int, kImportCounterCount> counters_{};
    TDateTime runStamp_ = 0;
    std::string activeStep_, keyValue_;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::atomic<int> logCheckBusy_{0};

    // Rights already in the target: (IDENT, user), read once, kept current.
    bool rightsLoaded_ = false;
    std::unordered_set<std::uint64_t> rights_;
    std::unique_ptr<TRowInsert> rightInsert_;

    // Folders: loaded once, kept current. Key: parent, owner and upper-case name.
    bool foldersLoaded_ = false;
    std::unordered_map<std::string, std::int32_t> folderByName_;
    std::unordered_map<std::int32_t, TFolder> folders_;
    std::unique_ptr<TRowInsert> folderInsert_;

    // Accounts present before the accounts step: name -> LFDNR.
    bool accountsLoaded_ = false;
    std::unordered_map<std::string, std::int32_t> accounts_;
    std::unique_ptr<TRowInsert> accountInsert_;

    // Customers by stored number, read once per run: exact and upper-case numbers -> lowest LFDNR.
    bool customersLoaded_ = false;
    int customerWidth_ = 0;
    std::unordered_map<std::string, std::int32_t> customers_, customersFolded_;
};

} // namespace zbpv
