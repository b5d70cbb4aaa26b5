/*
 * Ties the mail import to its source tables and target database and drives the run. Changes to the
 * target's connection properties are copied onto the connection factory. RunImport resets counters
 * and cached target state, connects, and runs ImportUsers, whose result decides whether the steps
 * listed in Steps follow. After each step the pending links are applied and the work is committed.
 * Steps report progress through KeyProgress, BumpCounter and EndStep, which share the current key
 * and the counters, and redraws are throttled to one per interval.
 */
#include "mailimport/mail_import.h"

#include "dbaccess/dataset_helpers.h"
#include "dbaccess/paradox/paradox_table.h"
#include "mailimport/target_statement.h"
#include "support/ansi.h"
#include "support/logfile.h"
#include "support/program_folder.h"

#include <filesystem>

namespace zbpv {

// ImportMailTree skips source rows whose folder matches this text case-insensitively.
const char* const kMailMarkerFolder = "Neue DS-Nr - Dieser Datensatz darf nicht gel\xF6scht werden!";

// --- source fields

TSourceFields::TSourceFields(const ISourceTable& table, std::string tableName)
    : table_(table), name_(std::move(tableName)) {}

// Returns the field's index, or throws with the field and table names when FindField reports it
// missing. Optional passes the negative result through instead.
int TSourceFields::Required(std::string_view field) const {
    int i = table_.FindField(field);
    if (i < 0)
        throw Exception("Das Feld \"" + std::string(field) + "\" fehlt in der Tabelle \"" +
                        AnsiToUtf8(name_) + "\".");
    return i;
}

int TSourceFields::Optional(std::string_view field) const {
    return table_.FindField(field);
}

// File names are compared case-insensitively; a folder that cannot be read yields false, since the
// error_code overload stops iteration instead of throwing.
bool SourceFileExists(const std::string& folder, const std::string& fileName) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (AnsiSameText(entry.path().filename().string(), fileName))
            return true;
    return false;
}

// --- the module

TdmMailImport::TdmMailImport(ISourceOpener& sources)
    : LogfileName((ProgramFolder() / "Log.txt").string()), sources_(sources),
      linker_(std::make_unique<TosPvLinker>(provData_)) {
    runStamp_ = Now();
    // Both connection properties share one handler; ApplyConnection acts only on the target's.
    auto apply = [this](TConnectionProp& p) {
        ApplyConnection(p);
    };
    pdx_.OnChange = apply;
    fbd_.OnChange = apply;
    // Forwards each failed link to OnRefused, naming the source kind's table, the source number
    // and both kinds.
    linker_->OnLinkFailed = [this](const TFailedLink& l) {
        if (OnRefused)
            OnRefused(LinkKindOf(l.SourceKind).Table, std::to_string(l.Source),
                      "Verknüpfung " + std::to_string(l.SourceKind) + " -> " + std::to_string(l.TargetKind) +
                          " mit " + std::to_string(l.Target) + ": " + l.Message);
    };
}

TdmMailImport::~TdmMailImport() {
    linker_.reset();
    Disconnect();
}

void TdmMailImport::ApplyConnection(TConnectionProp& prop) {
    if (&prop != &fbd_)
        return; // the old tables are opened by folder when a step needs them
    // Disconnecting first makes the new parameters take effect at the next Connect.
    factory_.Disconnect();
    TConnectionParams& p = factory_.Connection().Params;
    p.CharSet = fbd_.CharSet();
    p.SQLDialect = fbd_.SQLDialect();
    p.ServerName = fbd_.Server();
    p.DatabaseName = fbd_.DatabaseName();
    p.UserName = fbd_.Username();
    p.Password = fbd_.Password();
    // Left alone: the database keeps its forced-writes setting whoever logs in.
    p.ForcedWrites.reset();
}

void TdmMailImport::SetLnkContacts(const TLinkList* links) {
    if (links)
        LnkContacts.Assign(*links);
    else
        LnkContacts.Clear();
}

void TdmMailImport::Connect() {
    factory_.Connect();
}

void TdmMailImport::Disconnect() {
    // Closing commits what was written: rows of a failed run stay.
    factory_.Disconnect();
}

// Built once; the vector order is the run order. A step is skipped when its Ignore member is true,
// and ImportUsers has no Body, so the loop passes over it.
const std::vector<TdmMailImport::TStep>& TdmMailImport::Steps() {
    static const std::vector<TStep> steps = {
        {"ImportUsers", nullptr, nullptr}, // run by RunImport itself: it decides whether the run goes on
        {"ImportMailTree", &TdmMailImport::IgnoreTree, &TdmMailImport::ImportMailTree},
        {"ImportAccounts", &TdmMailImport::IgnoreAccounts, &TdmMailImport::ImportAccounts},
        {"ImportMailRules", &TdmMailImport::IgnoreMailRules, &TdmMailImport::ImportMailRules},
        {"ImportTasks", &TdmMailImport::IgnoreTask, &TdmMailImport::ImportTasks},
        {"ImportEMails", &TdmMailImport::IgnoreMails, &TdmMailImport::ImportEMails},
        {"ImportTextBlocks", &TdmMailImport::IgnoreBPlates, &TdmMailImport::ImportTextBlocks},
        {"ImportSalutations", &TdmMailImport::IgnoreSalut, &TdmMailImport::ImportSalutations},
    };
    return steps;
}

