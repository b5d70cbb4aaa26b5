// Rows written in batches (forced here on the embedded engine; over a server they are the default)
// reach the table exactly as rows written one at a time, and refusals look the same.
#include <gtest/gtest.h>

#include "dbaccess/dataset_helpers.h"
#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "tests/support/fb_temp_db.h"

using namespace zbpv;

namespace {

constexpr int kBatch = 8;

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* t : {"A", "B"})
            db.Exec(
                std::string("create table ") + t +
                " (LFDNR integer not null primary key, NAME varchar(40), KURZ char(5), "
                "BETRAG numeric(15,2), AM timestamp, NOTIZ blob sub_type text, BILD blob sub_type binary, "
                "ART char(1) default 'K' not null, STATUS varchar(3) default 'neu', NR varchar(10) unique)");
    }
    std::unique_ptr<TKVDBDBXProviderFactory> Factory(TBatchMode mode) {
        auto f = db.NewDbxFactory();
        f->Connection().BatchMode = mode;
        f->Connection().BatchRows = kBatch;
        return f;
    }
    // Row i: NULLs, every byte of Windows-1252 in turn, blobs below and above what a batch carries.
    static void Fill(TKVClientDataSet& ds, int i) {
        ds.Append();
        ds.FieldByName("LFDNR").SetAsInteger(i);
        if (i % 3 != 0)
            ds.FieldByName("NAME").SetAsString("Name " + std::to_string(i));
        std::string bytes;
        for (int b = 1; b < 256; ++b)
            bytes += static_cast<char>((b + i) % 255 + 1);
        ds.FieldByName("KURZ").SetAsString(bytes.substr(static_cast<size_t>(i) % 250, 5));
        if (i % 4 != 1)
            ds.FieldByName("BETRAG").SetAsFloat(i * 1.005);
        ds.FieldByName("AM").SetAsDateTime(46000.25 + i);
        if (i % 5 == 2)
            ds.FieldByName("NOTIZ").SetAsString(std::string(40000, 'x') + bytes); // above the limit
        else if (i % 5 != 0)
            ds.FieldByName("NOTIZ").SetAsString(bytes + std::to_string(i));
        if (i % 2 == 0)
            ds.FieldByName("BILD").SetAsString(std::string("\0\xff\x80", 3) + bytes);
        ds.FieldByName("NR").SetAsString("N" + std::to_string(i));
        ds.FieldByName("ART").SetAsString(i % 2 ? "K" : "L");
        ds.Post();
    }
    std::string Dump(const std::string& table) {
        return db.QueryText(
            "select list(LFDNR || '|' || coalesce(NAME, '-') || '|' || KURZ || '|' || "
            "coalesce(BETRAG, -1) || '|' || AM || '|' || coalesce(hash(NOTIZ), -1) || '|' || "
            "coalesce(char_length(NOTIZ), -1) || '|' || coalesce(hash(BILD), -1) || '|' || ART || "
            "coalesce(STATUS, '-'), ';') from (select * from " +
            table + " order by LFDNR)");
    }
    // Rows inserted by the batches' statements so far.
    std::int64_t RowsInBlocks() {
        return db.QueryInt("select coalesce(sum(r.MON$RECORD_INSERTS), 0) from MON$STATEMENTS s join "
                           "MON$RECORD_STATS r on r.MON$STAT_ID = s.MON$STAT_ID where s.MON$SQL_TEXT "
                           "starting with 'EXECUTE BLOCK'");
    }
    test::FbTempDb db;
};

} // namespace

TEST_F(BatchTest, BatchedRowsEqualRowsWrittenOneByOne) {
    // Applies of 1, exactly one batch, one more, and several batches with a remainder.
    auto perRow = Factory(TBatchMode::Never);
    auto batched = Factory(TBatchMode::Always);
    TKVClientDataSet a(perRow->Connection()), b(batched->Connection());
    a.SetTableName("A");
    b.SetTableName("B");
    for (TKVClientDataSet* ds : {&a, &b}) {
        ds->FetchRows = false;
        ds->EmptyAfterApply = true;
        ds->Open();
    }
    int next = 1;
    for (int count : {1, kBatch, kBatch + 1, 3 * kBatch + 5}) {
        for (int i = 0; i < count; ++i, ++next) {
            Fill(a, next);
            Fill(b, next);
        }
        EXPECT_EQ(a.ApplyUpdates(0), count);
        EXPECT_EQ(b.ApplyUpdates(0), count);
    }
    perRow->CommitWork();
    batched->CommitWork();
    EXPECT_EQ(db.QueryInt("select count(*) from B"), next - 1);
    EXPECT_EQ(Dump("A"), Dump("B"));
    int large = 0;
    for (int i = 1; i < next; ++i)
        large += i % 5 == 2;
    EXPECT_EQ(db.QueryInt("select count(*) from B where char_length(NOTIZ) > 40000"), large);
    // All rows went in blocks but ten with a blob above the limit and the odd ones left at the end of
    // a run (rows 1, 18 and 21).
    EXPECT_EQ(RowsInBlocks(), next - 1 - large - 3);
    // Blobs of a few hundred bytes take no more room in the message than such texts need.
    EXPECT_EQ(db.QueryInt("select count(*) from MON$STATEMENTS where MON$SQL_TEXT starting with 'EXECUTE "
                          "BLOCK' and MON$SQL_TEXT containing 'VARCHAR(32765)'"),
              0);
}

