// One statement run for many parameter rows: in batches (forced here on the embedded engine) the rows
// change the table as when every row runs by itself, and a refused row stops them at the same place.
#include <gtest/gtest.h>

#include "dbaccess/dataset_helpers.h"
#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "dbaccess/statement_batch.h"
#include "tests/support/fb_temp_db.h"

using namespace zbpv;

namespace {

// Fixture on an embedded temporary database with two tables, A and B, of the same shape, each
// holding keys 1 to 30 with every other column null.
class StatementBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* t : {"A", "B"}) {
            db.Exec(std::string("create table ") + t +
                    " (LFDNR integer not null primary key, NAME varchar(300), BETRAG numeric(15,2), AM "
                    "timestamp)");
            // row_number over the first 30 rows of the system table RDB$FIELDS gives the keys 1 to
            // 30.
            db.Exec(std::string("insert into ") + t +
                    " (LFDNR) select first 30 row_number() over () from RDB$FIELDS");
        }
    }
    // Batches hold 8 rows here, so 21 rows give two full batches and a remainder.
    std::unique_ptr<TKVDBDBXProviderFactory> Factory(TBatchMode mode) {
        auto f = db.NewDbxFactory();
        f->Connection().BatchMode = mode;
        f->Connection().BatchRows = 8;
        return f;
    }
    // Renders every row as key|name|amount|timestamp, with '-' or -1 for nulls, so two tables can
    // be compared as one string.
    std::string Dump(const std::string& t) {
        return db.QueryText(
            "select list(LFDNR || '|' || coalesce(NAME, '-') || '|' || coalesce(BETRAG, -1) || "
            "'|' || coalesce(AM, '-'), ';') from (select * from " +
            t + " order by LFDNR)");
    }
    test::FbTempDb db;
};

} // namespace

TEST_F(StatementBatchTest, SecondPassUpdatesMatchRowByRow) {
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        bytes += static_cast<char>(b);
    int k = 0;
    // The first pass, row by row, writes A; the second, batched, writes B.
    for (TBatchMode mode : {TBatchMode::Never, TBatchMode::Always}) {
        auto f = Factory(mode);
        // A "?" in a literal and in a trailing comment is no parameter.
        TStatementBatch update(f->Connection(),
                               std::string("UPDATE ") + (k++ ? "B" : "A") +
                                   " SET NAME = ? || '?', BETRAG = ?, AM = ? WHERE LFDNR = ? -- ?");
        // Under Never the statement reports batches of one row.
        EXPECT_EQ(update.BatchRows(), mode == TBatchMode::Always ? 8u : 1u);
        // Keys i*3 % 31 for i = 1..21 are 21 different values from 1 to 30 (i = 1 gives 3, i = 11
        // gives 2, i = 21 gives 1), because 3 has an inverse modulo 31. So every row updates an
        // existing row, as the last check confirms.
        for (int i = 1; i <= 21; ++i) {
            TDbValue name, betrag;
            // NAME stays null for every fourth row and BETRAG for every third; BETRAG is i*105
            // hundredths, so i = 1 gives 1.05.
            if (i % 4)
                name = bytes.substr(static_cast<size_t>(i) * 7, 40);
            if (i % 3)
                betrag = Decimal{i * 105, 2};
            update.Add({name, betrag, TSQLTimeStamp{2026, 1, static_cast<unsigned>(i), 12, 30, 0, 0},
                        TDbValue(std::int64_t{i * 3 % 31})});
        }
        // Flush sends the rows still queued and leaves the queue empty.
        update.Flush();
        EXPECT_EQ(update.Queued(), 0u);
        f->CommitWork();
        if (mode == TBatchMode::Always) {
            // Of the 21 updates, 20 are counted under EXECUTE BLOCK statements.
            EXPECT_EQ(db.QueryInt("select coalesce(sum(r.MON$RECORD_UPDATES), 0) from MON$STATEMENTS s join "
                                  "MON$RECORD_STATS r on r.MON$STAT_ID = s.MON$STAT_ID where s.MON$SQL_TEXT "
                                  "starting with 'EXECUTE BLOCK'"),
                      16 + 4);
        }
    }
    EXPECT_EQ(Dump("A"), Dump("B"));
    EXPECT_EQ(db.QueryInt("select count(*) from B where AM is not null"), 21);
}

