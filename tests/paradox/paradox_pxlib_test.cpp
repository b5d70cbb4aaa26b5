// Protected tables written by an independent library (where it is installed): the reader's unscrambling
// must agree with another writer, not only with our own. That library's blob handling of protected
// tables is wrong, so only tables without blob fields are compared.

#include "dbaccess/paradox/paradox_table.h"
#include "dbaccess/paradox/px_crypt.h"
#include "tests/paradox/px_test_util.h"

#include <gtest/gtest.h>

#if ZBPV_HAVE_PXLIB
extern "C" { // the library's header declares C functions without saying so
#include <paradox.h>
}
#endif

#include <cstdlib>
#include <cstring>
#include <string>

namespace zbpv {
namespace {

#if ZBPV_HAVE_PXLIB
// Writes an unkeyed table Nr (long), Name (alpha 30) with `n` records protected by `password`.
void WriteWithPxlib(const std::string& path, const char* password, int n) {
    pxdoc_t* doc = PX_new();
    ASSERT_NE(doc, nullptr);
    auto* fields = static_cast<pxfield_t*>(std::malloc(2 * sizeof(pxfield_t)));
    fields[0].px_fname = PX_strdup(doc, "Nr");
    fields[0].px_ftype = pxfLong;
    fields[0].px_flen = 4;
    fields[0].px_fdc = 0;
    fields[1].px_fname = PX_strdup(doc, "Name");
    fields[1].px_ftype = pxfAlpha;
    fields[1].px_flen = 30;
    fields[1].px_fdc = 0;
    ASSERT_EQ(PX_create_file(doc, fields, 2, path.c_str(), pxfFileTypNonIndexDB), 0);
    ASSERT_EQ(PX_set_parameter(doc, "password", password), 0);
    char rec[34];
    for (int i = 1; i <= n; ++i) {
        std::memset(rec, 0, sizeof rec);
        PX_put_data_long(doc, rec, 4, i);
        std::string name = "Name " + std::to_string(i * 7);
        PX_put_data_alpha(doc, rec + 4, 30, name.data());
        ASSERT_GE(PX_put_record(doc, rec), 0);
    }
    PX_close(doc);
    PX_delete(doc);
}
#endif

TEST(PxlibTables, ProtectedTableOfAnotherWriterReads) {
#if !ZBPV_HAVE_PXLIB
    GTEST_SKIP() << "pxlib is not installed";
#else
    pxtest::TempFolder dir;
    for (const char* password : {"geheim", "Kennwort9"}) {
        SCOPED_TRACE(password);
        WriteWithPxlib(dir.file("Fremd.db"), password, 1500); // several blocks
        TParadoxTable t(dir.path(), "Fremd");
        EXPECT_THROW(t.Open(), EParadoxError);
        ParadoxAddPassword(password);
        t.Open();
        EXPECT_TRUE(t.Encrypted());
        ASSERT_EQ(t.RecordCount(), 1500);
        int i = 1;
        for (t.First(); !t.Eof(); t.Next(), ++i) {
            ASSERT_EQ(t.FieldByName("Nr").AsInteger(), i);
            ASSERT_EQ(t.FieldByName("Name").AsString(), "Name " + std::to_string(i * 7));
        }
        t.Close();
        ParadoxClearPasswords();
    }
#endif
}

} // namespace
} // namespace zbpv
