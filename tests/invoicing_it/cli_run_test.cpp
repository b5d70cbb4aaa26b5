// zbpv-import's migration on a generated installation found through its Wine prefix.

#include "app/app_folders.h"
#include "app/cli_options.h"
#include "app/import_run_controller.h"
#include "dbaccess/sql_script.h"
#include "platform/platform.h"
#include "tests/support/fb_temp_db.h"
#include "tools/make-sample-installation/sample_installation.h"
#include "tools/make-sample-installation/sample_password.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

namespace zbpv {
namespace {

// Sets up one command-line migration on its own temp folder. The constructor writes a sample
// installation with duplicate numbers under "alt" and creates an embedded target database from the
// schema folder. It then runs the "both" selection once and keeps the exit code in rc, so each
// test starts from a finished first run.
struct CliRun {
    test::TempDir dir;
    TSampleInstallation inst;
    std::string target;
    std::ostringstream out, err;
    int rc = -1;

    explicit CliRun(bool removeSuppliers) {
        TSampleOptions o;
        o.WithDuplicateNumbers = true;
        inst = WriteSampleInstallation(dir.Path() / "alt", o);
        if (removeSuppliers)
            std::filesystem::remove(inst.DataFolder / "Liefer.db");
        target = (dir.Path() / "target.fdb").string();
        TConnectionParams p;
        p.DatabaseName = target;
        CreateTargetDatabase(p, test::SourceSchemaFolder());
        // The same target path stays in target, so a test can call Run again on the migrated
        // database, as OnlyTheBillsOfMaterialsAfterTheMigration does.
        rc = Run({"--select", "both", "--embedded", "--database", target});
    }
    int Run(const std::vector<std::string>& args) {
        // Both streams are cleared on each call so a test reads only the latest run's output;
        // otherwise the second run's check that "Kunden.db" is absent would see the first run's
        // line.
        out.str("");
        err.str("");
        ::setenv("ZBPV_HOME", (dir.Path() / "home").c_str(), 1);
        WinePlatform platform{WinePrefix(inst.WinePrefix)};
        AppFolders folders{dir.Path() / "bin", dir.Path() / "home"};
        std::filesystem::create_directories(folders.programDir);
        std::filesystem::create_directories(folders.homeDir);
        WriteSampleSourcePassword(folders.homeDir); // as the main job has it
        // The input stream is empty, so nothing is typed in; answers a run needs beyond defaults
        // are given with --answer in the arguments.
        std::istringstream in;
        ImportRunController run;
        run.Summary = &out;
        int code = RunWizardCommand(args, platform, folders, run, CliStreams{in, out, err, false, false});
        ::unsetenv("ZBPV_HOME");
        return code;
    }
};

TEST(CliMigration, SampleInstallationWithARefusedRow) {
    if (!test::HaveSchema())
        GTEST_SKIP();
    CliRun r(false);
    EXPECT_EQ(r.rc, 0) << r.err.str();
    const std::string out = r.out.str();
    // A customer number and a tax rate code given twice.
    EXPECT_NE(out.find("2 Datensätze wurden von der Datenbank abgewiesen"), std::string::npos) << out;
    EXPECT_NE(out.find("Abgewiesene Datensätze: 2 ("), std::string::npos) << out;
    // The count is matched with its exact padding after the table name, so a change in the
    // summary's column width fails this check.
    EXPECT_NE(out.find("Kunden.db                   27"), std::string::npos) << out;
    // The refused-rows report lands under the temp home's Log folder, because ZBPV_HOME pointed
    // there during the run.
    EXPECT_NE(out.find(r.dir.Path().string() + "/home/Log/Abgewiesen "), std::string::npos) << out;
    // The settings step's warning is printed and the run goes on to the forms found through the ini.
    EXPECT_NE(r.err.str().find("Key DatevSachbearbeiter nicht gefunden\n"), std::string::npos) << r.err.str();
    EXPECT_NE(out.find("DRUCKFORMULAR               10"), std::string::npos) << out;
    // The address step counts its tables in turns; each is reported once, with its final count.
    std::map<std::string, int> lines;
    std::istringstream in(out);
    // Counts lines by the text before their first ": ", so a table whose progress line were
    // printed more than once would show a count above 1.
    for (std::string line; std::getline(in, line);)
        if (std::size_t colon = line.find(": "); colon != std::string::npos)
            ++lines[line.substr(0, colon)];
    for (const char* table : {"Kunden", "Ansprechpartner", "Gruppen", "Gr.-Zuordnungen", "Lieferanten",
                              "Mitarbeiter", "Kontakte", "Lieferadressen"})
        EXPECT_EQ(lines[table], 1) << table << "\n" << out;
    // The customer table comes first and its line carries the final count, 27 of 27.
    EXPECT_TRUE(out.starts_with("Kunden: 27 von 27\n")) << out;
    // The mail run followed on the same target: the sample's five users are four (one short name twice).
    EXPECT_NE(out.find("PV-Benutzer: 4 von 5"), std::string::npos) << out;
    EXPECT_NE(out.find("BENRECHT"), std::string::npos) << out;
}

TEST(CliMigration, OnlyTheBillsOfMaterialsAfterTheMigration) {
    if (!test::HaveSchema())
        GTEST_SKIP();
    CliRun r(false);
    ASSERT_EQ(r.rc, 0) << r.err.str();
    // Second run on the same target: only the bill-of-materials step, with the question about
    // existing orders answered yes.
    EXPECT_EQ(r.Run({"--select", "invoicing", "--embedded", "--database", r.target, "--answer",
                     "overwrite-orders=yes", "--only", "bill-of-materials"}),
              0)
        << r.err.str();
    const std::string out = r.out.str();
    EXPECT_NE(out.find("Import abgeschlossen"), std::string::npos) << out;
    EXPECT_NE(out.find("Artstlst.db                  3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ARTSTLST                     2\n"), std::string::npos) << out;
    // No "Kunden.db" line shows the address tables were not migrated again in this run and the
    // first run's output was cleared.
    EXPECT_EQ(out.find("Kunden.db"), std::string::npos) << out;
}

TEST(CliMigration, MissingTableNamesStepAndKey) {
    if (!test::HaveSchema())
        GTEST_SKIP();
    CliRun r(true);
    // A missing table ends the command with code 1; err carries the table, the active step and the
    // key being imported.
    EXPECT_EQ(r.rc, 1);
    const std::string err = r.err.str();
    EXPECT_NE(err.find("Liefer.db\" konnte nicht geöffnet werden."), std::string::npos) << err;
    EXPECT_NE(err.find("Active Procedure: ImportKunLfrMab"), std::string::npos) << err;
    EXPECT_NE(err.find("Key to Import: "), std::string::npos) << err;
}

} // namespace
} // namespace zbpv