TEST_F(StatementBatchTest, RefusedRowStopsTheRowsWhereRowByRowWouldStop) {
    std::string messages[2];
    int k = 0;
    for (TBatchMode mode : {TBatchMode::Never, TBatchMode::Always}) {
        auto f = Factory(mode);
        const std::string table = k ? "B" : "A";
        // The statement ends in ';', which the batch has to accept.
        TStatementBatch insert(f->Connection(), "INSERT INTO " + table + " (LFDNR, NAME) VALUES (?, ?);");
        try {
            // 100 to 104 are new, 5 exists: rows after it are never written.
            for (int key : {100, 101, 102, 103, 104, 5, 105, 106})
                insert.Add({TDbValue(std::int64_t{key}), TDbValue(std::string("neu"))});
            // Key 5 is already in the table, so in both modes 100 to 104 are written and the error
            // stops 105 and 106.
            insert.Flush();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            messages[k] = e.what();
        }
        // Even after the failure, no row is left queued.
        EXPECT_EQ(insert.Queued(), 0u);
        f->CommitWork();
        EXPECT_EQ(db.QueryInt("select count(*) from " + table + " where NAME = 'neu'"), 5);
        ++k;
    }
    EXPECT_NE(messages[0].find("PRIMARY"), std::string::npos) << messages[0];
    // The two messages show the quoted table name at the same offset.
    EXPECT_EQ(messages[0].find("\"A\""), messages[1].find("\"B\"")); // the same words but the table
}

TEST_F(StatementBatchTest, TargetBatchReportsARefusedRowByItsKeyAndWritesTheRest) {
    std::vector<std::string> refused[2];
    int k = 0;
    for (TBatchMode mode : {TBatchMode::Never, TBatchMode::Always}) {
        auto f = Factory(mode);
        TKVDBProvider prov(f.get());
        TSQLGenerator gen(&prov, "GEN_LFDNR");
        // The target's batch reports a refused row to the callback with the key given at Add, and
        // goes on with the rest.
        TProviderTarget target(prov, gen);
        const std::string table = k ? "B" : "A";
        auto update = target.PrepareStatementBatch("UPDATE " + table + " SET NAME = ? WHERE LFDNR = ?",
                                                   [&](const std::string& key, const EDatabaseError& e) {
                                                       refused[k].push_back(key + ":" + e.what());
                                                   });
        // Rows 13 and 19 do not fit NAME: one refusal inside a full batch, one among the rows queued at
        // the end.
        for (int i = 1; i <= 20; ++i)
            update->Add({Variant(i == 13 || i == 19 ? std::string(301, 'x') : "neu " + std::to_string(i)),
                         Variant(i)},
                        "K" + std::to_string(i));
        update->Flush();
        // Rows 1-8 in a block; the blocks holding 13 and 19 are refused whole and their rows run alone.
        if (mode == TBatchMode::Always) {
            EXPECT_EQ(db.QueryInt("select coalesce(sum(r.MON$RECORD_UPDATES), 0) from MON$STATEMENTS s join "
                                  "MON$RECORD_STATS r on r.MON$STAT_ID = s.MON$STAT_ID where s.MON$SQL_TEXT "
                                  "starting with 'EXECUTE BLOCK'"),
                      8);
        }
        target.CommitWork();
        // 18 of the 20 rows got their new name; the two refused rows kept theirs.
        EXPECT_EQ(db.QueryInt("select count(*) from " + table + " where NAME = 'neu ' || LFDNR"), 18);
        ++k;
    }
    // Row by row, exactly the two refused rows were reported, in the order they were added; the
    // batched pass has to report the same.
    ASSERT_EQ(refused[0].size(), 2u);
    EXPECT_EQ(refused[0][0].substr(0, 4), "K13:");
    EXPECT_EQ(refused[0][1].substr(0, 4), "K19:");
    EXPECT_EQ(refused[1], refused[0]);
    EXPECT_EQ(Dump("A"), Dump("B"));
}
