// Password-protected tables and files as the engine leaves them: the check values of known passwords,
// round trips of scrambled table, blob and index files, truncated last blocks, graphic values and code
// pages the reader cannot translate.

#include "dbaccess/paradox/paradox_table.h"
#include "dbaccess/paradox/px_crypt.h"
#include "support/format_settings.h"
#include "tests/paradox/px_test_util.h"
#include "tests/support/paradox_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zbpv {
namespace {

using pxtest::TempFolder;
using T = PxFieldType;

struct ProtectedTableTest : ::testing::Test {
    TempFolder dir;
    void SetUp() override { SetGlobalFormatSettings(FormatSettings::German()); }
    void TearDown() override { ParadoxClearPasswords(); }

    std::string OpenMessage(const std::string& table) {
        TParadoxTable t(dir.path(), table);
        try {
            t.Open();
        } catch (const EParadoxError& e) {
            return e.what();
        }
        return "(opened)";
    }
};

// Values of tables written by the engine and by an independent library with these passwords.
TEST(PxPasswordCheck, KnownPasswordsGiveTheKeysOfTheirTables) {
    struct Case {
        const char* password;
        uint32_t key;
    } cases[] = {{"geheim", 0xFE7ADD06u}, {"Kennwort9", 0xA4483410u}, {"123", 0x0A25E09Au}, {"", 0u}};
    for (const auto& c : cases)
        EXPECT_EQ(PxPasswordCheck(c.password), c.key) << c.password;
    EXPECT_NE(PxPasswordCheck("Geheim"), PxPasswordCheck("geheim"));
}

// Every kind of scrambled block: many data blocks, memos in the record, in shared and in whole blob
// blocks, a case-insensitive group index and a single-field index, in each file version with a data part.
TEST_F(ProtectedTableTest, EveryBlockKindRoundTripsScrambled) {
    for (int version : {40, 50, 70}) {
        SCOPED_TRACE(version);
        TempFolder d;
        TParadoxWriter w("Mails.db");
        w.SetVersion(version).SetBlockSizeKb(1).SetPassword("geheim");
        w.AddField("Nr", T::Long)
            .AddField("Betreff", T::Alpha, 30)
            .AddField("Ordner", T::Alpha, 12)
            .AddField("Text", T::Memo, 12)
            .SetKeyFields(1)
            .AddIndex("ORDNERBETREFF", {"Ordner", "Betreff"}, false)
            .AddIndex("Betreff", {"Betreff"});
        const int n = 400; // about 20 data blocks
        auto memo = [](int i) {
            const size_t len = i % 3 == 0 ? 5 : (i % 3 == 1 ? 300 + i : 3000 + i); // record, shared, own
            return std::string(len, static_cast<char>('a' + i % 26)) + "Ende" + std::to_string(i);
        };
        for (int i = n; i >= 1; --i)
            w.Append({i, "Betreff " + std::to_string(1000 - i), i % 2 ? "eingang" : "Ausgang", memo(i)});
        w.Write(d.path());
        for (const char* file : {"Mails.db", "Mails.MB", "Mails.XG0"})
            EXPECT_EQ(pxtest::ReadAll(d.file(file)).find("Ende1"), std::string::npos) << file;
        EXPECT_EQ(pxtest::ReadAll(d.file("Mails.db")).find("Betreff 9"), std::string::npos);

        TParadoxTable t(d.path(), "Mails");
        EXPECT_THROW(t.Open(), EParadoxError);
        ParadoxAddPassword("geheim");
        t.Open();
        EXPECT_TRUE(t.Encrypted());
        ASSERT_EQ(t.RecordCount(), n);
        int expect = 1;
        for (t.First(); !t.Eof(); t.Next(), ++expect) {
            ASSERT_EQ(t.FieldByName("Nr").AsInteger(), expect);
            ASSERT_EQ(t.FieldByName("Text").AsString(), memo(expect));
        }
        ASSERT_TRUE(t.FindKey({333}));
        EXPECT_EQ(t.FieldByName("Betreff").AsString(), "Betreff 667");

        t.SetIndexName("ORDNERBETREFF"); // the index ignores case: "Ausgang" before "eingang"
        t.SetRange({"EINGANG"}, {"eingang"});
        EXPECT_EQ(t.RecordCount(), n / 2);
        EXPECT_EQ(t.FieldByName("Betreff").AsString(), "Betreff 601");
        t.SetIndexName("Betreff");
        ASSERT_TRUE(t.FindKey({"Betreff 700"}));
        EXPECT_EQ(t.FieldByName("Nr").AsInteger(), 300);
        EXPECT_EQ(t.FieldByName("Text").AsString(), memo(300));
        ParadoxClearPasswords();
    }
}

// The key sits where the engine keeps it: in the old header word for version 3.x files, else in the data
// part with the marker in the old word.
TEST_F(ProtectedTableTest, HeaderCarriesTheKeyOfThePassword) {
    for (int version : {30, 35, 70}) {
        TParadoxWriter w("K.db");
        w.SetVersion(version).SetPassword("Kennwort9").AddField("A", T::Alpha, 4);
        w.Append({"x"});
        w.Write(dir.path());
        const std::string h = pxtest::ReadAll(dir.file("K.db"));
        auto word = [&](size_t at) {
            return px::Le32(reinterpret_cast<const uint8_t*>(h.data()) + at);
        };
        if (version < 40) {
            EXPECT_EQ(word(0x25), 0xA4483410u);
        } else {
            EXPECT_EQ(word(0x25), 0xFF00FF00u);
            EXPECT_EQ(word(0x5C), 0xA4483410u);
        }
        ParadoxAddPassword("Kennwort9");
        TParadoxTable t(dir.path(), "K");
        t.Open();
        EXPECT_EQ(t.FieldByName("A").AsString(), "x");
        ParadoxClearPasswords();
    }
}

// A file that ends inside its last block is read when the records that block announces are all there;
// when one is cut, the table is damaged. A protected block counts as far as its whole chunks go.
TEST_F(ProtectedTableTest, FileEndingInsideTheLastBlock) {
    struct Case {
        const char* password;
        long cut;      // bytes of the last block left, relative to the end of its last record
        bool readable; // all 7 records of the last block are read
    } cases[] = {
        {"", 0, true},       {"", 1, true},         {"", -1, false},
        {"geheim", 0, true}, {"geheim", -1, false}, {"geheim", -60, false}, // last chunk cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " " + std::to_string(c.cut));
        ParadoxAddPassword("geheim");
        TParadoxWriter w("Kurz.db");
        w.SetBlockSizeKb(1).AddField("Nr", T::Long).AddField("Text", T::Alpha, 96).SetKeyFields(1);
        w.SetPassword(c.password);
        for (int i = 1; i <= 17; ++i) // 10 records per block: the last block holds 7
            w.Append({i, std::string(90, 'x') + std::to_string(i)});
        w.Write(dir.path());
        std::string db = pxtest::ReadAll(dir.file("Kurz.db"));
        const size_t lastBlock = db.size() - 1024;
        size_t end = lastBlock + 6 + 7 * 100;
        if (*c.password) // whole chunks: the records end inside the third chunk of the block
            end = lastBlock + 768;
        db.resize(static_cast<size_t>(static_cast<long>(end) + c.cut));
        pxtest::WriteAll(dir.file("Kurz.db"), db);
        const std::string message = OpenMessage("Kurz");
        if (!c.readable) {
            EXPECT_NE(message.find("Block 2"), std::string::npos) << message;
            continue;
        }
        ASSERT_EQ(message, "(opened)");
        TParadoxTable t(dir.path(), "Kurz");
        t.Open();
        ASSERT_EQ(t.RecordCount(), 17);
        t.Last();
        EXPECT_EQ(t.FieldByName("Text").AsString(), std::string(90, 'x') + "17");
    }
}

TEST_F(ProtectedTableTest, GraphicValueIsThePictureWithoutTheEnginePrefix) {
    const std::string picture = "BM\x01\x02picture-bytes";
    const std::string big(5000, 'p');
    TParadoxWriter w("Bilder.db");
    w.AddField("Nr", T::Long).AddField("Bild", T::Graphic, 40).SetKeyFields(1).SetPassword("geheim");
    w.Append({1, Variant::FromBlob(picture)}); // in the record
    w.Append({2, Variant::FromBlob(big)});     // in the blob file
    w.Append({3});
    w.Write(dir.path());
    ParadoxAddPassword("geheim");
    TParadoxTable t(dir.path(), "Bilder");
    t.Open();
    TParadoxField& f = t.FieldByName("Bild");
    EXPECT_EQ(f.AsBytes(), picture);
    EXPECT_EQ(f.AsVariant().Bytes(), picture);
    t.Next();
    EXPECT_EQ(f.AsBytes(), big);
    t.Next();
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.AsBytes(), "");
}

