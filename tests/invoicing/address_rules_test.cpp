/*
 * Checks the pure rules of the address conversion and the run report, mostly as tables of inputs
 * and expected outputs whose failure messages carry the input. Only the report test touches the
 * file system, in a per-process temporary folder, under a fixed test clock.
 */
#include "invoicing/address_rules.h"
#include "invoicing/keys.h"
#include "invoicing/run_report.h"
#include "support/datetime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zbpv {
namespace {

// Going by the table, blanks are trimmed and a key made only of digits is right-aligned with
// spaces to the width, e.g. " 42 " at width 10 becomes eight spaces and "42". Keys with letters,
// inner blanks or a sign stay as trimmed, a digit key longer than the width is not cut, leading
// zeros are kept, and the bytes on both sides of the 7 are stripped like spaces.
TEST(NormalizeKey, Cases) {
    struct Case {
        const char* in;
        int width;
        const char* out;
    } cases[] = {
        {" 42 ", 10, "        42"},
        {"A42", 10, "A42"},
        {"", 8, ""},
        {"   ", 8, ""},
        {"12345678", 8, "12345678"},
        {"123456789", 8, "123456789"},
        {"\xA0"
         "7\xA0",
         3, "  7"},
        {"4 2", 8, "4 2"},
        {"-5", 8, "-5"},
        {"0042", 6, "  0042"},
    };
    // The brackets in the failure message make leading and trailing blanks of the input visible.
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeKey(c.in, c.width), c.out) << "[" << c.in << "]";
}

// A width of 0 means no limit; texts at or below the width come back unchanged.
TEST(CutToWidth, CutsOnlyLongerTexts) {
    EXPECT_EQ(CutToWidth("Mustermann, Hans", 10), "Mustermann");
    EXPECT_EQ(CutToWidth("kurz", 10), "kurz");
    EXPECT_EQ(CutToWidth("ohne Breite", 0), "ohne Breite");
}

TEST(KeyMap, AnswersExactKeysOnly) {
    TKeyMap map;
    map.Add("A1", 7);
    EXPECT_EQ(map.Find("A1"), 7);
    // A key in other letter case is left to the database lookup, which decides the same way with
    // and without the map.
    EXPECT_EQ(map.Find("a1"), 0);
    // HasNoLetterCase is true for a padded number and false for keys holding a letter that has
    // case, including the byte 0xE4.
    EXPECT_TRUE(HasNoLetterCase("      42"));
    EXPECT_FALSE(HasNoLetterCase("a1"));
    EXPECT_FALSE(HasNoLetterCase("\xE4")); // ä
}

