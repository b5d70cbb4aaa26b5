// Open items, payments, the accounting journal and the tax rates end to end: old tables written with
// the Paradox test writer, the addresses and documents they refer to put straight into a fresh embedded
// target, the steps run through the run's machinery.

#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "invoicing/import_run.h"
#include "invoicing/keys.h"
#include "invoicing/paradox_source.h"
#include "support/datetime.h"
#include "tests/support/fb_temp_db.h"
#include "tests/support/paradox_writer.h"
#include "tests/support/quiet_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace zbpv {
namespace {

using V = Variant;
const V N;

V D(int y, int m, int d) {
    return V::FromDateTime(EncodeDate(y, m, d));
}

class TQuiet : public test::TQuietRun {
public:
    void StartCounter(const std::string& panel, const std::string&, long long total) override {
        Totals[panel] = total;
    }
    std::map<std::string, long long> Totals;
};

// Fields "Name:A12", "Datum:D", "Lfdnr:I", "Betrag:N"; no primary key, records in append order.
void WriteTable(const std::filesystem::path& folder, const std::string& file,
                const std::vector<std::string>& fields, const std::vector<std::vector<V>>& rows) {
    TParadoxWriter w(file);
    for (const std::string& f : fields) {
        const auto colon = f.find(':');
        const std::string name = f.substr(0, colon), t = f.substr(colon + 1);
        if (t == "D")
            w.AddField(name, PxFieldType::Date);
        else if (t == "I")
            w.AddField(name, PxFieldType::Long);
        else if (t == "N")
            w.AddField(name, PxFieldType::Number);
        else
            w.AddField(name, PxFieldType::Alpha, std::stoi(t.substr(1)));
    }
    for (const auto& r : rows)
        w.Append(r);
    w.Write(folder.string());
}

const std::vector<std::string> kOpenItem = {
    "Lfdnr:I",           "Auftragnr:A12", "Kundennr:A8",  "Datum:D",      "OffenerBetrag:N",
    "Uneinbringlich:A1", "MahnDatum1:D",  "MahnDatum2:D", "MahnDatum3:D", "MahnDatum4:D",
    "MahnDatum5:D",      "Mahnstufe:I",   "KundenLfdnr:I"};
const std::vector<std::string> kPayment = {"Lfdnr:I",  "Auftragnr:A12", "Kundennr:A8",
                                           "ZahlNr:I", "ZahlBetrag:N",  "ZahlDatum:D"};
const std::vector<std::string> kJournal = {"Lfdnr:I",   "Datum:D", "Auftragnr:A12",
                                           "Beleg:A10", "Netto:N", "AuftragLfdnr:I"};
const std::vector<std::string> kTaxRate = {"Lfdnr:I", "Steuersatz:A2", "Bezeichnung:A80", "Steuer:N"};

std::vector<V> Item(int lfdnr, const char* auftrag, const char* kunde, V datum, double betrag,
                    const char* uneinbringlich, std::vector<V> mahn = {N, N, N, N, N}, V stufe = N) {
    std::vector<V> r = {V(lfdnr), V(auftrag), V(kunde), datum, V(betrag), V(uneinbringlich)};
    r.insert(r.end(), mahn.begin(), mahn.end());
    r.push_back(stufe);
    r.push_back(V(4242)); // a key of the old data, which no new row may keep
    return r;
}

std::vector<V> Payment(const char* auftrag, const char* kunde, int zahlNr, V datum) {
    return {V(7), V(auftrag), V(kunde), V(zahlNr), V(10.5), datum};
}

// An old installation with every table of the four steps; tests change single tables.
struct Installation {
    test::TempDir dir;
    std::filesystem::path Data() const { return dir.Path() / "Daten"; }

