// The sample installation migrated with rows in batches and keys in blocks (as over a server) ends in
// the same target rows as migrated row by row: keys aside, references compared through the rows they
// point at.

#include "tests/invoicing_it/target_contents.h"
#include "tests/support/fb_temp_db.h"

#include <gtest/gtest.h>

namespace zbpv {
namespace {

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
        refused[batched] = test::RunInvoicing(*factory, batched ? 7 : 1, inst, dir.Path() / "Log");
        contents[batched] = test::Contents(factory->Connection(), start);
    }
    EXPECT_EQ(refused[0], refused[1]);
    EXPECT_GT(refused[0], 0u);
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