// Once the map is marked complete, FindIgnoringCase answers every lookup from the map alone: a
// miss returns 0, and the entry added before SetComplete no longer answers.
TEST(KeyMap, CompleteMapAnswersMissesAsTheDatabaseWould) {
    TKeyMap map;
    map.Add("old", 1); // before the table was emptied: gone
    map.SetComplete();
    map.Add("b7", 30);
    map.Add("B7", 20);
    map.Add("      42", 40);
    struct Case {
        const char* key;
        int32_t lfdnr;
    } cases[] = {
        {"B7", 20}, // exact first
        {"b7", 30}, //
        {"b7 ", 0}, // keys arrive normalised; another text is another key
        {"\xE4"
         "b7",
         0}, // no such number
        {"old", 0},
        {"      42", 40},
        {"42", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.FindIgnoringCase(c.key), c.lfdnr) << c.key;
    // An exact match beats a case-insensitive one even when the other spelling was added first.
    map.Add("x9", 50);
    map.Add("X9", 45);
    EXPECT_EQ(map.FindIgnoringCase("x9"), 50);
    EXPECT_EQ(map.FindIgnoringCase("X9"), 45);
    EXPECT_EQ(map.FindIgnoringCase("\xE4"
                                   "B7"),
              0);
    // Case folding treats the byte 0xC4 as the upper form of 0xE4, so äB7 now finds this entry but
    // still not b7 or B7, which are one byte shorter.
    map.Add("\xC4"
            "b7",
            60); // Äb7
    EXPECT_EQ(map.FindIgnoringCase("\xE4"
                                   "B7"),
              60); // äB7: the lowest of those equal ignoring case
}

// One row of the salutation table: the four input columns, then the expected columns, where "~"
// means the rule left that column empty as an optional.
struct SalutationCase {
    const char* anrede;
    const char* vorname;
    const char* name2;
    const char* name3;
    // expected columns ("~" = keeps the copied value)
    const char* outAnrede;
    const char* outTitel;
    const char* outVorname;
    const char* outName2;
    const char* outName3;
    const char* suchbegriff;
};

// Turns an untouched optional into "~" so it compares against the table's marker.
std::string Col(const std::optional<std::string>& v) {
    return v ? *v : "~";
}

TEST(SalutationRule, TableOfCases) {
    const SalutationCase cases[] = {
        // title in the first name
        {"Herr", "Prof. Dr. Hans", "", "", "Herr", "Prof. Dr.", "Hans", "~", "~", "Meier, Hans"},
        {"Frau", "prof. dr.  Erika", "", "", "Frau", "Prof. Dr.", "Erika", "~", "~", "Meier, Erika"},
        {"Herr", "Prof. Karl", "", "", "Herr", "Prof.", "Karl", "~", "~", "Meier, Karl"},
        {"Frau", "Dr. Anna", "", "", "Frau", "Dr.", "Anna", "~", "~", "Meier, Anna"},
        // title after the salutation word, first name stays as copied
        {"Herr Dr.", "Hans", "", "", "Herr", "Dr.", "Hans", "~", "~", "Meier, Hans"},
        {"Herr Dr.", "Prof. Hans", "", "", "Herr Dr.", "Prof.", "Hans", "~", "~", "Meier, Hans"},
        {"Mrs.", "Jane", "", "", "~", "~", "~", "~", "~", "Meier, Jane"},
        // company markers never stay in ANREDE, also with a title in the first name
        {"Firma", "", "", "", "", "~", "~", "~", "~", "Meier"},
        {"fa.", "", "", "", "", "~", "~", "~", "~", "Meier"},
        {"Firma", "Dr. Hans", "", "", "", "Dr.", "Hans", "~", "~", "Meier, Hans"},
        {"Fa.", "Prof. Dr. Eva", "", "", "", "Prof. Dr.", "Eva", "~", "~", "Meier, Eva"},
        // another text moves into the first free of NAME2 and NAME3
        {"Bauunternehmung", "", "", "", "", "~", "~", "Bauunternehmung", "~", "Meier"},
        {"Bauunternehmung", "", "GmbH", "", "", "~", "~", "~", "Bauunternehmung", "Meier"},
        {"Bauunternehmung", "", "GmbH", "& Co. KG", "~", "~", "~", "~", "~", "Meier"},
        {"Familie", "Dr. Otto", "", "", "", "Dr.", "Otto", "Familie", "~", "Meier, Otto"},
        // nothing to do
        {"", "Hans", "", "", "~", "~", "~", "~", "~", "Meier, Hans"},
        {"Frau", "", "", "", "~", "~", "~", "~", "~", "Meier"},
    };
    for (const SalutationCase& c : cases) {
        // The surname is always "Meier"; the expected search term is "Meier, <first name>" after
        // any title is taken out, or just "Meier" when no first name remains.
        SalutationResult r = ApplySalutationRule({c.anrede, "Meier", c.vorname, c.name2, c.name3});
        std::string ctx = std::string(c.anrede) + "|" + c.vorname + "|" + c.name2 + "|" + c.name3;
        EXPECT_EQ(Col(r.anrede), c.outAnrede) << ctx;
        EXPECT_EQ(Col(r.titel), c.outTitel) << ctx;
        EXPECT_EQ(Col(r.vorname), c.outVorname) << ctx;
        EXPECT_EQ(Col(r.name2), c.outName2) << ctx;
        EXPECT_EQ(Col(r.name3), c.outName3) << ctx;
        EXPECT_EQ(r.suchbegriff, c.suchbegriff) << ctx;
    }
}

// Each of the four numbers keeps only its digits and is followed by a semicolon, after one leading
// semicolon, so four empty numbers give five semicolons; e.g. "+49 89 99" becomes "498999".
TEST(PhoneMatchCode, DigitsOnlyFiveSemicolons) {
    EXPECT_EQ(PhoneMatchCode("(089) 123-45/6", "", "", "+49 89 99"), ";089123456;;;498999;");
    EXPECT_EQ(PhoneMatchCode("", "", "", ""), ";;;;;");
    EXPECT_EQ(PhoneMatchCode("1", "2", "3", "4"), ";1;2;3;4;");
}

// Anything but exactly "J" becomes "N", including lower case, padding and longer words.
TEST(JNFlag, OnlyUpperJStays) {
    EXPECT_EQ(JNFlag("J"), "J");
    for (const char* v : {"j", "", "N", "Ja", " J", "X"})
        EXPECT_EQ(JNFlag(v), "N") << v;
}

// The result is the longest list entry contained in the conditions text, compared
// case-sensitively; "Bar" loses to "Barzahlung" because both occur and the second is longer, and
// "Scheck" beats "Bar" by length alone.
TEST(PaymentMethod, Rule) {
    const std::vector<std::string> list = {"Bar", "Überweisung", "Barzahlung", "Scheck"};
    struct Case {
        const char* conditions;
        const char* expected; // nullptr: keep copied
    } cases[] = {
        {"Zahlbar per Barzahlung sofort", "Barzahlung"}, // longer wins over the contained one
        {"Bar oder Scheck", "Scheck"},
        {"14 Tage per Überweisung", "Überweisung"},
        {"per Lastschrift", "Bankeinzug"},
        {"per lastschrift", nullptr}, // the text test is case-sensitive
        {"nach Vereinbarung", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        auto r = PaymentMethodFor(list, c.conditions);
        if (c.expected)
            EXPECT_EQ(r.value_or("<none>"), c.expected) << c.conditions;
        else
            EXPECT_FALSE(r.has_value()) << c.conditions;
    }
    // Of equally long entries the first in list order wins.
    EXPECT_EQ(PaymentMethodFor({"Karte", "Konto"}, "Konto oder Karte").value_or(""), "Karte");
    // With "Lastschrift" in the list the entry itself is found; with another case not mapped.
    EXPECT_EQ(PaymentMethodFor({"Lastschrift"}, "per Lastschrift").value_or(""), "Lastschrift");
    EXPECT_FALSE(PaymentMethodFor({"LASTSCHRIFT"}, "per Lastschrift").has_value());
    // An empty list gives no result even for a Lastschrift text, unlike the four-entry list above,
    // which answered Bankeinzug.
    EXPECT_FALSE(PaymentMethodFor({}, "per Lastschrift").has_value());
}

// Names are split at semicolons and trimmed, empty pieces dropped, and duplicates compared without
// case keep the spelling and place of their last occurrence: in " A ;;B; a;" the first A is
// dropped and "a" comes after "B".
TEST(GroupList, EachNameOnceAtItsLastOccurrence) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitGroupList("Stammkunden; Bau; Hochbau"), (V{"Stammkunden", "Bau", "Hochbau"}));
    EXPECT_EQ(SplitGroupList("VIP;vip ;Presse"), (V{"vip", "Presse"}));
    EXPECT_EQ(SplitGroupList(" A ;;B; a;"), (V{"B", "a"}));
    EXPECT_EQ(SplitGroupList(""), V{});
    EXPECT_EQ(SplitGroupList(" ; ;"), V{});
    EXPECT_EQ(SplitGroupList("Einzel"), V{"Einzel"});
}