    Installation() {
        std::filesystem::create_directories(Data());
        // An old "Lfdnr" of 7 in every table: none of them may become a key.
        WriteTable(
            Data(), "Offpos.db", kOpenItem,
            {Item(7, "100", "17", D(2004, 12, 31), 250.5, "", {D(2005, 1, 10), N, D(2005, 2, 10), N, N}),
             Item(8, "101", "a5", N, 10, "j"),
             Item(9, "x-7", "999", D(2008, 12, 29), 5, "J", {N, N, N, N, D(2006, 1, 1)}),
             Item(10, "555", "17", D(2005, 1, 1), 1, ""), // no such order
             Item(11, "", "17", D(2005, 1, 1), 1, "")});  // no number
        WriteTable(Data(), "OffPosBe.db", kOpenItem,
                   {Item(7, "200", "500", D(2010, 1, 3), 99, "", {N, N, N, N, N}, V(2)),
                    Item(8, "300", "500", D(2010, 1, 3), 1, ""),   // 300 is a customer order only
                    Item(9, "200", "600", D(2010, 1, 4), 2, "")}); // 600 is a customer only
        WriteTable(Data(), "Umsatz.db", kPayment,
                   {Payment("100", "17", 1, D(2005, 2, 15)), Payment("101", "", 2, N),
                    Payment("555", "17", 3, D(2005, 2, 15)), Payment(" ", "17", 4, D(2005, 2, 15))});
        WriteTable(Data(), "UmsatzBe.db", kPayment,
                   {Payment("200", "500", 5, D(2010, 1, 3)), Payment("300", "500", 6, D(2010, 1, 3))});
        WriteTable(
            Data(), "Fibu.db", kJournal,
            {{V(7), D(2005, 3, 1), V("100"), V("RG100"), V(100.0)},
             {V(7), D(2005, 3, 2), V("200"), V("BE200"), V(200.0), V(4242)}, // a purchase order's number
             {V(7), D(2005, 3, 3), V(""), V("KASSE"), V(3.0), V(4242)},
             {V(7), D(2005, 3, 4), V("777"), V("RG777"), V(4.0)}});
        WriteTable(Data(), "Fibuarchiv.db", kJournal, {{V(7), D(2004, 1, 1), V("101"), V("RG101"), V(1.0)}});
        WriteTable(Data(), "StSatz.db", kTaxRate,
                   {{V(7), V("1"), V("voll"), V(19.0)},
                    {V(8), V("2"), V("erm\xE4\xDFigt"), V(7.0)},
                    {V(9), V("1"), V("doppelt"), V(16.0)}}); // refused: the rate code is unique
    }
    void Remove(const std::string& file) { std::filesystem::remove(Data() / file); }
};

// Keys of the rows the fixtures refer to, written before the steps run.
constexpr int kCustomer17 = 1001, kCustomerA5 = 1002, kSupplier500 = 1003, kCustomer600 = 1004;
constexpr int kOrder100 = 2001, kOrder101 = 2002, kOrder300 = 2003, kOrderX7 = 2004, kPurchase200 = 2005;

struct Target {
    test::FbTempDb db{test::FbTempDb::Schema::Target};
    std::unique_ptr<TKVDBDBXProviderFactory> factory = db.NewDbxFactory();
    TKVDBProvider provider{factory.get()};
    TSQLGenerator lfdnr{&provider, "GEN_LFDNR", true};
    TProviderTarget target{provider, lfdnr};

    Target() {
        // Keys drawn by the steps start far above the old "Lfdnr" values and the fixtures' keys.
        db.Exec("SET GENERATOR GEN_LFDNR TO 5000");
        db.Exec("INSERT INTO ADRESSEN (LFDNR, ART, NR) VALUES (1001, 'K', '      17')");
        db.Exec("INSERT INTO ADRESSEN (LFDNR, ART, NR) VALUES (1002, 'K', 'A5')");
        db.Exec("INSERT INTO ADRESSEN (LFDNR, ART, NR) VALUES (1003, 'L', '     500')");
        db.Exec("INSERT INTO ADRESSEN (LFDNR, ART, NR) VALUES (1004, 'K', '     600')");
        Order(kOrder100, "100", "A");
        Order(kOrder101, "101", "A");
        Order(kOrder300, "300", "A");
        Order(kOrderX7, "X-7", "A");
        Order(kPurchase200, "200", "B");
    }
    struct TDocument {
        int Lfdnr;
        std::string Nr;
        bool Purchase;
    };
    std::vector<TDocument> Documents;
    void Order(int lfdnr, const std::string& nr, const char* art) {
        Documents.push_back({lfdnr, nr, art[0] == 'B'});
        const std::string padded = nr.find_first_not_of("0123456789") == std::string::npos
                                       ? std::string(12 - nr.size(), ' ') + nr
                                       : nr;
        db.Exec("INSERT INTO AUFTRAG (LFDNR, AUFTRAGNR, ART) VALUES (" + std::to_string(lfdnr) + ", '" +
                padded + "', '" + art + "')");
    }
    long long Count(const std::string& table, const std::string& where = "") {
        return db.QueryInt("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where));
    }
    std::string Text(const std::string& sql) { return db.QueryText(sql); }
};

struct Runner {
    TQuiet ui;
    TParadoxOpener opener;
    std::unique_ptr<TImportRun> run;

