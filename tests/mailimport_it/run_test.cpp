/*
 * Runs whole imports to check how a run treats the target and the connection. One test checks
 * forced writes, the contact key list and the progress events when only users are imported. One
 * checks that target settings reach the connection only through ApplyConnection. One checks that
 * an error ends the run but keeps what earlier steps committed, and one checks that encrypted
 * source tables are opened with SourcePassword.
 */
#include "tests/mailimport_it/fixture.h"

namespace zbpv::test {
namespace {

using RunTest = MailImportTest;

TEST_F(RunTest, TheRunLeavesTheDatabasesForcedWritesAloneAndTakesTheContactKeys) {
    // The test database writes asynchronously; a run must not switch it either way.
    ASSERT_EQ(Int("SELECT MON$FORCED_WRITES FROM MON$DATABASE"), 0);
    WriteUsers({{"EVA", Variant(1)}});
    TLinkList contacts;
    contacts.PutLink("17", 4711);
    // The module takes the list's keys; nullptr empties them again.
    m_->SetLnkContacts(&contacts);
    EXPECT_EQ(m_->LnkContacts.GetLink("17"), 4711);
    m_->SetLnkContacts(nullptr);
    EXPECT_EQ(m_->LnkContacts.Count(), 0);

    std::vector<std::pair<TImportCounter, int>> totals;
    std::vector<std::string> keys;
    m_->OnMaxProgress = [&](TImportCounter c, int n) {
        totals.emplace_back(c, n);
    };
    m_->OnKeyProgress = [&](const std::string& k) {
        keys.push_back(k);
    };
    // Every optional step is off, so only users, their rights and the default folders are written.
    m_->IgnoreTree = m_->IgnoreAccounts = m_->IgnoreMailRules = m_->IgnoreTask = m_->IgnoreMails =
        m_->IgnoreBPlates = m_->IgnoreSalut = true;
    m_->RunImport();

    EXPECT_EQ(Int("SELECT MON$FORCED_WRITES FROM MON$DATABASE"), 0);
    m_->Connect();
    EXPECT_TRUE(m_->TableExists("mailbaum"));
    EXPECT_FALSE(m_->TableExists("MAILBAUM2"));
    EXPECT_EQ(m_->TableRowCount("BENUTZER"), 1);
    m_->Disconnect();
    // Users and rights only, and the default folders that later steps need.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENUTZER"), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENRECHT"), 211);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM"), 8);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILKONTEN"), 0);
    ASSERT_FALSE(totals.empty());
    // The first total reported is the user step's, counting one row.
    EXPECT_EQ(totals[0], std::make_pair(TImportCounter::imcUser, 1));
    ASSERT_FALSE(keys.empty());
    // The last key reported is empty.
    EXPECT_EQ(keys.back(), "");
}

TEST_F(RunTest, TheTargetSettingsReachTheConnectionOnlyThroughApplyConnection) {
    TFbdConnectionProp& fbd = m_->FbdConnectionProp();
    const std::string before = m_->Connection().Params.DatabaseName;
    fbd.BeginUpdate();
    fbd.SetServer("db1");
    fbd.SetDatabaseName("/srv/ziel.fdb");
    fbd.SetUsername("Velkaro03");
    fbd.SetPassword("aus-der-konfiguration");
    fbd.EndUpdate();
    // A finished update alone does not change the connection's parameters.
    EXPECT_EQ(m_->Connection().Params.DatabaseName, before);
    m_->ApplyConnection(fbd);
    const TConnectionParams& p = m_->Connection().Params;
    // Target joins the server and the database with a colon; with an empty server it is the
    // database alone.
    EXPECT_EQ(p.Target(), "db1:/srv/ziel.fdb");
    EXPECT_EQ(p.UserName, "Velkaro03");
    EXPECT_EQ(p.Password, "aus-der-konfiguration");
    EXPECT_FALSE(p.ForcedWrites.has_value());
    // Outside an update every change applies at once.
    fbd.SetServer("");
    EXPECT_EQ(m_->Connection().Params.Target(), "/srv/ziel.fdb");
}

TEST_F(RunTest, AnErrorInAStepEndsTheRunAndKeepsWhatWasWritten) {
    WriteUsers({{"EVA", Variant(1)}});
    // Without most of its fields.
    TParadoxWriter accounts = OldTableWriter("MailKonten.DB", OldAccountsLayout(), {"Kontoname", "Benutzer"});
    accounts.Append({Variant("Eva"), Variant(1)});
    accounts.Write(mailDir_);
    try {
        m_->RunImport();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Das Feld \"Standard\" fehlt in der Tabelle \"MailKonten\".");
    }
    // Users, rights and default folders from the earlier steps stay in the database, and the
    // connection is closed.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENUTZER"), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENRECHT"), 211);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILBAUM"), 8);
    EXPECT_FALSE(m_->Connection().Connected());
}

TEST_F(RunTest, ProtectedTablesOpenWithTheConfiguredPassword) {
    TParadoxWriter w = test::OldUsersWriter();
    w.SetPassword("Tr0ck3n");
    w.Append({Variant("EVA"), Variant(1), Variant("Muster")});
    w.Write(dataDir_);
    m_->IgnoreTree = m_->IgnoreAccounts = true;
    m_->SourcePassword = "Tr0ck3n";
    m_->RunImport();
    EXPECT_EQ(Int("SELECT COUNT(*) FROM BENUTZER"), 1);
    // The password is removed again at the end of the test.
    ParadoxRemovePassword("Tr0ck3n");
}

} // namespace
} // namespace zbpv::test