// Groups of three digits are separated by dots; the minus sign stays in front of the first group.
TEST(FormatThousands, ThousandsSeparators) {
    EXPECT_EQ(FormatThousands(0), "0");
    EXPECT_EQ(FormatThousands(999), "999");
    EXPECT_EQ(FormatThousands(1000), "1.000");
    EXPECT_EQ(FormatThousands(12345), "12.345");
    EXPECT_EQ(FormatThousands(1234567), "1.234.567");
    EXPECT_EQ(FormatThousands(-1234), "-1.234");
}

TEST(RunReport, ListsRefusedRowsInTheLogFolder) {
    // The folder is named after the process id so parallel test runs do not share files; it is
    // removed before and after the test.
    auto dir = std::filesystem::temp_directory_path() / ("zbpv_report_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // The fixed clock makes the log file name predictable; it is put back right after the write so
    // later tests get the real clock.
    SetClockForTests([] { return EncodeDateTime(2026, 3, 4, 5, 6, 7, 0); });
    TRunReport report;
    // With no refused rows Write creates no file and returns an empty path.
    EXPECT_TRUE(report.Write(dir / "Log").empty());
    report.AddRefused(
        {"ADRESSEN", "      17", "violation of PRIMARY or UNIQUE KEY constraint \"ADRESSEN_UK\""});
    report.AddRefused({"GRZUORD", "M\xFCller", "violation"});
    auto path = report.Write(dir / "Log");
    SetClockForTests({});
    // The file name carries the clock as date and hhmmss, e.g. 05:06:07 gives 050607.
    EXPECT_EQ(path.filename().string(), "Abgewiesen 2026-03-04 050607.log");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Tabelle: ADRESSEN\tSchlüssel:       17\tMeldung: violation of PRIMARY"),
              std::string::npos);
    EXPECT_NE(text.str().find("Schlüssel: Müller"), std::string::npos);
    // A count of zero gives no notice text at all.
    EXPECT_EQ(RefusedRowsNotice(0, {}), "");
    EXPECT_NE(RefusedRowsNotice(2, path).find("2 Datensätze wurden von der Datenbank abgewiesen"),
              std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace zbpv
