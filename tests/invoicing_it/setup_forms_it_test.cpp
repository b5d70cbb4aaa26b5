// The settings and print forms steps end to end: old tables written with the Paradox test writer, a
// forms folder on disk, a fresh embedded target made from schema/.

#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "invoicing/import_run.h"
#include "invoicing/paradox_source.h"
#include "invoicing/setup_catalogue.h"
#include "tests/support/fb_temp_db.h"
#include "tests/support/paradox_writer.h"
#include "tests/support/quiet_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace zbpv {
namespace {

using V = Variant;
// A default-constructed Variant, passed wherever a field should be left without a value.
const V N;
namespace fs = std::filesystem;

// Records every question as "name: text" and every warning. It answers continue-forms with
// FormsAnswer and any other question with its default.
class TUi : public test::TQuietRun {
public:
    TMsgAnswer FormsAnswer = TMsgAnswer::Yes;
    std::vector<std::string> Asked, Warnings;
    TMsgAnswer Ask(const TQuestion& q) override {
        Asked.push_back(q.Name + ": " + q.Text);
        return q.Name == "continue-forms" ? FormsAnswer : q.Default;
    }
    void ShowWarning(const std::string& text) override { Warnings.push_back(text); }
};

// Builds one fresh target database with its folders and the objects a run needs. Members are
// initialised in declaration order, and each one here is built from those above it: factory from
// db, provider from factory, lfdnr and target from provider.
struct Env {
    test::TempDir dir;
    test::FbTempDb db{test::FbTempDb::Schema::Target};
    std::unique_ptr<TKVDBDBXProviderFactory> factory = db.NewDbxFactory();
    TKVDBProvider provider{factory.get()};
    TSQLGenerator lfdnr{&provider, "GEN_LFDNR", true};
    TProviderTarget target{provider, lfdnr};
    TParadoxOpener opener;
    TUi ui;
    TRunSettings settings;

    // Creates the Daten and Formulare folders inside the temporary folder and points the settings
    // at them and at a Log folder.
    Env() {
        fs::create_directories(Data());
        fs::create_directories(Forms());
        settings.ImportSelection = 1;
        settings.DataPath = Data().string();
        settings.FormPath = Forms().string();
        settings.LogFolder = dir.Path() / "Log";
    }
    fs::path Data() const { return dir.Path() / "Daten"; }
    fs::path Forms() const { return dir.Path() / "Formulare"; }
    // Builds a new TImportRun for each call and runs only the given step. It then commits the
    // target's work so the queries through db see the rows, and returns the run so its report can
    // be read.
    std::unique_ptr<TImportRun> Run(void (TImportRun::*step)()) {
        auto run = std::make_unique<TImportRun>(settings, target, opener, ui, ui);
        ((*run).*step)();
        target.CommitWork();
        return run;
    }
    std::string Text(const std::string& sql) { return db.QueryText(sql); }
    long long Int(const std::string& sql) { return db.QueryInt(sql); }
};

void WriteFile(const fs::path& p, const std::string& bytes) {
    // Binary mode writes the bytes unchanged, embedded NUL included.
    std::ofstream(p, std::ios::binary) << bytes;
}

// "Setup.DB" with every field the step reads ("1" unless given), typed fields as the old program had.
void WriteSetup(const fs::path& folder, const std::map<std::string, V>& values) {
    TParadoxWriter w("Setup.DB");
    std::vector<V> row;
    std::vector<std::string> seen;
    // Adds each field name only once, with its type chosen by name prefix, and pushes its value in
    // the same call, so row stays aligned with the fields. The value is taken from values, or "1"
    // when not given.
    auto add = [&](const std::string& name) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            return;
        seen.push_back(name);
        // rfind with position 0 tests for a prefix, so Mahntext1 to Mahntext5 all become memo
        // fields.
        if (name.rfind("MahnGebuehr", 0) == 0)
            w.AddField(name, PxFieldType::Number);
        else if (name.rfind("Mahntext", 0) == 0)
            w.AddField(name, PxFieldType::Memo, 10);
        else if (name.rfind("Mahntitel", 0) == 0)
            w.AddField(name, PxFieldType::Alpha, 40);
        else if (name == "Eurokurs")
            w.AddField(name, PxFieldType::Number);
        else
            w.AddField(name, PxFieldType::Alpha, 12);
        auto it = values.find(name);
        row.push_back(it != values.end() ? it->second : V("1"));
    };
    // Field order: the old fields of all number ranges, then catalogue entries that have an old
    // field, Bu_Aktiv, and finally dunning title, text and fee 1 to 5.
    for (const TNumberRange& r : NumberRanges())
        add(r.OldField);
    for (const TSetupEntry& e : SetupCatalogue())
        if (e.OldField)
            add(e.OldField);
    add("Bu_Aktiv");
    for (const char* base : {"Mahntitel", "Mahntext", "MahnGebuehr"})
        for (int n = 1; n <= 5; ++n)
            add(base + std::to_string(n));
    w.Append(row);
    w.Write(folder.string());

