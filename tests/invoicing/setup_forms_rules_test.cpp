// The data tables and value rules of the settings and print forms steps.

#include "invoicing/form_types.h"
#include "invoicing/setup_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zbpv {
namespace {

// The catalogue is checked by position, so inserting or reordering a row moves every index used
// below; the counts must change with it.
TEST(SetupCatalogue, HoldsTheListedRowsInTheirOrder) {
    auto rows = SetupCatalogue();
    // 100 rows, the dunning levels, 59 rows.
    ASSERT_EQ(rows.size(), 160u);
    EXPECT_EQ(rows[100].Way, TSetupWay::DunningLevels);
    int copies = 0, booking = 0;
    std::set<std::string> keys;
    for (const TSetupEntry& e : rows) {
        copies += e.Way == TSetupWay::Copy;
        booking += e.Way == TSetupWay::BookingMode;
        // NewKey may be null, so only rows with a key are checked; one old field may still feed
        // several rows, as BLZPruefLaenge does at 122 and 123, as long as each new key appears
        // once.
        if (e.NewKey) {
            EXPECT_TRUE(keys.insert(e.NewKey).second) << "twice: " << e.NewKey;
        }
    }
    // 147 copies, 10 booking modes, the dunning-levels row at 100 and the CheckBLZ and FibuAktiv
    // rows at 123 and 135 add up to exactly 160, so no other way can occur.
    EXPECT_EQ(copies, 147);
    EXPECT_EQ(booking, 10);
    EXPECT_FALSE(keys.count("FibuPVC") || keys.count("FibuPVLT")); // kept rows are never rewritten

    struct Expected {
        size_t Index;
        const char* Old;
        const char* New;
        TSetupWay Way;
    };
    // The rows show plain copies, renames such as KunFreiF10 to KunFreifeld10, booking-mode rows
    // that also rename their key, and one old field split into a copied row and a derived one.
    const Expected expected[] = {
        {0, "DezStMenge", "DezStMenge", TSetupWay::Copy},
        {6, "AtrAGMenBuchen", "AtrANMenBuchen", TSetupWay::BookingMode},
        {42, "BstANMenBuchen", "BstBAMenBuchen", TSetupWay::BookingMode},
        {58, "KunFreiF10", "KunFreifeld10", TSetupWay::Copy},
        {99, "ArtBestDivPreiseinheit", "ArtBestDivPreiseinheit", TSetupWay::Copy},
        {101, "BezSteuer", "BezSteuer", TSetupWay::Copy},
        {112, "Bu_Pfad", "PfadBuchhaltung", TSetupWay::Copy},
        {115, "Bu_GldKto", "Bu_GeldKto", TSetupWay::Copy},
        {122, "BLZPruefLaenge", "BLZStellen", TSetupWay::Copy},
        {123, "BLZPruefLaenge", "CheckBLZ", TSetupWay::CheckBLZ},
        {124, "BankingAktiv", "BKAktiv", TSetupWay::Copy},
        {135, "FibuAktiv", "FibuAktiv", TSetupWay::FibuAktiv},
        {154, "FibuDebiKrediKtoAutom", "FibuDebitKreditKtoAutom", TSetupWay::Copy},
        {159, "DatevSachbearbeiter", "DatevSachbearbeiter", TSetupWay::Copy},
    };
    for (const Expected& x : expected) {
        SCOPED_TRACE(x.Index);
        EXPECT_STREQ(rows[x.Index].OldField, x.Old);
        EXPECT_STREQ(rows[x.Index].NewKey, x.New);
        EXPECT_EQ(rows[x.Index].Way, x.Way);
    }

    // Each range pairs an old setup field with a target generator; no range points at GEN_BSTWENR,
    // so that generator is never set from the old data.
    auto ranges = NumberRanges();
    ASSERT_EQ(ranges.size(), 14u);
    EXPECT_STREQ(ranges[0].OldField, "KunNr");
    EXPECT_STREQ(ranges[0].Generator, "GEN_KUNNR");
    EXPECT_STREQ(ranges[4].Generator, "GEN_ATRANNR");
    EXPECT_STREQ(ranges[10].OldField, "PANr");
    EXPECT_STREQ(ranges[10].Generator, "GEN_BSTBANR");
    for (const TNumberRange& r : ranges)
        EXPECT_STRNE(r.Generator, "GEN_BSTWENR");
}

// ReadNumberRange trims blanks and accepts decimal with one optional sign, or hex after 0x or 0X
// with no sign, within int32; empty text, a comma, letters, doubled signs and anything past
// 2147483647 give nullopt.
TEST(SetupRules, NumberRangesAndBookingMode) {
    struct Case {
        const char* Text;
        std::optional<int32_t> Value;
    };
    const Case cases[] = {
        {"1000", 1000},
        {" 42 ", 42},
        {"0x1F", 31},
        {"0X1f", 31},
        {"+7", 7},
        {"0", 0},
        {"-5", -5},
        {"2147483647", 2147483647},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"RG-5001", std::nullopt},
        {"12,5", std::nullopt},
        {"4294967296", std::nullopt},
        {"0x", std::nullopt},
        {"0x1G", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"0x-5", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadNumberRange(c.Text), c.Value) << '"' << c.Text << '"';

    // Only a value equal to j or J becomes B; every other value, n included, comes back
    // upper-cased, and blanks are kept, so "j " gives "J ".
    EXPECT_EQ(BookingMode("j"), "B");
    EXPECT_EQ(BookingMode("J"), "B");
    EXPECT_EQ(BookingMode("n"), "N");
    EXPECT_EQ(BookingMode(""), "");
    EXPECT_EQ(BookingMode("ja"), "JA"); // the whole value is compared
    EXPECT_EQ(BookingMode("j "), "J ");
}

// Lookups ignore letter case but not blanks, so "Auftrag " finds nothing; the module must be
// spelled in Windows-1252, and the UTF-8 spelling of the same word is not found.
TEST(FormTypes, TranslationTable) {
    auto types = FormTypes();
    ASSERT_EQ(types.size(), 50u);
    EXPECT_STREQ(types[19].OldModul, "Stückliste");
    EXPECT_STREQ(types[49].Modul, "BstESon");

    struct Case {
        const char* Modul; // Windows-1252
        const char* Typ;
        const char* NewModul; // nullptr: no translation
        const char* NewTyp;
    };
    const Case cases[] = {
        {"Auftrag", "Rechnung", "AtrLRG", "L"},
        {"kunden", "ETIKETT", "Kun", "E"},
        {"Kunden", "Karteikarte", nullptr, nullptr},
        {"St\xFC"
         "ckliste",
         "Liste", "Artstlst", "L"},
        {"ST\xDC"
         "CKLISTE",
         "liste", "Artstlst", "L"},
        {"Stückliste", "Liste", nullptr, nullptr}, // UTF-8 is not what the old table holds
        {"Lagerbew", "Etikett", "Lagerbew", "E"},
        {"Offene Posten", "Liste", "OpoLAtr", "L"},
        {"Auftrag", "Auftragsbest.", "AtrLAB", "L"},
        {"Auftrag ", "Rechnung", nullptr, nullptr},
    };
    // A case without a new module expects no match and moves on; ASSERT_NE stops a case before a
    // null result is dereferenced.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Modul) + "/" + c.Typ);
        const TFormType* t = TranslateFormType(c.Modul, c.Typ);
        if (!c.NewModul) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->Modul, c.NewModul);
        EXPECT_STREQ(t->Typ, c.NewTyp);
    }
}

// Only the text after the last backslash, slash or drive colon counts, and only its last extension
// is dropped, so "Liste.alt.lst" gives "Liste.alt"; blanks alone give an empty name, while an
// empty last component, "." or "..", or a bare extension give nullopt.
TEST(FormTypes, BaseNameOnlyFromTheLastPathComponent) {
    struct Case {
        const char* Entry;
        std::optional<std::string> Base;
    };
    const Case cases[] = {
        {"RG1.LST", "RG1"},
        {"RG1", "RG1"},
        {"", ""},
        {"  ", ""},
        {"Liste.alt.lst", "Liste.alt"},
        {"..\\..\\Daten\\X.LST", "X"},
        {"C:\\ZB7\\Formulare\\RG1.LST", "RG1"},
        {"C:RG1.LST", "RG1"},
        {"/etc/passwd", "passwd"},
        {"C:\\ZB7\\Formulare\\", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"Daten\\..", std::nullopt},
        {".LST", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormBaseName(c.Entry), c.Base) << '"' << c.Entry << '"';
}

} // namespace
} // namespace zbpv
