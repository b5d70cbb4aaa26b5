// Appending ADRESSEN-shaped rows: the client dataset path (keys from GEN_LFDNR through TSQLGenerator,
// ApplyUpdates every 100 rows, commits about once a second) against the floor measured in the same run
// on the same kind of database (one transaction, the generator's procedure executed per row, one
// prepared INSERT). Prints both rates, their ratio, the peak resident memory and the CPU seconds of
// each path, and the dataset path with batches and key blocks switched off ("one by one").
//
//   bench_dbaccess [rows...]                  embedded, forced writes on (default rows: 100000 1000000)
//   bench_dbaccess --server HOST/PORT:DIR --user U [rows...]   through a server; password from
//                                             ZBPV_DB_PASSWORD; DIR is a folder the server can write
//   --batch-rows N                            rows per batch (to find the fastest size)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "dbaccess/fb_statement.h"
#include "dbaccess/sql_generator.h"
#include "tests/support/fb_temp_db.h"

using namespace zbpv;
using namespace zbpv::bench;

namespace {

const char* kTable =
    "create table ADRESSEN (LFDNR integer not null primary key, ART char(1) not null, NR varchar(15), "
    "SUCHBEGRIFF varchar(40), NAME1 varchar(60), NAME2 varchar(60), NAME3 varchar(60), STRASSE varchar(60), "
    "PLZ varchar(10), ORT varchar(40), LAND varchar(30), TELEFON varchar(30), TELEFAX varchar(30), "
    "EMAIL varchar(80), INTERNET varchar(80), UMSATZ numeric(15,2), RABATT numeric(15,2), "
    "ZAHLZIEL integer, KREDITLIMIT numeric(15,2), ANGELEGTAM timestamp, ANGELEGTVON varchar(10), "
    "GEAENDERTAM timestamp, GEAENDERTVON varchar(10), BEMERKUNG blob sub_type text)";
const char* kGenerator = "create generator GEN_LFDNR";
const char* kProcedure =
    "create procedure GEN_LFDNR(schr integer) returns (id integer) as begin id=gen_id(GEN_LFDNR,:schr); end";

struct Row {
    std::string nr, name, street, plz, ort;
};

Row MakeRow(int i) {
    char nr[16];
    std::snprintf(nr, sizeof nr, "%10d", i);
    return Row{nr, "Firma Nummer " + std::to_string(i) + " GmbH",
               "Hauptstra\xdf"
               "e " +
                   std::to_string(i % 300),
               std::to_string(10000 + i % 89999), i % 2 ? "M\xfcnchen" : "K\xf6ln"};
}

void Prepare(const TConnectionParams& p) {
    TKVDBConnection c;
    c.Params = p;
    c.CreateDatabase();
    for (const char* s : {kTable, kGenerator, kProcedure})
        c.ExecuteOwnTransaction(s, TTransIsolationLevel::xilREADCOMMITTED);
}

// One transaction, the key by executing the procedure per row, one prepared INSERT.
double Floor(const TConnectionParams& p, int rows) {
    TKVDBConnection c;
    c.Params = p;
    c.CommitInterval = std::chrono::hours(24);
    FbStatement key(c), insert(c);
    key.Prepare("EXECUTE PROCEDURE GEN_LFDNR(?)");
    insert.Prepare("INSERT INTO ADRESSEN (LFDNR, ART, NR, SUCHBEGRIFF, NAME1, STRASSE, PLZ, ORT, UMSATZ, "
                   "ZAHLZIEL, ANGELEGTAM, ANGELEGTVON) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    std::vector<TDbValue> in{TDbValue(std::int64_t{1})}, out, values(12);
    TSQLTimeStamp now{2026, 12, 11, 12, 0, 0, 0};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        key.Execute(in, &out);
        Row r = MakeRow(i);
        values[0] = out[0];
        values[1] = std::string("K");
        values[2] = r.nr;
        values[3] = r.name.substr(0, 40);
        values[4] = r.name;
        values[5] = r.street;
        values[6] = r.plz;
        values[7] = r.ort;
        values[8] = Decimal{i * 7LL, 2};
        values[9] = std::int64_t{30};
        values[10] = now;
        values[11] = std::string("ADM");
        insert.Execute(values);
    }
    c.CommitWork();
    return rows / Seconds(start);
}

// The client dataset path, as an import step does it: over a server rows go in batches and keys come
// in blocks; "one by one" is the same path with both switched off.
std::chrono::milliseconds gCommitInterval{1000};
int gBatchRows = 0; // 0: the connection's default

double DatasetIn(const TConnectionParams& p, int rows, bool batches) {
    TKVDBDBXProviderFactory f;
    f.Connection().Params = p;
    f.Connection().CommitInterval = gCommitInterval;
    if (!batches)
        f.Connection().BatchMode = TBatchMode::Never;
    else if (gBatchRows > 0)
        f.Connection().BatchRows = gBatchRows;
    TKVDBProvider prov(&f);
    TSQLGenerator gen(&prov, "GEN_LFDNR");
    if (!batches)
        gen.KeyBlockSize = 1;
    TKVClientDataSet ds(f.Connection());
    ds.SetTableName("ADRESSEN");
    ds.FetchRows = false;
    ds.EmptyAfterApply = true;
    ds.Open();
    TField& lfdnr = ds.FieldByName("LFDNR");
    TField& art = ds.FieldByName("ART");
    TField& nr = ds.FieldByName("NR");
    TField& such = ds.FieldByName("SUCHBEGRIFF");
    TField& name1 = ds.FieldByName("NAME1");
    TField& strasse = ds.FieldByName("STRASSE");
    TField& plz = ds.FieldByName("PLZ");
    TField& ort = ds.FieldByName("ORT");
    TField& umsatz = ds.FieldByName("UMSATZ");
    TField& ziel = ds.FieldByName("ZAHLZIEL");
    TField& am = ds.FieldByName("ANGELEGTAM");
    TField& von = ds.FieldByName("ANGELEGTVON");
    const TDateTime now = 46367.5;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        Row r = MakeRow(i);
        ds.Append();
        lfdnr.SetAsInteger(gen.NextValue());
        art.SetAsString("K");
        nr.SetAsString(r.nr);
        such.SetAsString(r.name.substr(0, 40));
        name1.SetAsString(r.name);
        strasse.SetAsString(r.street);
        plz.SetAsString(r.plz);
        ort.SetAsString(r.ort);
        umsatz.SetAsFloat(i * 0.07);
        ziel.SetAsInteger(30);
        am.SetAsDateTime(now);
        von.SetAsString("ADM");
        ds.Post();
        if (i % 100 == 99)
            ds.ApplyUpdates(0);
    }
    ds.ApplyUpdates(0);
    f.CommitWork();
    return rows / Seconds(start);
}