    Runner(Installation& inst, Target& t, bool cache = true, ITargetDatabase* target = nullptr) {
        TRunSettings s;
        s.ImportSelection = 1;
        s.DataPath = inst.Data().string();
        s.LogFolder = inst.dir.Path() / "Log";
        s.Cache = cache;
        run = std::make_unique<TImportRun>(s, target ? *target : t.target, opener, ui, ui);
        run->PrepareLookups();
        // The document step leaves the order maps complete: emptied with AUFTRAG, then every row written.
        if (cache) {
            run->DocumentMap(false)->SetComplete();
            run->DocumentMap(true)->SetComplete();
            for (const Target::TDocument& d : t.Documents)
                run->DocumentMap(d.Purchase)->Add(NormalizeKey(d.Nr, run->AuftragNrSize()), d.Lfdnr);
        }
    }
    // The steps as the run calls them, each ending with its rows committed.
    void Steps(std::initializer_list<void (TImportRun::*)()> steps, ITargetDatabase& db) {
        for (auto step : steps) {
            ((*run).*step)();
            db.CommitWork();
        }
    }
    long long Listed(const std::vector<std::pair<std::string, long long>>& list, const std::string& table) {
        for (auto& [t, n] : list)
            if (t == table)
                return n;
        return -1;
    }
};

class AccountsIt : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!test::HaveSchema())
            GTEST_SKIP() << "no schema";
    }
};

