/*
 * Exercises the linker that the module uses for EMAILSZUORD rows, with e-mails as source kind 60
 * and addresses, among others, as targets. Its setters hold a current source, target, kind and
 * text, and each operation works on that state, so tests call Set before every AddLink. The first
 * link of a source is the master. Deferred links are queued and written by ApplyPendingLinks, and
 * refused links reach OnLinkFailed. Count commits the module's transaction first because the
 * fixture reads through its own connection.
 */
#include "tests/mailimport_it/fixture.h"

namespace zbpv::test {
namespace {

// Two addresses (10, 11) and two e-mails (20, 21) to link.
class LinkerTest : public MailImportTest {
protected:
    // The generator is set so that the first new link gets key 1001. After a skip the database is
    // missing, so nothing else may run.
    void SetUp() override {
        MailImportTest::SetUp();
        if (IsSkipped())
            return;
        db_->Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (10, '1', 'K')");
        db_->Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (11, '2', 'K')");
        db_->Exec("INSERT INTO EMAILS (LFDNR) VALUES (20)");
        db_->Exec("INSERT INTO EMAILS (LFDNR) VALUES (21)");
        db_->Exec("SET GENERATOR GEN_LFDNR TO 1000");
        m_->Connect();
    }
    // m_ is null after a skipped SetUp, so the disconnect is guarded.
    void TearDown() override {
        if (m_)
            m_->Disconnect();
        MailImportTest::TearDown();
    }
    TosPvLinker& L() { return m_->LinkerImpl(); }
    // All five values are set each time, with an empty default text, so nothing from the previous
    // link carries over.
    void Set(int sourceKind, std::int32_t source, int targetKind, std::int32_t target,
             std::string text = {}) {
        L().SetSourceKind(sourceKind);
        L().SetSourceLfdnr(source);
        L().SetTargetKind(targetKind);
        L().SetTargetLfdnr(target);
        L().SetText(std::move(text));
    }
    std::int64_t Count(const std::string& sql) {
        m_->Connection().CommitWork();
        return Int(sql);
    }
};

TEST_F(LinkerTest, AddLinkWritesMasterAndTextAndRefusesEmptyKeys) {
    // A zero source or target is refused with a message before the database is touched.
    Set(60, 0, 10, 10);
    EXPECT_FALSE(L().AddLink());
    EXPECT_EQ(L().GetLastError(), "Quelle oder Ziel ist 0");
    Set(60, 20, 10, 0);
    EXPECT_FALSE(L().AddLink());

    // The quote is written as given. The blank-only text is stored as NULL.
    Set(60, 20, 10, 10, "O'Brien");
    EXPECT_TRUE(L().AddLink());
    EXPECT_EQ(L().GetLastError(), "");
    Set(60, 20, 10, 11, "   ");
    EXPECT_TRUE(L().AddLink());
    Set(60, 21, 10, 10);
    EXPECT_TRUE(L().AddLink());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMAILSZUORD"), 3);
    EXPECT_EQ(Text("SELECT TEXT FROM EMAILSZUORD WHERE EMAILSLFDNR = 20 AND ZIELLFDNR = 10"), "O'Brien");
    EXPECT_EQ(
        Int("SELECT COUNT(*) FROM EMAILSZUORD WHERE EMAILSLFDNR = 20 AND ZIELLFDNR = 11 AND TEXT IS NULL"),
        1);
    // Source 20's first link is the master and its second is not. Source 21's first link is again
    // a master.
    EXPECT_EQ(Int("SELECT MASTER FROM EMAILSZUORD WHERE EMAILSLFDNR = 20 AND ZIELLFDNR = 10"), 1);
    EXPECT_EQ(Int("SELECT MASTER FROM EMAILSZUORD WHERE EMAILSLFDNR = 20 AND ZIELLFDNR = 11"), 0);
    EXPECT_EQ(Int("SELECT MASTER FROM EMAILSZUORD WHERE EMAILSLFDNR = 21"), 1);
    EXPECT_EQ(Int("SELECT MIN(LFDNR) FROM EMAILSZUORD"), 1001);

    // A link the database refuses (the same once more) is false, with the message, and reported.
    std::vector<TFailedLink> failed;
    L().OnLinkFailed = [&](const TFailedLink& f) {
        failed.push_back(f);
    };
    // The same pair again is refused by the database. AddLink returns false, keeps the message and
    // reports source, target and kind once.
    Set(60, 20, 10, 10);
    EXPECT_FALSE(L().AddLink());
    EXPECT_FALSE(L().GetLastError().empty());
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].Source, 20);
    EXPECT_EQ(failed[0].Target, 10);
    EXPECT_EQ(failed[0].SourceKind, 60);
}

