// Against a real Firebird server on 127.0.0.1 (started by fbserver.sh as a ctest fixture).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "dbaccess/fb_api.h"
#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "tests/support/fb_temp_db.h"

using namespace zbpv;

namespace {

// Fixture that reads the server's port and password from files in the directory named by
// ZBPV_TEST_FBSERVER_DIR and gives each test a new database file that already holds table T.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the variable the test is skipped, not failed, so running the binary directly
        // outside ctest still passes.
        const char* dir = std::getenv("ZBPV_TEST_FBSERVER_DIR");
        if (!dir)
            GTEST_SKIP() << "no test server (run through ctest)";
        // Each file is read up to its first whitespace; if the port file is missing, port stays
        // empty and the assertion below stops the test.
        std::ifstream(std::string(dir) + "/port") >> port;
        std::ifstream(std::string(dir) + "/password") >> password;
        ASSERT_FALSE(port.empty());
        // The static counter is shared by all tests of this fixture in the process, so a test run
        // twice (for example with --gtest_repeat) gets a new file each time: the first test gets
        // its name plus "1.fdb", the next one "2.fdb".
        static int counter = 0;
        path = std::string(dir) + "/db/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               std::to_string(++counter) + ".fdb";
        // A bare connection creates the database, then creates T in a read-committed transaction
        // of its own.
        TKVDBConnection c;
        c.Params = Params();
        c.CreateDatabase();
        c.ExecuteOwnTransaction("create table T (LFDNR integer not null primary key, NAME varchar(20))",
                                TTransIsolationLevel::xilREADCOMMITTED);
    }
    TConnectionParams Params() const {
        TConnectionParams p;
        p.ServerName = "127.0.0.1/" + port;
        p.DatabaseName = path;
        p.UserName = "Velkaro03";
        p.Password = password;
        return p;
    }
    // Every call builds a new factory with the same parameters; true picks the IBO factory, the
    // default picks the DBX one.
    std::unique_ptr<TKVDBProviderFactory> Factory(bool ibo = false) const {
        std::unique_ptr<TKVDBProviderFactory> f;
        if (ibo)
            f = std::make_unique<TKVDBIBOProviderFactory>();
        else
            f = std::make_unique<TKVDBDBXProviderFactory>();
        f->Connection().Params = Params();
        return f;
    }
    // The argument is appended after "from", so callers may add a where clause, as the first test
    // does. It counts through a provider on a factory of its own, not through the caller's
    // provider.
    std::int64_t Count(const std::string& table) {
        auto f = Factory();
        TKVDBProvider p(f.get());
        auto q = p.CreateQuery("select count(*) from " + table, false);
        q->DataSet().Open();
        return q->DataSet().Fields(0).AsInteger();
    }
    std::string port, password, path;
};

} // namespace

TEST_F(ServerTest, QueriesDatasetsAndGeneratorsOverTcp) {
    auto f = Factory();
    EXPECT_EQ(f->ConnectionTarget(), "127.0.0.1/" + port + ":" + path);
    TKVDBProvider prov(f.get());
    TSQLGenerator gen(&prov, "GEN_LFDNR");
    auto q = prov.CreateQuery("select * from T", true);
    // The table is opened without reading its rows, and the cached rows are dropped after each
    // apply, so each apply sends only the rows appended since the one before.
    q->DataSet().FetchRows = false;
    q->DataSet().EmptyAfterApply = true;
    q->DataSet().Open();
    for (int i = 0; i < 250; ++i) {
        q->DataSet().Append();
        q->DataSet().FieldByName("LFDNR").SetAsInteger(gen.NextValue());
        q->DataSet().FieldByName("NAME").SetAsString("Zeile \xe4");
        q->DataSet().Post();
        // This applies after the 100th and the 200th row (i = 99 and 199); the last 50 rows go at
        // the apply after the loop.
        if (i % 100 == 99)
            q->ApplyUpdates();
    }
    q->ApplyUpdates();
    prov.CommitWork();
    EXPECT_EQ(Count("T"), 250);
    // Over a server the rows went in batches, and keys came in blocks of 100: the other connection's
    // first key follows the third block.
    auto mon = prov.CreateQuery(
        "select count(*) from MON$STATEMENTS where MON$SQL_TEXT starting with 'EXECUTE BLOCK'", false);
    mon->DataSet().Open();
    // A count above zero shows that the rows reached the server as EXECUTE BLOCK statements.
    EXPECT_GT(mon->DataSet().Fields(0).AsInteger(), 0);
    // All 250 keys lie between 1 and 250, so the generator handed out 1 to 250 without a gap.
    EXPECT_EQ(Count("T where LFDNR between 1 and 250"), 250);
    auto mail = Factory(true);
    TKVDBProvider provMail(mail.get());
    TSQLGenerator other(&provMail, "GEN_LFDNR");
    // 250 keys used three blocks of 100 (1–100, 101–200, 201–300), so the other provider's first
    // key is 301.
    EXPECT_EQ(other.NextValue(), 301);
}

