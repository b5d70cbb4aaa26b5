// zbpv-import: the command-line front end. For now it creates a fresh target database and lists what
// a target database holds.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_folders.h"
#include "app/cli_options.h"
#include "app/cli_prompts.h"
#include "app/import_run_controller.h"
#include "app/mail_run.h"
#include "app/wizard_options.h"
#include "dbaccess/fb_api.h"
#include "dbaccess/fb_statement.h"
#include "dbaccess/provider.h"
#include "dbaccess/sql_script.h"
#include "support/ansi.h"
#include "support/errors.h"

namespace {

using namespace zbpv;

// The text printed by --help; Run appends the wizard's own option help after it.
const char* kHelp = R"(Aufruf: zbpv-import [OPTION]

Import von ZB7 + PV2: überträgt die Daten von Zarvo-Billora 7.0 und Velkaro-Postiverso 2.0
in die Firebird-Datenbank von Velkaro-Billora 8.0 und Velkaro-Postiverso 3.0.

Optionen:
  --create-target ZIEL  legt eine neue, leere Zieldatenbank aus den Skripten in schema/ an
                        (eine vorhandene Datei wird nicht überschrieben)
  --list-target ZIEL    zeigt die Tabellen der Zieldatenbank mit ihrer Zeilenzahl
  --check-log [DATEI]   prüft die Logdatei des Postiverso-Imports (Vorgabe: Log.txt im
                        Programmordner) und schreibt die Ergebnisse hinter die Einträge
  --help                zeigt diese Hilfe
  --version             zeigt die Programmversion

ZIEL ist ein Dateipfad (eingebettete Datenbank) oder Server:Pfad (Firebird-Server über TCP,
auch Server/Port:Pfad). Benutzer und Passwort kommen aus den Umgebungsvariablen
ZBPV_DB_USER und ZBPV_DB_PASSWORD (ersatzweise ISC_USER und ISC_PASSWORD).

Rückgabewerte: 0 Erfolg, 1 Fehler, 2 ungültige Argumente.
)";

// Reads the /proc/self/exe link; if that fails the empty path is returned, so each candidate in
// SchemaFolder built from it becomes a path relative to the working directory.
std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p.parent_path();
}

// Candidates in this order: next to the executable, one folder up, an installed share layout, then
// the source tree's schema folder compiled in through ZBPV_SOURCE_ROOT; CreateTarget treats an
// empty result as not found.
std::filesystem::path SchemaFolder() {
    std::filesystem::path exe = ExecutableFolder();
    return FindSchemaFolder({exe / "schema", exe / ".." / "schema", exe / ".." / "share" / "zbpv" / "schema",
                             std::filesystem::path(ZBPV_SOURCE_ROOT) / "schema"});
}

// Returns 1 on refusal; errors thrown while the database is built reach Run's catch and also end
// in 1.
int CreateTarget(const std::string& target) {
    TConnectionParams params = ParseConnectionTarget(target);
    // Only a local target is checked for an existing file; with a server name the path lies on the
    // server.
    if (params.ServerName.empty() && std::filesystem::exists(params.DatabaseName)) {
        std::cerr << "Die Datei \"" << params.DatabaseName
                  << "\" existiert bereits und wird nicht überschrieben.\n";
        return 1;
    }
    std::filesystem::path schema = SchemaFolder();
    if (schema.empty()) {
        std::cerr << "Die SQL-Skripte der Zieldatenbank (schema/*.sql) wurden nicht gefunden.\n";
        return 1;
    }
    CreateTargetDatabase(params, schema);
    std::cout << "Zieldatenbank angelegt: " << target << "\n";
    return 0;
}