// A code page without translation is taken only for pure ASCII text; otherwise the open fails naming it.
TEST_F(ProtectedTableTest, UnknownCodePageFailsUnlessTheTextIsAscii) {
    auto write = [&](const std::string& name, const std::string& text, const std::string& memo) {
        TParadoxWriter w(name);
        w.SetCodePage(4711).AddField("Name", T::Alpha, 20).AddField("Notiz", T::Memo, 4);
        w.Append({text, memo});
        w.Write(dir.path());
    };
    write("Ascii.db", "Mueller", "kurz und ASCII");
    TParadoxTable t(dir.path(), "Ascii");
    t.Open();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Mueller");
    EXPECT_EQ(t.FieldByName("Notiz").AsString(), "kurz und ASCII");

    write("Umlaut.db", "M\xFCller", "");
    const std::string message = OpenMessage("Umlaut");
    EXPECT_NE(message.find("Codepage 4711"), std::string::npos) << message;

    write("Memo.db", "Mueller",
          "Gr\xFC\xDF"
          "e aus dem Memo");
    TParadoxTable m(dir.path(), "Memo");
    m.Open(); // memos are checked when read
    EXPECT_EQ(m.FieldByName("Name").AsString(), "Mueller");
    try {
        (void)m.FieldByName("Notiz").AsString();
        FAIL() << "non-ASCII memo read in an unknown code page";
    } catch (const EParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find("Codepage 4711"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace zbpv
