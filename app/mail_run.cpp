/*
 * Runs the mail-office import as a step of an invoicing run and checks its log afterwards.
 * RunMailImport builds the mail module over the run's source opener and wires its progress, key
 * and report callbacks to the page 3 counters and the run report. It then configures the source
 * folders from the run settings and the target connection from the wizard's provider, and runs the
 * module. RunMailLogCheck builds a separate module with its own Paradox opener only to check the
 * log and translate the result.
 */
#include "app/mail_run.h"

#include "app/progress.h"
#include "app/user_prompts.h"
#include "app/wizard_model.h"
#include "invoicing/import_run.h"
#include "invoicing/paradox_source.h"
#include "mailimport/mail_import.h"

#include <filesystem>

namespace zbpv {

void RunMailImport(TImportRun& run, WizardModel& wizard, ImportCounters& counters, ISourceOpener& sources) {
    const TRunSettings& s = run.Settings();
    TdmMailImport m(sources);
    std::error_code ec;
    // Any earlier log under this name is removed first, with errors such as a missing file ignored
    // through the error_code overload; the wizard keeps the name for the later log check.
    std::filesystem::remove(m.LogfileName, ec);
    wizard.PvLogfileName = m.LogfileName;
    m.ImportMode = s.ImportSelection;
    m.OnProgress = [&](TImportCounter c, int value) {
        counters.ImportProgress(c, value);
        // The module redraws at most every 100 ms; each redraw keeps the window alive.
        if (value % ImportCounters::MailProcessInterval != 0)
            counters.View().ProcessMessages();
    };
    m.OnMaxProgress = [&](TImportCounter c, int total) {
        counters.ImportMaxProgress(c, total);
    };
    m.OnKeyProgress = [&](const std::string& key) {
        run.ShowKey(key);
    };
    // Rows read, written and refused by the mail module go into the same report as the invoicing
    // steps, so the run's summary covers both.
    m.OnRowsRead = [&](const std::string& table, long long n) {
        run.Report().AddRead(table, n);
    };
    m.OnRowsWritten = [&](const std::string& table, long long n) {
        run.Report().AddWritten(table, n);
    };
    m.OnRefused = [&](const std::string& table, const std::string& key, const std::string& message) {
        run.Report().AddRefused({table, key, message});
    };

    TPdxConnectionProp& pdx = m.PdxConnectionProp();
    // The setters are grouped between BeginUpdate and EndUpdate, then applied to the module once.
    pdx.BeginUpdate();
    pdx.SetDataDir(s.DataPath);
    pdx.SetMailDir(s.MailDataPath);
    pdx.SetUserDir(s.UserPath);
    pdx.EndUpdate();
    m.ApplyConnection(pdx);

    // The same target and login as the invoicing steps; the forced-writes setting stays the database's.
    const TConnectionParams& target = wizard.IBOProviderFactory.Connection().Params;
    TFbdConnectionProp& fbd = m.FbdConnectionProp();
    fbd.BeginUpdate();
    fbd.SetCharSet(target.CharSet);
    fbd.SetSQLDialect(target.SQLDialect);
    fbd.SetServer(target.ServerName);
    fbd.SetDatabaseName(target.DatabaseName);
    fbd.SetUsername(target.UserName);
    fbd.SetPassword(target.Password);
    fbd.EndUpdate();
    m.ApplyConnection(fbd);

    // The contact links collected by the earlier steps of this run and the archive answer given
    // during it are handed over before the module runs.
    m.SetLnkContacts(run.ContactLinks());
    m.ImportMailArchive = run.ArchiveMails();
    m.SourcePassword = s.SourcePassword;
    m.RunImport();
}

TMailLogCheck RunMailLogCheck(const std::string& logfileName, const std::string& sourcePassword,
                              UserPrompts& prompts, const std::function<void(const std::string&)>& openFile,
                              std::string* checkedFile) {
    TParadoxOpener opener;
    TdmMailImport m(opener);
    // An empty name keeps the module's own default log, and checkedFile receives the name that is
    // actually checked.
    if (!logfileName.empty())
        m.LogfileName = logfileName;
    if (checkedFile)
        *checkedFile = m.LogfileName;
    m.SourcePassword = sourcePassword;
    m.OnInformation = [&](const std::string& text) {
        prompts.ShowInformation(text);
    };
    m.OnOpenFile = openFile;
    // Any result other than NoLog and Shown counts as Checked.
    switch (m.CheckLogfile()) {
    case TdmMailImport::TLogCheck::NoLog:
        return TMailLogCheck::NoLog;
    case TdmMailImport::TLogCheck::Shown:
        return TMailLogCheck::Shown;
    default:
        return TMailLogCheck::Checked;
    }
}

} // namespace zbpv
