// The sample installation migrated through a Firebird server on 127.0.0.1 (rows in batches, keys in
// blocks) ends in the same target rows as migrated embedded: keys aside, references compared through
// the rows they point at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "dbaccess/sql_script.h"
#include "tests/invoicing_it/target_contents.h"
#include "tests/support/fb_temp_db.h"

namespace zbpv {
namespace {

TEST(ServerRun, SameTargetRowsAsEmbedded) {
    const char* dir = std::getenv("ZBPV_TEST_FBSERVER_DIR");
    if (!dir)
        GTEST_SKIP() << "no test server (run through ctest)";
    if (!test::HaveSchema())
        GTEST_SKIP();
    std::string port, password;
    std::ifstream(std::string(dir) + "/port") >> port;
    std::ifstream(std::string(dir) + "/password") >> password;
    ASSERT_FALSE(port.empty());

    test::TempDir folder;
    TSampleOptions options;
    options.Scale = 2;
    options.WithDuplicateNumbers = true;
    TSampleInstallation inst = WriteSampleInstallation(folder.Path(), options);
    const TDateTime start = Now() - 1.0 / 24 / 60;

    test::FbTempDb embedded(test::FbTempDb::Schema::Target);
    auto local = embedded.NewDbxFactory();
    const size_t refusedEmbedded = test::RunInvoicing(*local, 0, inst, folder.Path() / "Log");
    auto expected = test::Contents(local->Connection(), start);

    TConnectionParams p;
    p.ServerName = "127.0.0.1/" + port;
    p.DatabaseName = std::string(dir) + "/db/sample-run.fdb";
    p.UserName = "Velkaro03";
    p.Password = password;
    CreateTargetDatabase(p, test::SourceSchemaFolder());
    TKVDBDBXProviderFactory remote;
    remote.Connection().Params = p;
    // Batches and key blocks are what a server connection uses by itself.
    const size_t refusedServer = test::RunInvoicing(remote, 0, inst, folder.Path() / "Log");
    auto actual = test::Contents(remote.Connection(), start);

    EXPECT_EQ(refusedServer, refusedEmbedded);
    ASSERT_EQ(actual.size(), expected.size());
    size_t rows = 0;
    for (auto& [table, lines] : expected) {
        rows += lines.size();
        EXPECT_EQ(actual[table], lines) << table;
    }
    EXPECT_GT(rows, 100u);
}

} // namespace
} // namespace zbpv
