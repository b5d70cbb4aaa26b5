// The password of the old mail-office tables: where it comes from, in which order, and the check on
// leaving page 2 (the password question of the desktop, the refusal of the command line).

#include "app/cli_options.h"
#include "app/prg_data.h"
#include "app/run_controller.h"
#include "app/wizard_model.h"
#include "dbaccess/paradox/paradox_table.h"
#include "mailimport/passwords.h"
#include "tests/support/paradox_writer.h"

#include "fixture.h"

#include <cstdlib>
#include <deque>
#include <sstream>

namespace zbpv {
namespace {

// RunController that counts import runs and records the source password the wizard holds when the
// import starts, so a test sees which source won.
class PasswordRun : public RunController {
public:
    void RunImport(RunEnvironment& env) override {
        ++runs;
        password = env.wizard.SourcePassword();
    }
    void RunBillOfMaterials(RunEnvironment&) override {}
    void CheckPvLog(const std::string&, const std::string&, UserPrompts&) override {}
    int runs = 0;
    std::string password;
};

class SourcePasswordTest : public test::PrefixFixture {
protected:
    // Clears the variable so the host environment cannot supply a password, then builds a data
    // folder and a mail folder.
    void SetUp() override {
        PrefixFixture::SetUp();
        ::unsetenv("ZBPV_SOURCE_PASSWORD");
        WriteC("alt/daten/Kunden.DB", "");
        fs::create_directories(HostC("alt/mail"));
        TParadoxWriter w("MailEingang.DB");
        // The only protected table, so the messages are expected to name MailEingang.DB.
        w.AddField("ID", PxFieldType::Long).SetKeyFields(1).SetPassword("geheim");
        w.Append({1});
        w.Write(HostC("alt/mail"));
        TParadoxWriter open("Texte.DB"); // unprotected tables beside it do not count
        open.AddField("ID", PxFieldType::Long);
        open.Write(HostC("alt/mail"));
    }
    // Undoes state that outlives the fixture: the environment variable and the Paradox passwords
    // registered during the test.
    void TearDown() override {
        ::unsetenv("ZBPV_SOURCE_PASSWORD");
        ParadoxClearPasswords();
        PrefixFixture::TearDown();
    }
    // Writes <program>.ini in the home folder with a [Main] section; the wizard reads
    // zbpv-wizard.ini and the command line zbpv-import.ini.
    void Options(const std::string& program, const std::string& main) {
        WriteFile(folders_.homeDir / (program + ".ini"), "[Main]\r\n" + main);
    }
    // prg_ keeps the TPrgData alive beside the model; each call replaces it.
    std::unique_ptr<WizardModel> Make() {
        prg_ = std::make_unique<TPrgData>(*platform_, folders_);
        auto m = std::make_unique<WizardModel>(*platform_, *prg_, folders_, "zbpv-wizard");
        m->Create();
        return m;
    }
    // Page 2 of a mail-office run filled with the sample folders.
    void ToPageTwo(WizardModel& m, bool mail = true) {
        m.SetSelection(mail, true);
        // Next01 must succeed before the page-2 boxes can be filled.
        ASSERT_TRUE(m.Next01());
        m.Boxes()[WizardBox::DataPath].text = HostC("alt/daten");
        m.Boxes()[WizardBox::MailDataPath].text = HostC("alt/mail");
        // Server and database name are filled in so Next02 gets past the database-name check and
        // reaches the password check.
        m.Boxes()[WizardBox::DBServer].text = "fb";
        m.Boxes()[WizardBox::DBName].text = "/x.fdb";
    }
    // Clears err_ so each check sees only this run's messages, and appends the three path options
    // so callers pass only selection and password.
    int Cli(std::vector<std::string> args) {
        err_.str("");
        std::istringstream in;
        std::ostringstream out;
        for (const std::string& a : {std::string("--data"), HostC("alt/daten"), std::string("--mail-data"),
                                     HostC("alt/mail"), std::string("--database"), std::string("/x.fdb")})
            args.push_back(a);
        return RunWizardCommand(args, *platform_, folders_, run_, CliStreams{in, out, err_, false, false});
    }
    std::unique_ptr<TPrgData> prg_;
    std::ostringstream err_;
    PasswordRun run_;
};

// Options file (the plain value before the encoded one), then the environment.
TEST_F(SourcePasswordTest, SourcesInTheirOrder) {
    // main is the ini body, env is the variable's value or nullptr for unset, and expected is the
    // password the model resolves.
    struct Case {
        std::string main;
        const char* env;
        std::string expected;
    } cases[] = {
        {"", nullptr, ""},
        {"SourcePassword=" + EncodePassword("geheim") + "\r\n", nullptr, "geheim"},
        {"SourcePassword=" + EncodePassword("geheim") + "\r\nSourcePasswordPlain=klar\r\n", nullptr, "klar"},
        {"", "aus der Umgebung", "aus der Umgebung"},
        {"SourcePasswordPlain=klar\r\n", "aus der Umgebung", "klar"},
        {"",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xFC\xDF"
         "e"}, // UTF-8 in, Windows-1252 kept
    };
    // Each case rewrites the ini and sets or unsets the variable, then builds a fresh model,
    // because all cases share one fixture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main + " / " + (c.env ? c.env : "-"));
        Options("zbpv-wizard", c.main);
        if (c.env)
            ::setenv("ZBPV_SOURCE_PASSWORD", c.env, 1);
        else
            ::unsetenv("ZBPV_SOURCE_PASSWORD");
        EXPECT_EQ(Make()->SourcePassword(), c.expected);
    }
}

TEST_F(SourcePasswordTest, CommandLineRefusesToStartWithoutTheRightPassword) {
    // With no password from any source, the run stops with ExitUsage, names the protected table
    // and points to --source-password.
    EXPECT_EQ(Cli({"--select", "mail"}), ExitUsage);
    EXPECT_NE(err_.str().find("\"MailEingang.DB\") sind durch ein Kennwort geschützt"), std::string::npos)
        << err_.str();
    EXPECT_NE(err_.str().find("--source-password"), std::string::npos) << err_.str();

    // "Geheim" differs from "geheim" only in case and is still refused, and no import runs.
    EXPECT_EQ(Cli({"--select", "both", "--source-password", "Geheim"}), ExitUsage);
    EXPECT_NE(err_.str().find("Das angegebene Kennwort passt nicht"), std::string::npos) << err_.str();
    EXPECT_EQ(run_.runs, 0);

    // The command line wins over the options file and the environment.
    Options("zbpv-import", "SourcePasswordPlain=falsch\r\n");
    ::setenv("ZBPV_SOURCE_PASSWORD", "auch falsch", 1);
    // Wrong values in the ini and the environment do not matter when the option is given.
    EXPECT_EQ(Cli({"--select", "mail", "--source-password=geheim"}), ExitOk) << err_.str();
    EXPECT_EQ(run_.password, "geheim");
    Options("zbpv-import", "SourcePassword=" + EncodePassword("geheim") + "\r\n");
    // The encoded ini value alone, with the wrong environment value still set, is enough, so the
    // options file beats the environment.
    EXPECT_EQ(Cli({"--select", "mail"}), ExitOk) << err_.str();
    // Without the mail office the tables are not asked for.
    ::unlink((folders_.homeDir / "zbpv-import.ini").c_str());
    ::unsetenv("ZBPV_SOURCE_PASSWORD");
    EXPECT_EQ(Cli({"--select", "invoicing"}), ExitOk) << err_.str();
    // Three successful runs: the explicit password, the ini value, and invoicing only.
    EXPECT_EQ(run_.runs, 3);
}

// The desktop asks until the answer opens the tables; Cancel stays on page 2; the password answered is
// the run's, and never lands in the options file.
TEST_F(SourcePasswordTest, PageTwoAsksUntilThePasswordFits) {
    auto m = Make();
    ToPageTwo(*m);
    // Wrong, empty, then nullopt for Cancel: all three are asked, and Cancel ends with an empty
    // message and focus on the mail folder.
    std::deque<std::optional<std::string>> answers = {"falsch", "", std::nullopt};
    std::vector<std::string> asked;
    auto ask = [&](const std::string& text) {
        asked.push_back(text);
        auto a = answers.front();
        answers.pop_front();
        return a;
    };
    auto failure = m->Next02(ask);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "");
    EXPECT_EQ(failure->focus, WizardBox::MailDataPath);
    EXPECT_EQ(m->Page(), WizardPage::Paths);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_NE(asked[0].find("sind durch ein Kennwort geschützt"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find(HostC("alt/mail")), std::string::npos) << asked[0];
    EXPECT_NE(asked[1].find("Das Kennwort ist nicht richtig."), std::string::npos) << asked[1];

    // A wrong answer then the right one takes two prompts and moves on. SaveOptions then writes
    // the ini without the password in plain or encoded form.
    answers = {"falsch", "geheim"};
    asked.clear();
    EXPECT_FALSE(m->Next02(ask));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(m->Page(), WizardPage::Import);
    EXPECT_EQ(m->SourcePassword(), "geheim");
    m->SaveOptions();
    const std::string ini = ReadFile(folders_.homeDir / "zbpv-wizard.ini");
    EXPECT_EQ(ini.find("geheim"), std::string::npos) << ini;
    EXPECT_EQ(ini.find(EncodePassword("geheim")), std::string::npos) << ini;

    // Known now: leaving page 2 again asks nothing.
    m->Back();
    asked.clear();
    // The accepted password is kept, so a second Next02 prompts for nothing.
    EXPECT_FALSE(m->Next02(ask));
    EXPECT_TRUE(asked.empty());
}

} // namespace
} // namespace zbpv
