// The settings step on in-memory old tables and the SQLite stand-in for the target.

#include "fakes.h"
#include "invoicing/import_run.h"
#include "support/datetime.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zbpv {
namespace {

using test::MakeTable;
using V = Variant;
// A default Variant, used wherever a field is to be null.
const V N;

// The fake table declares a field's kind from the value put into it; anything that is not an
// integer, float or date-time, null included, is declared as text.
TDataKind KindOf(const V& v) {
    switch (v.Kind()) {
    case VariantKind::Integer:
        return TDataKind::Integer;
    case VariantKind::Float:
        return TDataKind::Float;
    case VariantKind::DateTime:
        return TDataKind::DateTime;
    default:
        return TDataKind::Text;
    }
}

// Sets a field of the one record, adding the field when the table lacks it.
void Set(test::TMemTable& t, const std::string& field, const V& value) {
    // Only row 0 is written; an existing field also takes the kind of the new value, so setting N
    // turns it into a text field.
    for (size_t i = 0; i < t.Fields.size(); ++i)
        if (t.Fields[i].Name == field) {
            t.Fields[i].Kind = KindOf(value);
            t.Rows.at(0).at(i) = value;
            return;
        }
    // A new field is added with length 0 to the field list and to row 0, the table's single
    // record.
    t.Fields.push_back({field, KindOf(value), 0});
    t.Rows.at(0).push_back(value);
}

// The field is removed from the field list and from every row, so cells stay aligned with their
// fields; a name the table lacks fails the test instead of passing silently.
void Remove(test::TMemTable& t, const std::string& field) {
    for (size_t i = 0; i < t.Fields.size(); ++i)
        if (t.Fields[i].Name == field) {
            t.Fields.erase(t.Fields.begin() + static_cast<long>(i));
            for (auto& row : t.Rows)
                row.erase(row.begin() + static_cast<long>(i));
            return;
        }
    FAIL() << "no field " << field;
}

// Tests change setup and setup2 first and then call Run, which stores both tables under the old
// file names and only then builds the run, so changes made after Run are not seen.
struct SetupRun {
    test::TMemFolder folder;
    test::TSqliteTarget db;
    test::TScriptedPrompts prompts;
    test::TRecordingProgress progress;
    TRunSettings settings;
    test::TMemTable setup = test::SetupTable();
    // Setup2.DB starts with one record holding only Frei, so it adds nothing until a test sets
    // fields in it.
    test::TMemTable setup2 = MakeTable({"Frei"}, 0, {{V("")}});
    std::unique_ptr<TImportRun> run;