// The main paths with the key maps on and off: the cache changes speed, never a row.
TEST_P(AccountsIt, RowsFindTheirDocumentsAndAddresses) {
    Installation inst;
    Target t;
    Runner r(inst, t, GetParam());
    r.Steps({&TImportRun::ImportOP, &TImportRun::ImportUmsatz, &TImportRun::ImportFibu,
             &TImportRun::ImportStSatz},
            t.target);

    auto item = [&](int order, const std::string& cols, const std::string& and_ = "") {
        return t.Text("SELECT " + cols + " FROM OFFPOS WHERE AUFTRAGLFDNR = " + std::to_string(order) + and_);
    };
    // Customer items: document, address (also in other letter case), J/N flag, dunning level.
    ASSERT_EQ(t.Count("OFFPOS", "ART = 'A'"), 3);
    EXPECT_EQ(
        item(kOrder100, "KUNDENLFDNR || '|' || UNEINBRINGLICH || '|' || MAHNSTUFE || '|' || OFFENERBETRAG"),
        std::to_string(kCustomer17) + "|N|3|250.500000");
    EXPECT_EQ(item(kOrder101, "KUNDENLFDNR || '|' || UNEINBRINGLICH || '|' || MAHNSTUFE"),
              std::to_string(kCustomerA5) + "|N|0");
    EXPECT_EQ(item(kOrderX7, "COALESCE(KUNDENLFDNR, 0) || '|' || UNEINBRINGLICH || '|' || MAHNSTUFE"),
              "0|J|5");
    // Periods: calendar year and month with the ISO week; no date is the zero date.
    EXPECT_EQ(item(kOrder100, "JAHR || '/' || MONAT || '/' || WOCHE || '/' || QUARTAL"), "2004/12/53/4");
    EXPECT_EQ(item(kOrder101, "JAHR || '/' || MONAT || '/' || WOCHE || '/' || QUARTAL"), "1899/12/52/4");
    EXPECT_EQ(item(kOrderX7, "JAHR || '/' || MONAT || '/' || WOCHE || '/' || QUARTAL"), "2008/12/1/4");
    // Supplier items: purchase orders only; a supplier number known only as a customer finds nobody; the
    // dunning level stays as copied.
    ASSERT_EQ(t.Count("OFFPOS", "ART = 'B'"), 2);
    EXPECT_EQ(t.Count("OFFPOS", "ART = 'B' AND AUFTRAGLFDNR = " + std::to_string(kPurchase200)), 2);
    EXPECT_EQ(
        t.Text("SELECT MAHNSTUFE || '|' || KUNDENLFDNR FROM OFFPOS WHERE ART = 'B' AND OFFENERBETRAG = 99"),
        "2|" + std::to_string(kSupplier500));
    EXPECT_EQ(t.Count("OFFPOS", "KUNDENLFDNR = " + std::to_string(kCustomer600)), 0);
    EXPECT_EQ(t.Text("SELECT GEAENDERTVON FROM OFFPOS WHERE AUFTRAGLFDNR = " + std::to_string(kOrder100)),
              "ADM");

    // Payments: the same rules on the payment date.
    EXPECT_EQ(t.Count("UMSATZ"), 3);
    EXPECT_EQ(t.Text("SELECT ZAHLNR FROM UMSATZ WHERE ART = 'B'"), "5");
    EXPECT_EQ(t.Text("SELECT AUFTRAGLFDNR || '|' || KUNDENLFDNR FROM UMSATZ WHERE ZAHLNR = 5"),
              std::to_string(kPurchase200) + "|" + std::to_string(kSupplier500));
    EXPECT_EQ(t.Text("SELECT COALESCE(KUNDENLFDNR, 0) FROM UMSATZ WHERE ZAHLNR = 2"), "0");

    // Journal: every entry written, the order key only for a customer order.
    EXPECT_EQ(t.Count("FIBU"), 4);
    EXPECT_EQ(
        t.Text("SELECT LIST(COALESCE(AUFTRAGLFDNR, 0), ',') FROM (SELECT AUFTRAGLFDNR FROM FIBU ORDER BY "
               "DATUM)"),
        std::to_string(kOrder100) + ",0,0,0");
    EXPECT_EQ(t.Text("SELECT AUFTRAGLFDNR || BELEG FROM FIBUARCHIV"), std::to_string(kOrder101) + "RG101");

    // Keys: drawn for every row, none taken from an old "Lfdnr", unique across the tables.
    const std::string all =
        "SELECT LFDNR FROM OFFPOS UNION ALL SELECT LFDNR FROM UMSATZ UNION ALL SELECT "
        "LFDNR FROM FIBU UNION ALL SELECT LFDNR FROM FIBUARCHIV UNION ALL SELECT LFDNR FROM "
        "STSATZ";
    EXPECT_EQ(
        t.Text("SELECT COUNT(*) || '|' || COUNT(DISTINCT LFDNR) || '|' || MIN(LFDNR) FROM (" + all + ")"),
        "15|15|5001");

    // The run report: read, written, dropped and refused rows.
    const TRunReport& rep = r.run->Report();
    EXPECT_EQ(r.Listed(rep.Read(), "Offpos.db"), 5);
    EXPECT_EQ(r.Listed(rep.Dropped(), "Offpos.db"), 2);
    EXPECT_EQ(r.Listed(rep.Dropped(), "OffPosBe.db"), 1);
    EXPECT_EQ(r.Listed(rep.Dropped(), "Umsatz.db"), 2);
    EXPECT_EQ(r.Listed(rep.Written(), "OFFPOS"), 5);
    EXPECT_EQ(r.Listed(rep.Written(), "FIBU"), 4);
    EXPECT_EQ(r.Listed(rep.Written(), "STSATZ"), 2);
    ASSERT_EQ(rep.RefusedCount(), 1u);
    EXPECT_EQ(rep.Refused()[0].table, "STSATZ");
    EXPECT_EQ(rep.Refused()[0].oldKey, "Satz 3, Steuersatz 1");
    // The other tax rates are written although one was refused.
    EXPECT_EQ(
        t.Text("SELECT LIST(BEZEICHNUNG, ',') FROM (SELECT BEZEICHNUNG FROM STSATZ ORDER BY STEUERSATZ)"),
        "voll,erm\xE4\xDFigt");
    EXPECT_EQ(r.ui.Totals["panOPAtr"], 5);
    EXPECT_EQ(r.ui.Totals["panFibuArchiv"], 1);
}

INSTANTIATE_TEST_SUITE_P(Cache, AccountsIt, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "KeyMaps" : "NoKeyMaps"; });

class AccountsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveSchema())
            GTEST_SKIP() << "no schema";
    }
};

TEST_F(AccountsFixture, PaymentPeriodsFromTheirDate) {
    struct Case {
        V date;
        const char* period;
    } cases[] = {
        {D(2005, 2, 15), "2005/2/7/1"},    {N, "1899/12/52/4"},
        {D(1850, 1, 1), "1899/12/52/4"},   {D(2600, 1, 1), "1899/12/52/4"},
        {D(2500, 12, 31), "2500/12/52/4"}, {D(2004, 12, 31), "2004/12/53/4"},
        {D(2005, 1, 1), "2005/1/53/1"},    {D(2008, 12, 29), "2008/12/1/4"},
        {D(2010, 1, 3), "2010/1/53/1"},    {D(2010, 1, 4), "2010/1/1/1"},
    };
    Installation inst;
    std::vector<std::vector<V>> rows;
    for (size_t i = 0; i < std::size(cases); ++i)
        rows.push_back(Payment("100", "17", static_cast<int>(i), cases[i].date));
    WriteTable(inst.Data(), "Umsatz.db", kPayment, rows);
    Target t;
    Runner r(inst, t);
    r.Steps({&TImportRun::ImportUmsatz}, t.target);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(t.Text("SELECT ZAHLJAHR || '/' || ZAHLMONAT || '/' || ZAHLWOCHE || '/' || ZAHLQUARTAL FROM "
                         "UMSATZ WHERE ZAHLNR = " +
                         std::to_string(i)),
                  cases[i].period)
            << "case " << i;
}

