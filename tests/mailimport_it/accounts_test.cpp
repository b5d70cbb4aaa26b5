/*
 * Integration tests of the mail-account import. A fixture writes an old MailKonten.DB table, with
 * or without the AusgangKtoName field, and the import run must copy the accounts of imported users
 * into MAILKONTEN. The first test checks that an existing account name is linked rather than
 * written again, that addresses are lower-cased, that passwords are stored encoded and that the
 * outgoing server is cut to 50 characters. It also checks that the inbox path becomes folders
 * below the user's Posteingang. The second test shows the incoming login name standing in for a
 * missing outgoing one.
 */
#include "mailimport/passwords.h"
#include "tests/mailimport_it/fixture.h"

namespace zbpv::test {
namespace {

class AccountsTest : public MailImportTest {
protected:
    // Only these values vary between tests; every other column gets the fixed values written
    // below.
    struct TOldAccount {
        std::string Name;
        int User;
        std::string Inbox;
    };
    void WriteAccounts(const std::vector<TOldAccount>& accounts, bool withOutgoingName) {
        std::vector<std::string_view> fields;
        // The field list keeps the OldAccountsLayout order and drops AusgangKtoName when asked,
        // which gives a table without that field.
        for (const TOldField& f : OldAccountsLayout())
            if (withOutgoingName || std::string_view(f.Name) != "AusgangKtoName")
                fields.push_back(f.Name);
        TParadoxWriter w = OldTableWriter("MailKonten.DB", OldAccountsLayout(), fields);
        for (const TOldAccount& a : accounts) {
            std::vector<Variant> row = {Variant(a.Name),
                                        Variant("J"),
                                        Variant("J"),
                                        Variant(a.User),
                                        Variant("Eva"),
                                        Variant("Eva@Example.COM"),
                                        Variant("Antwort@Example.com"),
                                        Variant("pop.example.com"),
                                        Variant("eva.in"),
                                        Variant("pw-in"),
                                        Variant(110),
                                        Variant("smtp.example.com.with.a.name.longer.than.fifty.characters")};
            // Rows are positional, so the outgoing name is added only when its field is in the
            // list; otherwise every later value would shift by one column.
            if (withOutgoingName)
                row.push_back(Variant("eva.out"));
            for (Variant v :
                 {Variant("pw-out"), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
                  Variant("N"), Variant("N"), Variant("N"), Variant("J"), Variant(), Variant("EVA"),
                  Variant(3), Variant(), Variant("N"), Variant(60), Variant(a.Inbox), Variant("LAN")})
                row.push_back(v);
            w.Append(row);
        }
        w.Write(mailDir_);
    }
};

TEST_F(AccountsTest, AccountsOfImportedUsersAreWrittenUnlessTheirNameExists) {
    db_->Exec("INSERT INTO MAILKONTEN (LFDNR, KONTONAME) VALUES (700, 'Vorhanden')");
    WriteUsers({{"EVA", Variant(1)}});
    // Three cases: a new account of imported user 1, an account whose name already exists in the
    // target as 700, and an account of user 9, whom WriteUsers did not write.
    WriteAccounts({{"Eva privat", 1, "Kunden\\Wichtig"}, {"Vorhanden", 1, ""}, {"Fremd", 9, ""}}, true);
    m_->RunImport();

    // Two rows: the existing one and the new account. The foreign user's account is skipped, and
    // the existing name is not written a second time.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILKONTEN"), 2);
    EXPECT_EQ(m_->LnkAccounts.GetLink("Vorhanden"), 700);
    const std::string eva = "(SELECT LFDNR FROM MAILKONTEN WHERE KONTONAME = 'Eva privat')";
    EXPECT_EQ(m_->LnkAccounts.GetLink("Eva privat"),
              Int("SELECT LFDNR FROM MAILKONTEN WHERE KONTONAME = 'Eva privat'"));
    EXPECT_EQ(Int("SELECT BENUTZERLFDNR FROM MAILKONTEN WHERE LFDNR = " + eva),
              m_->LnkUserImport.GetLink("1"));
    // Both addresses are stored lower-cased, whatever their case in the source.
    EXPECT_EQ(Text("SELECT EMAILADRESSE || ' ' || ANTWORTADRESSE FROM MAILKONTEN WHERE LFDNR = " + eva),
              "eva@example.com antwort@example.com");
    EXPECT_EQ(Text("SELECT AUSGANGKTONAME FROM MAILKONTEN WHERE LFDNR = " + eva), "eva.out");
    // Passwords are stored encoded; DecodePassword must give back the plain source values.
    EXPECT_EQ(DecodePassword(Text("SELECT EINGANGPASSWORT FROM MAILKONTEN WHERE LFDNR = " + eva)), "pw-in");
    EXPECT_EQ(DecodePassword(Text("SELECT AUSGANGPASSWORT FROM MAILKONTEN WHERE LFDNR = " + eva)), "pw-out");
    // The 57-character server name is cut to its first 50 characters.
    EXPECT_EQ(Text("SELECT AUSGANGSERVER FROM MAILKONTEN WHERE LFDNR = " + eva),
              std::string("smtp.example.com.with.a.name.longer.than.fifty.characters").substr(0, 50));
    // The concatenated type and flag columns must read POP3NJV after translation from the old
    // values.
    EXPECT_EQ(Text("SELECT EINGANGTYP || NURKOPFZEILEN || NICHTERNEUTLADEN || PRIVAT FROM MAILKONTEN WHERE "
                   "LFDNR = " +
                   eva),
              "POP3NJV");
    EXPECT_EQ(Int("SELECT MAXDOWNLOADGROESSE + AUSGANGANSCHLUSSNR FROM MAILKONTEN WHERE LFDNR = " + eva), 0);
    // The empty download date comes out as 1899-12-30, the day a TDateTime of 0 stands for.
    EXPECT_EQ(
        Text("SELECT CAST(DOWNLOADAM AS VARCHAR(30)) FROM MAILKONTEN WHERE LFDNR = " + eva).substr(0, 10),
        "1899-12-30");
    // The inbox folder below "Posteingang", owned by the account's user.
    const std::int64_t inbox = Int("SELECT LFDNRORDNEREINGANG FROM MAILKONTEN WHERE LFDNR = " + eva);
    // The path Kunden\Wichtig yields a folder Wichtig whose parent is Kunden.
    EXPECT_EQ(Text("SELECT BEZEICHNUNG FROM MAILBAUM WHERE LFDNR = " + std::to_string(inbox)), "Wichtig");
    // The grandparent is folder 7, the default Posteingang folder, so the whole path hangs below
    // the inbox.
    EXPECT_EQ(
        Int("SELECT P.VATERLFDNR FROM MAILBAUM M JOIN MAILBAUM P ON P.LFDNR = M.VATERLFDNR WHERE M.LFDNR = " +
            std::to_string(inbox)),
        7);
    // The account that already existed keeps a null inbox folder, since the import did not write
    // it.
    EXPECT_EQ(
        Int("SELECT COUNT(*) FROM MAILKONTEN WHERE KONTONAME = 'Vorhanden' AND LFDNRORDNEREINGANG IS NULL"),
        1);
}

TEST_F(AccountsTest, WithoutTheOutgoingNameTheIncomingOneIsUsedAlsoWhenTheTreeIsIgnored) {
    WriteUsers({{"EVA", Variant(1)}});
    WriteAccounts({{"Eva", 1, "Kunden"}}, false);
    m_->IgnoreTree = true; // the default folders are still made, or the inbox folder had no parent
    m_->RunImport();
    // With no AusgangKtoName field, the incoming login name is copied into the outgoing one.
    EXPECT_EQ(Text("SELECT AUSGANGKTONAME FROM MAILKONTEN"), "eva.in");
    // Keys -1 through 7 are the eight default folders, made even though the tree import is
    // switched off.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM WHERE LFDNR BETWEEN -1 AND 7"), 8);
    EXPECT_EQ(
        Text("SELECT M.BEZEICHNUNG FROM MAILKONTEN K JOIN MAILBAUM M ON M.LFDNR = K.LFDNRORDNEREINGANG"),
        "Kunden");
}

} // namespace
} // namespace zbpv::test