TEST_F(ServerTest, BatchesOverTcpWriteWhatSingleRowsWriteAndRefuseAlike) {
    TKVDBConnection setup;
    setup.Params = Params();
    setup.ExecuteOwnTransaction("create table B (LFDNR integer not null primary key, NAME varchar(20), "
                                "NOTIZ blob sub_type text, NR varchar(10) unique)",
                                TTransIsolationLevel::xilREADCOMMITTED);
    setup.ExecuteOwnTransaction("alter table T add NOTIZ blob sub_type text, add NR varchar(10) unique",
                                TTransIsolationLevel::xilREADCOMMITTED);
    // Every byte value from 1 to 255, so the compare below also covers bytes outside plain ASCII.
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        bytes += static_cast<char>(b);
    auto fill = [&](TKVClientDataSet& ds, int from, int to) {
        for (int i = from; i <= to; ++i) {
            ds.Append();
            ds.FieldByName("LFDNR").SetAsInteger(i);
            // NAME stays null when i is a multiple of 3. The substring starts at i, at most 200,
            // so 20 bytes are always there.
            if (i % 3)
                ds.FieldByName("NAME").SetAsString(bytes.substr(static_cast<size_t>(i), 20));
            // NOTIZ cycles by i % 7: 1 gives the long text, 2 to 6 give the bytes, 0 leaves it
            // null.
            if (i % 7 == 1)
                ds.FieldByName("NOTIZ").SetAsString(std::string(50000, 'y') + bytes); // created beforehand
            else if (i % 7)
                ds.FieldByName("NOTIZ").SetAsString(bytes);
            // NR repeats every 120 rows: rows 1–119 get N1–N119 and row 120 gets N0, so rows
            // 121–200 later get N1–N80 again.
            ds.FieldByName("NR").SetAsString("N" + std::to_string(i % 120));
            ds.Post();
        }
    };
    auto factory = [&](TBatchMode mode) {
        auto f = Factory();
        f->Connection().BatchMode = mode;
        return f;
    };
    // The same rows go to T one statement per row and to B with batching left to the connection.
    auto perRow = factory(TBatchMode::Never), batched = factory(TBatchMode::Automatic);
    TKVClientDataSet t(perRow->Connection()), b(batched->Connection());
    t.SetTableName("T");
    b.SetTableName("B");
    for (TKVClientDataSet* ds : {&t, &b}) {
        ds->FetchRows = false;
        ds->EmptyAfterApply = true;
        ds->Open();
        fill(*ds, 1, 120);
        // ApplyUpdates returns the number of rows written: all 120.
        EXPECT_EQ(ds->ApplyUpdates(0), 120);
    }
    perRow->CommitWork();
    batched->CommitWork();
    // One line per table, each row rendered as key|name or '-'|hash of NOTIZ or -1|length of NOTIZ
    // or -1, with NR directly after it and ';' between rows. Equal lines mean equal contents.
    const char* dump =
        "select list(LFDNR || '|' || coalesce(NAME, '-') || '|' || coalesce(hash(NOTIZ), -1) || "
        "'|' || coalesce(char_length(NOTIZ), -1) || NR, ';') from (select * from %s order by LFDNR)";
    TKVDBProvider prov(perRow.get());
    std::string text[2];
    for (int i = 0; i < 2; ++i) {
        auto q = prov.CreateQueryFmt(dump, {Variant(i == 0 ? "T" : "B")}, false);
        q->DataSet().Open();
        text[i] = q->DataSet().Fields(0).AsString();
    }
    // Guards against both lines matching only because both are empty.
    EXPECT_FALSE(text[0].empty());
    EXPECT_EQ(text[0], text[1]);

    // N1 to N80 again, into the same table both ways: the first row is refused, nothing is written.
    std::string messages[2];
    int k = 0;
    for (auto* f : {perRow.get(), batched.get()}) {
        TKVClientDataSet ds(f->Connection());
        ds.SetTableName("B");
        ds.FetchRows = false;
        ds.Open();
        // The first row, 121, already carries NR N1 and is refused, so the whole apply fails.
        fill(ds, 121, 200);
        try {
            ds.ApplyUpdates(0);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            messages[k++] = e.what();
        }
        // Committing after the failure shows that nothing from the failed apply stays: the count
        // below is still 120.
        f->CommitWork();
    }
    EXPECT_EQ(Count("B"), 120);
    EXPECT_NE(messages[0].find("UNIQUE"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0], messages[1]);
}

TEST_F(ServerTest, ExecSQLSurvivesADroppedConnection) {
    auto f = Factory();
    TKVDBProvider prov(f.get());
    prov.ExecSQL("insert into T values (1, 'vorher')");
    {
        // The owner may end its own attachments.
        auto killer = Factory();
        // Deleting from MON$ATTACHMENTS ends every other attachment to this database, the
        // provider's included.
        killer->Connection().ExecuteOwnTransaction(
            "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION",
            TTransIsolationLevel::xilREADCOMMITTED);
    }
    // This insert has to get through even though the provider's attachment was ended; a count of 2
    // shows the first insert had been committed.
    prov.ExecSQL("insert into T values (2, 'nachher')");
    EXPECT_EQ(Count("T"), 2);
}

TEST_F(ServerTest, WrongPasswordAndUnreachableServerRaiseFirebirdsError) {
    auto f = Factory();
    // An appended character makes the password wrong. 28000 is the SQLSTATE for invalid
    // authorization.
    f->SetPassword(password + "x");
    try {
        f->Connect();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.SqlState(), "28000") << e.what();
        EXPECT_NE(std::string(e.what()).find("password"), std::string::npos) << e.what();
    }
    // Nobody listens on port 1: the client gives up at once, not after a hang.
    f->SetPassword(password);
    f->SetServerName("127.0.0.1/1");
    auto start = std::chrono::steady_clock::now();
    try {
        f->Connect();
        FAIL() << "no error";
    } catch (const EFirebirdError& e) {
        // A refused connection is expected to be reported as a lost connection.
        EXPECT_TRUE(e.IsConnectionLost()) << e.what() << " " << e.SqlState();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
