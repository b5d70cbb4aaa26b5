// The generated sample installation migrates as a whole, with its awkward cases handled.

#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "invoicing/import_run.h"
#include "invoicing/paradox_source.h"
#include "tests/support/fb_temp_db.h"
#include "tests/support/quiet_run.h"
#include "tools/make-sample-installation/sample_installation.h"

#include <gtest/gtest.h>

namespace zbpv {
namespace {

// Keeps only the text of the most recent ShowInformation call and ignores the caption, so the
// run's closing message can be searched for afterwards.
class Quiet : public test::TQuietRun {
public:
    void ShowInformation(const std::string&, const std::string& text) override { shown = text; }
    std::string shown;
};

// Runs the whole import once over a freshly generated installation, then checks row counts, report
// entries and single awkward records in the target.
TEST(SampleInstallation, MigratesWithItsAwkwardCases) {
    if (!test::HaveSchema())
        GTEST_SKIP();
    test::TempDir dir;
    TSampleOptions options;
    // Scale 2 and the duplicate numbers shape every count below, such as the 40 generated
    // customers and the two refused records.
    options.Scale = 2;
    options.WithDuplicateNumbers = true;
    TSampleInstallation inst = WriteSampleInstallation(dir.Path(), options);

    test::FbTempDb db(test::FbTempDb::Schema::Target);
    auto factory = db.NewDbxFactory();
    TKVDBProvider provider(factory.get());
    // LFDNR keys for the target rows are drawn from the GEN_LFDNR generator of the temporary
    // database.
    TSQLGenerator lfdnr(&provider, "GEN_LFDNR", true);
    TProviderTarget target(provider, lfdnr);
    TParadoxOpener opener;
    Quiet ui;
    TRunSettings settings;
    settings.ImportSelection = 17;
    // All three old folders come from the generated installation, and the log also goes inside the
    // temporary folder.
    settings.DataPath = inst.DataFolder.string();
    settings.MailDataPath = inst.MailFolder.string();
    settings.FormPath = inst.FormsFolder.string();
    settings.LogFolder = dir.Path() / "Log";
    // The same ui object serves both interface parameters of the run.
    TImportRun run(settings, target, opener, ui, ui);
    // Every later check reads what this run wrote, so a failed run ends the test here.
    ASSERT_TRUE(run.Execute());

    // 40 generated customers, six special ones (one without number, one refused duplicate).
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM ADRESSEN WHERE ART = 'K'"), 40 + 5);
    // ASSERT rather than EXPECT, because entries 0 and 1 of Refused are read below.
    ASSERT_EQ(run.Report().RefusedCount(), 2u);
    // Settings, dunning levels and the forms with a translation and both designer files.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM SETUP WHERE BENUTZERKUERZEL = 'SYS'"), 159 - 1);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM MAHNPARA"), 5);
    EXPECT_EQ(db.QueryInt("SELECT GEN_ID(GEN_ARTNR, 0) FROM RDB$DATABASE"), 999);
    EXPECT_EQ(
        db.QueryInt("SELECT COUNT(*) FROM DRUCKFORMULAR WHERE LLDATA IS NOT NULL AND LLSKETCH IS NOT NULL"),
        12 - 3);
    // Ten forms are written but only nine carry both designer files, so one written form has
    // LLDATA or LLSKETCH null.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM DRUCKFORMULAR"), 12 - 2);
    EXPECT_EQ(run.Report().Refused()[0].oldKey, "1001"); // " 1001" came first in key order
    // The second refusal is keyed by record and tax rate rather than by a customer number.
    EXPECT_EQ(run.Report().Refused()[1].oldKey, "Satz 4, Steuersatz 1");
    EXPECT_NE(ui.shown.find("2 Datensätze wurden von der Datenbank abgewiesen"), std::string::npos);
    EXPECT_EQ(db.QueryText("SELECT NAME2 FROM ADRESSEN WHERE NR = 'K-100'"), "Bauunternehmung");
    // Customer numbers here are right-aligned to eight characters. COALESCE turns a null
    // salutation into "", so the expected "|Dr." means no salutation and the title Dr.
    EXPECT_EQ(db.QueryText("SELECT COALESCE(ANREDE, '') || '|' || TITEL FROM ADRESSEN WHERE NR = '      21'"),
              "|Dr.");
    EXPECT_EQ(db.QueryText("SELECT TITEL || '|' || VORNAME FROM ADRESSEN WHERE NR = '      20'"),
              "Prof. Dr.|Eva");
    // rfind with position 0 is a prefix test: the phone match code must begin with
    // ";49761123456;".
    EXPECT_EQ(
        db.QueryText("SELECT TELEFONMATCHCODE FROM ADRESSEN WHERE NR = '      20'").rfind(";49761123456;", 0),
        0u);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM GRUPPEN WHERE UPPER(KURZBEZ) IN ('VIP', 'BAU')"), 2);
    // Both the second address of customer 17 and the contact below must point at the LFDNR of the
    // row numbered A17.
    EXPECT_EQ(db.QueryText("SELECT LFDNRZWEITADRESSE FROM ADRESSEN WHERE NR = '      17'"),
              db.QueryText("SELECT LFDNR FROM ADRESSEN WHERE NR = 'A17'"));
    EXPECT_EQ(db.QueryText("SELECT ADRESSENLFDNR FROM KONTAKTE WHERE NAME = 'R\xFC"
                           "ckruf wegen Angebot'"),
              db.QueryText("SELECT LFDNR FROM ADRESSEN WHERE NR = 'A17'"));
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM KONTAKTE"), 5 + 120);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM KUNLIEF"), 2 + 4);
    // Read and Written are lists of (table, count). Summing the entries with one name gives 0 when
    // that table is absent instead of failing.
    long long read = 0, written = 0;
    for (auto& [t, n] : run.Report().Read())
        read += t == "Kunden.db" ? n : 0;
    for (auto& [t, n] : run.Report().Written())
        written += t == "ADRESSEN" ? n : 0;
    EXPECT_EQ(read, 47);
    // Written must equal the whole table, so every ADRESSEN row is accounted for by this run.
    EXPECT_EQ(written, db.QueryInt("SELECT COUNT(*) FROM ADRESSEN"));

