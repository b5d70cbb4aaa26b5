// The open-item, payment and journal steps of the invoicing run on generated old tables (one open item or
// payment per customer document, one journal entry per document, every 20th row naming a missing document),
// with the key maps on (filled as the document step leaves them: complete) and off, against the floor
// measured in the same run on the same kind of target: the key drawn through the generator's procedure
// per row, one prepared INSERT of an open item, committed about once a second as the steps commit.
// Prints rows written per second, their ratio to the floor and the peak resident memory of each.
//
//   bench_accounts [--orders N]            embedded, forced writes on (default 100 000 customer documents:
//                                          about 110 000 open items and payments, 100 000 journal rows)
//   bench_accounts --server HOST/PORT:DIR --user U [--orders N]   through a server; password from
//                                          ZBPV_DB_PASSWORD; DIR is a folder the server can write
#include "bench/invoicing/bench_common.h"
#include "tests/support/quiet_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dbaccess/fb_statement.h"
#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "dbaccess/sql_script.h"
#include "invoicing/import_run.h"
#include "invoicing/keys.h"
#include "invoicing/paradox_source.h"
#include "tests/support/fb_temp_db.h"
#include "tools/make-sample-installation/sample_accounts.h"

using namespace zbpv;
using namespace zbpv::bench;

namespace {

using Result = TPathResult;

std::string Padded(const std::string& nr, size_t width) {
    return nr.size() >= width ? nr : std::string(width - nr.size(), ' ') + nr;
}

struct Document {
    std::string Nr;
    bool Purchase;
    std::int32_t Lfdnr;
};

// The addresses and documents the old rows refer to, as the earlier steps would have written them.
std::vector<Document> FillTarget(const TConnectionParams& p, const TSampleAccounts& s, int customers,
                                 int suppliers) {
    TKVDBConnection c;
    c.Params = p;
    c.CommitInterval = std::chrono::hours(24);
    FbStatement address(c), order(c);
    address.Prepare("INSERT INTO ADRESSEN (LFDNR, ART, NR, NAME) VALUES (?, ?, ?, ?)");
    order.Prepare("INSERT INTO AUFTRAG (LFDNR, AUFTRAGNR, ART, KUNDENLFDNR) VALUES (?, ?, ?, ?)");
    std::int64_t key = 0;
    std::vector<Document> documents;
    for (int i = 0; i < customers; ++i)
        address.Execute({TDbValue(++key), TDbValue(std::string("K")),
                         TDbValue(Padded(std::to_string(1000 + i), 8)), TDbValue(std::string("Kunde"))});
    const std::int64_t firstSupplier = key + 1;
    for (int j = 0; j < suppliers; ++j)
        address.Execute({TDbValue(++key), TDbValue(std::string("L")),
                         TDbValue(Padded(std::to_string(500 + j), 8)), TDbValue(std::string("Lieferant"))});
    for (std::size_t i = 0; i < s.Orders.size(); ++i) {
        order.Execute({TDbValue(++key), TDbValue(Padded(s.Orders[i].Nr, 12)), TDbValue(std::string("A")),
                       TDbValue(static_cast<std::int64_t>(1 + i % static_cast<std::size_t>(customers)))});
        documents.push_back({s.Orders[i].Nr, false, static_cast<std::int32_t>(key)});
    }
    for (std::size_t j = 0; j < s.PurchaseOrders.size(); ++j) {
        order.Execute(
            {TDbValue(++key), TDbValue(Padded(s.PurchaseOrders[j].Nr, 12)), TDbValue(std::string("B")),
             TDbValue(firstSupplier + static_cast<std::int64_t>(j % static_cast<std::size_t>(suppliers)))});
        documents.push_back({s.PurchaseOrders[j].Nr, true, static_cast<std::int32_t>(key)});
    }
    c.ExecuteDirect("SET GENERATOR GEN_LFDNR TO " + std::to_string(key + 1000));
    c.CommitWork();
    return documents;
}

// The three steps as the run does them: rows per second over every target row written.
Result Steps(const TConnectionParams& p, const std::string& data, bool cache,
             const std::vector<Document>& documents) {
    TKVDBDBXProviderFactory f;
    f.Connection().Params = p;
    TKVDBProvider prov(&f);
    TSQLGenerator gen(&prov, "GEN_LFDNR", true);
    TProviderTarget target(prov, gen);
    TParadoxOpener opener;
    test::TQuietRun ui;
    TRunSettings s;
    s.ImportSelection = 1;
    s.DataPath = data;
    s.Cache = cache;
    TImportRun run(s, target, opener, ui, ui);
    run.PrepareLookups();
    if (cache) {
        run.DocumentMap(false)->SetComplete();
        run.DocumentMap(true)->SetComplete();
        for (const Document& d : documents)
            run.DocumentMap(d.Purchase)->Add(NormalizeKey(d.Nr, run.AuftragNrSize()), d.Lfdnr);
    }
    auto start = std::chrono::steady_clock::now();
    for (auto step : {&TImportRun::ImportOP, &TImportRun::ImportUmsatz, &TImportRun::ImportFibu}) {
        (run.*step)();
        target.CommitWork();
    }
    return WrittenSince(run, start);
}

// The key by executing the procedure per row, one prepared INSERT of an open item with the columns the
// step fills, committed about once a second like the steps.
Result Floor(const TConnectionParams& p, long rows) {
    TKVDBConnection c;
    c.Params = p;
    c.CommitInterval = std::chrono::seconds(1);
    FbStatement key(c), insert(c);
    key.Prepare("EXECUTE PROCEDURE GEN_LFDNR(?)");
    insert.Prepare(
        "INSERT INTO OFFPOS (LFDNR, AUFTRAGLFDNR, KUNDENLFDNR, ART, BARRECHNUNG, AUFTRAGSWERT, "
        "OFFENERBETRAG, RGDATUM, DATUM, WOCHE, MONAT, JAHR, QUARTAL, ZAHLBARBIS, ZAHLUNGIN, SKONTO, "
        "SKONTOBIS, GEZAHLT, MAHNSTUFE, MAHNDATUM1, UNEINBRINGLICH, GEAENDERTVON, GEAENDERTAM) VALUES "
        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    std::vector<TDbValue> in{TDbValue(std::int64_t{1})}, out, values(23);
    const TSQLTimeStamp day{2005, 3, 1, 0, 0, 0, 0}, now{2026, 12, 11, 12, 0, 0, 0};
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rows; ++i) {
        key.Execute(in, &out);
        values[0] = out[0];
        values[1] = TDbValue();
        values[2] = TDbValue();
        values[3] = std::string("A");
        values[4] = std::string("N");
        values[5] = 1190.0 + static_cast<double>(i % 1000);
        values[6] = 595.0;
        values[7] = day;
        values[8] = day;
        values[9] = std::int64_t{9};
        values[10] = std::int64_t{3};
        values[11] = std::int64_t{2005};
        values[12] = std::int64_t{1};
        values[13] = day;
        values[14] = std::int64_t{14};
        values[15] = 2.0;
        values[16] = day;
        values[17] = 595.0;
        values[18] = std::int64_t{i % 4};
        values[19] = i % 4 ? TDbValue(day) : TDbValue();
        values[20] = std::string("N");
        values[21] = std::string("ADM");
        values[22] = now;
        insert.Execute(values);
        c.MaybeCommitWork();
    }
    c.CommitWork();
    return RateSince(rows, start);
}

} // namespace