double Dataset(const TConnectionParams& p, int rows) {
    return DatasetIn(p, rows, true);
}

double OneByOne(const TConnectionParams& p, int rows) {
    return DatasetIn(p, rows, false);
}

// Each measurement in a child process of its own, so that peak memory belongs to one path and size.
TPathResult Measure(const char* what, double (*fn)(const TConnectionParams&, int), const TConnectionParams& p,
                    int rows) {
    return InChild<TPathResult>(
        [&] {
            TPathResult r;
            r.rows = rows;
            r.rate = fn(p, rows);
            return r;
        },
        what);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    const auto [server, user] = ParseTargetArgs(argc, argv, [&](const std::string& a, auto value) {
        const char* v = nullptr;
        if (a == "--batch-rows" && (v = value()))
            gBatchRows = std::atoi(v);
        else if (a == "--commit-ms" && (v = value()))
            gCommitInterval = std::chrono::milliseconds(std::atoi(v));
        else
            sizes.push_back(std::atoi(a.c_str()));
    });
    if (sizes.empty())
        sizes = {100000, 1000000};
    test::TempDir dir;
    // Rates are wall-clock; on a loaded machine the CPU seconds of each path (this process, the
    // embedded engine included) are the steadier comparison.
    std::printf("%-9s %-10s %12s %12s %7s %10s %10s %9s %9s %12s\n", "target", "rows", "floor/s", "dataset/s",
                "ratio", "floor MB", "dataset MB", "floor cpu", "ds cpu", "one-by-one/s");
    for (int rows : sizes) {
        TConnectionParams p = TargetBase(server, user, dir.Path(), "dbaccess");
        p.DatabaseName += "-" + std::to_string(rows);
        TConnectionParams a = p, b = p, c = p;
        a.DatabaseName += "-floor.fdb";
        b.DatabaseName += "-dataset.fdb";
        c.DatabaseName += "-single.fdb";
        Prepare(a);
        Prepare(b);
        Prepare(c);
        const TPathResult floor = Measure("floor", Floor, a, rows), ds = Measure("dataset", Dataset, b, rows),
                          single = Measure("one by one", OneByOne, c, rows);
        std::printf("%-9s %-10d %12.0f %12.0f %7.2f %10.1f %10.1f %9.1f %9.1f %12.0f\n",
                    server.empty() ? "embedded" : "server", rows, floor.rate, ds.rate,
                    floor.rate > 0 ? ds.rate / floor.rate : 0, floor.rssKb / 1024.0, ds.rssKb / 1024.0,
                    floor.cpu, ds.cpu, single.rate);
        std::fflush(stdout);
        RemoveLocalTargets(server, {a, b, c});
    }
}
