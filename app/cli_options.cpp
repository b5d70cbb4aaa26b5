/*
 * Turns the zbpv-import command line into the wizard's page choices and drives the same
 * WizardModel through its pages without a window. ParseWizardOptions reads the arguments into
 * CliWizardOptions. RunWizardCommand then creates the wizard, sets the selection, runs page 1 and
 * overwrites the path boxes with the given options. After that it either prints the boxes or
 * validates page 2 and starts the run, with CliPrompts answering the run's questions. Bad options
 * and a failed page 2 end with ExitUsage; an aborted or failing run ends with ExitFailure, and a
 * failing run also gets an error report from ReportFailure.
 */
#include "app/cli_options.h"

#include "app/app_folders.h"
#include "app/cli_progress.h"
#include "app/cli_prompts.h"
#include "app/prg_data.h"
#include "app/progress.h"
#include "app/run_controller.h"
#include "app/wizard_model.h"
#include "platform/platform.h"
#include "support/ansi.h"
#include "support/error_report.h"
#include "support/errors.h"
#include "support/format_settings.h"
#include "support/logfile.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zbpv {

namespace {

// These options take a value, either attached as "--name=value" or as the next argument; every
// other option is a flag.
const char* const kValueOptions[] = {"--select", "--data",     "--mail-data", "--user", "--forms",
                                     "--server", "--database", "--answer",    "--source-password", "--only"};
// Flags are matched against the whole argument, so "--yes=1" is not a wizard option for
// IsWizardOption, and the parser refuses it.
const char* const kFlagOptions[] = {"--embedded",       "--no-cache", "--yes",
                                    "--print-settings", "--verbose",  "-v"};

bool IsValueOption(std::string_view name) {
    return std::find(std::begin(kValueOptions), std::end(kValueOptions), name) != std::end(kValueOptions);
}

// Removes the CR of each CR LF so that report texts break a line only once on a terminal: "a\r\nb"
// becomes "a\nb". Each search starts again from the front, and a lone CR or LF stays as it is.
std::string TerminalLines(std::string text) {
    for (std::size_t pos; (pos = text.find("\r\n")) != std::string::npos;) {
        text.erase(pos, 1);
    }
    return text;
}

// The message with the wizard's context lines on standard error, the full report into the report
// file, and where that file is.
void ReportFailure(const std::exception& e, const WizardModel& wizard, const CliProgressView& view,
                   std::ostream& err) {
    // Uses the process's running exception manager when there is one; otherwise a local manager
    // with the application title and build stamp exists only for this call.
    TExceptionManager* running = TExceptionManager::Instance();
    std::optional<TExceptionManager> own;
    if (!running) {
        own.emplace(WizardModel::ApplicationTitle);
        own->SetBuildTimeStamp(ZBPV_COMPILE_TIME_STAMP());
    }
    TExceptionManager& manager = running ? *running : *own;
    // While StartReport runs, the message gets the wizard's context and the key the progress view
    // shows, which is the record being read when the run failed.
    manager.SetOnException([&](void*, const std::exception&, std::string& message) {
        message = wizard.AppendExceptionContext(message, view.KeyText());
    });
    TErrorReport report = manager.StartReport(nullptr, e);
    // The handler holds the caller's wizard and view by reference, so it is removed before they
    // can go out of scope while the manager, possibly the process-wide one, lives on.
    manager.SetOnException(nullptr);
    // The short message reaches the user before CompleteReport gathers the full report text.
    err << TerminalLines(report.Message) << "\n";
    manager.CompleteReport(report);
    // If saving the report fails, its message is printed instead of the saved-report line, so
    // reporting never throws to the caller.
    try {
        err << TerminalLines(SavedReportMessage(SaveErrorReport(report.ReportText()))) << "\n";
    } catch (const std::exception& saveFailure) {
        err << TerminalLines(saveFailure.what()) << "\n";
    }
}

} // namespace

// Value options also match with an attached value: "--data=/srv/x" is cut to "--data" before the
// lookup.
bool IsWizardOption(std::string_view arg) {
    std::string_view name = arg.substr(0, arg.find('='));
    return IsValueOption(name) ||
           std::find(std::begin(kFlagOptions), std::end(kFlagOptions), arg) != std::end(kFlagOptions);
}

