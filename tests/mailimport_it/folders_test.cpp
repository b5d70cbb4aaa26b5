/*
 * Checks how the module maps old backslash-separated folder paths onto the MAILBAUM tree. The
 * first test calls ResolveFolder directly against the default folders plus one shared folder, with
 * and without creation. The second runs a whole import over a damaged tree and expects the default
 * folders restored with fixed names and no owner. The third runs the tree step over old mail
 * tables, including archive tables once the archive flag is set, and counts the folders it
 * creates.
 */
#include "tests/mailimport_it/fixture.h"

namespace zbpv::test {
namespace {

class FoldersTest : public MailImportTest {
protected:
    std::int32_t Folder(const std::string& parentSql, const std::string& name) {
        return static_cast<std::int32_t>(Int("SELECT LFDNR FROM MAILBAUM WHERE BEZEICHNUNG = '" + name +
                                             "' AND VATERLFDNR = " + parentSql));
    }
};

TEST_F(FoldersTest, ResolveFolderFindsOrCreatesEachPathElement) {
    db_->Exec("INSERT INTO BENUTZER (LFDNR, KUERZEL, NAME) VALUES (501, 'EVA', 'Eva')");
    db_->Exec("INSERT INTO BENUTZER (LFDNR, KUERZEL, NAME) VALUES (502, 'TOM', 'Tom')");
    // These hold the numbers that the first resolve calls create, so that the case table below can
    // expect them.
    std::int32_t kunden = 0, firma = 0, tomKunden = 0, shared = 0;
    // This creates the default folders, numbered up to 7, so that row 900 can be hung under folder
    // 7, the one "Posteingang" resolves to.
    Connected([&] { m_->EnsureDefaultFolders(true); });
    db_->Exec("INSERT INTO MAILBAUM (LFDNR, VATERLFDNR, BEZEICHNUNG) VALUES (900, 7, 'Gemeinsam')");
    m_ = NewModule(); // reads the tree again
    Connected([&] {
        // With creation on, these create "Kunden" and "Firma A" for user 501 and a separate
        // "Kunden" for 502. "gemeinsam" matches the owner-less row 900 despite its different
        // letter case.
        kunden = m_->ResolveFolder("Posteingang\\Kunden", 501, true);
        firma = m_->ResolveFolder("Posteingang\\Kunden\\Firma A", 501, true);
        tomKunden = m_->ResolveFolder("Posteingang\\Kunden", 502, true);
        shared = m_->ResolveFolder("Posteingang\\gemeinsam", 501, true);
        struct Case {
            const char* path;
            std::int32_t user;
            std::int32_t expected;
        };
        // Matching ignores letter case. A leading "Private Ordner" is dropped, and empty elements
        // from doubled or trailing backslashes are skipped. A first element that is no default
        // folder yields 0, as do an empty path, a lone backslash, a leading double backslash and
        // "Private Ordner" alone.
        const Case cases[] = {
            {"Posteingang", 501, 7},
            {"POSTEINGANG\\", 501, 7},
            {"Gesendet", 501, 3},
            {"Papierkorb", 501, 4},
            {"Entw\xFCrfe", 501, 5},
            {"Postausgang", 501, 6},
            {"Private Ordner\\Gesendet", 501, 3},
            {"private ordner\\Posteingang\\Kunden", 501, kunden},
            {"posteingang\\KUNDEN\\firma a", 501, firma},
            {"Posteingang\\Kunden\\", 501, kunden},
            {"Posteingang\\\\Kunden", 501, kunden},
            {"Posteingang\\Kunden\\\\Firma A", 501, firma},
            {"Private Ordner\\Projekte", 501, 0},
            {"Projekte", 501, 0},
            {"", 501, 0},
            {"\\", 501, 0},
            {"\\\\hidden", 501, 0},
            {"Private Ordner", 501, 0},
        };
        for (const Case& c : cases)
            EXPECT_EQ(m_->ResolveFolder(c.path, c.user, true), c.expected) << c.path;
        // Without creation, a missing element gives 0 and no row is written; the count below
        // confirms this.
        EXPECT_EQ(m_->ResolveFolder("Posteingang\\Neu", 501, false), 0);
    });
    EXPECT_NE(kunden, 0);
    EXPECT_EQ(Int("SELECT BENUTZERLFDNR FROM MAILBAUM WHERE LFDNR = " + std::to_string(kunden)), 501);
    EXPECT_EQ(Int("SELECT VATERLFDNR FROM MAILBAUM WHERE LFDNR = " + std::to_string(firma)), kunden);
    EXPECT_EQ(Text("SELECT BEZEICHNUNG FROM MAILBAUM WHERE LFDNR = " + std::to_string(firma)), "Firma A");
    // Another user's folder of the same name is not taken; a shared one is.
    EXPECT_NE(tomKunden, kunden);
    EXPECT_EQ(Int("SELECT BENUTZERLFDNR FROM MAILBAUM WHERE LFDNR = " + std::to_string(tomKunden)), 502);
    EXPECT_EQ(shared, 900);
    // Created folders know their top folder at once.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE LFDNR > 7 AND LFDNR <> 900 AND STAMMLFDNR IS NULL"),
              0);
    // "Firma A" lies two levels below folder 7, yet its top folder is 1.
    EXPECT_EQ(Int("SELECT STAMMLFDNR FROM MAILBAUM WHERE LFDNR = " + std::to_string(firma)), 1);
    // The count is four: the two "Kunden" folders, "Firma A" and the inserted row 900. So the case
    // loop created nothing.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE LFDNR > 7"), 4);
}

TEST_F(FoldersTest, DefaultFoldersAreCompletedAndGetTheirCanonicalNames) {
    db_->Exec("INSERT INTO BENUTZER (LFDNR, KUERZEL, NAME) VALUES (501, 'EVA', 'Eva')");
    // The pre-existing rows 1 to 3 carry wrong names and owners; the run must fix them.
    db_->Exec(
        "INSERT INTO MAILBAUM (LFDNR, VATERLFDNR, BEZEICHNUNG, BENUTZERLFDNR) VALUES (1, NULL, 'x', NULL)");
    db_->Exec("INSERT INTO MAILBAUM (LFDNR, VATERLFDNR, BEZEICHNUNG, BENUTZERLFDNR) VALUES (2, 1, 'y', 501)");
    db_->Exec(
        "INSERT INTO MAILBAUM (LFDNR, VATERLFDNR, BEZEICHNUNG, BENUTZERLFDNR) VALUES (3, 2, 'Sent', 501)");
    WriteUsers({{"EVA", Variant(1)}});
    WriteMailTable("MailEingang.DB", {{1, Variant(1), "Posteingang\\Kunden"}});
    m_->IgnoreAccounts = true;
    m_->RunImport();
    // The range -1 to 7 holds eight numbers, so eight rows means each default folder now exists.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE LFDNR BETWEEN -1 AND 7"), 8);
    EXPECT_EQ(Text("SELECT BEZEICHNUNG FROM MAILBAUM WHERE LFDNR = 3"), "Gesendet");
    EXPECT_EQ(Text("SELECT BEZEICHNUNG FROM MAILBAUM WHERE LFDNR = 5"), "Entw\xFCrfe");
    EXPECT_EQ(Text("SELECT BEZEICHNUNG FROM MAILBAUM WHERE LFDNR = -1"),
              "Nachricht nach dem Senden l\xF6schen");
    // Default folders end up with no owner, although row 2 and row 3 were owned by 501.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE LFDNR <= 7 AND BENUTZERLFDNR IS NOT NULL"), 0);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE VATERLFDNR = 7 AND BEZEICHNUNG = 'Kunden'"), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE STAMMLFDNR IS NULL"), 0);
}

TEST_F(FoldersTest, TheTreeStepReadsEachFolderOfImportedUsersOnce) {
    WriteUsers({{"EVA", Variant(1)}, {"TOM", Variant(2)}});
    // Rows 1 and 2 differ only in letter case and give one folder. Row 5's text is not taken as a
    // path, and row 7's leading double backslash gives no folder.
    WriteMailTable("MailEingang.DB",
                   {
                       {1, Variant(1), "Posteingang\\A"},
                       {2, Variant(1), "posteingang\\a"},
                       {3, Variant(9), "Posteingang\\Fremd"},  // user not imported
                       {4, Variant(), "Posteingang\\Niemand"}, // no user number
                       {5, Variant(1), "neue ds-nr - dieser datensatz darf nicht gel\xF6scht werden!"},
                       {6, Variant(2), "Gesendet\\B"},
                       {7, Variant(1), "\\\\hidden"},
                   });
    WriteMailTable("MailGesendetArchiv.DB", {{1, Variant(1), "Gesendet\\Archiv"}});
    // No "MailAusgang.DB", no "MailGesendet.DB": skipped without a word.
    m_->IgnoreAccounts = true;
    m_->RunImport();
    // Two folders result: "A" for user 1 and "B" under "Gesendet" for user 2. The module's tree
    // counter agrees.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE LFDNR > 7"), 2);
    EXPECT_EQ(m_->Counter(TImportCounter::imcMailTree), 2);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE BEZEICHNUNG IN ('Fremd', 'Niemand', 'Archiv')"), 0);

    // With the archive answer the archive tables are read too.
    m_ = NewModule();
    m_->IgnoreAccounts = true;
    m_->ImportMailArchive = true;
    m_->RunImport();
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE BEZEICHNUNG = 'Archiv' AND VATERLFDNR = 3"), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE LFDNR > 7"), 3);
}

} // namespace
} // namespace zbpv::test
