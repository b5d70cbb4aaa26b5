/*
 * Integration tests for importing users from an old table into BENUTZER and BENRECHT. Each test
 * writes source rows, runs ImportUsers inside Connected, and then checks the target rows by SQL.
 * It also checks the two link maps, from old number and from short name to the new LFDNR, and the
 * import counters. Short names match case-sensitively, and each user gets the rights catalogue
 * less any rights it already holds.
 */
#include "mailimport/passwords.h"
#include "tests/mailimport_it/fixture.h"

namespace zbpv::test {
namespace {

using UsersTest = MailImportTest;

TEST_F(UsersTest, EmptyTargetGetsEveryUserOnceWithTheWholeRightsCatalogue) {
    // "ABC" twice: the second maps its number to the first user. "abc" differs in case: a user of its own.
    WriteUsers(
        {{"ABC", Variant(1), "Meier", 0}, {"ABC", Variant(2), "Meier II", 1}, {"abc", Variant(3), "  ", 1}});
    Connected([&] { EXPECT_TRUE(m_->ImportUsers()); });

    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENUTZER"), 2);
    const std::int64_t abc = Int("SELECT LFDNR FROM BENUTZER WHERE KUERZEL = 'ABC'");
    EXPECT_EQ(m_->LnkUserImport.GetLink("1"), abc);
    EXPECT_EQ(m_->LnkUserImport.GetLink("2"), abc);
    EXPECT_EQ(m_->LnkUserImport2.GetLink("ABC"), abc);
    EXPECT_NE(m_->LnkUserImport2.GetLink("abc"), abc);
    // A name of only blanks is stored as "<unbekannt>".
    EXPECT_EQ(Text("SELECT NAME FROM BENUTZER WHERE KUERZEL = 'abc'"), "<unbekannt>");
    // The first row of a repeated short name supplies the data, so "Meier II" is not stored.
    EXPECT_EQ(Text("SELECT NAME FROM BENUTZER WHERE KUERZEL = 'ABC'"), "Meier");
    EXPECT_EQ(Text("SELECT PRIVAT || ISADMIN || AKTIV FROM BENUTZER WHERE KUERZEL = 'ABC'"), "JNJ");
    EXPECT_EQ(Text("SELECT PRIVAT FROM BENUTZER WHERE KUERZEL = 'abc'"), "N");
    EXPECT_EQ(Int("SELECT PROGRAMM FROM BENUTZER WHERE KUERZEL = 'ABC'"), 16);
    EXPECT_EQ(DecodePassword(Text("SELECT PASSWORT FROM BENUTZER WHERE KUERZEL = 'ABC'")), "geheim");

    // 216 rights less the five of no program, for each of the two users; seven locked each.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENRECHT"), 2 * 211);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENRECHT WHERE SPERRE = 'J'"), 2 * 7);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENRECHT WHERE SPERRE = 'J' AND IDENT IN "
                  "(4113, 4114, 8207, 12300, 69665, 69666, 81923)"),
              2 * 7);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENRECHT WHERE IDENT IN (34, 16393, 16394, 16395, 16396)"), 0);
    EXPECT_EQ(
        Int("SELECT PROGRAMM FROM BENRECHT WHERE IDENT = 69632 AND BENUTZERLFDNR = " + std::to_string(abc)),
        16);
    EXPECT_EQ(m_->Counter(TImportCounter::imcUser), 2);
    // 422 is the 2 * 211 right rows written.
    EXPECT_EQ(m_->Counter(TImportCounter::imcUserRight), 422);
}

TEST_F(UsersTest, ExistingUsersAreMergedByShortNameAndGetOnlyTheRightsTheyLack) {
    // PROGRAMM becomes old value OR the import mode; NULL counts as 0.
    db_->Exec("INSERT INTO BENUTZER (LFDNR, KUERZEL, NAME, PROGRAMM) VALUES (100001, 'AAA', 'Alt A', 1)");
    db_->Exec("INSERT INTO BENUTZER (LFDNR, KUERZEL, NAME, PROGRAMM) VALUES (100002, 'BBB', 'Alt B', NULL)");
    db_->Exec("INSERT INTO BENUTZER (LFDNR, KUERZEL, NAME, PROGRAMM) VALUES (100003, 'CCC', 'Alt C', 16)");
    db_->Exec("INSERT INTO BENRECHT (LFDNR, BENUTZERLFDNR, IDENT, SPERRE) VALUES (100010, 100001, 1, 'J')");
    WriteUsers({{"AAA", Variant(1)}, {"BBB", Variant(2)}, {"CCC", Variant(3)}, {"AAA", Variant(4)}});
    m_->ImportMode = 16;
    Connected([&] { m_->ImportUsers(); });

    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENUTZER"), 3);
    // The old value 1 ORed with mode 16 gives 17, while the stored name keeps its old value.
    EXPECT_EQ(Int("SELECT PROGRAMM FROM BENUTZER WHERE LFDNR = 100001"), 17);
    EXPECT_EQ(Int("SELECT PROGRAMM FROM BENUTZER WHERE LFDNR = 100002"), 16);
    EXPECT_EQ(Int("SELECT PROGRAMM FROM BENUTZER WHERE LFDNR = 100003"), 16);
    EXPECT_EQ(Text("SELECT NAME FROM BENUTZER WHERE LFDNR = 100001"), "Alt A");
    // The second "AAA" source row links to the existing LFDNR instead of adding a row.
    EXPECT_EQ(m_->LnkUserImport.GetLink("4"), 100001);
    // Only the changed users count; the existing right stays as it was.
    EXPECT_EQ(m_->Counter(TImportCounter::imcUser), 2);
    // Still 211 rows, so the existing right with IDENT 1 counts as part of the catalogue and is
    // not added again.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENRECHT WHERE BENUTZERLFDNR = 100001"), 211);
    EXPECT_EQ(Text("SELECT SPERRE FROM BENRECHT WHERE LFDNR = 100010"), "J");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENRECHT"), 3 * 211);
}

TEST_F(UsersTest, AMissingFieldNamesTableAndField) {
    // The old table has only the fields Kuerzel and Nr, so the import finds Name missing.
    TParadoxWriter w = OldTableWriter("VP-Benutzer.DB", OldUsersLayout(), {"Kuerzel", "Nr"});
    w.Write(dataDir_);
    try {
        Connected([&] { m_->ImportUsers(); });
        // Reached only if ImportUsers returns without throwing.
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The German message names both the missing field and the table file.
        EXPECT_STREQ(e.what(), "Das Feld \"Name\" fehlt in der Tabelle \"VP-Benutzer.DB\".");
    }
}

} // namespace
} // namespace zbpv::test