// One string with every line ending in a newline, ready to append to the command's help.
const char* WizardOptionsHelp() {
    return "  --select invoicing|mail|both   was übernommen wird (Seite 1 des Assistenten)\n"
           "  --data PFAD                    Datenverzeichnis (Vorgabe: aus der alten Installation)\n"
           "  --mail-data PFAD               Maildatenverzeichnis\n"
           "  --user PFAD                    Benutzerverzeichnis\n"
           "  --forms PFAD                   Formularverzeichnis\n"
           "  --server HOST                  DB-Server (leer: localhost)\n"
           "  --database PFAD                DB-Name, die Datenbankdatei auf dem Server\n"
           "  --embedded                     --database ohne Server im eigenen Prozess öffnen\n"
           "  --no-cache                     ohne Beschleunigung durch Speichercache\n"
           "  --source-password TEXT         Kennwort der alten Mail-Tabellen (Vorgabe: aus der\n"
           "                                 Optionsdatei oder ZBPV_SOURCE_PASSWORD)\n"
           "  --answer NAME=yes|no           Antwort auf eine Frage vorgeben (mehrfach): overwrite-orders,\n"
           "                                 archive-mails, empty-addresses, empty-addresses-confirm,\n"
           "                                 continue-forms\n"
           "  --yes                          jede Frage mit Ja beantworten\n"
           "  --print-settings               zeigen, was Seite 2 anzeigen würde, und beenden\n"
           "  -v, --verbose                  auch den eingelesenen Datensatz zeigen (im Terminal laufend,\n"
           "                                 sonst höchstens alle 10 Sekunden eine Zeile)\n"
           "  --only bill-of-materials       nur die Artikelstücklisten übernehmen (Strg+Alt+Umschalt+S)\n";
}

CliWizardOptions ParseWizardOptions(const std::vector<std::string>& args) {
    CliWizardOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // The name is the whole argument unless an argument starting with "--" contains "=":
        // "--user=/home/a" splits into "--user" and "/home/a". A single-dash "-v=1" stays whole
        // and ends up as an unknown option.
        std::string name = arg, value;
        bool hasValue = false;
        if (std::size_t eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        if (IsValueOption(name)) {
            if (!hasValue) {
                // Without "=", the value is the next argument, whatever it looks like: "--data
                // --yes" sets the data path to "--yes" and consumes that argument.
                if (i + 1 >= args.size()) {
                    throw Exception("Zur Option " + name + " fehlt der Wert.");
                }
                value = args[++i];
            }
        } else if (hasValue) {
            throw Exception("Die Option " + name + " hat keinen Wert.");
        }
        // A repeated option overwrites the earlier one: the last --select or path wins.
        if (name == "--select") {
            if (value == "invoicing") {
                o.selection = 1;
            } else if (value == "mail") {
                o.selection = 16;
            } else if (value == "both") {
                o.selection = 17;
            } else {
                throw Exception("Ungültige Auswahl \"" + value +
                                "\": erlaubt sind invoicing, mail und both.");
            }
        } else if (name == "--data") {
            o.dataPath = value;
        } else if (name == "--mail-data") {
            o.mailDataPath = value;
        } else if (name == "--user") {
            o.userPath = value;
        } else if (name == "--forms") {
            o.formPath = value;
        } else if (name == "--server") {
            o.server = value;
        } else if (name == "--database") {
            o.database = value;
        } else if (name == "--source-password") {
            o.sourcePassword = value;
        } else if (name == "--answer") {
            // The question name is case-sensitive and the answer is lowercased, so
            // "archive-mails=YES" is accepted. Without "=" the answer is empty and is refused. For
            // one question the last --answer counts, and answers to different questions
            // accumulate.
            std::size_t eq = value.find('=');
            std::string question = value.substr(0, eq);
            std::string answer = eq == std::string::npos ? "" : AnsiLowerCase(value.substr(eq + 1));
            auto known = KnownQuestionNames();
            if (std::find(known.begin(), known.end(), question) == known.end()) {
                throw Exception("Unbekannte Frage \"" + question + "\" bei --answer.");
            }
            if (answer != "yes" && answer != "no") {
                throw Exception("Die Antwort auf \"" + question + "\" muss yes oder no lauten.");
            }
            o.answers[question] = answer == "yes";
        } else if (name == "--only") {
            if (value != "bill-of-materials") {
                throw Exception("Ungültiger Wert \"" + value +
                                "\" bei --only: erlaubt ist bill-of-materials.");
            }
            o.onlyBillOfMaterials = true;
        } else if (name == "--embedded") {
            o.embedded = true;
        } else if (name == "--no-cache") {
            o.noCache = true;
        } else if (name == "--yes") {
            o.yesToAll = true;
        } else if (name == "--print-settings") {
            o.printSettings = true;
        } else if (name == "--verbose" || name == "-v") {
            o.verbose = true;
        } else {
            // The message shows the whole argument, including any attached value.
            throw Exception("Unbekannte Option " + arg + ".");
        }
    }
    // Checked only after all arguments, so --select may appear anywhere, and even --print-settings
    // needs it.
    if (!o.selection) {
        throw Exception("Bitte wählen Sie mit --select, welche Daten Sie übernehmen möchten "
                        "(invoicing, mail oder both).");
    }
    return o;
}