    SetupRun() {
        settings.ImportSelection = 1;
        settings.DataPath = "/old/ZB7/Daten";
        // What the target holds before: kept system rows, an old system row, a user's row, a dunning level.
        db.ExecuteDirect("INSERT INTO SETUP VALUES (901, 'SYS', 'FibuPVC', 'pvc'), (902, 'SYS', 'FibuPVLT', "
                         "'pvlt'), (903, 'SYS', 'AltesFeld', 'alt'), (904, 'ABC', 'Bank1', 'eigene')");
        // The single dunning level with LFDNR 905 shows whether the step replaced the levels (five
        // afterwards) or left them (one).
        db.ExecuteDirect("INSERT INTO MAHNPARA (LFDNR, NR, MAHNTITEL) VALUES (905, 1, 'alt')");
    }
    void Run() {
        folder.Put("Setup.DB", setup);
        folder.Put("Setup2.DB", setup2);
        run = std::make_unique<TImportRun>(settings, db, folder, prompts, progress);
        run->ImportSetup();
    }
    std::string Wert(const std::string& key) {
        return db.Text("SELECT WERT FROM SETUP WHERE BENUTZERKUERZEL = 'SYS' AND SCHLUESSEL = '" + key + "'");
    }
    long long SysRows() {
        return std::stoll(db.Text("SELECT COUNT(*) FROM SETUP WHERE BENUTZERKUERZEL = 'SYS'"));
    }
};

// The fixture values reach each branch: a setting found only in Setup2.DB, one in both tables, one
// in neither, a null, an integer, a date and every kind of booking-mode answer.
TEST(ImportSetup, SettingRowsCopiedConvertedAndFixed) {
    SetupRun r;
    Set(r.setup, "DezStMenge", V("2"));
    Set(r.setup, "AtrFreiF01", V("Projekt"));
    Remove(r.setup, "Eurokurs");
    Set(r.setup2, "Eurokurs", V(1.95583));
    Remove(r.setup, "LandInland");
    Set(r.setup2, "LandInland", V("D"));
    Set(r.setup, "Bank1", V("Sparkasse"));
    Set(r.setup2, "Bank1", V("aus Setup2"));
    Remove(r.setup, "DatevSachbearbeiter");
    Set(r.setup, "Bank2", N);
    Set(r.setup, "FibuBelegMaxLaenge", V(12));
    Set(r.setup, "EuroFibuStapelName", V::FromDateTime(EncodeDate(2007, 3, 1)));
    Set(r.setup, "AtrAGMenBuchen", V("j"));
    Set(r.setup, "AtrRGMenBuchen", V("n"));
    Set(r.setup, "AtrLSMenBuchen", V(""));
    Set(r.setup, "AtrGSMenBuchen", V("ja"));
    Set(r.setup, "BstANMenBuchen", V("J"));
    Set(r.setup, "BLZPruefLaenge", V("8"));
    Set(r.setup, "Bu_Aktiv", V("J"));
    Set(r.setup, "FibuAktiv", V("XX"));
    Set(r.setup, "Mahntitel2", V("Zweite Mahnung"));
    Set(r.setup, "Mahntext2", V("Bitte zahlen Sie."));
    Set(r.setup, "MahnGebuehr2", V(5.5));
    Set(r.setup, "MahnGebuehr3", N);
    r.Run();

    const std::pair<const char*, const char*> expected[] = {
        {"DezStMenge", "2"},
        {"AtrFreifeld1", "Projekt"},       // renamed
        {"AtrFreiF01", "<none>"},          // the old key is not written
        {"Eurokurs", "1,95583"},           // only in Setup2.DB; a number as the run's format shows it
        {"LandInland", "D"},               //
        {"Bank1", "Sparkasse"},            // in both: Setup.DB wins
        {"DatevSachbearbeiter", "<none>"}, // in neither: warned, no row
        {"Bank2", ""},                     // empty field: empty text
        {"FibuBelegMaxLaenge", "12"},      // integer field
        {"EuroFibuStapelName", "01.03.2007"},
        {"AtrANMenBuchen", "B"}, // booking mode, key renamed
        {"AtrAGMenBuchen", "<none>"},
        {"AtrRGMenBuchen", "N"},
        {"AtrLSMenBuchen", ""},
        {"AtrGSMenBuchen", "JA"},
        {"BstBAMenBuchen", "B"},
        {"BLZStellen", "8"},
        {"CheckBLZ", "J"},
        {"FibuAktiv", "TE"},
        {"FibuPVC", "pvc"}, // kept
        {"FibuPVLT", "pvlt"},
        {"AltesFeld", "<none>"}, // other system rows are deleted
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(r.Wert(key), value) << key;
    EXPECT_EQ(r.db.Text("SELECT WERT FROM SETUP WHERE BENUTZERKUERZEL = 'ABC'"), "eigene");
    // 159 setting rows minus DatevSachbearbeiter, found in neither table, plus the kept FibuPVC
    // and FibuPVLT gives 160; AltesFeld is deleted.
    EXPECT_EQ(r.SysRows(), 159 - 1 + 2);
    EXPECT_EQ(r.prompts.Warnings, std::vector<std::string>{"Key DatevSachbearbeiter nicht gefunden"});

    // The old level 905 is replaced by five levels numbered 1 to 5; a null fee stays null rather
    // than becoming 0.
    auto levels = r.db.Rows("SELECT NR, MAHNTITEL, MAHNTEXT, MAHNGEBUEHR FROM MAHNPARA ORDER BY NR");
    ASSERT_EQ(levels.size(), 5u);
    EXPECT_EQ(levels[0][1].AsString(), "1");
    EXPECT_EQ(levels[1][0].AsInteger(), 2);
    EXPECT_EQ(levels[1][1].AsString(), "Zweite Mahnung");
    EXPECT_EQ(levels[1][2].AsString(), "Bitte zahlen Sie.");
    EXPECT_DOUBLE_EQ(levels[1][3].AsFloat(), 5.5);
    EXPECT_TRUE(levels[2][3].IsNull());

    // The reading total counts the fields of both old tables together, not their records.
    EXPECT_EQ(r.progress.Panels["panSetupAnz"],
              static_cast<long long>(r.setup.Fields.size() + r.setup2.Fields.size()));
    EXPECT_EQ(r.progress.Panels["panSetup"], 159);
    EXPECT_EQ(r.progress.Panels["panMahnpar"], 5);
    EXPECT_EQ(r.progress.Panels["panMahnparAnz"], 5);
}

// A parsed value of 0 or below sets the generator to 1 and a positive one is used as it is; an
// empty, unreadable, overflowing or null value leaves the generator unset and reports it.
TEST(ImportSetup, NumberRangesSetTheirGenerators) {
    SetupRun r;
    struct Case {
        const char* Field;
        V Value;
        const char* Generator;
        int32_t Next; // 0: left unchanged and reported
    };
    const Case cases[] = {
        {"KunNr", V("1000"), "GEN_KUNNR", 1000},
        {"LfrNr", V(" 0x1F "), "GEN_LFRNR", 31},
        {"MabNr", V("0"), "GEN_MABNR", 1},
        {"ArtNr", V("-5"), "GEN_ARTNR", 1},
        {"RGNr", V(5001), "GEN_ATRRGNR", 5001},
        {"AGNr", V(""), "GEN_ATRANNR", 0},
        {"ABNr", V("RG-5001"), "GEN_ATRABNR", 0},
        {"LSNr", V("4294967296"), "GEN_ATRLSNR", 0},
        {"RBNr", N, "GEN_ATRRBNR", 0},
    };
    for (const Case& c : cases)
        Set(r.setup, c.Field, c.Value);
    r.Run();

    std::vector<std::string> reported;
    // Refused entries of this step carry the generator name as their table, which is how the
    // checks below find a refused range.
    for (const TRefusedRow& row : r.run->Report().Refused())
        reported.push_back(row.table);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        bool inReport = std::find(reported.begin(), reported.end(), c.Generator) != reported.end();
        if (c.Next == 0) {
            EXPECT_EQ(r.db.Generators.count(c.Generator), 0u);
            EXPECT_TRUE(inReport);
        } else {
            EXPECT_EQ(r.db.Generators[c.Generator], c.Next);
            EXPECT_FALSE(inReport);
        }
    }
    EXPECT_EQ(reported.size(), 4u);
    // 14 ranges minus the 4 refused leaves 10 generators; GEN_BSTSONR is set from the fixture's
    // own value, and GEN_BSTWENR, which no range names, stays absent.
    EXPECT_EQ(r.db.Generators.size(), 14u - 4u);
    EXPECT_EQ(r.db.Generators["GEN_BSTSONR"], 1);
    EXPECT_EQ(r.db.Generators.count("GEN_BSTWENR"), 0u);
}

// FibuAktiv becomes TE only when Bu_Aktiv is exactly J, so "j" and "J " keep the old value;
// without an old FibuAktiv and without J there is no row and one warning. CheckBLZ is J only when
// BLZPruefLaenge reads as a positive number, trimmed or hex, and N for 0, empty, letters or a
// negative value.
TEST(ImportSetup, FibuAktivAndCheckBLZ) {
    struct Case {
        const char* BuAktiv;
        const char* FibuAktiv; // nullptr: no such old field
        const char* BlzLaenge;
        const char* WantFibuAktiv;
        const char* WantCheckBLZ;
    };
    const Case cases[] = {
        {"J", "XX", "8", "TE", "J"},       {"j", "XX", "0", "XX", "N"},
        {"", "XX", "", "XX", "N"},         {"N", "XX", "abc", "XX", "N"},
        {"J", nullptr, " 12 ", "TE", "J"}, {"N", nullptr, "-3", "<none>", "N"},
        {"J ", "XX", "0x8", "XX", "J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.BuAktiv) + "|" + (c.FibuAktiv ? c.FibuAktiv : "-") + "|" + c.BlzLaenge);
        // A fresh run per case, since each run rewrites the system rows.
        SetupRun r;
        Set(r.setup, "Bu_Aktiv", V(c.BuAktiv));
        if (c.FibuAktiv)
            Set(r.setup, "FibuAktiv", V(c.FibuAktiv));
        else
            Remove(r.setup, "FibuAktiv");
        Set(r.setup, "BLZPruefLaenge", V(c.BlzLaenge));
        r.Run();
        EXPECT_EQ(r.Wert("FibuAktiv"), c.WantFibuAktiv);
        EXPECT_EQ(r.Wert("CheckBLZ"), c.WantCheckBLZ);
        // The only warning expected is the missing-key warning for FibuAktiv.
        EXPECT_EQ(r.prompts.Warnings.size(), std::string(c.WantFibuAktiv) == "<none>" ? 1u : 0u);
    }
}

// An old table the step cannot take over whole is refused before the target's settings are touched.
TEST(ImportSetup, IncompleteOrEmptySetupChangesNothing) {
    struct Case {
        const char* Missing; // field removed; nullptr: the table has no record
        const char* InMessage;
    };
    // The missing fields come from a dunning level, a number range, a booking mode and the
    // bookkeeping flag, and the last case leaves the table with no record.
    const Case cases[] = {
        {"MahnGebuehr5", "MahnGebuehr5"},     {"KunNr", "KunNr"},
        {"AtrRGMenBuchen", "AtrRGMenBuchen"}, {"Bu_Aktiv", "Bu_Aktiv"},
        {nullptr, "keinen Datensatz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.InMessage);
        SetupRun r;
        if (c.Missing)
            Remove(r.setup, c.Missing);
        else
            r.setup.Rows.clear();
        // Run must throw, and the message must name the missing field or the empty table and say
        // that nothing was changed.
        try {
            r.Run();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.InMessage), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("nicht verändert"), std::string::npos) << e.what();
        }
        // The three system rows, AltesFeld among them, the one dunning level and the empty
        // generator list show that the check runs before anything is deleted or written.
        EXPECT_EQ(r.Wert("AltesFeld"), "alt");
        EXPECT_EQ(r.SysRows(), 3);
        EXPECT_EQ(r.db.Count("MAHNPARA"), 1);
        EXPECT_TRUE(r.db.Generators.empty());
    }
}

// SQLite triggers refuse single inserts, standing for rows the target rejects; the step reports
// each one and goes on writing. With Bank3 refused, 159 setting rows plus the two kept rows minus
// one gives 160, and five levels minus level 3 gives 4.
TEST(ImportSetup, RefusedRowsAreReportedAndTheRestIsWritten) {
    SetupRun r;
    r.db.ExecuteDirect("CREATE TRIGGER refuse_setup BEFORE INSERT ON SETUP WHEN NEW.SCHLUESSEL = 'Bank3' "
                       "BEGIN SELECT RAISE(ABORT, 'Wert abgewiesen'); END");
    r.db.ExecuteDirect("CREATE TRIGGER refuse_level BEFORE INSERT ON MAHNPARA WHEN NEW.NR = 3 "
                       "BEGIN SELECT RAISE(ABORT, 'Mahnstufe abgewiesen'); END");
    r.Run();
    const auto& refused = r.run->Report().Refused();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].table, "MAHNPARA");
    EXPECT_EQ(refused[0].oldKey, "Mahnstufe 3");
    EXPECT_EQ(refused[1].table, "SETUP");
    EXPECT_EQ(refused[1].oldKey, "Bank3");
    EXPECT_EQ(r.SysRows(), 159 - 1 + 2);
    EXPECT_EQ(r.db.Count("MAHNPARA"), 4);
}

} // namespace
} // namespace zbpv
