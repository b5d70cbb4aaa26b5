// zbpv-import --check-log: the log check of page 3 on the command line.

#include "tests/support/fb_temp_db.h"
#include "tests/support/old_mail_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zbpv {
namespace {

// Runs the command-line program with its program folder in `home`; its exit code.
int RunCli(const std::filesystem::path& home, const std::string& args, const std::string& out = "/dev/null") {
    // ZBPV_HOME is set only in the environment of this shell command, and both stdout and stderr
    // go to `out`.
    std::string cmd =
        "ZBPV_HOME=" + home.string() + " " ZBPV_BINARY_DIR "/bin/zbpv-import " + args + " >" + out + " 2>&1";
    int rc = std::system(cmd.c_str());
    // A program killed by a signal, or one that never ran, gives -1 instead of an exit code.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(CheckLogCli, WritesTheFindingsIntoTheGivenLog) {
    test::TempDir dir;
    const std::string mail = (dir.Path() / "MailDaten").string();
    std::filesystem::create_directories(mail);
    // A mail table with only the LfdNr and Benutzer fields holds record 1002 of user 2, the number
    // that the log entry below names.
    TParadoxWriter w = test::OldTableWriter("MailAusgang.DB", test::OldMailLayout(), {"LfdNr", "Benutzer"});
    w.SetKeyFields(1);
    w.Append({Variant(1002), Variant(2)});
    w.Write(mail);
    const auto log = dir.Path() / "Log.txt";
    // The log follows the import's own format with CRLF line ends: the mail folder line, the
    // heading, the column header, an 82-character rule and one unresolved link pointing at 1002.
    std::ofstream(log, std::ios::binary)
        << "MailDir: " << mail
        << "\r\n\r\nFolgende E-Mail-Verknüpfungen konnten nicht gefunden werden.\r\n\r\n"
        << "Originaltabelle       | Lfdnr       | Verknüpfung          | Lfdnr der Verknüpfung\r\n"
        << std::string(82, '=') << "\r\n"
        << "MailAusgang.DB                   42   LfdNrAntwort                  1002\r\n";

    const std::string out = (dir.Path() / "out.txt").string();
    // On failure, the program's captured output is shown.
    EXPECT_EQ(RunCli(dir.Path() / "home", "--check-log " + log.string(), out), 0) << ReadFile(out);
    // The check writes its finding for 1002 back into the same log file, naming the table and the
    // user who own the record.
    EXPECT_NE(ReadFile(log).find(
                  "1002              Original-Datensatz wurde gefunden. Tabelle: \"MailAusgang.DB \"  "
                  "Benutzer.Nr: 2\r\n"),
              std::string::npos)
        << ReadFile(log);
    EXPECT_NE(ReadFile(out).find("Die Überprüfung der Logdatei ist abgeschlossen."), std::string::npos);
    EXPECT_NE(ReadFile(out).find("Logdatei: " + log.string()), std::string::npos) << ReadFile(out);

    // Exit code 1 for a log that does not exist, and 2 for too many arguments.
    EXPECT_EQ(RunCli(dir.Path() / "home", "--check-log " + (dir.Path() / "fehlt.txt").string()), 1);
    EXPECT_EQ(RunCli(dir.Path() / "home", "--check-log a b"), 2);
}

} // namespace
} // namespace zbpv