int RunWizardCommand(const std::vector<std::string>& args, Platform& platform, const AppFolders& folders,
                     RunController& run, CliStreams s) {
    // A parse error is printed without an error report and ends with ExitUsage before any wizard
    // object is built.
    CliWizardOptions o;
    try {
        o = ParseWizardOptions(args);
    } catch (const Exception& e) {
        s.err << e.what() << "\n";
        return ExitUsage;
    }
    TPrgData prgData(platform, folders);
    WizardModel wizard(platform, prgData, folders, "zbpv-import");
    CliProgressOptions viewOptions;
    viewOptions.terminal = s.terminalOut;
    viewOptions.verbose = o.verbose;
    viewOptions.width = s.terminalWidth;
    // Progress goes to standard output, updated in place on a terminal and fitted to its width;
    // the counters format numbers with the global thousands separator.
    CliProgressView view(s.out, viewOptions);
    ImportCounters counters(view, GlobalFormatSettings().thousandSeparator);
    try {
        wizard.Create();
        if (wizard.DebugLogFile) {
            // A shared_ptr inside the callback keeps the log file open after this block ends, for
            // as long as the counters hold the callback.
            auto log = std::make_shared<TosLogfile>(wizard.DebugLogFile->string());
            counters.DebugLog = [log](const std::string& line) {
                log->Add(line);
            };
        }
        if (o.sourcePassword) {
            // The option is UTF-8; the wizard receives it converted to ANSI text.
            wizard.SetSourcePassword(Utf8ToAnsi(*o.sourcePassword));
        }
        wizard.SetUseCache(!o.noCache);
        wizard.SetSelection(ImportSelection::IncludesMailOffice(*o.selection),
                            ImportSelection::IncludesInvoicing(*o.selection));
        // Page 1 runs with the selection already set. The path boxes are written only afterwards,
        // so a given option replaces the box text and an absent option leaves the box as Next01
        // left it.
        wizard.Next01();
        WizardBoxes& boxes = wizard.Boxes();
        auto apply = [&](WizardBox box, const std::optional<std::string>& value) {
            if (value) {
                boxes[box].text = *value;
            }
        };
        apply(WizardBox::DataPath, o.dataPath);
        apply(WizardBox::MailDataPath, o.mailDataPath);
        apply(WizardBox::UserPath, o.userPath);
        apply(WizardBox::FormPath, o.formPath);
        apply(WizardBox::DBServer, o.server);
        apply(WizardBox::DBName, o.database);
        // The settings are printed before page 2 validates anything, so paths that would fail
        // still show. Folder boxes are shown as host paths, empty ones stay empty, and server and
        // database name are printed as typed.
        if (o.printSettings) {
            auto folder = [&](WizardBox box) {
                const std::string& t = boxes[box].text;
                return t.empty() ? t : platform.HostPath(t);
            };
            s.out << "DataPath=" << folder(WizardBox::DataPath) << "\n"
                  << "MailDataPath=" << folder(WizardBox::MailDataPath) << "\n"
                  << "UserPath=" << folder(WizardBox::UserPath) << "\n"
                  << "FormPath=" << folder(WizardBox::FormPath) << "\n"
                  << "DBServer=" << boxes[WizardBox::DBServer].text << "\n"
                  << "DBName=" << boxes[WizardBox::DBName].text << "\n"
                  << "InvoicingVersion=" << wizard.DBConnect().InvoicingVersion.ToString() << "\n"
                  << "MailProductVersion=" << wizard.DBConnect().MailProductVersion.ToString() << "\n";
            return ExitOk;
        }
        // Set only on the way to Next02, after the print branch has returned.
        wizard.DBConnect().Embedded = o.embedded;
        // A failed validation of page 2 is a usage error and produces no error report.
        if (auto failure = wizard.Next02()) {
            s.err << failure->message << "\n";
            return ExitUsage;
        }
        CliPrompts prompts(s.in, s.out, s.err, s.interactive);
        prompts.answers = o.answers;
        prompts.yesToAll = o.yesToAll;
        if (o.onlyBillOfMaterials) {
            prompts.answers["import-bill-of-materials"] = true; // asked by the shortcut, chosen here
            // Replays the 'S' key with all three modifier flags set, the same path the wizard's
            // shortcut takes, instead of StartImport.
            wizard.HandleKey('S', true, true, true, run, counters, prompts);
        } else {
            wizard.StartImport(run, counters, prompts);
        }
        // Every exit path flushes the view first, so a pending progress line is complete before
        // the result or error text follows.
        view.Flush();
        return ExitOk;
    } catch (const EAbort&) {
        view.Flush();
        s.err << "Der Import wurde abgebrochen.\n";
        return ExitFailure;
    } catch (const std::exception& e) {
        view.Flush();
        ReportFailure(e, wizard, view, s.err);
        return ExitFailure;
    }
}

int RunWizardCommand(const std::vector<std::string>& args, RunController& run) {
    // Questions need a terminal on both standard input and standard error; a redirected standard
    // output only turns off in-place progress.
    bool interactive = ::isatty(0) && ::isatty(2);
    CliStreams streams{std::cin, std::cout, std::cerr, interactive, ::isatty(1) != 0};
    // The width comes from the terminal only when standard output is one and reports a nonzero
    // column count; otherwise the CliStreams default of 80 stays.
    if (winsize size{}; streams.terminalOut && ::ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        streams.terminalWidth = size.ws_col;
    }
    return RunWizardCommand(args, CurrentPlatform(), AppFolders::FromProcess(), run, streams);
}

} // namespace zbpv
