// The address steps of the invoicing run (addresses with contact persons and groups, stored group
// assignments, contacts, delivery addresses) on a generated installation, against the floor measured
// in the same run on the same kind of target: one transaction, the key drawn through the generator's
// procedure per row, one prepared INSERT. Prints rows per second of both, their ratio and the peak
// resident memory of each.
//
//   bench_invoicing [--scale N]            embedded, forced writes on (default scale 5000: 100 000
//                                          customers, about 200 000 contact persons, 300 000 contacts)
//   bench_invoicing --server HOST/PORT:DIR --user U [--scale N]   through a server; password from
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
#include "invoicing/paradox_source.h"
#include "tests/support/fb_temp_db.h"
#include "tools/make-sample-installation/sample_installation.h"

using namespace zbpv;
using namespace zbpv::bench;

namespace {

using Result = TPathResult;

// The steps as the run does them: rows per second over every target row written.
// With `batches` off, rows go one at a time and keys one per round trip even through a server.
Result Steps(const TConnectionParams& p, const TSampleInstallation& inst, bool batches) {
    TKVDBDBXProviderFactory f;
    f.Connection().Params = p;
    if (!batches)
        f.Connection().BatchMode = TBatchMode::Never;
    TKVDBProvider prov(&f);
    TSQLGenerator gen(&prov, "GEN_LFDNR", true);
    if (!batches)
        gen.KeyBlockSize = 1;
    TProviderTarget target(prov, gen);
    TParadoxOpener opener;
    test::TQuietRun ui;
    TRunSettings s;
    s.ImportSelection = 17;
    s.DataPath = inst.DataFolder.string();
    s.MailDataPath = inst.MailFolder.string();
    s.LogFolder = inst.DataFolder.parent_path() / "Log";
    TImportRun run(s, target, opener, ui, ui);
    auto start = std::chrono::steady_clock::now();
    run.Execute();
    return WrittenSince(run, start);
}

// One transaction, the key by executing the procedure per row, one prepared INSERT of an address.
Result Floor(const TConnectionParams& p, long rows) {
    TKVDBConnection c;
    c.Params = p;
    c.CommitInterval = std::chrono::hours(24);
    FbStatement key(c), insert(c);
    key.Prepare("EXECUTE PROCEDURE GEN_LFDNR(?)");
    insert.Prepare(
        "INSERT INTO ADRESSEN (LFDNR, ART, NR, SUCHBEGRIFF, NAME, VORNAME, STRASSE, PLZ, ORT, TELEFON1, "
        "TELEFONMATCHCODE, ANGELEGTAM, ANGELEGTVON) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    std::vector<TDbValue> in{TDbValue(std::int64_t{1})}, out, values(13);
    TSQLTimeStamp now{2026, 12, 11, 12, 0, 0, 0};
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rows; ++i) {
        key.Execute(in, &out);
        char nr[16];
        std::snprintf(nr, sizeof nr, "%8ld", i % 100000000);
        values[0] = out[0];
        values[1] = std::string(i % 3 ? "K" : "L");
        values[2] = std::string(nr);
        values[3] = std::string("M\xfcller, Hans");
        values[4] = std::string("M\xfcller");
        values[5] = std::string("Hans");
        values[6] = std::string("Hauptstra\xdf"
                                "e ") +
                    std::to_string(i % 300);
        values[7] = std::string("79098");
        values[8] = std::string("Freiburg im Breisgau");
        values[9] = std::string("(0761) 123-45");
        values[10] = std::string(";076112345;;;;");
        values[11] = now;
        values[12] = std::string("ADM");
        insert.Execute(values);
    }
    c.CommitWork();
    return RateSince(rows, start);
}

} // namespace

int main(int argc, char** argv) {
    int scale = 5000;
    const auto [server, user] = ParseTargetArgs(argc, argv, [&](const std::string& a, auto value) {
        if (a == "--scale")
            if (const char* v = value())
                scale = std::atoi(v);
    });
    test::TempDir dir;
    TSampleOptions opt;
    opt.Scale = scale;
    std::printf("generating the installation at scale %d ...\n", scale);
    std::fflush(stdout);
    TSampleInstallation inst = WriteSampleInstallation(dir.Path() / "alt", opt);
    for (auto& [t, n] : inst.Tables)
        std::printf("  %-15s %9lld\n", t.c_str(), n);

    const TConnectionParams base = TargetBase(server, user, dir.Path(), "invoicing");
    const TConnectionParams stepsDb = NewTarget(base, "steps"), floorDb = NewTarget(base, "floor"),
                            singleDb = NewTarget(base, "single");
    PrepareKeyGenerator(floorDb);

    Result steps = InChild<Result>([&] { return Steps(stepsDb, inst, true); });
    Result floor = InChild<Result>([&] { return Floor(floorDb, steps.rows > 0 ? steps.rows : 100000); });
    Result single = InChild<Result>([&] { return Steps(singleDb, inst, false); });
    // Rates are wall-clock; on a loaded machine the CPU seconds of each path are the steadier comparison.
    // "one-by-one" is the steps' path with batches and key blocks switched off.
    std::printf("%-9s %10s %12s %12s %7s %10s %10s %9s %9s %12s\n", "target", "rows", "floor/s", "steps/s",
                "ratio", "floor MB", "steps MB", "floor cpu", "steps cpu", "one-by-one/s");
    std::printf("%-9s %10ld %12.0f %12.0f %7.2f %10.1f %10.1f %9.1f %9.1f %12.0f\n",
                server.empty() ? "embedded" : "server", steps.rows, floor.rate, steps.rate,
                floor.rate > 0 ? steps.rate / floor.rate : 0, floor.rssKb / 1024.0, steps.rssKb / 1024.0,
                floor.cpu, steps.cpu, single.rate);
    RemoveLocalTargets(server, {stepsDb, floorDb, singleDb});
    return 0;
}
