/*
 * Implements the widget-free import wizard. Create reads the installed versions, rewrites the page
 * texts for them and loads the options. SetSelection and Next01 lead from the choice page to the
 * paths page, which LayoutPathsPage and FillPathsFromInstallations prepare. Next02 validates the
 * boxes, settles the old tables' password and hands server and database name to dbConnect_ before
 * page 3 shows. Each run step goes through RunController with a RunEnvironment built from this
 * object, the counters and the prompts. Box texts are kept as typed, and Paths turns them into
 * host paths only when asked.
 */
#include "app/wizard_model.h"

#include "app/installations.h"
#include "app/progress.h"
#include "app/user_prompts.h"
#include "dbaccess/paradox/paradox_table.h"
#include "platform/platform.h"
#include "support/ansi.h"
#include "support/datetime.h"
#include "support/format_settings.h"

#include <cstdlib>

namespace zbpv {

namespace wizard_texts {
const char* const TopInfo =
    "<B>Velkaro-Postiverso 3.0</B> und <B>Velkaro-Billora 8.0</B> verwenden eine gemeinsame Datenbank,\n"
    "so dass in beiden Programmen z. B. mit derselben Adressdatenbank gearbeitet wird.\n"
    "\n"
    "Wenn Sie bislang sowohl mit <B>Velkaro-Postiverso 2.0</B> als auch mit <B>Zarvo-Billora 7.0</B> \n"
    "gearbeitet haben, können Sie über dieses Importprogramm die Daten aus beiden \n"
    "Programmen in die neuen Versionen 3.0 bzw. 8.0 übernehmen.\n"
    "\n"
    "<B><C:clMaroon>Legen Sie vor dem Import unbedingt eine Datensicherung an!</C></B>";
const char* const PvImport = "Übernahme von Velkaro-&Postiverso 2.0-Daten nach Velkaro-Postiverso 3.0";
const char* const VbImport = "Übernahme von Zarvo-&Billora 7.0-Daten nach Velkaro-Billora 8.0";
const char* const ZbImportInfo = "Wenn Sie bereits mit Velkaro-Billora 8.0 arbeiten und dort Daten\n"
                                 "importiert oder eingegeben haben, sollten Sie den Import von \n"
                                 "Zarvo-Billora 7.0 nicht durchführen!";
const char* const DirChoice =
    "Bitte geben Sie die Verzeichnispfade Ihrer Zarvo-Billora 7.0-, bzw. Velkaro Postiverso 2.0-\n"
    "Installation, sowie Servername und Datenbankdateiname von Velkaro Billora 8.0 bzw. \n"
    "Velkaro Postiverso 3.0 ein.";
const char* const FirstHint = "Es werden nur diejenigen Adressen übernommen, die noch nicht in\n"
                              "<B>Velkaro %0:s</B> eingelesen wurden.";
const char* const ImportHint = "Wenn beim Import Fehler auftreten, führen Sie bitte in %0:s\n"
                               "eine Datenreorganisation durch (sofern Sie diese nicht schon direkt vor dem\n"
                               "Import gemacht haben).";
const char* const BillOfMaterialsQuestion =
    "Soll der Import der Artikelstücklisten jetzt durchgeführt werden?";
const char* const ImportFinished = "Import abgeschlossen";
} // namespace wizard_texts

namespace {

// Replaces only the first "%0:s" with value, and a pattern without one comes back unchanged. For
// example, FirstHint with value "X 8.0" gets that text where the placeholder stood.
std::string Replace0(std::string_view pattern, std::string_view value) {
    std::string s(pattern);
    std::size_t pos = s.find("%0:s");
    if (pos != std::string::npos) {
        s.replace(pos, 4, value);
    }
    return s;
}

} // namespace

// Scans left to right. At each position a "3.0" or "8.0" appends the version text and skips three
// characters, and anything else copies one character, so inserted text is never scanned again. For
// example, with invoicing 9.1 and mail 4.2, "nach 3.0 bzw. 8.0" becomes "nach 4.2 bzw. 9.1", while
// "2.0" and "7.0" stay as they are.
std::string RewriteCaptionForVersions(std::string_view caption, const ProductVersion& invoicing,
                                      const ProductVersion& mail) {
    std::string mailText = mail.MajorMinor();
    std::string invText = invoicing.MajorMinor();
    std::string out;
    std::size_t i = 0;
    while (i < caption.size()) {
        std::string_view rest = caption.substr(i);
        if (rest.starts_with("3.0")) {
            out += mailText;
            i += 3;
        } else if (rest.starts_with("8.0")) {
            out += invText;
            i += 3;
        } else {
            out += caption[i++];
        }
    }
    return out;
}

// Every text starts in its fixed form. Only Create rewrites the texts for the installed versions,
// so getters called before Create return the fixed texts.
WizardModel::WizardModel(Platform& platform, TPrgData& prgData, AppFolders folders, std::string programName)
    : platform_(platform), folders_(folders), dbConnect_(platform, prgData), options_(folders, programName) {
    topInfo_ = wizard_texts::TopInfo;
    pvCaption_ = wizard_texts::PvImport;
    vbCaption_ = wizard_texts::VbImport;
    zbInfo_ = wizard_texts::ZbImportInfo;
    dirChoice_ = wizard_texts::DirChoice;
    windowCaption_ = BaseCaption;
}

// Resets page 1 and reloads the options. The installed versions must be read before
// UpdateCaptionsForVersions, which compares and inserts them.
void WizardModel::Create(bool cacheDefault) {
    DebugLogFile.reset();
    windowCaption_ = std::string(BaseCaption) + " vom " + DateToStr(EncodeDate(2008, 2, 25));
    dbConnect_.ReadInstalledVersions();
    UpdateCaptionsForVersions();
    selection_ = 0;
    pvImport_ = vbImport_ = false;
    firstHintVisible_ = false;
    page_ = WizardPage::Start;
    AddressesEmptied = false;
    LoadedOptions loaded = options_.LoadOptions(boxes_, cacheDefault);
    // An empty log name from the options leaves any earlier PvLogfileName in place. DebugLogFile,
    // which was reset above, is always replaced.
    if (!loaded.pvLogfileName.empty()) {
        PvLogfileName = loaded.pvLogfileName;
    }
    DebugLogFile = loaded.debugLog;
    useCache_ = loaded.useCache;
    dbConnect_.ConfiguredUser = loaded.dbUser;
    // The environment user is only a fallback, so a DBUser from the options file wins over it.
    if (const char* user = std::getenv("ZBPV_DB_USER"); dbConnect_.ConfiguredUser.empty() && user) {
        dbConnect_.ConfiguredUser = user;
    }
    dbConnect_.ConfiguredPassword = loaded.dbPassword;
    // This read goes through WizardOptionsFile::SourcePassword, which also falls back to
    // ZBPV_SOURCE_PASSWORD.
    sourcePassword_ = options_.SourcePassword();
}

void WizardModel::UpdateCaptionsForVersions() {
    const ProductVersion& inv = dbConnect_.InvoicingVersion;
    const ProductVersion& mail = dbConnect_.MailProductVersion;
    // These are the versions the fixed texts already name, so no rewriting is needed. Any other
    // pair rewrites all five texts.
    if (inv == ProductVersion{8, 0, 0, 0} && mail == ProductVersion{3, 0, 0, 0}) {
        return;
    }
    for (std::string* caption : {&topInfo_, &pvCaption_, &vbCaption_, &zbInfo_, &dirChoice_}) {
        *caption = RewriteCaptionForVersions(*caption, inv, mail);
    }
}

void WizardModel::SetSelection(bool pvImport, bool vbImport) {
    pvImport_ = pvImport;
    vbImport_ = vbImport;
    // The selection is the sum of the box values: invoicing alone gives 1, the mail office alone
    // 16, both 17 and neither 0.
    selection_ = (vbImport ? ImportSelection::Invoicing : 0) + (pvImport ? ImportSelection::MailOffice : 0);
    // The first hint shows only when exactly one product is chosen, and it names that product's
    // target version. With both or neither the hint is hidden and its old text is kept.
    if (selection_ == ImportSelection::Invoicing || selection_ == ImportSelection::MailOffice) {
        std::string product = selection_ == ImportSelection::Invoicing
                                  ? "Billora " + dbConnect_.InvoicingVersion.MajorMinor()
                                  : "Postiverso " + dbConnect_.MailProductVersion.MajorMinor();
        firstHintText_ = Replace0(wizard_texts::FirstHint, product);
        firstHintVisible_ = true;
    } else {
        firstHintVisible_ = false;
    }
}

// Stays on page 1 when nothing is chosen. The layout is set before the filling, and each entry to
// page 2 overwrites the path boxes and the target server and name.
bool WizardModel::Next01() {
    if (selection_ == 0) {
        return false;
    }
    page_ = WizardPage::Paths;
    LayoutPathsPage();
    FillPathsFromInstallations();
    return true;
}

void WizardModel::LayoutPathsPage() {
    // SetSelection only produces 0, 1, 16 or 17, and Next01 rejects 0, so one of the three cases
    // applies. Any other value keeps the earlier captions.
    switch (selection_) {
    case ImportSelection::Invoicing:
        pathsGroupCaption_ = "Quelle: Zarvo-Billora 7.0";
        productText_ = "<B>Zarvo-Billora 7.0</B>";
        mailRowVisible_ = false;
        break;
    case ImportSelection::MailOffice:
        pathsGroupCaption_ = "Quelle: Postiverso 2.0";
        productText_ = "<B>Velkaro Postiverso 2.0</B>";
        mailRowVisible_ = true;
        break;
    case ImportSelection::Both:
        pathsGroupCaption_ = "Quelle: Zarvo-Billora 7.0 und Velkaro Postiverso 2.0";
        productText_ = "<B>Zarvo-Billora 7.0</B> bzw. <B>Velkaro Postiverso 2.0</B>";
        mailRowVisible_ = true;
        break;
    default:
        break;
    }
    // The hint is rebuilt from the product text just set, with its bold mark-up.
    importHintText_ = Replace0(wizard_texts::ImportHint, productText_);
}

void WizardModel::FillPathsFromInstallations() {
    // All four path boxes are cleared, but only the data, mail-data and form paths are refilled
    // from what was found, so the user path stays empty.
    for (WizardBox box :
         {WizardBox::DataPath, WizardBox::MailDataPath, WizardBox::UserPath, WizardBox::FormPath}) {
        boxes_[box].text.clear();
    }
    InstallationPaths found = FindInstallationPaths(platform_, selection_);
    boxes_[WizardBox::DataPath].text = found.dataPath;
    boxes_[WizardBox::MailDataPath].text = found.mailDataPath;
    boxes_[WizardBox::FormPath].text = found.formPath;
    // dbConnect_ needs the selection before LoadTargetSettings, whose server and database name
    // then fill the two target boxes.
    dbConnect_.ImportSelection = selection_;
    dbConnect_.LoadTargetSettings();
    boxes_[WizardBox::DBServer].text = dbConnect_.DBServer;
    boxes_[WizardBox::DBName].text = dbConnect_.DBName;
}

// Only runs when the mail office is included. With ask it loops until an answer opens every table.
// On Cancel it returns a failure with an empty message, so callers show nothing.
std::optional<ValidationFailure> WizardModel::CheckSourcePassword(const PasswordQuestion& ask) {
    if (!ImportSelection::IncludesMailOffice(selection_)) {
        return std::nullopt;
    }
    const ImportPaths paths = Paths();
    const std::string& shown = boxes_[WizardBox::MailDataPath].text;
    // The mail-data folder and the mail office's own tables in the data folder.
    auto locked = [&](const std::string& password) {
        std::vector<std::string> tables;
        auto add = [&](const std::string& folder, const std::vector<std::string>& only) {
            if (folder.empty()) {
                return;
            }
            // A folder that cannot be read adds no tables, so here it counts as unlocked.
            try {
                for (const std::string& name : ParadoxTablesLockedAgainst(folder, password, only)) {
                    tables.push_back(name);
                }
            } catch (const EParadoxError&) {
                // A folder that cannot be read is the run's to report.
            }
        };
        // The mail-data folder is checked in full (empty filter), and the data folder only for
        // three tables. When both boxes name the same folder, the full check already covers those
        // three.
        add(paths.mailDataPath, {});
        if (paths.dataPath != paths.mailDataPath) {
            add(paths.dataPath, {"VP-Benutzer.DB", "BrAnrede.DB", "Aufgaben.DB"});
        }
        return tables;
    };
    // The stored password is tried first, so a correct one from the options, the environment or
    // the command line never leads to a prompt.
    std::vector<std::string> tables = locked(sourcePassword_);
    if (tables.empty()) {
        return std::nullopt;
    }
    if (!ask) {
        // Names the first locked table and the count of the rest: three locked tables give "\"A\"
        // und 2 weitere".
        std::string which = "\"" + tables.front() + "\"";
        if (tables.size() > 1) {
            which += " und " + std::to_string(tables.size() - 1) + " weitere";
        }
        // An empty password means none was given, and a non-empty one means it does not fit. Both
        // messages point to the command-line option.
        if (sourcePassword_.empty()) {
            return ValidationFailure{WizardBox::MailDataPath,
                                     "Die Tabellen der Maildaten (" + which +
                                         ") sind durch ein Kennwort geschützt, das nicht angegeben wurde. "
                                         "Bitte geben Sie es mit --source-password an."};
        }
        return ValidationFailure{WizardBox::MailDataPath,
                                 "Das angegebene Kennwort passt nicht zu den Tabellen der Maildaten (" +
                                     which +
                                     "). Bitte geben Sie das richtige Kennwort mit --source-password an."};
    }
    // The box text is shown rather than the host path, so the user sees the folder as entered.
    std::string text = "Die Tabellen von Velkaro Postiverso 2.0 im Verzeichnis \"" + shown +
                       "\" sind durch ein Kennwort geschützt.\n\nBitte geben Sie das Kennwort ein:";
    for (;;) {
        std::optional<std::string> answer = ask(text);
        if (!answer) {
            return ValidationFailure{WizardBox::MailDataPath, ""};
        }
        // Answers arrive in UTF-8, but the stored password is Windows-1252, so the answer is
        // converted before it is tested. An empty answer is never accepted and leads to the
        // wrong-password text.
        std::string ansi = Utf8ToAnsi(*answer);
        if (!ansi.empty() && locked(ansi).empty()) {
            // The accepted answer replaces the stored password, which later serves the run and the
            // log check.
            sourcePassword_ = std::move(ansi);
            return std::nullopt;
        }
        text = "Das Kennwort ist nicht richtig.\n\nBitte geben Sie das Kennwort für die Tabellen im "
               "Verzeichnis \"" +
               shown + "\" ein:";
    }
}

// Order matters. The boxes are validated first, then the password, and only then does dbConnect_
// receive the server and name and configure both factories. Any failure returns before these steps
// and leaves page_ on Paths.
std::optional<ValidationFailure> WizardModel::Next02(const PasswordQuestion& ask) {
    auto failure = ValidatePathsPage(selection_, boxes_, dbConnect_.InvoicingVersion,
                                     dbConnect_.MailProductVersion, platform_);
    if (failure) {
        return failure;
    }
    if ((failure = CheckSourcePassword(ask))) {
        return failure;
    }
    dbConnect_.SetServer(boxes_[WizardBox::DBServer].text);
    dbConnect_.DBName = boxes_[WizardBox::DBName].text;
    dbConnect_.ConfigureDbxConnection(DBXProviderFactory.Connection());
    dbConnect_.ConfigureIboConnection(IBOProviderFactory.Connection());
    const std::string& data = boxes_[WizardBox::DataPath].text;
    // Invoicing alone has one source line. With the mail office a second source line is added, and
    // header1_ gets a blank line so its labels line up with header2_'s lines.
    if (selection_ == ImportSelection::Invoicing) {
        header1_ = "Datenübernahme von:  \nnach:  ";
        header2_ = "<C:clMaroon>" + data + "</C>\n<C:clNavy>" + dbConnect_.ConnectionString() + "</C>.";
    } else {
        header1_ = "Datenübernahme von:  \n\nnach:  ";
        header2_ = "<C:clMaroon>" + data + "</C>\n<C:clMaroon>" + boxes_[WizardBox::MailDataPath].text +
                   "</C>\n<C:clNavy>" + dbConnect_.ConnectionString() + "</C>.";
    }
    page_ = WizardPage::Import;
    return std::nullopt;
}

// An empty message comes from Cancel in the password question, so no error box follows it.
std::optional<ValidationFailure> WizardModel::Next02(UserPrompts& prompts) {
    auto failure = Next02([&](const std::string& text) { return prompts.AskPassword(text); });
    if (failure && !failure->message.empty()) {
        prompts.ShowError(failure->message);
    }
    return failure;
}

// Start has no earlier page, so Back there does nothing.
void WizardModel::Back() {
    if (page_ == WizardPage::Import) {
        page_ = WizardPage::Paths;
    } else if (page_ == WizardPage::Paths) {
        page_ = WizardPage::Start;
    }
}

// Changed informs the form, because these flags change during a run rather than through a call the
// form made.
void WizardModel::DisableRunControls() {
    actions_.cache = false;
    actions_.back = false;
    actions_.import = false;
    actions_.checkPvLog = false;
    Changed();
}

// Only the log check comes back. Back, Import and the cache box stay disabled.
void WizardModel::EnableLogCheckAfterRun() {
    actions_.checkPvLog = true;
    Changed();
}

// Ignored outside page 3 or while the run has Import disabled, so a click during a run starts
// nothing.
void WizardModel::StartImport(RunController& run, ImportCounters& counters, UserPrompts& prompts) {
    if (page_ != WizardPage::Import || !actions_.import) {
        return;
    }
    RunEnvironment env{*this, counters, prompts};
    run.RunImport(env);
}

bool WizardModel::HandleKey(char key, bool shift, bool alt, bool ctrl, RunController& run,
                            ImportCounters& counters, UserPrompts& prompts) {
    // Takes only Shift+Alt+Ctrl with S or s on page 3. Every other key returns false and is left
    // to the form.
    if (page_ != WizardPage::Import || !(shift && alt && ctrl) || (key != 'S' && key != 's')) {
        return false;
    }
    // Only Yes runs the step, with Yes as the default answer. No and Cancel still report the key
    // as taken.
    if (prompts.AskYesNoCancel("import-bill-of-materials", wizard_texts::BillOfMaterialsQuestion) ==
        PromptAnswer::Yes) {
        RunEnvironment env{*this, counters, prompts};
        run.RunBillOfMaterials(env);
        prompts.ShowInformation(wizard_texts::ImportFinished);
    }
    return true;
}

void WizardModel::CheckPvLog(RunController& run, UserPrompts& prompts) const {
    run.CheckPvLog(PvLogfileName, sourcePassword_, prompts);
}

ImportPaths WizardModel::Paths() const {
    auto host = [&](WizardBox box) {
        const std::string& text = boxes_[box].text;
        // Empty boxes skip HostPath and stay empty, which lets CheckSourcePassword's empty-folder
        // test still work.
        return text.empty() ? text : platform_.HostPath(text);
    };
    return {host(WizardBox::DataPath), host(WizardBox::MailDataPath), host(WizardBox::UserPath),
            host(WizardBox::FormPath)};
}

void WizardModel::SaveOptions() {
    options_.SaveOptions(boxes_, useCache_);
}

// Lines are joined with CR LF. With no active procedure and no key text the message comes back
// unchanged.
std::string WizardModel::AppendExceptionContext(std::string_view message, std::string_view keyText) const {
    std::string result(message);
    if (!ActiveProcedure.empty()) {
        result += "\r\nActive Procedure: " + ActiveProcedure;
    }
    if (!keyText.empty()) {
        result += "\r\nKey to Import: " + std::string(keyText);
    }
    return result;
}

} // namespace zbpv
