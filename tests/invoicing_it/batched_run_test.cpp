// The sample installation migrated with rows in batches and keys in blocks (as over a server) ends in
// the same target rows as migrated row by row: keys aside, references compared through the rows they
// point at.

#include "dbaccess/client_dataset.h"
#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "invoicing/import_run.h"
#include "invoicing/paradox_source.h"
#include "support/datetime.h"
#include "tests/support/fb_temp_db.h"
#include "tools/make-sample-installation/sample_installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace zbpv {
namespace {

class Quiet : public IRunPrompts, public IRunProgress {
public:
    TMsgAnswer Ask(const TQuestion& q) override { return q.Default; }
    void ShowInformation(const std::string&, const std::string&) override {}
    void StartCounter(const std::string&, const std::string&, long long) override {}
    void StepCounter(const std::string&) override {}
    void ShowTotal(const std::string&, long long) override {}
    void ShowPassLabel(const std::string&) override {}
    void ImportKeyProgress(const std::string&) override {}
    void ProcessMessages() override {}
};

std::vector<std::vector<std::string>> Rows(TKVDBConnection& conn, const std::string& sql) {
    TKVClientDataSet ds(conn);
    ds.ReadOnly = true;
    ds.SetCommandText(sql);
    ds.Open();
    std::vector<std::vector<std::string>> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        rows.emplace_back();
        for (size_t i = 0; i < ds.FieldCount(); ++i)
            rows.back().push_back(ds.Fields(i).IsNull() ? "<null>" : ds.Fields(i).AsString());
    }
    return rows;
}

// Every table's rows as text, sorted: keys and references replaced by the key's rank among all keys
// of the database, times of the run itself by a mark.
std::map<std::string, std::vector<std::string>> Contents(test::FbTempDb& db, TDateTime runStart) {
    auto f = db.NewDbxFactory();
    TKVDBConnection& conn = f->Connection();
    std::vector<std::string> tables;
    for (auto& r : Rows(conn, "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where "
                              "coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null and "
                              "coalesce(RDB$RELATION_TYPE, 0) = 0 and RDB$EXTERNAL_FILE is null"))
        tables.push_back(r[0]);
    std::set<std::string> references; // "TABLE.COLUMN"
    for (auto& r : Rows(conn, "select trim(c.RDB$RELATION_NAME) || '.' || trim(s.RDB$FIELD_NAME) from "
                              "RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = "
                              "c.RDB$INDEX_NAME where c.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"))
        references.insert(r[0]);
    std::vector<std::int64_t> keys;
    std::map<std::string, std::vector<bool>> keyColumns;
    for (const std::string& t : tables) {
        TKVClientDataSet ds(conn);
        ds.SetTableName(t);
        ds.FetchRows = false;
        ds.Open();
        std::vector<bool>& isKey = keyColumns[t];
        for (const TFieldDef& d : ds.FieldDefs()) {
            bool integer = d.DataType == TFieldType::ftInteger || d.DataType == TFieldType::ftLargeint;
            isKey.push_back(integer && (d.Name.find("LFDNR") != std::string::npos ||
                                        references.count(t + "." + d.Name) > 0));
        }
        if (ds.FindField("LFDNR"))
            for (auto& r : Rows(conn, "select LFDNR from " + t))
                keys.push_back(std::stoll(r[0]));
    }
    std::sort(keys.begin(), keys.end());
    auto rank = [&](const std::string& v) {
        auto it = std::lower_bound(keys.begin(), keys.end(), std::stoll(v));
        return it != keys.end() && *it == std::stoll(v) ? "#" + std::to_string(it - keys.begin())
                                                        : "unbekannt " + v;
    };
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& t : tables) {
        TKVClientDataSet ds(conn);
        ds.SetTableName(t);
        ds.Open();
        std::vector<std::string>& lines = out[t];
        const std::vector<bool>& isKey = keyColumns[t];
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::string line;
            for (size_t i = 0; i < ds.FieldCount(); ++i) {
                TField& f = ds.Fields(i);
                std::string v = f.IsNull() ? "<null>" : f.AsString();
                if (!f.IsNull() && isKey[i] && v != "0")
                    v = rank(v);
                else if (!f.IsNull() && f.DataType() == TFieldType::ftTimeStamp && f.AsDateTime() >= runStart)
                    v = "<jetzt>";
                line += ds.FieldDefs()[i].Name + "=" + v + "|";
            }
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
    }
    return out;
}

TEST(BatchedRun, SameTargetRowsAsRowByRow) {
    if (!test::HaveSchema())
        GTEST_SKIP();
    test::TempDir dir;
    TSampleOptions options;
    options.Scale = 2;
    options.WithDuplicateNumbers = true;
    TSampleInstallation inst = WriteSampleInstallation(dir.Path(), options);
    const TDateTime start = Now() - 1.0 / 24 / 60;

    std::map<std::string, std::vector<std::string>> contents[2];
    size_t refused[2] = {};
    for (int batched = 0; batched < 2; ++batched) {
        test::FbTempDb db(test::FbTempDb::Schema::Target);
        auto factory = db.NewDbxFactory();
        factory->Connection().BatchMode = batched ? TBatchMode::Always : TBatchMode::Never;
        TKVDBProvider provider(factory.get());
        TSQLGenerator lfdnr(&provider, "GEN_LFDNR", true);
        lfdnr.KeyBlockSize = batched ? 7 : 1;
        TProviderTarget target(provider, lfdnr);
        TParadoxOpener opener;
        Quiet ui;
        TRunSettings settings;
        settings.ImportSelection = 1;
        settings.DataPath = inst.DataFolder.string();
        settings.LogFolder = dir.Path() / ("Log" + std::to_string(batched));
        TImportRun run(settings, target, opener, ui, ui);
        ASSERT_TRUE(run.Execute());
        refused[batched] = run.Report().RefusedCount();
        contents[batched] = Contents(db, start);
    }
    EXPECT_EQ(refused[0], refused[1]);
    ASSERT_EQ(contents[0].size(), contents[1].size());
    size_t rows = 0;
    for (auto& [table, lines] : contents[0]) {
        rows += lines.size();
        EXPECT_EQ(lines, contents[1][table]) << table;
    }
    EXPECT_GT(rows, 100u);
}

} // namespace
} // namespace zbpv