    // A second table carries LandEUAusland = "EU", so the test can show that the empty value in
    // Setup.DB takes precedence.
    TParadoxWriter w2("Setup2.DB");
    w2.AddField("LandEUAusland", PxFieldType::Alpha, 10);
    w2.Append({V("EU")});
    w2.Write(folder.string());
}

class SettingsAndForms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveSchema())
            GTEST_SKIP() << "no schema";
    }
};

// Presets two generators and a SETUP row, then imports one Setup.DB and checks generators,
// settings and dunning levels.
TEST_F(SettingsAndForms, SettingsSetTheGeneratorsOfTheTarget) {
    Env e;
    e.db.Exec("SET GENERATOR GEN_ATRABNR TO 4711");
    e.db.Exec("SET GENERATOR GEN_BSTWENR TO 77");
    // A SETUP row already in the target, so the test can check it survives the step with its value
    // "x".
    e.db.Exec("INSERT INTO SETUP VALUES (901, 'SYS', 'FibuPVC', 'x')");
    // KunNr 1000 leaves GEN_KUNNR at 999 and MabNr 0 leaves 0. ABNr "RG-5001" cannot be read as a
    // number, so GEN_ATRABNR keeps 4711 and one refusal names that generator.
    WriteSetup(e.Data(), {{"KunNr", V("1000")},
                          {"MabNr", V("0")},
                          {"ABNr", V("RG-5001")},
                          {"LandEUAusland", N},
                          {"Eurokurs", V(1.95583)},
                          {"Mahntitel2", V("Zweite Mahnung")},
                          {"Mahntext2", V("Bitte zahlen Sie bis zum 1.5.")},
                          {"MahnGebuehr2", V(5.5)}});
    auto run = e.Run(&TImportRun::ImportSetup);

    auto gen = [&](const std::string& g) {
        return e.Int("SELECT GEN_ID(" + g + ", 0) FROM RDB$DATABASE");
    };
    EXPECT_EQ(gen("GEN_KUNNR"), 999);
    EXPECT_EQ(gen("GEN_MABNR"), 0);
    EXPECT_EQ(gen("GEN_ATRABNR"), 4711) << "unreadable number: unchanged";
    EXPECT_EQ(gen("GEN_BSTWENR"), 77);
    ASSERT_EQ(run->Report().RefusedCount(), 1u);
    EXPECT_EQ(run->Report().Refused()[0].table, "GEN_ATRABNR");

    auto wert = [&](const std::string& key) {
        return e.Text("SELECT WERT FROM SETUP WHERE BENUTZERKUERZEL = 'SYS' AND SCHLUESSEL = '" + key + "'");
    };
    // The number 1.95583 is stored as text with a decimal comma.
    EXPECT_EQ(wert("Eurokurs"), "1,95583");
    EXPECT_EQ(wert("LandEUAusland"), ""); // empty in Setup.DB, which wins over Setup2.DB
    EXPECT_EQ(wert("FibuPVC"), "x");
    // 160 rows in all, because the preset FibuPVC row is kept beside the rows the step writes.
    EXPECT_EQ(e.Int("SELECT COUNT(*) FROM SETUP"), 159 + 1);
    EXPECT_TRUE(e.ui.Warnings.empty());
    // Level 2 is filled from Mahntitel2, Mahntext2 and MahnGebuehr2, and the fee comes back as
    // 5.500000.
    EXPECT_EQ(e.Text("SELECT MAHNTITEL || '|' || CAST(MAHNTEXT AS VARCHAR(100)) || '|' || MAHNGEBUEHR "
                     "FROM MAHNPARA WHERE NR = 2"),
              "Zweite Mahnung|Bitte zahlen Sie bis zum 1.5.|5.500000");
    EXPECT_EQ(e.Int("SELECT COUNT(*) FROM MAHNPARA"), 5);
}