void TdmMailImport::RunImport() {
    counters_.fill(0);
    runStamp_ = Now();
    // What the target held is read again: another program may have changed it since.
    rightsLoaded_ = foldersLoaded_ = accountsLoaded_ = customersLoaded_ = false;
    if (!SourcePassword.empty())
        ParadoxAddPassword(SourcePassword);
    Connect();
    try {
        activeStep_ = "ImportUsers";
        // When ImportUsers returns false, no other step runs, but what it wrote is still
        // committed.
        if (ImportUsers()) {
            // Folders below the default ones are made by accounts, rules and e-mails too.
            EnsureDefaultFolders(false);
            for (const TStep& step : Steps()) {
                if (!step.Body || (step.Ignore && this->*step.Ignore))
                    continue;
                activeStep_ = step.Name;
                (this->*step.Body)();
                // Links a step queued behind its owners' rows are written with the step.
                linker_->ApplyPendingLinks();
                // Committing per step keeps a finished step's rows even when a later step fails.
                Connection().CommitWork();
            }
        }
        Connection().CommitWork();
    } catch (...) {
        // The display may lag behind; the report needs the key of the failing row.
        if (OnKeyProgress)
            OnKeyProgress(keyValue_);
        Disconnect();
        throw;
    }
    activeStep_.clear();
    Disconnect();
}

std::unique_ptr<ISourceTable> TdmMailImport::OpenSource(const std::string& folder,
                                                        const std::string& fileName) {
    return OpenSourceTable(sources_, folder, fileName);
}

bool TdmMailImport::TableExists(const std::string& table) {
    TMailStatement q(Connection(),
                     "SELECT COUNT(*) FROM RDB$RELATIONS\r\nWHERE UPPER(RDB$RELATION_NAME) = ?");
    long long n = 0;
    q.ForEachRow({DbText(AnsiUpperCase(table))},
                 [&](const std::vector<TDbValue>& row) { n = DbToInt64(row[0]); });
    return n > 0;
}

// The name is put into the SQL text as it stands, so it must be a table name the target accepts.
long long TdmMailImport::TableRowCount(const std::string& table) {
    TMailStatement q(Connection(), "SELECT COUNT(*) FROM " + table);
    long long n = 0;
    q.ForEachRow({}, [&](const std::vector<TDbValue>& row) { n = DbToInt64(row[0]); });
    return n;
}

void TdmMailImport::ExecuteTargetSQL(const std::string& sql) {
    Connection().ExecuteDirect(sql);
}

namespace {
// At most one progress redraw per 100 ms.
constexpr std::chrono::milliseconds kRedrawInterval{100};
}

// The count always rises, but the callbacks run only when the interval has passed since the last
// redraw. For example, 500 bumps within 50 ms give at most one redraw, and EndStep reports the
// final counts.
void TdmMailImport::BumpCounter(TImportCounter c) {
    int& n = counters_[static_cast<size_t>(c)];
    ++n;
    auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ >= kRedrawInterval) {
        lastDraw_ = now;
        if (OnProgress)
            OnProgress(c, n);
        if (OnKeyProgress)
            OnKeyProgress(keyValue_);
    }
}

void TdmMailImport::MaxProgress(TImportCounter c, int total) {
    if (OnMaxProgress)
        OnMaxProgress(c, total);
}

// A non-empty key is only stored; it appears with the next throttled redraw or when a run fails.
void TdmMailImport::KeyProgress(const std::string& key) {
    keyValue_ = key;
    // Empty keys mark a step's start and end and are always shown.
    if (key.empty() && OnKeyProgress)
        OnKeyProgress(key);
}

// Reports every non-zero counter, clears the key and commits the step's work.
void TdmMailImport::EndStep() {
    // The last counts of the step, whatever the redraw interval held back.
    if (OnProgress)
        for (int c = 0; c < kImportCounterCount; ++c)
            if (counters_[static_cast<size_t>(c)] > 0)
                OnProgress(static_cast<TImportCounter>(c), counters_[static_cast<size_t>(c)]);
    KeyProgress("");
    Connection().CommitWork();
}

// Captures the insert's table name and reports each cut text with the key current at the time of
// the cut.
void TdmMailImport::ReportCut(TRowInsert& insert) {
    insert.OnCut = [this, table = insert.Table()](const std::string& column, const std::string& full) {
        if (OnTextCut)
            OnTextCut(table, keyValue_, column, full);
    };
}

// Counts of zero or less are not reported.
void TdmMailImport::WrittenRows(const std::string& table, long long n) {
    if (OnRowsWritten && n > 0)
        OnRowsWritten(table, n);
}

} // namespace zbpv
