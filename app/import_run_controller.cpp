/*
 * Connects the wizard's import button, the bill-of-materials shortcut and the log check to
 * TImportRun. Run builds the target on the wizard's main provider with a row-number generator and
 * fills the run settings from the wizard's selection, paths and options. Two bridge classes adapt
 * the run's question and progress interfaces to UserPrompts and ImportCounters. Hooks let the run
 * call back into the wizard and start the mail-office import as one of its steps. After a
 * successful run the wizard receives the run's results, and an optional summary table is printed.
 */
#include "app/import_run_controller.h"

#include "app/mail_run.h"
#include "app/progress.h"
#include "app/user_prompts.h"
#include "app/wizard_model.h"
#include "dbaccess/sql_generator.h"
#include "invoicing/import_run.h"
#include "invoicing/paradox_source.h"
#include "support/ansi.h"
#include "support/format_settings.h"
#include "support/program_folder.h"

#include <iomanip>
#include <ostream>

namespace zbpv {

namespace {

// The run's texts carry "<B>" mark-up and CR LF line breaks; the prompts take plain paragraphs and a
// bold first paragraph as a flag.
Prompt ToPrompt(const std::string& name, const std::string& text, PromptIcon icon, PromptButtons buttons,
                PromptAnswer def) {
    Prompt p;
    p.name = name;
    p.icon = icon;
    p.buttons = buttons;
    p.defaultAnswer = def;
    std::string t = text;
    // Each CR LF becomes LF, so paragraphs are separated by "\n\n" for the headline test below.
    for (size_t pos; (pos = t.find("\r\n")) != std::string::npos;)
        t.erase(pos, 1);
    // Only a text starting with "<B>" can have a bold headline, and only when "</B>" comes before
    // the first blank line: "<B>Title</B>\n\nBody" is bold, "<B>A\n\nB</B>" is not.
    if (t.rfind("<B>", 0) == 0) {
        size_t end = t.find("</B>");
        size_t para = t.find("\n\n");
        p.boldHeadline = end != std::string::npos && (para == std::string::npos || end < para);
    }
    // All bold tags, upper and lower case, are removed whether or not a headline was found; a
    // leading "<b>" alone never sets the flag.
    for (const char* tag : {"<B>", "</B>", "<b>", "</b>"})
        for (size_t pos; (pos = t.find(tag)) != std::string::npos;)
            t.erase(pos, std::char_traits<char>::length(tag));
    p.text = t;
    return p;
}

class PromptsBridge : public IRunPrompts {
public:
    explicit PromptsBridge(UserPrompts& p) : p_(p) {}
    TMsgAnswer Ask(const TQuestion& q) override {
        // Any icon other than warning, error and question is shown as information.
        PromptIcon icon = q.Icon == TMsgIcon::Warning    ? PromptIcon::Warning
                          : q.Icon == TMsgIcon::Error    ? PromptIcon::Error
                          : q.Icon == TMsgIcon::Question ? PromptIcon::Question
                                                         : PromptIcon::Information;
        // Both the default and the returned answer fall back to No for anything other than Yes and
        // Cancel.
        PromptAnswer def = q.Default == TMsgAnswer::Yes      ? PromptAnswer::Yes
                           : q.Default == TMsgAnswer::Cancel ? PromptAnswer::Cancel
                                                             : PromptAnswer::No;
        switch (p_.Ask(ToPrompt(q.Name, q.Text, icon,
                                q.WithCancel ? PromptButtons::YesNoCancel : PromptButtons::YesNo, def))) {
        case PromptAnswer::Yes:
            return TMsgAnswer::Yes;
        case PromptAnswer::Cancel:
            return TMsgAnswer::Cancel;
        default:
            return TMsgAnswer::No;
        }
    }
    void ShowInformation(const std::string& title, const std::string& text) override {
        // A title becomes a bold first paragraph through the same mark-up the run uses, so
        // ToPrompt sets boldHeadline; without a title the text is shown alone.
        std::string t = title.empty() ? text : "<B>" + title + "</B>\r\n\r\n" + text;
        p_.Ask(ToPrompt("", t, PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok));
    }
    void ShowWarning(const std::string& text) override {
        p_.Ask(ToPrompt("", text, PromptIcon::Warning, PromptButtons::Ok, PromptAnswer::Ok));
    }

private:
    UserPrompts& p_;
};

class ProgressBridge : public IRunProgress {
public:
    explicit ProgressBridge(ImportCounters& c) : c_(c) {}
    void StartCounter(const std::string& counter, const std::string& total, long long n) override {
        c_.StartCounter(counter, total, n);
    }
    void StepCounter(const std::string& panel) override { c_.StepCounter(panel); }
    // The contact persons' total is shown as a plain number.
    void ShowTotal(const std::string& panel, long long n) override {
        // Unlike the counters, this number gets no thousands separator: 12345 shows as "12345".
        c_.View().SetPanelText(panel, std::to_string(n));
    }
    void ShowPassLabel(const std::string& label) override { c_.ShowPassLabel(label); }
    void ImportKeyProgress(const std::string& key) override { c_.ImportKeyProgress(key); }
    void ProcessMessages() override { c_.View().ProcessMessages(); }
    void StepStarted(const std::string& step) override { c_.View().StepStarted(step); }
    void BeginBusy() override { c_.BeginBusy(); }
    void EndBusy() override { c_.EndBusy(); }

private:
    ImportCounters& c_;
};

// Prints tables of table name and count, with names left-aligned in 20 columns and counts
// right-aligned in 10 with thousands separators. The dropped table and the cut-texts line appear
// only when they have entries, and the report path only when the run has one.
void PrintSummary(std::ostream& out, TImportRun& run) {
    const TRunReport& r = run.Report();
    out << "\nQuelltabelle          gelesen\n";
    for (const auto& [t, n] : r.Read())
        out << std::left << std::setw(20) << t << std::right << std::setw(10) << FormatThousands(n) << "\n";
    out << "\nZieltabelle       geschrieben\n";
    for (const auto& [t, n] : r.Written())
        out << std::left << std::setw(20) << t << std::right << std::setw(10) << FormatThousands(n) << "\n";
    if (!r.Dropped().empty()) {
        out << "\nQuelltabelle        verworfen\n";
        for (const auto& [t, n] : r.Dropped())
            out << std::left << std::setw(20) << t << std::right << std::setw(10) << FormatThousands(n)
                << "\n";
    }
    out << "\nAbgewiesene Datensätze: " << FormatThousands(static_cast<long long>(r.RefusedCount()));
    if (!run.ReportPath().empty())
        out << " (" << run.ReportPath().string() << ")";
    out << "\n";
    if (!r.Cuts().empty())
        out << "Gekürzte Texte: " << FormatThousands(static_cast<long long>(r.Cuts().size())) << "\n";
}

} // namespace

void ImportRunController::RunImport(RunEnvironment& env) {
    Run(env, false);
}

// The bill-of-materials step alone; the wizard shows "Import abgeschlossen" afterwards.
void ImportRunController::RunBillOfMaterials(RunEnvironment& env) {
    Run(env, true);
}

void ImportRunController::Run(RunEnvironment& env, bool billOfMaterials) {
    WizardModel& w = env.wizard;
    // Row numbers for the target come from the GEN_LFDNR generator on the wizard's main provider;
    // the generator and the target live on this stack frame for the whole run.
    TSQLGenerator lfdnr(&w.ndpMain, "GEN_LFDNR", true);
    TProviderTarget target(w.ndpMain, lfdnr);
    TParadoxOpener opener;
    PromptsBridge prompts(env.prompts);
    ProgressBridge progress(env.counters);

    // The settings come from the wizard's current state, and the log folder is "Log" under the
    // program folder.
    TRunSettings s;
    s.ImportSelection = w.Selection();
    ImportPaths paths = w.Paths();
    s.DataPath = paths.dataPath;
    s.MailDataPath = paths.mailDataPath;
    s.UserPath = paths.userPath;
    s.FormPath = paths.formPath;
    s.Cache = w.UseCache();
    s.SourcePassword = w.SourcePassword();
    s.LogFolder = ProgramFolder() / "Log";
    // The hooks hold this frame's wizard, counters and opener by reference, which is valid because
    // the run executes and ends within this call.
    TRunHooks hooks;
    hooks.SaveOptions = [&] {
        w.SaveOptions();
    };
    hooks.DisableRunControls = [&] {
        w.DisableRunControls();
    };
    hooks.EnableLogCheck = [&] {
        w.EnableLogCheckAfterRun();
    };
    // The mail-office step runs inside the invoicing run with the same source opener.
    hooks.StartMailRun = [&](TImportRun& r) {
        RunMailImport(r, w, env.counters, opener);
    };

    TImportRun run(s, target, opener, prompts, progress, hooks);
    // Cleared so that an error report names a step only if this run failed in one.
    w.ActiveProcedure.clear();
    bool done = false;
    try {
        // A false result from either execution means the run stopped without an exception; it is
        // turned into EAbort, the silent end.
        done = billOfMaterials ? run.ExecuteBillOfMaterials() : run.Execute();
    } catch (...) {
        // The clean-up has cleared the step and the key; the error report needs them.
        w.ActiveProcedure = run.FailedProcedure();
        env.counters.ImportKeyProgress(run.FailedKey());
        // The emptied-addresses state reaches the wizard even on failure; ArchiveMails is taken
        // only after success.
        w.AddressesEmptied = run.AddressesEmptied();
        throw;
    }
    if (!done)
        throw EAbort();
    w.AddressesEmptied = run.AddressesEmptied();
    w.ArchiveMails = run.ArchiveMails();
    // Failed and aborted runs have already left by exception, so only a finished run prints the
    // summary.
    if (Summary)
        PrintSummary(*Summary, run);
}

void ImportRunController::CheckPvLog(const std::string& logfileName, const std::string& sourcePassword,
                                     UserPrompts& prompts) {
    // OpenFile may be empty; it is passed on unchanged.
    RunMailLogCheck(logfileName, sourcePassword, prompts, OpenFile);
}

} // namespace zbpv