// "Formular.db" with the definitions given as (Modul, Typ, Bezeichnung, DateiErsteSeite, EtikettListe).
void WriteForms(const fs::path& folder, const std::vector<std::vector<V>>& defs) {
    // The first three fields are generated per definition: a two-digit sort key ("01" for the
    // first), the print count n and the remark "Bem n". d.at throws if a definition has fewer than
    // five values.
    TParadoxWriter w("Formular.db");
    w.AddField("Sortierung", PxFieldType::Alpha, 2)
        .AddField("Ausdrucke", PxFieldType::Long)
        .AddField("Bemerkung", PxFieldType::Alpha, 60)
        .AddField("Modul", PxFieldType::Alpha, 20)
        .AddField("Typ", PxFieldType::Alpha, 20)
        .AddField("Bezeichnung", PxFieldType::Alpha, 60)
        .AddField("DateiErsteSeite", PxFieldType::Alpha, 80)
        .AddField("EtikettListe", PxFieldType::Alpha, 1);
    int n = 0;
    for (const auto& d : defs) {
        ++n;
        w.Append({V(n < 10 ? "0" + std::to_string(n) : std::to_string(n)), V(n),
                  V("Bem " + std::to_string(n)), d.at(0), d.at(1), d.at(2), d.at(3), d.at(4)});
    }
    w.Write(folder.string());
}

TEST_F(SettingsAndForms, FormsWithTheirDesignerFiles) {
    Env e;
    // Designer files in mixed letter case; X outside the forms folder must never be read.
    WriteFile(e.Forms() / "rg1.LST", std::string("LST\0RG1", 7));
    WriteFile(e.Forms() / "RG1.lsv", "LSV-RG1");
    WriteFile(e.Forms() / "Kun.LBL", "LBL-KUN");
    WriteFile(e.Forms() / "kun.lbv", "LBV-KUN");
    WriteFile(e.Forms() / "LFR.lst", "LST-LFR"); // no preview
    WriteFile(e.Forms() / "Lang.lst", "LST-LANG");
    WriteFile(e.Forms() / "Lang.lsv", "LSV-LANG");
    WriteFile(e.Data() / "X.lst", "geheim");
    WriteFile(e.Data() / "X.lsv", "geheim");
    // 58 characters: the expected name below keeps only " (" of the added suffix, so 60 characters
    // in all.
    const std::string name58(58, 'N');
    // Eight definitions, of which four are written (AtrLRG, Kun, Artstlst, Mab). The label given
    // with a full path is found by its file name in the forms folder.
    WriteForms(e.Data(),
               {
                   {V("Auftrag"), V("Rechnung"), V("Rechnung neu"), V("RG1.LST"), V("F")},
                   {V("kunden"), V("etikett"), V("Adressetikett"), V("C:\\ZB7\\Formulare\\Kun.lbl"), N},
                   {V("Kunden"), V("Karteikarte"), V("Karte"), V("Kun.lbl"), N},
                   {V("ST\xDC"
                      "CKLISTE"),
                    V("Liste"),
                    V("St\xFC"
                      "ckliste"),
                    N, V("B")},
                   {V("Liefer"), V("Liste"), V("Lieferanten"), V("LFR.LST"), N},
                   {V("Artikel"), V("Liste"), V("Von aussen"), V("..\\..\\Daten\\X.LST"), N},
                   {V("Artikel"), V("Etikett"), V("Punkte"), V(".."), N},
                   {V("Mitarbei"), V("Liste"), V(name58), V("Lang.lst"), V("E")},
               });
    // AUSGABE follows EtikettListe for F and E, while both an empty value and B come out as S.
    auto run = e.Run(&TImportRun::ImportFormulare);

    auto row = [&](const std::string& modul, const std::string& col) {
        return e.Text("SELECT " + col + " FROM DRUCKFORMULAR WHERE MODUL = '" + modul + "'");
    };
    EXPECT_EQ(e.Int("SELECT COUNT(*) FROM DRUCKFORMULAR"), 4);
    EXPECT_EQ(row("AtrLRG",
                  "TYP || '|' || BEZEICHNUNG || '|' || AUSGABE || '|' || SORTIERUNG || '|' || "
                  "AUSDRUCKE || '|' || BEMERKUNG || '|' || READONLY || '|' || EMAILANLAGENAME || '|' || "
                  "EMAILANLAGETYP || '|' || ANGELEGTVON"),
              "L|Rechnung neu (RG1 aus Vor-Version)|F|01|1|Bem 1|N|Anlage.PDF|PDF|ADM");
    EXPECT_EQ(row("AtrLRG", "LLDATA"), std::string("LST\0RG1", 7));
    EXPECT_EQ(row("AtrLRG", "LLSKETCH"), "LSV-RG1");
    EXPECT_EQ(row("Kun", "TYP || '|' || BEZEICHNUNG || '|' || AUSGABE"),
              "E|Adressetikett (Kun aus Vor-Version)|S");
    EXPECT_EQ(row("Kun", "LLDATA"), "LBL-KUN");
    EXPECT_EQ(row("Kun", "LLSKETCH"), "LBV-KUN");
    EXPECT_EQ(row("Artstlst", "BEZEICHNUNG || '|' || AUSGABE || '|' || COALESCE(OCTET_LENGTH(LLDATA), -1)"),
              "St\xFC"
              "ckliste ( aus Vor-Version)|S|-1");
    EXPECT_EQ(row("Mab", "BEZEICHNUNG || '|' || AUSGABE"), name58 + " (|E");
    // The contents of X.lst and X.lsv, which lie outside the forms folder, appear in no row.
    EXPECT_EQ(e.Int("SELECT COUNT(*) FROM DRUCKFORMULAR WHERE LLDATA = 'geheim'"), 0);

    // The unsafe name is in the report; the missing files and the unknown kind are dropped by rule.
    ASSERT_EQ(run->Report().RefusedCount(), 1u);
    EXPECT_EQ(run->Report().Refused()[0].oldKey, "Punkte");
    // Dropped and refused definitions raise no question.
    EXPECT_TRUE(e.ui.Asked.empty());

    // Forms are only added.
    e.Run(&TImportRun::ImportFormulare);
    // The second run adds another four rows beside the first four instead of replacing them.
    EXPECT_EQ(e.Int("SELECT COUNT(*) FROM DRUCKFORMULAR"), 8);
}