// A missing old table fails its step before the step empties anything.
TEST_F(AccountsFixture, MissingSourceLeavesTheTargetAsItWas) {
    struct Case {
        void (TImportRun::*step)();
        const char* missing;
        const char* table;
        const char* row;
    } cases[] = {
        {&TImportRun::ImportOP, "OffPosBe.db", "OFFPOS", "(1, 'A')"},
        {&TImportRun::ImportUmsatz, "UmsatzBe.db", "UMSATZ", "(1, 'A')"},
        {&TImportRun::ImportFibu, "Fibuarchiv.db", "FIBU", "(1, 'X')"},
        {&TImportRun::ImportStSatz, "StSatz.db", "STSATZ", "(1, '9')"},
    };
    for (const Case& c : cases) {
        Installation inst;
        inst.Remove(c.missing);
        Target t;
        const std::string cols = std::string(c.table) == "FIBU"     ? "(LFDNR, BELEG)"
                                 : std::string(c.table) == "STSATZ" ? "(LFDNR, STEUERSATZ)"
                                                                    : "(LFDNR, ART)";
        t.db.Exec(std::string("INSERT INTO ") + c.table + " " + cols + " VALUES " + c.row);
        Runner r(inst, t);
        try {
            ((*r.run).*c.step)();
            ADD_FAILURE() << c.missing << " missing, no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("konnte nicht geöffnet werden"), std::string::npos)
                << e.what();
        }
        t.target.CommitWork();
        EXPECT_EQ(t.Count(c.table), 1) << c.missing;
    }
}

// Counts the rows each apply of a table carries, and the lookups asked of the database.
class TCountingTarget : public ITargetDatabase {
public:
    explicit TCountingTarget(ITargetDatabase& inner) : inner_(inner) {}
    std::map<std::string, std::vector<std::size_t>> Applies;
    int Lookups = 0;

    std::unique_ptr<ITargetDataSet> OpenTable(const std::string& table, bool fetchRows) override {
        return std::make_unique<TDataSet>(inner_.OpenTable(table, fetchRows), Applies[table]);
    }
    std::unique_ptr<ITargetDataSet> OpenQuery(const std::string& sql,
                                              const std::vector<Variant>& params) override {
        return inner_.OpenQuery(sql, params);
    }
    std::unique_ptr<ITargetQuery> PrepareQuery(const std::string& sql) override {
        return std::make_unique<TQuery>(inner_.PrepareQuery(sql), Lookups);
    }
    std::unique_ptr<ITargetStatement> PrepareStatement(const std::string& sql) override {
        return inner_.PrepareStatement(sql);
    }
    void ExecuteDirect(const std::string& sql) override { inner_.ExecuteDirect(sql); }
    int32_t NextLfdnr() override { return inner_.NextLfdnr(); }
    void CommitWork() override { inner_.CommitWork(); }

private:
    class TQuery : public ITargetQuery {
    public:
        TQuery(std::unique_ptr<ITargetQuery> q, int& count) : q_(std::move(q)), count_(count) {}
        std::optional<Variant> FirstValue(const std::vector<Variant>& params) override {
            ++count_;
            return q_->FirstValue(params);
        }