TEST_F(BatchTest, RefusedRowInABatchIsReportedAsWhenWrittenAlone) {
    db.Exec("insert into B (LFDNR, NR) values (1000, 'N13')");
    auto perRow = Factory(TBatchMode::Never);
    auto batched = Factory(TBatchMode::Always);
    std::string messages[2];
    int k = 0;
    for (auto* f : {perRow.get(), batched.get()}) {
        TKVClientDataSet ds(f->Connection());
        ds.SetTableName("B");
        ds.FetchRows = false;
        ds.Open();
        for (int i = 1; i <= 3 * kBatch; ++i)
            Fill(ds, i);
        try {
            ds.ApplyUpdates(0);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            messages[k++] = e.what();
        }
        EXPECT_EQ(ds.RefusedRow(), 12u); // row 13 takes the number already there
        // All or none: nothing written, everything still pending.
        EXPECT_EQ(ds.ChangeCount(), static_cast<size_t>(3 * kBatch));
        f->CommitWork();
        EXPECT_EQ(db.QueryInt("select count(*) from B"), 1);
    }
    EXPECT_NE(messages[0].find("UNIQUE"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], messages[0]);

    // Through the import's view the refused rows are named and every other row written; only the
    // refused rows' batches are written again row by row.
    db.Exec("insert into B (LFDNR, NR) values (1001, 'N22')");
    TKVDBProvider prov(batched.get());
    TSQLGenerator gen(&prov, "GEN_LFDNR");
    TProviderTarget target(prov, gen);
    auto t = target.OpenTable("B", false);
    for (int i = 1; i <= 3 * kBatch; ++i) {
        t->Append();
        t->SetByName("LFDNR", Variant(i));
        t->SetByName("NR", Variant("N" + std::to_string(i)));
        t->Post();
    }
    const std::int64_t inBlocks = RowsInBlocks();
    std::vector<TApplyError> errors = t->ApplyUpdates();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Position, 12u);
    EXPECT_EQ(errors[1].Position, 21u);
    EXPECT_NE(errors[0].Message.find("UNIQUE"), std::string::npos) << errors[0].Message;
    // The refused apply alone puts at most its first two batches into blocks (the first written, the
    // second refused); more means the retry wrote the unrefused batch in a block again.
    EXPECT_GT(RowsInBlocks() - inBlocks, 2 * kBatch);
    target.CommitWork();
    EXPECT_EQ(db.QueryInt("select count(*) from B"), 2 + 3 * kBatch - 2);
}

TEST_F(BatchTest, MixedColumnSetsUpdatesAndDeletesKeepTheirOrder) {
    db.Exec("insert into B (LFDNR, NAME) values (500, 'alt')");
    db.Exec("insert into B (LFDNR, NAME) values (501, 'weg')");
    auto batched = Factory(TBatchMode::Always);
    TKVClientDataSet ds(batched->Connection());
    ds.SetTableName("B");
    ds.Open();
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("neu");
    ds.Post();
    ds.Next();
    ds.Delete();
    for (int i = 1; i <= 2 * kBatch + 3; ++i) {
        ds.Append();
        ds.FieldByName("LFDNR").SetAsInteger(i);
        // Every fourth row sets a column more: the rows fall into several column sets.
        if (i % 4 == 0)
            ds.FieldByName("KURZ").SetAsString("v");
        ds.FieldByName("NAME").SetAsString("n" + std::to_string(i));
        ds.Post();
    }
    EXPECT_EQ(ds.ApplyUpdates(0), 2 + 2 * kBatch + 3);
    batched->CommitWork();
    EXPECT_EQ(db.QueryText("select NAME from B where LFDNR = 500"), "neu");
    EXPECT_EQ(db.QueryInt("select count(*) from B where LFDNR = 501"), 0);
    EXPECT_EQ(db.QueryInt("select count(*) from B where KURZ = 'v'"), (2 * kBatch + 3) / 4);
    EXPECT_EQ(db.QueryInt("select count(*) from B where NAME = 'n' || LFDNR"), 2 * kBatch + 3);
}