// Runs once for each answer, each time in a fresh Env.
TEST_F(SettingsAndForms, FormErrorsAskWhetherToGoOn) {
    for (TMsgAnswer answer : {TMsgAnswer::Yes, TMsgAnswer::No}) {
        SCOPED_TRACE(answer == TMsgAnswer::Yes ? "Yes" : "No");
        Env e;
        e.ui.FormsAnswer = answer;
        e.db.Exec("CREATE EXCEPTION E_ABGEWIESEN 'Formular abgewiesen'");
        // The trigger rejects any insert whose name starts with "Abgewiesen", so the database
        // refuses the third definition with the exception's message.
        e.db.Exec("CREATE TRIGGER DRUCKFORMULAR_TEST FOR DRUCKFORMULAR BEFORE INSERT AS BEGIN "
                  "IF (NEW.BEZEICHNUNG STARTING WITH 'Abgewiesen') THEN EXCEPTION E_ABGEWIESEN; END");
        WriteFile(e.Forms() / "RG1.lst", "LST-RG1");
        WriteFile(e.Forms() / "RG1.lsv", "LSV-RG1");
        // A form file that exists but cannot be read: reading /proc/self/mem from its start fails.
        fs::create_symlink("/proc/self/mem", e.Forms() / "Kaputt.lst");
        WriteFile(e.Forms() / "Kaputt.lsv", "LSV");
        WriteForms(e.Data(), {
                                 {V("Auftrag"), V("Rechnung"), V("Erste"), V("RG1.LST"), N},
                                 {V("Auftrag"), V("Angebot"), V("Kaputt"), V("Kaputt.lst"), N},
                                 {V("Auftrag"), V("Gutschrift"), V("Abgewiesen"), V("RG1.lst"), N},
                                 {V("Auftrag"), V("Lieferschein"), V("Letzte"), V("RG1.lst"), N},
                             });
        // The unreadable Kaputt.lst asks the first question. With Yes the import goes on:
        // Abgewiesen is refused with a second question and Letzte is written. With No it stops
        // after Erste.
        auto run = e.Run(&TImportRun::ImportFormulare);

        // LIST over rows ordered by LFDNR shows the written modules in the order they were
        // written.
        const std::string written =
            e.Text("SELECT LIST(MODUL, ',') FROM (SELECT MODUL FROM DRUCKFORMULAR ORDER BY LFDNR)");
        // The failed definition's half-filled row is never written, not even with the next apply.
        EXPECT_EQ(e.Int("SELECT COUNT(*) FROM DRUCKFORMULAR WHERE LLSKETCH IS NULL OR LLDATA IS NULL"), 0);
        if (answer == TMsgAnswer::Yes) {
            EXPECT_EQ(written, "AtrLRG,AtrLLS");
            ASSERT_EQ(e.ui.Asked.size(), 2u);
            EXPECT_NE(e.ui.Asked[1].find("Formular abgewiesen"), std::string::npos) << e.ui.Asked[1];
            ASSERT_EQ(run->Report().RefusedCount(), 1u);
            EXPECT_EQ(run->Report().Refused()[0].oldKey, "Abgewiesen");
        } else {
            EXPECT_EQ(written, "AtrLRG");
            ASSERT_EQ(e.ui.Asked.size(), 1u);
        }
        // The first question begins with the read error for the file and ends with a CRLF followed
        // by the question whether to go on.
        EXPECT_EQ(
            e.ui.Asked[0].rfind("continue-forms: Beim Einlesen ist ein Fehler aufgetreten: Die Datei", 0), 0u)
            << e.ui.Asked[0];
        EXPECT_NE(e.ui.Asked[0].find(".\r\nSoll der Formularimport fortgeführt werden?"), std::string::npos);
    }
}

} // namespace
} // namespace zbpv