TEST_F(LinkerTest, AddLinksStopsAtTheFirstFailure) {
    Set(60, 20, 10, 11);
    ASSERT_TRUE(L().AddLink());
    EXPECT_FALSE(L().AddLinks({10, 11, 99}));
    EXPECT_EQ(L().GetTargetLfdnr(), 99);
    // The earlier link to 11 and the new one to 10 remain. No row for 99 exists, and an empty list
    // succeeds.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMAILSZUORD"), 2);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILSZUORD WHERE ZIELLFDNR = 99"), 0);
    EXPECT_TRUE(L().AddLinks({}));
}

TEST_F(LinkerTest, DeferredLinksAreWrittenAfterTheirOwners) {
    std::vector<TFailedLink> failed;
    L().OnLinkFailed = [&](const TFailedLink& f) {
        failed.push_back(f);
    };
    // When deferred, AddLink only queues the link and returns true.
    L().SetDeferred(true);
    Set(60, 22, 10, 10); // its e-mail is not written yet
    EXPECT_TRUE(L().AddLink());
    Set(60, 23, 10, 10); // its e-mail never comes
    EXPECT_TRUE(L().AddLink());
    EXPECT_EQ(L().PendingLinks(), 2u);
    db_->Exec("INSERT INTO EMAILS (LFDNR) VALUES (22)");
    // Only the link whose e-mail now exists is written and counted. The queue is emptied, and the
    // link for 23 is reported.
    EXPECT_EQ(L().ApplyPendingLinks(), 1u);
    EXPECT_EQ(L().PendingLinks(), 0u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMAILSZUORD WHERE EMAILSLFDNR = 22 AND MASTER = 1"), 1);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].Source, 23);
}

TEST_F(LinkerTest, RefusedDeferredLinkIsReportedAndItsOwnersNextLinkIsTheMaster) {
    // The database refuses links to record 99, whoever owns them.
    db_->Exec("CREATE EXCEPTION ZIEL_GESPERRT 'Ziel gesperrt'");
    db_->Exec("CREATE TRIGGER EMAILSZUORD_SPERRE FOR EMAILSZUORD BEFORE INSERT AS BEGIN "
              "IF (NEW.ZIELLFDNR = 99) THEN EXCEPTION ZIEL_GESPERRT; END");
    // Both batch modes run on a new module. Each pass uses its own e-mail so that the first pass's
    // rows do not collide with the second's.
    for (TBatchMode mode : {TBatchMode::Never, TBatchMode::Always}) {
        SCOPED_TRACE(mode == TBatchMode::Always ? "in batches" : "row by row");
        // The old module is disconnected before it is replaced, so its connection is not left
        // open.
        m_->Disconnect();
        m_ = NewModule();
        m_->Connection().BatchMode = mode;
        m_->Connect();
        const std::int32_t mail = mode == TBatchMode::Always ? 21 : 20;
        std::vector<TFailedLink> failed;
        L().OnLinkFailed = [&](const TFailedLink& f) {
            failed.push_back(f);
        };
        L().SetDeferred(true);
        for (std::int32_t target : {99, 10, 11}) {
            Set(60, mail, 10, target);
            L().AddLink();
        }
        Set(60, 23, 10, 10); // its e-mail is not there
        L().AddLink();
        // The link to 99 is queued first and refused, so the link to 10 becomes the master. Two
        // links are written: the one to 10 and the one to 11.
        EXPECT_EQ(L().ApplyPendingLinks(), 2u);
        ASSERT_EQ(failed.size(), 2u);
        EXPECT_EQ(failed[0].Target, 99);
        EXPECT_NE(failed[0].Message.find("Ziel gesperrt"), std::string::npos) << failed[0].Message;
        EXPECT_EQ(failed[1].Source, 23);
        const std::string owner = " FROM EMAILSZUORD WHERE EMAILSLFDNR = " + std::to_string(mail);
        EXPECT_EQ(Count("SELECT COUNT(*)" + owner), 2);
        EXPECT_EQ(Int("SELECT ZIELLFDNR" + owner + " AND MASTER = 1"), 10);
    }
}

TEST_F(LinkerTest, ReadDeleteCopyAndCount) {
    // Source 20 gets four links: kind 10 to 11 and to 10, then kind 20 and kind 30 to 10.
    for (auto [kind, target] : {std::pair{10, 11}, {10, 10}, {20, 10}, {30, 10}}) {
        Set(60, 20, kind, target);
        ASSERT_TRUE(L().AddLink());
    }
    Set(60, 20, 10, 0);
    // With target 0, GetTargets lists the current kind's targets. They come back as 10, 11
    // although 11 was linked first.
    EXPECT_EQ(L().GetTargets(), (TInt64List{10, 11}));
    L().SetTargetLfdnr(11);
    EXPECT_TRUE(L().LinkExists());
    L().SetTargetKind(20);
    EXPECT_FALSE(L().LinkExists());
    // Kind 0 counts all kinds (4); kind 10 counts its two links.
    EXPECT_EQ(L().CountLinks(0), 4);
    EXPECT_EQ(L().CountLinks(10), 2);

    // Copy to e-mail 21, gathered from 20.
    Set(60, 0, 0, 21);
    L().CopyLinksFrom({20});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMAILSZUORD WHERE EMAILSLFDNR = 21"), 4);
    // CopyLinks rewrites the gathered set. The database refuses each duplicate, and no error
    // escapes.
    L().CopyLinks(); // again: refused by the unique key, ignored
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMAILSZUORD WHERE EMAILSLFDNR = 21"), 4);

    Set(60, 20, 10, 11);
    L().DeleteLink();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMAILSZUORD WHERE EMAILSLFDNR = 20"), 3);
    // An e-mail's address links take its contact-person links with them.
    L().DeleteLinksOfKind();
    // Of the three links left, only one survives.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMAILSZUORD WHERE EMAILSLFDNR = 20"), 1);
    L().DeleteAllLinks();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMAILSZUORD WHERE EMAILSLFDNR = 20"), 0);
    // The first link after the deletions is the master again.
    Set(60, 20, 10, 10);
    ASSERT_TRUE(L().AddLink());
    EXPECT_EQ(Count("SELECT MASTER FROM EMAILSZUORD WHERE EMAILSLFDNR = 20"), 1);
    // Clear resets all four values to 0, so their sum is 0.
    L().Clear();
    EXPECT_EQ(L().GetSourceKind() + L().GetSourceLfdnr() + L().GetTargetKind() + L().GetTargetLfdnr(), 0);
}

TEST_F(LinkerTest, ContactsDatesAndGroupsOfLinkedAddresses) {
    Set(60, 20, 10, 10);
    ASSERT_TRUE(L().AddLink());
    const TDateTime when = EncodeDateTime(2007, 3, 4, 10, 30, 0, 0);
    // Texts with quotes are parameters, not SQL.
    for (int i = 0; i < 2; ++i)
        L().AddContacts("Anfrage 'dringend'", "E-Mail", "EVA", "E", 2, when);
    // Only one contact row results; its ART K matches the linked address's ART.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM KONTAKTE WHERE ADRESSENLFDNR = 10"), 1);
    EXPECT_EQ(
        Text(
            "SELECT ANLASS || '|' || KONTAKTART || '|' || MITARBEITER || '|' || EINGANGAUSGANG || '|' || ART "
            "FROM KONTAKTE"),
        "Anfrage 'dringend'|E-Mail|EVA|E|K");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM KONTAKTEZUORD WHERE ZIELLFDNR = 20 AND ZIELTYP = 60"), 1);
    // Whitespace-only and empty texts are stored as NULL.
    L().AddContacts("\t", "", "TOM", "A", 1, when);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM KONTAKTE WHERE MITARBEITER = 'TOM' AND ANLASS IS NULL AND "
                    "KONTAKTART IS NULL"),
              1);

    // The value is written to the named column of the linked address 10.
    L().SetAddressColumn("ANGELEGTAM", when);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ADRESSEN WHERE ANGELEGTAM = '2007-03-04 10:30:00'"), 1);

    db_->Exec("INSERT INTO GRUPPEN (LFDNR, KURZBEZ) VALUES (40, 'A')");
    Set(60, 20, 10, 0);
    // Group 41 does not exist, so neither group is linked.
    L().AddAddressGroupLinks({40, 41}, 0); // group 41 does not exist: the address keeps its groups
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GRZUORD"), 0);
    L().AddAddressGroupLinks({40}, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GRZUORD WHERE KUNDENLFDNR = 10 AND GRUPPELFDNR = 40"), 1);
}

} // namespace
} // namespace zbpv::test