    // Open items, payments and journal refer to the documents the installation holds: rows are written,
    // every row read is written or dropped for want of its document; journal entries are all written,
    // most with their order; tax rates all but the duplicate.
    auto count = [&](const std::vector<std::pair<std::string, long long>>& list, const std::string& table) {
        for (auto& [t, n] : list)
            if (t == table)
                return n;
        // A table missing from the list yields -1, not 0.
        return -1LL;
    };
    const TRunReport& r = run.Report();
    // Balance check: every open item read from either source ends up either written to OFFPOS or
    // dropped.
    EXPECT_EQ(count(r.Written(), "OFFPOS") + count(r.Dropped(), "Offpos.db") +
                  count(r.Dropped(), "OffPosBe.db"),
              count(r.Read(), "Offpos.db") + count(r.Read(), "OffPosBe.db"));
    EXPECT_EQ(count(r.Written(), "UMSATZ") + count(r.Dropped(), "Umsatz.db") +
                  count(r.Dropped(), "UmsatzBe.db"),
              count(r.Read(), "Umsatz.db") + count(r.Read(), "UmsatzBe.db"));
    EXPECT_GT(count(r.Written(), "OFFPOS"), 0);
    EXPECT_GT(count(r.Written(), "UMSATZ"), 0);
    // Rows of type B come from OffPosBe.db: what was read there minus what was dropped there.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM OFFPOS WHERE ART = 'B'"),
              count(r.Read(), "OffPosBe.db") - count(r.Dropped(), "OffPosBe.db"));
    EXPECT_GT(db.QueryInt("SELECT COUNT(*) FROM OFFPOS WHERE ART = 'B'"), 0);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM OFFPOS"), count(r.Written(), "OFFPOS"));
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM UMSATZ"), count(r.Written(), "UMSATZ"));
    // No open item of type A may be left without its customer reference.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM OFFPOS WHERE KUNDENLFDNR IS NULL AND ART = 'A'"), 0);
    // More than half of the archived journal entries must keep their order reference.
    EXPECT_GT(db.QueryInt("SELECT COUNT(*) FROM FIBUARCHIV WHERE AUFTRAGLFDNR IS NOT NULL"),
              count(r.Read(), "Fibuarchiv.db") / 2);
    // Journal tables hold exactly the rows read, so nothing from them is dropped.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM FIBU"), count(r.Read(), "Fibu.db"));
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM FIBUARCHIV"), count(r.Read(), "Fibuarchiv.db"));
    EXPECT_GT(count(r.Read(), "Fibuarchiv.db"), 0);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM STSATZ"), 3);
}

} // namespace
} // namespace zbpv