// The system flag filter leaves out system tables and the null view BLR leaves out views, so only
// user tables are listed.
int ListTarget(const std::string& target) {
    TKVDBDBXProviderFactory factory;
    factory.Connection().Params = ParseConnectionTarget(target);
    // As in CreateTarget, only a local path is checked; for a server target existence is left to
    // the connection.
    if (factory.ServerName().empty() && !std::filesystem::exists(factory.DatabaseName())) {
        std::cerr << "Die Datenbank \"" << target << "\" existiert nicht.\n";
        return 1;
    }
    TKVDBProvider provider(&factory);
    auto tables = provider.CreateQuery("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null "
                                       "order by 1",
                                       false);
    std::vector<std::string> names;
    for (tables->DataSet().Open(); !tables->DataSet().Eof(); tables->DataSet().Next())
        names.push_back(tables->DataSet().Fields(0).AsString());
    // Names are padded to the longest one, at least 5 characters, before conversion to UTF-8, so
    // the width counts the bytes of the unconverted name; e.g. names A and KUNDEN give width 6.
    size_t width = 5;
    for (const auto& n : names)
        width = std::max(width, n.size());
    for (const auto& n : names) {
        // Each table gets its own count query; the name is quoted exactly as read so mixed-case
        // names still match.
        auto count = provider.CreateQuery("select count(*) from \"" + n + "\"", false);
        count->DataSet().Open();
        std::string text = n;
        text.resize(width, ' ');
        std::cout << AnsiToUtf8(text) << "  " << count->DataSet().Fields(0).AsInteger() << "\n";
    }
    std::cout << names.size() << " Tabellen\n";
    return 0;
}

// The log check of page 3: the findings go into the file, the file's path to standard output.
int CheckLog(const std::string& file) {
    // Log check result output: the findings are written into the log file and its path is printed
    // to standard output.
    CliPrompts prompts(std::cin, std::cout, std::cerr, false);
    std::string checked;
    // The old tables are searched with the password a run would use (options file, environment).
    const std::string password = WizardOptionsFile(AppFolders::FromProcess(), "zbpv-import").SourcePassword();
    // The callback prints the path actually checked; `checked` receives it as well, so the error
    // below names the default file when no file was given.
    TMailLogCheck result = RunMailLogCheck(
        file, password, prompts, [](const std::string& path) { std::cout << "Logdatei: " << path << "\n"; },
        &checked);
    // Only a missing log is an error; every other result ends with 0.
    if (result == TMailLogCheck::NoLog) {
        std::cerr << "Die Logdatei \"" << checked << "\" gibt es nicht.\n";
        return 1;
    }
    return 0;
}

// Returns 2, the exit code the help text gives for invalid arguments.
int Usage(const std::string& problem) {
    std::cerr << "zbpv-import: " << problem << "\n"
              << "Aufruf: zbpv-import --help | --version | --create-target ZIEL | --list-target ZIEL | "
                 "--check-log [DATEI]\n";
    return 2;
}

} // namespace

int Run(const std::vector<std::string>& args);

int main(int argc, char** argv) {
    int rc = Run(std::vector<std::string>(argv + 1, argv + argc));
    // The embedded engine's threads end before the process does.
    fb::ShutdownClient();
    return rc;
}

// A wizard option anywhere among the arguments takes precedence over the first-argument dispatch
// below.
int Run(const std::vector<std::string>& args) {
    if (args.empty())
        return Usage("keine Option angegeben");
    const std::string& opt = args[0];
    if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return IsWizardOption(a); })) {
        ImportRunController run;
        run.Summary = &std::cout; // rows read and written per table
        return RunWizardCommand(args, run);
    }
    try {
        // --help and --version accept no further arguments.
        if (opt == "--help" || opt == "-h") {
            if (args.size() != 1)
                return Usage("zu viele Argumente");
            std::cout << kHelp << "\nDer Assistent (Seiten 1 und 2 des Programms, dann der Import):\n"
                      << WizardOptionsHelp();
            return 0;
        }
        if (opt == "--version") {
            if (args.size() != 1)
                return Usage("zu viele Argumente");
            std::cout << "zbpv-import " << ZBPV_VERSION << "\n";
            return 0;
        }
        if (opt == "--check-log") {
            if (args.size() > 2)
                return Usage("die Option --check-log nimmt höchstens eine Datei");
            // An empty string stands for no file given, leaving the choice of the default log to
            // RunMailLogCheck.
            return CheckLog(args.size() == 2 ? args[1] : "");
        }
        if (opt == "--create-target" || opt == "--list-target") {
            // An empty target string counts as missing.
            if (args.size() != 2 || args[1].empty())
                return Usage("die Option " + opt + " braucht genau ein Ziel");
            return opt == "--create-target" ? CreateTarget(args[1]) : ListTarget(args[1]);
        }
        return Usage("unbekannte Option \"" + opt + "\"");
    } catch (const std::exception& e) {
        std::cerr << "zbpv-import: " << e.what() << "\n";
        return 1;
    }
}
