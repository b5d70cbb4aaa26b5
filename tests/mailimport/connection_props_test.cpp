/*
 * Tests the two connection-property classes. The source class trims folder paths, rejects a
 * missing data folder with a German message but accepts a missing user folder, and reports each
 * change through OnChange except between BeginUpdate and EndUpdate. The target class starts with
 * an empty login, a fixed character set and dialect 3, and builds its connection path from the
 * server and the database name.
 */
#include "mailimport/connection_props.h"
#include "tests/support/fb_temp_db.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zbpv {
namespace {

TEST(ConnectionPropsTest, FoldersAreCleanedAndMustExistExceptTheUserFolder) {
    test::TempDir dir;
    const std::string d = dir.Path().string();
    TPdxConnectionProp p;
    int changes = 0;
    p.OnChange = [&](TConnectionProp& sender) {
        EXPECT_EQ(&sender, &p);
        ++changes;
    };
    // The blanks around the path, the trailing slash and the \xA0 character after it are all
    // stripped, so MailDir equals the bare folder and the set reports one change.
    p.SetMailDir("  " + d + "/ \xA0");
    EXPECT_EQ(p.MailDir(), d);
    EXPECT_EQ(changes, 1);
    try {
        p.SetDataDir(d + "/fehlt");
        FAIL() << "no error";
    } catch (const EosDirNotFound& e) {
        EXPECT_EQ(std::string(e.what()), "Das Verzeichnis \"" + d + "/fehlt\" konnte nicht gefunden werden.");
    }
    // The failed set leaves the data folder as it was, still empty, and reports no change.
    EXPECT_EQ(p.DataDir(), "");
    p.SetUserDir(d + "/fehlt\\");
    EXPECT_EQ(p.UserDir(), d + "/fehlt");

    // Between BeginUpdate and EndUpdate nobody is told; EndUpdate does not tell either.
    p.BeginUpdate();
    p.SetDataDir(d);
    p.EndUpdate();
    // Two changes so far: MailDir and UserDir; the failed set and the set inside the update block
    // added none.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(p.DataDir(), d);
}

TEST(ConnectionPropsTest, TargetHasNoBuiltInLoginAndNamesItsConnectionPath) {
    TFbdConnectionProp t;
    EXPECT_EQ(t.Username(), "");
    EXPECT_EQ(t.Password(), "");
    EXPECT_EQ(t.CharSet(), "ISO8859_1");
    EXPECT_EQ(t.SQLDialect(), 3);
    t.SetDatabaseName("/srv/db/velkaro.fdb");
    EXPECT_EQ(t.ConnectionPath(), "/srv/db/velkaro.fdb");
    t.SetServer("10.0.0.5");
    // With a server set, the path takes the form server:database.
    EXPECT_EQ(t.ConnectionPath(), "10.0.0.5:/srv/db/velkaro.fdb");
    // An out-of-range dialect throws and leaves the previous value of 3 in place.
    EXPECT_THROW(t.SetSQLDialect(40000), EConvertError);
    EXPECT_EQ(t.SQLDialect(), 3);
}

} // namespace
} // namespace zbpv