int main(int argc, char** argv) {
    int orders = 100000;
    const auto [server, user] = ParseTargetArgs(argc, argv, [&](const std::string& a, auto value) {
        if (a == "--orders")
            if (const char* v = value())
                orders = std::max(10, std::atoi(v));
    });
    test::TempDir dir;
    const int customers = std::max(20, orders / 5), suppliers = std::max(3, orders / 100);
    TSampleDocuments documents = NumberedSampleDocuments(orders, orders / 10, customers, suppliers);
    TSampleAccounts accounts;
    accounts.Orders = std::move(documents.Orders);
    accounts.PurchaseOrders = std::move(documents.PurchaseOrders);
    accounts.OrphanEvery = 20;
    accounts.Special = false;
    const std::string data = (dir.Path() / "alt").string();
    std::filesystem::create_directories(data);
    std::printf("generating the old tables for %d customer documents ...\n", orders);
    std::fflush(stdout);
    std::vector<std::pair<std::string, long long>> tables;
    WriteSampleAccounts(data, accounts, tables);
    for (auto& [t, n] : tables)
        std::printf("  %-15s %9lld\n", t.c_str(), n);

    const TConnectionParams base = TargetBase(server, user, dir.Path(), "accounts");
    const TConnectionParams mapsDb = NewTarget(base, "maps"), noMapsDb = NewTarget(base, "nomaps"),
                            floorDb = NewTarget(base, "floor");
    PrepareKeyGenerator(floorDb);
    const std::vector<Document> written = FillTarget(mapsDb, accounts, customers, suppliers);
    FillTarget(noMapsDb, accounts, customers, suppliers);

    Result withMaps = InChild<Result>([&] { return Steps(mapsDb, data, true, written); });
    Result noMaps = InChild<Result>([&] { return Steps(noMapsDb, data, false, written); });
    Result floor =
        InChild<Result>([&] { return Floor(floorDb, withMaps.rows > 0 ? withMaps.rows : 100000); });
    // Rates are wall-clock; on a loaded machine the CPU seconds of each path are the steadier comparison.
    std::printf("%-9s %-8s %10s %12s %12s %7s %10s %10s %9s %9s\n", "target", "maps", "rows", "floor/s",
                "steps/s", "ratio", "floor MB", "steps MB", "floor cpu", "steps cpu");
    for (const auto& [label, r] : {std::pair{"on", withMaps}, std::pair{"off", noMaps}})
        std::printf("%-9s %-8s %10ld %12.0f %12.0f %7.2f %10.1f %10.1f %9.1f %9.1f\n",
                    server.empty() ? "embedded" : "server", label, r.rows, floor.rate, r.rate,
                    floor.rate > 0 ? r.rate / floor.rate : 0, floor.rssKb / 1024.0, r.rssKb / 1024.0,
                    floor.cpu, r.cpu);
    RemoveLocalTargets(server, {mapsDb, noMapsDb, floorDb});
    return 0;
}
