#include "app/prg_data.h"
#include "app/run_controller.h"
#include "app/user_prompts.h"
#include "gui/error_dialog.h"
#include "gui/import_form.h"
#include "gui/message_boxes.h"
#include "tests/support/paradox_writer.h"

#include "tests/app/fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>

#include <cstdlib>

namespace zbpv {
namespace {

// One application for the whole test program, on the offscreen platform unless told otherwise.
class QtEnvironment : public ::testing::Environment {
public:
    // The offscreen platform is set only when QT_QPA_PLATFORM is empty, so a visible platform can
    // still be chosen from outside.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // argc and argv are static because QApplication keeps referring to them for its whole
        // life.
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    // The application is deleted only after every test has run.
    void TearDown() override { delete app_; }

private:
    QApplication* app_ = nullptr;
};
// Registered during static initialization, so the application exists before the first test;
// GoogleTest owns the environment object.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class RecordingPrompts : public UserPrompts {
public:
    // Every prompt is recorded. One with only an Ok button is answered Ok; any other gets the
    // configured answer, No unless a test changes it.
    PromptAnswer Ask(const Prompt& p) override {
        asked.push_back(p);
        return p.buttons == PromptButtons::Ok ? PromptAnswer::Ok : answer;
    }
    // Queued answers are used from the front, one per request; when none are left, the request
    // gets nullopt, which stands for Cancel.
    std::optional<std::string> AskPassword(std::string_view text) override {
        passwordTexts.emplace_back(text);
        if (passwords.empty())
            return std::nullopt;
        auto a = passwords.front();
        passwords.erase(passwords.begin());
        return a;
    }
    std::vector<Prompt> asked;
    PromptAnswer answer = PromptAnswer::No;
    std::vector<std::optional<std::string>> passwords; // the answers of the password box, Cancel after
    // Holds the text of every password request, including those answered with Cancel.
    std::vector<std::string> passwordTexts;
};

class RecordingRun : public RunController {
public:
    // Imitates a run through the counters: a total of 2500, one step, a key, a second-pass label
    // and 1234 e-mails. The page-3 checks expect these as "2.500", "1" and "1.234".
    void RunImport(RunEnvironment& env) override {
        ++imports;
        env.wizard.DisableRunControls();
        env.counters.StartCounter("panKun", "panKunAnz", 2500);
        env.counters.StepCounter();
        env.counters.ImportKeyProgress("  4711");
        env.counters.ShowPassLabel("lblKunPass");
        env.counters.ImportProgress(TImportCounter::imcEMail2, 1234);
    }
    void RunBillOfMaterials(RunEnvironment&) override { ++billOfMaterials; }
    void CheckPvLog(const std::string&, const std::string&, UserPrompts&) override { ++logChecks; }
    int imports = 0, billOfMaterials = 0, logChecks = 0;
};

// Screenshots are taken only when ZBPV_SCREENSHOTS names a folder; otherwise this does nothing.
void Screenshot(QWidget& w, const char* name) {
    const char* folder = std::getenv("ZBPV_SCREENSHOTS");
    if (folder && *folder) {
        QApplication::processEvents(); // pending layout requests first
        fs::create_directories(folder);
        ASSERT_TRUE(w.grab().save(QString::fromUtf8(folder) + "/" + name + ".png"));
    }
}

// Uses EXPECT, because fatal assertions only work in functions returning void: a missing child is
// logged with its name, and null is returned.
template <class T> T* Find(QWidget& form, const char* name) {
    T* w = form.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class ImportFormTest : public test::PrefixFixture {
protected:
    // The registry and ini files are written before the model is built, because the model reads
    // its defaults from them. The program data, model and form are then built in this order, each
    // on the one before.
    void SetUp() override {
        PrefixFixture::SetUp();
        // The source install path and the target database server and name set here reappear as
        // defaults on page 2.
        WriteRegistry("[Software\\\\Velkaro\\\\ZarvoBillora\\\\7.0] 1\n\"Pfad\"=\"C:\\\\ZB7\"\n"
                      "[Software\\\\Velkaro\\\\Billora\\\\8.0] 1\n\"DBServer\"=\"fbserver\"\n"
                      "\"DBName\"=\"/srv/firebird/vb8.fdb\"\n");
        WriteC("ZB7/Zarvobil.ini",
               "[Pfade]\r\nPfadDaten=C:\\ZB7\\Daten\r\nPfadFormulare=C:\\ZB7\\Formulare\r\n");
        WriteC("ZB7/Daten/KUNDEN.DB", "");
        WriteC("ZB7/Formulare/Rechnung.LST", "");
        // A history of two earlier data paths, which page 2 lists in the data-path box.
        WriteFile(folders_.homeDir / "zbpv-wizard.ini", "[DataPath]\r\n00=/alt/daten\r\n01=/noch/aelter\r\n");
        prg_ = std::make_unique<TPrgData>(*platform_, folders_);
        model_ = std::make_unique<WizardModel>(*platform_, *prg_, folders_, "zbpv-wizard");
        form_ = std::make_unique<TfrmImport>(*model_, run_, &prompts_);
        // Shown and its events processed, so the isVisible checks see the real state.
        form_->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The form goes first, before the base fixture tears down.
        form_.reset();
        PrefixFixture::TearDown();
    }
    QWidget* Page() { return Find<QStackedWidget>(*form_, "pctMain")->currentWidget(); }
    QString Text(const char* label) { return Find<QLabel>(*form_, label)->text(); }

    RecordingPrompts prompts_;
    RecordingRun run_;
    std::unique_ptr<TPrgData> prg_;
    std::unique_ptr<WizardModel> model_;
    std::unique_ptr<TfrmImport> form_;
};

TEST_F(ImportFormTest, WalksTheThreePages) {
    TfrmImport& f = *form_;
    // Page 1
    EXPECT_EQ(f.windowTitle(),
              "Datenübernahme von Zarvo-Billora 7.0 und Velkaro-Postiverso 2.0 vom 25.02.2008");
    EXPECT_GE(f.minimumWidth(), 578);
    EXPECT_GE(f.minimumHeight(), 444);
    // The form opens at its minimum size.
    EXPECT_EQ(f.size(), f.minimumSize());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Page()->objectName(), "tshVBPVImportStart");
    EXPECT_EQ(Find<QGroupBox>(f, "gbxImport")->title(),
              "Bitte wählen Sie, welche Daten Sie übernehmen möchten:");
    EXPECT_EQ(Find<QCheckBox>(f, "cbxPvImport")->text(),
              "Übernahme von Velkaro-&Postiverso 2.0-Daten nach Velkaro-Postiverso 3.0");
    EXPECT_EQ(Find<QCheckBox>(f, "cbxVBImport")->text(),
              "Übernahme von Zarvo-&Billora 7.0-Daten nach Velkaro-Billora 8.0");
    EXPECT_TRUE(Text("lblTopInfo").contains(">Velkaro-Postiverso 3.0</b> und <b>"));
    EXPECT_TRUE(Text("lblTopInfo").contains("<span style=\"color:#800000\">Legen"));
    EXPECT_EQ(Text("lblZBImportinfo").split('\n').size(), 3);
    auto* next01 = Find<QPushButton>(f, "btnNext01");
    EXPECT_EQ(next01->text(), "&Weiter");
    EXPECT_FALSE(next01->isEnabled()) << "nothing chosen yet";
    EXPECT_EQ(Find<QPushButton>(f, "btnClose01")->text(), "S&chließen");
    EXPECT_FALSE(Find<QWidget>(f, "panFirstHint")->isVisible());
    Screenshot(f, "page1");

    // One checkbox enables Next and shows the hint; choosing both hides it; unchecking the second
    // again leaves only this import for the pages below.
    Find<QCheckBox>(f, "cbxVBImport")->click();
    EXPECT_TRUE(next01->isEnabled());
    EXPECT_TRUE(Find<QWidget>(f, "panFirstHint")->isVisible());
    EXPECT_TRUE(Text("lblFirstHint").contains("<b>Velkaro Billora 8.0</b> eingelesen"));
    Screenshot(f, "page1-hint");
    Find<QCheckBox>(f, "cbxPvImport")->click();
    EXPECT_FALSE(Find<QWidget>(f, "panFirstHint")->isVisible()) << "both chosen: no hint";
    Find<QCheckBox>(f, "cbxPvImport")->click();
    next01->click();

    // Page 2
    EXPECT_EQ(Page()->objectName(), "tshAuswahl");
    EXPECT_EQ(Find<QGroupBox>(f, "gbxPaths")->title(), "Quelle: Zarvo-Billora 7.0");
    EXPECT_EQ(Find<QGroupBox>(f, "gbxZiel")->title(), "Ziel");
    auto* data = Find<QComboBox>(f, "edtDataPath");
    EXPECT_TRUE(data->isEditable());
    // The default data path comes from the data path in the ini file, mapped to the host path.
    EXPECT_EQ(data->currentText().toStdString(), HostC("ZB7/Daten"));
    EXPECT_EQ(data->count(), 2) << "the history";
    EXPECT_EQ(data->itemText(0), "/alt/daten");
    EXPECT_FALSE(Find<QComboBox>(f, "edtMailDataPath")->isVisible());
    EXPECT_FALSE(Find<QComboBox>(f, "edtUserPath")->isVisible());
    EXPECT_TRUE(Find<QComboBox>(f, "edtFormPath")->isVisible());
    EXPECT_EQ(Find<QComboBox>(f, "edtDBServer")->itemText(0), "localhost");
    EXPECT_EQ(Find<QComboBox>(f, "edtDBServer")->currentText(), "fbserver");
    EXPECT_EQ(Find<QComboBox>(f, "edtDBName")->currentText(), "/srv/firebird/vb8.fdb");
    for (const char* b : {"btnDataPath", "btnMailDataPath", "btnUserPath", "btnFormPath", "btnDBName"}) {
        EXPECT_NE(Find<QToolButton>(f, b)->defaultAction(), nullptr) << b;
    }
    EXPECT_EQ(Find<QLabel>(f, "lblDataPath")->text(), "&Daten-Pfad");
    EXPECT_EQ(Find<QLabel>(f, "lblDataPath")->buddy(), data);
    EXPECT_TRUE(Text("lblImportHint").contains("in <b>Zarvo-Billora 7.0</b><br>eine"));
    EXPECT_TRUE(Find<QLabel>(f, "lblDirChoice")->font().bold());
    std::unique_ptr<QFileDialog> dialog(f.CreateDBNameDialog());
    EXPECT_EQ(dialog->windowTitle(), "Datenbankauswahl");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Firebird Datenbanken (*.fdb)"});
    EXPECT_EQ(dialog->defaultSuffix(), "fdb");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    Screenshot(f, "page2");

    // An empty database name is refused with an error prompt, and the page stays.
    Find<QComboBox>(f, "edtDBName")->setEditText("");
    Find<QPushButton>(f, "btnNext02")->click();
    ASSERT_EQ(prompts_.asked.size(), 1u);
    EXPECT_EQ(prompts_.asked[0].text, "Der Datenbankname von Velkaro Billora 8.0 ist nicht vorhanden.");
    EXPECT_EQ(prompts_.asked[0].icon, PromptIcon::Error);
    EXPECT_EQ(Page()->objectName(), "tshAuswahl");
    // A name with a server prefix and a data path with a trailing backslash are both accepted.
    // Page 3 shows the name without the prefix and the path without the backslash.
    Find<QComboBox>(f, "edtDBName")->setEditText("FBSERVER:/srv/firebird/vb8.fdb");
    data->setEditText(data->currentText() + "\\");
    Find<QPushButton>(f, "btnNext02")->click();

    // Page 3
    ASSERT_EQ(Page()->objectName(), "tshImportBillora");
    EXPECT_EQ(data->currentText().toStdString(), HostC("ZB7/Daten")) << "shown without the backslash";
    EXPECT_EQ(Find<QComboBox>(f, "edtDBName")->currentText(), "/srv/firebird/vb8.fdb");
    EXPECT_TRUE(Text("lblHeader1").contains(">Datenübernahme von:  <br>nach:  </span>"))
        << Text("lblHeader1").toStdString();
    EXPECT_TRUE(Text("lblHeader2")
                    .contains("<br><span style=\"color:#000080\">fbserver:/srv/firebird/vb8.fdb</span>."));
    for (const char* p : {"panKun", "panKunAnz", "panGrp", "panArtGrpAnz", "panKunliefAnz", "panUserTotal",
                          "panUserRights", "panMailFolder", "panEMailsTotal", "panSalutTotal"}) {
        Find<QLabel>(f, p);
    }
    // This counter label has no place on the page.
    EXPECT_EQ(f.findChild<QLabel*>("panGrpAnz"), nullptr);
    // The second-pass labels exist but stay hidden until a run shows them.
    for (const char* l : {"lblKunPass", "lblGrZuordPass", "lblArtPass", "lblAtrPass", "lblBstPass"}) {
        EXPECT_EQ(Text(l), "2. Lauf");
        EXPECT_FALSE(Find<QLabel>(f, l)->isVisible());
    }
    EXPECT_EQ(Text("lblEMail2ndRun"), "2.Lauf");
    EXPECT_EQ(Text("lblSchluesselwert"), " Eingelesener Datensatz: ");
    auto* cache = Find<QCheckBox>(f, "cbxCache");
    EXPECT_EQ(cache->text(), "&Beschleunigung durch Speichercache");
    EXPECT_TRUE(cache->isChecked());
    auto* log = Find<QAction>(f, "actCheckPVLog");
    EXPECT_EQ(log->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
    EXPECT_EQ(log->toolTip(), "Postiverso-Import: Logfile prüfen");
    EXPECT_EQ(Find<QToolButton>(f, "btnCheckPVLog")->defaultAction(), log);
    EXPECT_FALSE(Find<QTextEdit>(f, "RichEdit")->isVisible());
    EXPECT_EQ(Find<QPushButton>(f, "btnImport")->text(), "&Import starten");
    Screenshot(f, "page3");

    // The click runs RecordingRun::RunImport. The run leaves Import, Back and the cache box
    // disabled, while Close stays usable.
    Find<QPushButton>(f, "btnImport")->click();
    EXPECT_EQ(run_.imports, 1);
    EXPECT_EQ(Text("panKun"), "1");
    EXPECT_EQ(Text("panKunAnz"), "2.500");
    EXPECT_EQ(Text("panEMails"), "1.234");
    EXPECT_TRUE(Find<QLabel>(f, "lblKunPass")->isVisible());
    EXPECT_TRUE(Find<QLabel>(f, "lblEMail2ndRun")->isVisible());
    EXPECT_EQ(Text("lblKeyValue"), "  4711");
    EXPECT_FALSE(Find<QPushButton>(f, "btnImport")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(f, "btnBack03")->isEnabled());
    EXPECT_FALSE(cache->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(f, "btnClose03")->isEnabled());
    model_->ActiveProcedure = "ImportKunLfrMab";
    // The context adds the active procedure and the last key reported, joined by CR LF. The key's
    // own two leading spaces make three after "Key to Import:".
    EXPECT_EQ(f.AppendExceptionContext("Fehler"),
              "Fehler\r\nActive Procedure: ImportKunLfrMab\r\nKey to Import:   4711");
    Screenshot(f, "page3-run");

    // Ctrl+Alt+Shift+S reaches the form before the focused control.
    prompts_.asked.clear();
    // With Yes as the answer, the bill-of-materials question is accepted and that run starts; two
    // prompts are recorded, the question first.
    prompts_.answer = PromptAnswer::Yes;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier,
                    "S");
    // The event goes to the checkbox, yet the form handles the shortcut.
    QApplication::sendEvent(cache, &press);
    ASSERT_EQ(prompts_.asked.size(), 2u);
    EXPECT_EQ(prompts_.asked[0].text, "Soll der Import der Artikelstücklisten jetzt durchgeführt werden?");
    EXPECT_EQ(run_.billOfMaterials, 1);
    // The log check runs only after it was enabled for the run.
    model_->EnableLogCheckAfterRun();
    log->trigger();
    EXPECT_EQ(run_.logChecks, 1);
}

TEST_F(ImportFormTest, BackAndNothingChosen) {
    TfrmImport& f = *form_;
    // With nothing chosen, the triggered action leaves the first page in place.
    Find<QAction>(f, "actNext01")->trigger(); // even when triggered anyway: only a beep
    EXPECT_EQ(Page()->objectName(), "tshVBPVImportStart");
    Find<QCheckBox>(f, "cbxPvImport")->click();
    Find<QPushButton>(f, "btnNext01")->click();
    // The other import shows the mail data path instead, and the source title changes with it.
    EXPECT_TRUE(Find<QComboBox>(f, "edtMailDataPath")->isVisible());
    EXPECT_FALSE(Find<QComboBox>(f, "edtUserPath")->isVisible());
    EXPECT_EQ(Find<QGroupBox>(f, "gbxPaths")->title(), "Quelle: Postiverso 2.0");
    Find<QPushButton>(f, "btnBack02")->click();
    EXPECT_EQ(Page()->objectName(), "tshVBPVImportStart");
    // Going back keeps the choice made on the first page.
    EXPECT_TRUE(Find<QCheckBox>(f, "cbxPvImport")->isChecked());
}

TEST_F(ImportFormTest, HourglassOverridesTheCursorUntilTheLastUseEnds) {
    ImportCounters& c = form_->Counters();
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    // Two nested uses: the wait cursor appears at the first and stays until the second EndBusy.
    c.BeginBusy();
    c.BeginBusy();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    c.EndBusy();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    c.EndBusy();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class FailingRun : public RecordingRun {
public:
    // Sets the procedure and the key before throwing, so the report can carry both.
    void RunImport(RunEnvironment& env) override {
        env.wizard.ActiveProcedure = "ImportArtikel";
        env.counters.ImportKeyProgress("A-1");
        throw EDatabaseError("Tabelle ARTIKEL ist gesperrt");
    }
};

class RecordingPresenter : public IExceptionPresenter {
public:
    // Keeps every report passed to the error dialog; plain messages are ignored.
    void ShowErrorDialog(const TExceptionManager&, TErrorReport report) override {
        reports.push_back(report);
    }
    void ShowPlainMessage(const TExceptionManager&, const std::string&) override {}
    std::vector<TErrorReport> reports;
};

TEST_F(ImportFormTest, RunFailureReachesTheReporterWithStepAndKey) {
    // The fixture's form is dropped; this test builds its own on the failing run.
    form_.reset();
    TExceptionManager manager("Import von ZB7 + PV2");
    RecordingPresenter presenter;
    manager.SetPresenter(&presenter);
    FailingRun failing;
    TfrmImport f(*model_, failing, &prompts_);
    f.show();
    Find<QCheckBox>(f, "cbxVBImport")->click();
    Find<QPushButton>(f, "btnNext01")->click();
    // The defaults from the fake registry and ini files pass the page-2 checks unchanged.
    Find<QPushButton>(f, "btnNext02")->click();
    ASSERT_EQ(Find<QStackedWidget>(f, "pctMain")->currentWidget()->objectName(), "tshImportBillora");
    Find<QPushButton>(f, "btnImport")->click();
    ASSERT_EQ(presenter.reports.size(), 1u);
    // The message is the exception text, then the procedure and the key, each on its own line, and
    // a closing period.
    EXPECT_EQ(presenter.reports[0].Message,
              "Tabelle ARTIKEL ist gesperrt\r\nActive Procedure: ImportArtikel\r\nKey to Import: A-1.");

    manager.CompleteReport(presenter.reports[0]);
    TExceptionDialog dialog(manager, presenter.reports[0]);
    dialog.show();
    Screenshot(dialog, "error-dialog");
}

// Protected mail-office tables: leaving page 2 asks for their password; Cancel stays on the page
// without a message, a wrong answer asks again.
TEST_F(ImportFormTest, ProtectedMailTablesAskForThePasswordOnLeavingPageTwo) {
    // A Paradox table with the password "geheim" in the mail data folder makes leaving page 2 ask
    // for a password.
    const fs::path mail = MakeDirC("PV2/MailDaten");
    TParadoxWriter w("MailEingang.DB");
    w.AddField("ID", PxFieldType::Long).SetKeyFields(1).SetPassword("geheim");
    w.Write(mail.string());
    TfrmImport& f = *form_;
    Find<QCheckBox>(f, "cbxPvImport")->click();
    Find<QCheckBox>(f, "cbxVBImport")->click();
    Find<QPushButton>(f, "btnNext01")->click();
    Find<QComboBox>(f, "edtDataPath")->setEditText(QString::fromStdString(HostC("ZB7/Daten")));
    Find<QComboBox>(f, "edtMailDataPath")->setEditText(QString::fromStdString(HostC("PV2/MailDaten")));
    Find<QComboBox>(f, "edtDBName")->setEditText("/srv/firebird/vb8.fdb");
    // No answers are queued yet, so the request gets Cancel: the page stays, no message is shown,
    // and one request is recorded.
    Find<QPushButton>(f, "btnNext02")->click();
    EXPECT_EQ(Page()->objectName(), "tshAuswahl");
    ASSERT_TRUE(prompts_.asked.empty()) << prompts_.asked[0].text;
    ASSERT_EQ(prompts_.passwordTexts.size(), 1u);

    // The first answer differs in case and is refused; the second fits. That makes two more
    // requests, and the third one's text says the password was not right.
    prompts_.passwords = {"Geheim", "geheim"};
    Find<QPushButton>(f, "btnNext02")->click();
    EXPECT_NE(Page()->objectName(), "tshAuswahl");
    ASSERT_EQ(prompts_.passwordTexts.size(), 3u);
    EXPECT_NE(prompts_.passwordTexts[2].find("nicht richtig"), std::string::npos);
    // The model keeps the accepted password.
    EXPECT_EQ(model_->SourcePassword(), "geheim");

    std::unique_ptr<QInputDialog> dialog(CreatePasswordDialog(nullptr, "Bitte das Kennwort:"));
    EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->labelText(), "Bitte das Kennwort:");
    EXPECT_EQ(dialog->cancelButtonText(), "Abbrechen");
}

// Builds message boxes directly from prompts, without showing them.
TEST(MessageBoxes, IconsButtonsDefaultsAndHeadline) {
    Prompt p;
    p.text = "Achtung\n\nAlle Adressen werden gelöscht.";
    p.icon = PromptIcon::Warning;
    p.buttons = PromptButtons::YesNoCancel;
    p.defaultAnswer = PromptAnswer::No;
    p.boldHeadline = true;
    std::unique_ptr<QMessageBox> box(CreateMessageBox(nullptr, p));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    // With a bold headline, the first line becomes bold and each newline becomes <br>.
    EXPECT_EQ(box->text(), "<b>Achtung</b><br><br>Alle Adressen werden gelöscht.");
    ASSERT_EQ(box->buttons().size(), 3);
    EXPECT_EQ(box->defaultButton()->text(), "&Nein");
    // Escape maps to the Cancel button.
    EXPECT_EQ(box->escapeButton()->text(), "Abbrechen");
    Screenshot(*box, "messagebox");

    p.boldHeadline = false;
    p.buttons = PromptButtons::Ok;
    p.icon = PromptIcon::Error;
    box.reset(CreateMessageBox(nullptr, p));
    // An error prompt maps to the Critical icon; without a bold headline, the text stays plain.
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->buttons().size(), 1);
}

} // namespace
} // namespace zbpv
