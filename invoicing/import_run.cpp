/*
 * Drives one import run: it prepares the key lookups, runs each configured step in a fixed order
 * with a commit after each, and writes the run report. TTargetTable wraps a target dataset. At
 * Post it cuts over-wide text to the column width, except for key columns, and records each posted
 * row's old key so rows refused at Apply are reported by key. TLookup and TKeyLookup run prepared
 * single-value queries that give 0 when nothing is found. The Find methods try an optional
 * in-memory key map before the database. RunFramed resets the failure state, asks PrepareRun, runs
 * the steps and, on any exception, commits what was applied, writes the report, calls the error
 * hook and cleans up before rethrowing.
 */
#include "invoicing/import_run.h"

#include "support/ansi.h"
#include "support/datetime.h"
#include "support/errors.h"

#include <system_error>

namespace zbpv {

// --- TTargetTable

bool TTargetTable::KeepsWholeText(const std::string& table, const std::string& column) {
    // Numbers and names that lookups find rows by: a cut one could match another record.
    static const char* const kColumns[][2] = {
        {"ADRESSEN", "NR"},     {"ARTIKEL", "ARTIKELNR"}, {"AUFTRAG", "AUFTRAGNR"},
        {"GRUPPEN", "KURZBEZ"}, {"ARTGRUP", "GRUPPE"},
    };
    // Table and column both compare ignoring case; any column not listed may be cut at Post.
    for (const auto& c : kColumns)
        if (AnsiSameText(table, c[0]) && AnsiSameText(column, c[1]))
            return true;
    return false;
}

// Only text columns with a positive size are collected, so Post never checks numeric columns or
// columns without a width.
TTargetTable::TTargetTable(std::unique_ptr<ITargetDataSet> ds, std::string table, TRunReport& report,
                           bool countsRows)
    : ds_(std::move(ds)), table_(std::move(table)), report_(&report), countsRows_(countsRows) {
    for (int i = 0; i < ds_->FieldCount(); ++i) {
        const TDataField& f = ds_->Field(i);
        if (f.Kind == TDataKind::Text && f.Size > 0 && !KeepsWholeText(table_, f.Name))
            textColumns_.push_back(i);
    }
}

// For each collected column whose text is longer than its width, the row keeps the first width
// bytes and the report gets the whole text under the old key. For example, width 10 and a 14-byte
// name keep 10 bytes and report all 14. Non-text values and texts that fit stay as they are.
void TTargetTable::Post(std::string oldKey) {
    for (int i : textColumns_) {
        Variant v = ds_->Value(i);
        const int width = ds_->Field(i).Size;
        if (v.Kind() != VariantKind::Text || static_cast<int>(v.Bytes().size()) <= width)
            continue;
        std::string whole = v.Bytes();
        ds_->SetValue(i, Variant(whole.substr(0, static_cast<size_t>(width))));
        report_->AddCut({table_, oldKey, ds_->Field(i).Name, std::move(whole)});
    }
    ds_->Post();
    // Keys are stored in posting order, so a key's index matches the position the dataset reports
    // for a refused row.
    pendingKeys_.push_back(std::move(oldKey));
}

// Returns the positions of the refused rows. Each is reported under its old key, or under an empty
// key when its position lies beyond the recorded keys. The written count is pending minus refused:
// 5 pending with 1 error adds 4, and only when the table counts rows.
std::vector<std::size_t> TTargetTable::Apply() {
    std::vector<std::size_t> refused;
    std::size_t pending = ds_->PendingCount();
    if (pending > 0) {
        std::vector<TApplyError> errors = ds_->ApplyUpdates();
        for (const TApplyError& e : errors) {
            std::string key = e.Position < pendingKeys_.size() ? pendingKeys_[e.Position] : std::string();
            report_->AddRefused({table_, key, e.Message});
            refused.push_back(e.Position);
        }
        if (countsRows_)
            report_->AddWritten(table_, static_cast<long long>(pending - errors.size()));
    }
    // Cleared even when nothing was pending, so keys of rows cancelled or emptied earlier are not
    // matched to later positions.
    pendingKeys_.clear();
    return refused;
}

std::vector<std::size_t> TTargetTable::ApplyAndEmpty() {
    auto refused = Apply();
    // Emptying after the apply drops the applied rows from the buffer, so the next batch starts
    // empty.
    ds_->EmptyBuffer();
    return refused;
}

// --- lookups

TLookup::TLookup(ITargetDatabase& db, std::string sql) : q_(PrepareTargetQuery(db, sql)) {}

namespace {
// Only the first min(params, widths) positions are checked; a width of 0 or less, or a non-text
// value, always passes. Trailing blanks are ignored: with width 5, "AB12   " fits but "AB1234"
// does not.
bool ParamsFit(const std::vector<Variant>& params, const std::vector<int>& widths) {
    for (size_t i = 0; i < params.size() && i < widths.size(); ++i)
        if (widths[i] > 0 && params[i].Kind() == VariantKind::Text &&
            static_cast<int>(TrimRight(params[i].Bytes()).size()) > widths[i])
            return false;
    return true;
}
} // namespace

// A parameter too wide for its column is not queried and gives 0, as do no row and a null first
// value.
int32_t TLookup::Integer(const std::vector<Variant>& params) {
    if (!ParamsFit(params, ParamWidths))
        return 0;
    std::optional<Variant> v = q_->FirstValue(params);
    if (!v || v->IsNull())
        return 0;
    return static_cast<int32_t>(v->AsInteger());
}

bool TLookup::Exists(const std::vector<Variant>& params) {
    // True only when the parameters fit and the query yields a first value, which may itself be
    // null.
    return ParamsFit(params, ParamWidths) && q_->FirstValue(params).has_value();
}

TKeyLookup::TKeyLookup(ITargetDatabase& db, const std::string& exactSql, const std::string& foldedSql)
    : exact_(db, exactSql), db_(&db), foldedSql_(foldedSql) {}

// A key longer than Width gives 0 without a query. The exact lookup runs first. The upper-cased
// query, created on first need, runs only when that finds nothing and the key has letters with
// case.
int32_t TKeyLookup::Find(const std::string& key) {
    if (Width > 0 && static_cast<int>(key.size()) > Width)
        return 0;
    int32_t k = exact_.Integer({Variant(key)});
    if (k != 0 || HasNoLetterCase(key))
        return k;
    if (!folded_)
        folded_ = std::make_unique<TLookup>(*db_, foldedSql_);
    return folded_->Integer({Variant(AnsiUpperCase(key))});
}

// --- the run

namespace {

const char* const kOrderQuestion = "<B>In der Zieldatenbank sind bereits Aufträge angelegt worden.</B>\r\n"
                                   "\r\n"
                                   "Vor dem Importlauf werden alle vorhandenen Buchungen gelöscht.\r\n"
                                   "\r\n"
                                   "Möchten Sie jetzt den Import starten?";

const char* const kMailNotice = "Bitte beachten Sie, dass Sie sich erst über das Menü\r\n"
                                "\r\n"
                                "    <b>\"Stammdaten | ... abmelden\"<b>\r\n"
                                "\r\n"
                                "unter Ihrem importierten Benutzer anmelden müssen,\r\n"
                                "um auf Ihre E-Mails zugreifen zu können.";

// Predicates that decide, per settings, whether an entry of Steps runs.
bool Invoicing(const TRunSettings& s) {
    return s.InvoicingIncluded();
}
bool Mail(const TRunSettings& s) {
    return s.MailIncluded();
}
bool Always(const TRunSettings&) {
    return true;
}
bool FormPathGiven(const TRunSettings& s) {
    return !s.FormPath.empty();
}

// The key of a row by its number: the exact, indexed match first, the match ignoring letter case only
// when that finds nothing (the key maps ignore case too).
std::unique_ptr<TKeyLookup> NumberLookup(ITargetDatabase& db, const std::string& table,
                                         const std::string& column, const std::string& param,
                                         const std::string& condition) {
    // Both queries share the extra condition. For ARTIKEL the exact one reads "SELECT LFDNR FROM
    // ARTIKEL WHERE ARTIKELNR = :NR". The folded one sorts by LFDNR, so among rows differing only
    // in case the lowest LFDNR comes first.
    const std::string select = "SELECT LFDNR FROM " + table + " WHERE ";
    return std::make_unique<TKeyLookup>(db, select + column + " = :" + param + condition,
                                        select + "UPPER(" + column + ") = :" + param + condition +
                                            " ORDER BY LFDNR");
}

// Text width of a column of a row reader opened with key 0.
int ColumnWidth(ITargetDatabase& db, const std::string& table, const std::string& column) {
    // Only the field's Size is read from this reader; the rows it holds play no part.
    auto ds = OpenTargetQuery(db, "SELECT * FROM " + table + " WHERE LFDNR = :LFDNR", {Variant(0)});
    return ds->Field(ds->FieldIndex(column)).Size;
}

} // namespace

TImportRun::TImportRun(TRunSettings settings, ITargetDatabase& db, ISourceOpener& sources,
                       IRunPrompts& prompts, IRunProgress& progress, TRunHooks hooks)
    : settings_(std::move(settings)), db_(db), sources_(sources), prompts_(prompts), progress_(progress),
      hooks_(std::move(hooks)) {}

TImportRun::~TImportRun() = default;

// Built once. RunInvoicingSteps walks the entries in this order and runs each only when its
// predicate accepts the settings.
const std::vector<TImportRun::TStep>& TImportRun::Steps() {
    static const std::vector<TStep> steps = {
        {"ImportKunLfrMab", Always, &TImportRun::ImportKunLfrMab},
        {"ImportKunGrZuord", Mail, &TImportRun::ImportKunGrZuord},
        {"ImportKontakte", Always, &TImportRun::ImportKontakte},
        {"ImportArtikelGruppe", Invoicing, &TImportRun::ImportArtikelGruppe},
        {"ImportArtikel", Invoicing, &TImportRun::ImportArtikel},
        {"ImportArtstlst", Invoicing, &TImportRun::ImportArtstlst},
        {"ImportAuftraege", Invoicing, &TImportRun::ImportAuftraege},
        {"ImportArtikelBestellung", Invoicing, &TImportRun::ImportArtikelBestellung},
        {"ImportOP", Invoicing, &TImportRun::ImportOP},
        {"ImportKunLief", Invoicing, &TImportRun::ImportKunLief},
        {"ImportUmsatz", Invoicing, &TImportRun::ImportUmsatz},
        {"ImportFibu", Invoicing, &TImportRun::ImportFibu},
        {"ImportStSatz", Invoicing, &TImportRun::ImportStSatz},
        {"ImportFormulare", FormPathGiven, &TImportRun::ImportFormulare},
        {"ImportSetup", Invoicing, &TImportRun::ImportSetup},
    };
    return steps;
}

// The progress sink hears only a change of step, not a repeat of the same name; the shown key is
// cleared every time.
void TImportRun::SetActiveProcedure(const std::string& name) {
    if (name != activeProcedure_)
        progress_.StepStarted(name);
    activeProcedure_ = name;
    ShowKey("");
}

void TImportRun::ShowKey(const std::string& key) {
    keyValue_ = key;
    progress_.ImportKeyProgress(key);
}

// After a failure the saved procedure and key are used, because CleanUpAfterRun clears the active
// procedure before the exception leaves RunFramed. Empty parts are left out, so with neither the
// text is empty.
std::string TImportRun::ExceptionContext() const {
    const std::string& proc = failedProcedure_.empty() ? activeProcedure_ : failedProcedure_;
    const std::string& key = failedProcedure_.empty() ? keyValue_ : failedKey_;
    std::string text;
    if (!proc.empty())
        text += "\r\nActive Procedure: " + proc;
    if (!key.empty())
        text += "\r\nKey to Import: " + AnsiToUtf8(key);
    return text;
}

// Returns false when PrepareRun declines and true when the steps complete; an exception from the
// steps is rethrown after cleanup.
bool TImportRun::RunFramed(const std::function<void()>& steps, const std::function<void()>& onError) {
    activeProcedure_.clear();
    failedProcedure_.clear();
    failedKey_.clear();
    closingText_.clear();
    if (!PrepareRun())
        return false;
    try {
        steps();
    } catch (...) {
        // Saved before cleanup, which clears the active procedure and resets the shown key.
        failedProcedure_ = activeProcedure_;
        failedKey_ = keyValue_;
        // What was applied stays: it is committed, and the refused rows so far are reported.
        try {
            db_.CommitWork();
        } catch (...) {
        }
        // Errors of this write are swallowed like those of the commit, so the rethrown exception
        // is the original one.
        try {
            reportPath_ = report_.Write(settings_.LogFolder);
        } catch (...) {
        }
        if (onError)
            onError();
        CleanUpAfterRun();
        throw;
    }
    CleanUpAfterRun();
    return true;
}

// The mail run is started inside the same frame, so its failures get the same commit, report and
// cleanup handling as the invoicing steps.
bool TImportRun::Execute() {
    const bool ran = RunFramed([&] {
        RunInvoicingSteps();
        FinishInvoicingRun();
        if (settings_.MailIncluded() && hooks_.StartMailRun) {
            SetActiveProcedure("ImportPostiverso");
            hooks_.StartMailRun(*this);
        }
    });
    if (!ran)
        return false;

    // Written here only on success; the failure path writes it inside RunFramed.
    reportPath_ = report_.Write(settings_.LogFolder);
    std::string notice = ReportNotice(report_, reportPath_);
    // Without mail, the closing text is the completion message. With mail, the mail notice takes
    // its place and the completion message becomes the title. In both cases any report notice
    // follows after a blank line.
    if (!settings_.MailIncluded()) {
        closingText_ = "Import abgeschlossen.";
        if (!notice.empty())
            closingText_ += "\r\n\r\n" + notice;
        prompts_.ShowInformation("", closingText_);
    } else {
        closingText_ = kMailNotice;
        if (!notice.empty())
            closingText_ += "\r\n\r\n" + notice;
        prompts_.ShowInformation("Import abgeschlossen.", closingText_);
    }
    return true;
}

// Runs on both the success and the failure path, dropping the per-run contact and article state.
void TImportRun::CleanUpAfterRun() {
    SetActiveProcedure("");
    contactLinks_.reset();
    adressen_.reset();
    gruppen_.reset();
    grzuord_.reset();
    ansprech_.reset();
    contactTest_.reset();
    articleGroups_.clear();
    articleRows_.clear();
}

// A missing or unreadable folder leaves the iteration empty through the error code, giving false;
// names compare ignoring case.
bool TImportRun::MailFileExists(const std::string& name) const {
    std::error_code ec;
    std::filesystem::path dir(settings_.MailDataPath);
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (AnsiSameText(entry.path().filename().string(), name))
            return true;
    return false;
}

bool TImportRun::PrepareRun() {
    if (hooks_.SaveOptions)
        hooks_.SaveOptions();
    // With any selection other than 16 and at least 11 rows in AUFTRAG, the run needs an explicit
    // Yes; the default answer is No.
    if (settings_.ImportSelection != 16 && CountRows("AUFTRAG") >= 11) {
        TQuestion q{"overwrite-orders", kOrderQuestion, TMsgIcon::Warning, false, TMsgAnswer::No};
        if (prompts_.Ask(q) != TMsgAnswer::Yes)
            return false;
    }
    // Reset on every run, so an earlier answer does not carry over.
    archiveMails_ = false;
    if (settings_.MailIncluded() &&
        (MailFileExists("MailEingangArchiv.DB") || MailFileExists("MailGesendetArchiv.DB"))) {
        TQuestion q{"archive-mails", "Möchten Sie archivierte E-Mails ebenfalls importieren?",
                    TMsgIcon::Question, false, TMsgAnswer::No};
        archiveMails_ = prompts_.Ask(q) == TMsgAnswer::Yes;
    }
    if (hooks_.DisableRunControls)
        hooks_.DisableRunControls();
    // Reached only after every question is answered Yes, so a declined run opens no lookup
    // queries.
    PrepareLookups();
    return true;
}

void TImportRun::RunInvoicingSteps() {
    for (const TStep& step : Steps()) {
        SetActiveProcedure(step.Name);
        // The step name is shown even for skipped steps, so the progress sink sees each of them.
        if (!step.Body || !step.RunsWhen(settings_))
            continue;
        (this->*step.Body)();
        // Each step ends with its rows committed.
        db_.CommitWork();
    }
}

void TImportRun::FinishInvoicingRun() {
    ReleaseLookups();
    if (hooks_.EnableLogCheck)
        hooks_.EnableLogCheck();
}

// Releases any earlier set first. The widths come from the target columns, so keys longer than
// their column resolve to 0 without a query. Key maps exist only with the Cache setting; without
// it every Find goes straight to the database.
void TImportRun::PrepareLookups() {
    ReleaseLookups();
    artikel_ = NumberLookup(db_, "ARTIKEL", "ARTIKELNR", "NR", "");
    auftragA_ = NumberLookup(db_, "AUFTRAG", "AUFTRAGNR", "AUFTRAGNR", " AND ART = 'A'");
    auftragB_ = NumberLookup(db_, "AUFTRAG", "AUFTRAGNR", "AUFTRAGNR", " AND ART = 'B'");
    kunde_ = NumberLookup(db_, "ADRESSEN", "Nr", "NR", " AND ART = 'K'");
    mitarbeiter_ = NumberLookup(db_, "ADRESSEN", "Nr", "NR", " AND ART = 'M'");
    lieferant_ = NumberLookup(db_, "ADRESSEN", "Nr", "NR", " AND ART = 'L'");
    adressNrSize_ = ColumnWidth(db_, "ADRESSEN", "NR");
    artikelNrSize_ = ColumnWidth(db_, "ARTIKEL", "ARTIKELNR");
    auftragNrSize_ = ColumnWidth(db_, "AUFTRAG", "AUFTRAGNR");
    groupNameSize_ = ColumnWidth(db_, "GRUPPEN", "KURZBEZ");
    artikel_->Width = artikelNrSize_;
    auftragA_->Width = auftragB_->Width = auftragNrSize_;
    kunde_->Width = mitarbeiter_->Width = lieferant_->Width = adressNrSize_;
    if (settings_.Cache) {
        artikelMap_ = std::make_unique<TKeyMap>();
        auftragMap_ = std::make_unique<TKeyMap>();
        bestellMap_ = std::make_unique<TKeyMap>();
        customerMap_ = std::make_unique<TKeyMap>();
        employeeMap_ = std::make_unique<TKeyMap>();
        supplierMap_ = std::make_unique<TKeyMap>();
        groupMap_ = std::make_unique<TKeyMap>();
    }
    lookupsPrepared_ = true;
}

void TImportRun::ReleaseLookups() {
    artikel_.reset();
    auftragA_.reset();
    auftragB_.reset();
    kunde_.reset();
    mitarbeiter_.reset();
    lieferant_.reset();
    gruppe_.reset();
    gruppeFolded_.reset();
    grZuordTest_.reset();
    kunLiefTest_.reset();
    artikelMap_.reset();
    auftragMap_.reset();
    bestellMap_.reset();
    customerMap_.reset();
    employeeMap_.reset();
    supplierMap_.reset();
    groupMap_.reset();
    customerMemo_.Clear();
    supplierMemo_.Clear();
    lookupsPrepared_ = false;
}

namespace {
// A complete map alone answers, ignoring case, and the database is not asked. An incomplete map
// answers only exact hits, and misses fall through to the database lookup, which retries ignoring
// case when needed.
int32_t LookupKey(const std::string& key, TKeyLookup& lookup, TKeyMap* map) {
    if (map) {
        if (map->Complete())
            // Longer than the column: never written, as the database lookup knows too.
            return lookup.Width > 0 && static_cast<int>(key.size()) > lookup.Width
                       ? 0
                       : map->FindIgnoringCase(key);
        if (int32_t k = map->Find(key))
            return k;
    }
    return lookup.Find(key);
}
} // namespace

// Each number is normalised to its column width before the map or database sees it.
int32_t TImportRun::FindArtikel(const std::string& nr) {
    return LookupKey(NormalizeKey(nr, artikelNrSize_), *artikel_, artikelMap_.get());
}
int32_t TImportRun::FindAuftragA(const std::string& nr) {
    return LookupKey(NormalizeKey(nr, auftragNrSize_), *auftragA_, auftragMap_.get());
}
int32_t TImportRun::FindAuftragB(const std::string& nr) {
    return LookupKey(NormalizeKey(nr, auftragNrSize_), *auftragB_, bestellMap_.get());
}
int32_t TImportRun::FindKunde(const std::string& nr) {
    return LookupKey(NormalizeKey(nr, adressNrSize_), *kunde_, customerMap_.get());
}
int32_t TImportRun::FindLieferant(const std::string& nr) {
    return LookupKey(NormalizeKey(nr, adressNrSize_), *lieferant_, supplierMap_.get());
}
int32_t TImportRun::FindMitarbeiter(const std::string& nr) {
    return LookupKey(NormalizeKey(nr, adressNrSize_), *mitarbeiter_, employeeMap_.get());
}

// The map is tried with the name as given. The database query compares upper-cased names, so
// "kunden" finds a group stored as "Kunden". It is created on first use with the group name width,
// so over-long names give 0.
int32_t TImportRun::FindGruppe(const std::string& name) {
    if (groupMap_) {
        if (int32_t g = groupMap_->Find(name))
            return g;
    }
    if (!gruppe_) {
        gruppe_ = std::make_unique<TLookup>(
            db_, "SELECT LFDNR\r\n\tFROM GRUPPEN\r\n\tWHERE UPPER(KURZBEZ) = :KURZBEZ");
        gruppe_->ParamWidths = {groupNameSize_};
    }
    return gruppe_->Integer({Variant(AnsiUpperCase(name))});
}

bool TImportRun::GrZuordExists(int32_t customer, int32_t group) {
    if (!grZuordTest_)
        grZuordTest_ = std::make_unique<TLookup>(db_, "SELECT LFDNR\r\n\tFROM GRZUORD\r\n\tWHERE KUNDENLFDNR "
                                                      "= :KUNDENLFDNR AND\r\n\tGRUPPELFDNR = :GRUPPELFDNR");
    return grZuordTest_->Exists({Variant(customer), Variant(group)});
}

bool TImportRun::KunLiefExists(int32_t customer, int32_t secondAddress) {
    if (!kunLiefTest_)
        kunLiefTest_ = std::make_unique<TLookup>(db_, "SELECT LFDNR\r\n\tFROM KUNLIEF\r\n"
                                                      "WHERE KUNDENLFDNR       = :KUNDENLFDNR AND\r\n"
                                                      "      LFDNRZWEITADRESSE = :LFDNRZWEITADRESSE");
    return kunLiefTest_->Exists({Variant(customer), Variant(secondAddress)});
}

// Runs COUNT(*) without parameters through the single-value lookup; the count comes back through
// Integer.
long long TImportRun::CountRows(const std::string& table) {
    TLookup q(db_, "SELECT COUNT(*) FROM " + table);
    return q.Integer({});
}

void TImportRun::ExecStatements(std::initializer_list<const char*> statements) {
    // One busy indicator covers all statements, which run directly in the given order.
    THourglass busy(progress_);
    for (const char* sql : statements)
        db_.ExecuteDirect(sql);
}

// Appends a row, gives it the next LFDNR, fills both timestamps with the same current time and
// both author columns with "ADM" where the table has them, and returns the LFDNR.
int32_t TImportRun::NewRowDefaults(ITargetDataSet& ds) {
    ds.Append();
    int32_t lfdnr = db_.NextLfdnr();
    ds.SetByName("LFDNR", Variant(lfdnr));
    Variant now = Variant::FromDateTime(Now());
    for (const char* col : {"ANGELEGTAM", "GEAENDERTAM"})
        if (int i = ds.FindField(col); i >= 0)
            ds.SetValue(i, now);
    for (const char* col : {"ANGELEGTVON", "GEAENDERTVON"})
        if (int i = ds.FindField(col); i >= 0)
            ds.SetValue(i, Variant("ADM"));
    return lfdnr;
}

void TImportRun::ReleaseDatasets(std::initializer_list<TTargetTable*> targets,
                                 std::initializer_list<std::unique_ptr<ISourceTable>*> sources) {
    // Pending rows of each target are applied before the sources are freed; null entries are
    // skipped, and the buffers are not emptied.
    for (TTargetTable* t : targets)
        if (t)
            t->Apply();
    for (std::unique_ptr<ISourceTable>* s : sources)
        if (s)
            FreeDataSet(*s);
}

std::unique_ptr<ISourceTable> TImportRun::OpenSource(const std::string& fileName) {
    return OpenSourceTable(sources_, settings_.DataPath, fileName);
}

// With fetchRows false the table opens without rows, suiting steps that only append.
std::unique_ptr<TTargetTable> TImportRun::OpenTarget(const std::string& table, bool fetchRows) {
    auto ds = fetchRows ? OpenTargetTable(db_, table) : OpenTargetTableEmpty(db_, table);
    return std::make_unique<TTargetTable>(std::move(ds), table, report_);
}

} // namespace zbpv
