/*
 * Tests TSQLGenerator against a temporary database. The fixture points a provider at one factory
 * and collects every text it passes to OnSQLExec; the tests expect only the generator and
 * procedure creation there. The tests cover preparation on first use and its reset, the guarded
 * SetValue, keys shared with a second factory, recovery after failure, a destroyed provider, and
 * key blocks.
 */
#include <gtest/gtest.h>

#include <set>

#include "dbaccess/sql_generator.h"
#include "tests/support/fb_temp_db.h"

using namespace zbpv;

namespace {
class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory = db.NewDbxFactory();
        prov.SetActiveFactory(factory.get());
        prov.OnSQLExec = [this](TKVDBProvider&, std::string& text, bool&) {
            ddl.push_back(text);
        };
    }
    test::FbTempDb db;
    std::unique_ptr<TKVDBDBXProviderFactory> factory;
    TKVDBProvider prov;
    std::vector<std::string> ddl;
};
} // namespace

// The first NextValue creates the generator and its procedure and fires AfterCreateGen once. A
// second object on the same name finds both, issues no DDL and continues at 3.
TEST_F(GeneratorTest, FirstUseCreatesGeneratorAndProcedureLaterUseIssuesNoDdl) {
    TSQLGenerator gen(&prov, "GEN_LFDNR");
    int created = 0;
    gen.AfterCreateGen = [&](TSQLGenerator&) {
        ++created;
    };
    EXPECT_EQ(gen.NextValue(), 1);
    EXPECT_EQ(gen.NextValue(), 2);
    ASSERT_EQ(ddl.size(), 2u);
    EXPECT_EQ(ddl[0], "create generator GEN_LFDNR");
    EXPECT_EQ(ddl[1], "create procedure GEN_LFDNR(schr integer) returns (id integer) as begin "
                      "id=gen_id(GEN_LFDNR,:schr); end");
    EXPECT_EQ(created, 1);

    TSQLGenerator again(&prov, "GEN_LFDNR");
    ddl.clear();
    EXPECT_EQ(again.NextValue(), 3);
    EXPECT_TRUE(ddl.empty());
}

// SetValue throws unless CanChange is set, yet the generator already exists at 0. With CanChange,
// SetValue(n) makes the next key n.
TEST_F(GeneratorTest, NameUpperCasedAndSetValueNeedsCanChange) {
    TSQLGenerator gen(&prov, "gen_artnr");
    EXPECT_EQ(gen.Generatorname(), "GEN_ARTNR");
    try {
        gen.SetValue(50);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Der Generator darf nicht geändert werden!");
    }
    // The refused call still prepared: the generator exists, unchanged.
    EXPECT_EQ(db.QueryInt("select gen_id(GEN_ARTNR, 0) from RDB$DATABASE"), 0);
    gen.CanChange = true;
    gen.SetValue(1);
    EXPECT_EQ(gen.NextValue(), 1);
    gen.SetValue(100);
    EXPECT_EQ(gen.NextValue(), 100);
}

// Renaming clears Prepared, so GEN_B is created and starts at 1; a provider on another factory of
// the same database continues it at 3.
TEST_F(GeneratorTest, RenamingOrNewProviderDiscardsThePreparation) {
    // The other provider outlives the generator that uses it.
    auto ibo = db.NewIboFactory();
    TKVDBProvider other(ibo.get());
    TSQLGenerator gen(&prov, "GEN_A");
    EXPECT_EQ(gen.NextValue(), 1);
    gen.SetGeneratorname("GEN_B");
    EXPECT_FALSE(gen.Prepared());
    EXPECT_EQ(gen.NextValue(), 1);
    EXPECT_EQ(gen.NextValue(), 2);

    gen.SetKVDBProvider(&other);
    EXPECT_FALSE(gen.Prepared());
    EXPECT_EQ(gen.NextValue(), 3);
}

// 40 draws through two factories are all distinct and end at 40, so the shared generator skipped
// no value.
TEST_F(GeneratorTest, BothFactoryKindsDrawUniqueKeysFromOneGenerator) {
    auto ibo = db.NewIboFactory();
    TKVDBProvider mail(ibo.get());
    TSQLGenerator a(&prov, "GEN_LFDNR", true), b(&mail, "GEN_LFDNR");
    std::set<int> seen;
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(seen.insert(a.NextValue()).second);
        EXPECT_TRUE(seen.insert(b.NextValue()).second);
    }
    EXPECT_EQ(*seen.rbegin(), 40);
}

// A table already holding the name makes preparation throw and leaves the generator unprepared;
// after the table is dropped the next call prepares and returns 1.
TEST_F(GeneratorTest, FailedPreparationIsRetriedOnNextUse) {
    db.Exec("create table GEN_X (A integer)");
    TSQLGenerator gen(&prov, "GEN_X");
    EXPECT_THROW(gen.NextValue(), EDatabaseError);
    EXPECT_FALSE(gen.Prepared());
    db.Exec("drop table GEN_X");
    EXPECT_EQ(gen.NextValue(), 1);
}

// When the provider is destroyed the generator's pointer becomes null, and the next call throws a
// message naming the generator.
TEST_F(GeneratorTest, DestroyedProviderAndSwitchedFactoryAreNoticed) {
    TSQLGenerator gen;
    gen.SetGeneratorname("GEN_LFDNR");
    {
        TKVDBProvider shortLived(factory.get());
        gen.SetKVDBProvider(&shortLived);
        EXPECT_EQ(gen.NextValue(), 1);
    }
    EXPECT_EQ(gen.KVDBProvider(), nullptr);
    try {
        gen.NextValue();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Dem Generator GEN_LFDNR ist kein Datenbankprovider zugeordnet.");
    }

    // Prepared through a factory that is gone by the next call: the provider's current one is used.
    gen.SetKVDBProvider(&prov);
    {
        auto other = db.NewIboFactory();
        prov.SetActiveFactory(other.get());
        EXPECT_EQ(gen.NextValue(), 2);
        prov.SetActiveFactory(factory.get());
    }
    EXPECT_EQ(gen.NextValue(), 3);
}

// With a block of 5, `a` reserves 1-5 and then 6-10, so `b` draws 11 while `a` still hands out 8.
// After SetValue(100), `a` reserves 100-104, so `b` gets 105.
TEST_F(GeneratorTest, KeysFromBlocksAscendAndStayUniqueAcrossConnections) {
    TSQLGenerator a(&prov, "GEN_LFDNR", true);
    a.KeyBlockSize = 5;
    auto ibo = db.NewIboFactory();
    TKVDBProvider mail(ibo.get());
    TSQLGenerator b(&mail, "GEN_LFDNR"); // embedded: one key per execution
    std::vector<int> keys;
    for (int i = 0; i < 7; ++i)
        keys.push_back(a.NextValue());
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(b.NextValue(), 11);
    EXPECT_EQ(a.NextValue(), 8);
    // Setting the generator drops what is left of the block.
    a.SetValue(100);
    EXPECT_EQ(a.NextValue(), 100);
    EXPECT_EQ(b.NextValue(), 105);
    EXPECT_EQ(a.NextValue(), 101);
}