    private:
        std::unique_ptr<ITargetQuery> q_;
        int& count_;
    };
    class TDataSet : public ITargetDataSet {
    public:
        TDataSet(std::unique_ptr<ITargetDataSet> ds, std::vector<std::size_t>& applies)
            : ds_(std::move(ds)), applies_(applies) {}
        int FieldCount() const override { return ds_->FieldCount(); }
        const TDataField& Field(int i) const override { return ds_->Field(i); }
        std::string DataSetName() const override { return ds_->DataSetName(); }
        int RecordCount() const override { return ds_->RecordCount(); }
        void First() override { ds_->First(); }
        void Next() override { ds_->Next(); }
        bool Eof() const override { return ds_->Eof(); }
        void Append() override { ds_->Append(); }
        void Edit() override { ds_->Edit(); }
        void Post() override { ds_->Post(); }
        void Cancel() override { ds_->Cancel(); }
        Variant Value(int i) const override { return ds_->Value(i); }
        void SetValue(int i, const Variant& v) override { ds_->SetValue(i, v); }
        std::vector<TApplyError> ApplyUpdates() override {
            if (ds_->PendingCount() > 0)
                applies_.push_back(ds_->PendingCount());
            return ds_->ApplyUpdates();
        }
        std::size_t PendingCount() const override { return ds_->PendingCount(); }
        void EmptyBuffer() override { ds_->EmptyBuffer(); }

    private:
        std::unique_ptr<ITargetDataSet> ds_;
        std::vector<std::size_t>& applies_;
    };
    ITargetDatabase& inner_;
};

// Batches of 100 open items across both kinds with one refused row among them, and batches of 1001
// journal entries.
TEST_F(AccountsFixture, BatchesAndARefusedRow) {
    Installation inst;
    std::vector<std::vector<V>> items, journal;
    for (int i = 1; i <= 250; ++i)
        items.push_back(Item(i, "100", "17", D(2005, 1, 1), i == 150 ? -1.0 : i, ""));
    WriteTable(inst.Data(), "Offpos.db", kOpenItem, items);
    for (int i = 1; i <= 2500; ++i)
        journal.push_back({V(i), D(2005, 1, 1), V(i % 2 ? "100" : ""), V("B"), V(1.0)});
    WriteTable(inst.Data(), "Fibu.db", kJournal, journal);
    Target t;
    // Stands for any row the database refuses.
    t.db.Exec("ALTER TABLE OFFPOS ADD CONSTRAINT OFFPOS_TEST_CK CHECK (OFFENERBETRAG >= 0)");
    TCountingTarget counter(t.target);
    Runner r(inst, t, true, &counter);
    r.Steps({&TImportRun::ImportOP, &TImportRun::ImportFibu}, counter);

    // 250 customer items: applied after the 100th and 200th and at the end of the kind; the counter runs on
    // across the three supplier items (one of them without document).
    EXPECT_EQ(counter.Applies["OFFPOS"], (std::vector<std::size_t>{100, 100, 50, 2}));
    EXPECT_EQ(counter.Applies["FIBU"], (std::vector<std::size_t>{1001, 1001, 498}));
    EXPECT_EQ(t.Count("OFFPOS", "ART = 'A'"), 249);
    EXPECT_EQ(t.Count("FIBU"), 2500);
    EXPECT_EQ(t.Count("FIBU", "AUFTRAGLFDNR IS NULL"), 1250);
    ASSERT_EQ(r.run->Report().RefusedCount(), 1u);
    EXPECT_EQ(r.run->Report().Refused()[0].table, "OFFPOS");
    EXPECT_EQ(r.run->Report().Refused()[0].oldKey, "Offpos.db, Satz 150, Auftragnr 100");
}

// A number asked for again costs no query: the complete order maps answer every document number, misses
// included; without them the answers of AUFTRAG, which these steps never write, are remembered for the
// step; address answers are remembered for the run.
TEST_P(AccountsIt, EachNumberIsLookedUpOnce) {
    Installation inst;
    std::vector<std::vector<V>> payments;
    for (int i = 0; i < 300; ++i)
        payments.push_back(Payment(i % 3 == 0   ? "100"
                                   : i % 3 == 1 ? "101"
                                                : "555",
                                   i % 2 ? "17" : "999", i, N));
    WriteTable(inst.Data(), "Umsatz.db", kPayment, payments);
    Target t;
    TCountingTarget counter(t.target);
    Runner r(inst, t, GetParam(), &counter);
    r.Steps({&TImportRun::ImportUmsatz}, counter);
    EXPECT_EQ(t.Count("UMSATZ", "ART = 'A'"), 200);
    EXPECT_EQ(t.Count("UMSATZ", "KUNDENLFDNR = " + std::to_string(kCustomer17)), 100);
    // Customers 17, 999 of Umsatz.db and supplier 500 of UmsatzBe.db; without maps also orders 100, 101,
    // 555 and purchase orders 200, 300.
    EXPECT_EQ(counter.Lookups, GetParam() ? 3 : 8);
}

} // namespace
} // namespace zbpv
