// The article and document steps of the invoicing run (article groups, articles with prices and
// opening stock, bills of materials, orders and purchase orders with positions and their second
// passes, last purchase orders) on generated old tables, against the floor measured in the same run on
// the same tables: the key drawn through the generator's procedure per row, one prepared INSERT per
// table, committed about once a second as the steps are (with forced writes a commit costs a flush). Prints
// rows per second of both, their ratio and the peak resident memory.
//
//   bench_articles [--articles N]          embedded, forced writes on (default 100 000 articles,
//                                          2 per article customer prices, 3 documents per article
//                                          with 5 positions each)
//   bench_articles --server HOST/PORT:DIR --user U [--articles N]   through a server; password from
//                                          ZBPV_DB_PASSWORD; DIR is a folder the server can write
//   ZBPV_BENCH_NOCOMMIT=1                  steps and floor commit only at their end: shows what the
//                                          commits about once a second cost with forced writes
#include "bench/invoicing/bench_common.h"
#include "tests/support/quiet_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "dbaccess/fb_statement.h"
#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "dbaccess/sql_script.h"
#include "invoicing/import_run.h"
#include "invoicing/paradox_source.h"
#include "support/datetime.h"
#include "tests/support/fb_temp_db.h"
#include "tools/make-sample-installation/sample_articles.h"
#include "tools/make-sample-installation/sample_installation.h"

using namespace zbpv;
using namespace zbpv::bench;

namespace {

using V = Variant;

struct Result : TPathResult {
    long rssBeforeKb = 0;
    long artikel = 0, preise = 0, auftrag = 0, atrpos = 0;
};

const std::set<std::string> kTables = {"ARTGRUP", "ARTIKEL",  "ARTIKELPREISE", "ARTBUCH",
                                       "LAGER",   "ARTSTLST", "AUFTRAG",       "ATRPOS"};

// The old article and document tables at the benchmark's size, over the sample's customers.
void WriteTables(const std::string& folder, int articles, int customers) {
    TParadoxWriter grp = ArtGrupWriter();
    for (int i = 0; i < 50; ++i)
        grp.Append({V("Gruppe " + std::to_string(i)), V("Artikelgruppe"), V("8400")});
    grp.Write(folder);
    TParadoxWriter art = ArtikelWriter();
    for (int i = 0; i < articles; ++i)
        art.Append({V(std::to_string(100000 + i)), V("Schraube M8 verzinkt"),
                    V("Gruppe " + std::to_string(i % 50)), V(i % 3 ? "500" : ""),
                    V(i % 7 ? "" : "B" + std::to_string(900000 + i % 1000)), V(1.25), V(2.5),
                    V(double(i % 5)), V("J"), V("J"), V("N"), V("N"), V("J"),
                    V("St\xFC"
                      "ck"),
                    V("Beschreibung")});
    art.Write(folder);
    TParadoxWriter kp = KunPreisWriter();
    // Each article twice, for two customers and two quantities.
    for (int i = 0; i < 2 * articles; ++i)
        kp.Append({V(std::to_string(1000 + i % customers)), V(std::to_string(100000 + i % articles)),
                   V(double(1 + i / articles)), V(1.99), V("")});
    kp.Write(folder);
    TParadoxWriter st = ArtstlstWriter();
    for (int i = 0; i < articles / 10; ++i)
        st.Append({V(std::to_string(100000 + i)), V(1), V(std::to_string(100000 + articles - 1 - i)), V(2.0),
                   V("")});
    st.Write(folder);
    auto documents = [&](const char* file, const char* posFile, bool orders, int count,
                         const std::string& prefix) {
        TParadoxWriter d = DocumentWriter(file, orders);
        TParadoxWriter p = PositionWriter(posFile);
        for (int i = 0; i < count; ++i) {
            const std::string nr = prefix + std::to_string(900000 + i);
            std::vector<V> row = {
                V(nr),
                V(1 + i % 4),
                V::FromDateTime(EncodeDate(2006 + i % 4, 1 + i % 12, 1 + i % 28)),
                V(i % 4 == 1 ? prefix + std::to_string(900000 + i - 1) : ""),
                V(i % 4 == 0 && i + 1 < count ? prefix + std::to_string(900000 + i + 1) : ""),
                V(orders ? std::to_string(1000 + i % customers) : "500"),
                V("1"),
                V("Alt"),
                V("Hans"),
                V("Weg 1"),
                V("79098"),
                V("Freiburg"),
                V(119.0),
                V("0"),
                V("N")};
            for (int t = 0; t < 6; ++t)
                row.push_back(V("N"));
            if (orders)
                row.push_back(V(""));
            d.Append(row);
            for (int k = 1; k <= 5; ++k)
                p.Append({V(nr), V(k), V(std::to_string(100000 + (i * 5 + k) % articles)),
                          V(k == 4 ? "#ZS" : "Schraube M8 verzinkt"), V(2.0), V(1.25)});
        }
        d.Write(folder);
        p.Write(folder);
    };
    documents("Auftrag.db", "AtrPos.db", true, 5 * articles / 2, "");
    documents("Bestell.db", "BestPos.db", false, articles / 2, "B");
}

// The steps as the run does them (the addresses before, untimed): rows per second over every row they
// wrote.
Result Steps(const TConnectionParams& p, const TSampleInstallation& inst) {
    TKVDBDBXProviderFactory f;
    f.Connection().Params = p;
    if (getenv("ZBPV_BENCH_NOCOMMIT"))
        f.Connection().CommitInterval = std::chrono::hours(24);
    TKVDBProvider prov(&f);
    TSQLGenerator gen(&prov, "GEN_LFDNR", true);
    TProviderTarget target(prov, gen);
    TParadoxOpener opener;
    test::TQuietRun ui;
    TRunSettings s;
    s.ImportSelection = 1;
    s.DataPath = inst.DataFolder.string();
    s.LogFolder = inst.DataFolder.parent_path() / "Log";
    TImportRun run(s, target, opener, ui, ui);
    run.PrepareRun();
    run.ImportKunLfrMab();
    target.CommitWork();
    Result r;
    r.rssBeforeKb = PeakRssKb();
    auto start = std::chrono::steady_clock::now();
    run.ImportArtikelGruppe();
    run.ImportArtikel();
    run.ImportArtstlst();
    run.ImportAuftraege();
    run.ImportArtikelBestellung();
    target.CommitWork();
    const double seconds = Seconds(start);
    for (auto& [t, n] : run.Report().Written()) {
        if (kTables.count(t))
            r.rows += n;
        if (t == "ARTIKEL")
            r.artikel = n;
        else if (t == "ARTIKELPREISE")
            r.preise = n;
        else if (t == "AUFTRAG")
            r.auftrag = n;
        else if (t == "ATRPOS")
            r.atrpos = n;
    }
    if (run.Report().RefusedCount() > 0)
        std::fprintf(stderr, "%zu rows refused, first: %s\n", run.Report().RefusedCount(),
                     run.Report().Refused()[0].message.c_str());
    r.rate = r.rows / seconds;
    run.FinishInvoicingRun();
    return r;
}

// The key through the procedure per row, one prepared INSERT per table, as many rows of each table as
// the steps wrote, committed on the steps' rule (about once a second) so that both pay the same
// flushes.
Result Floor(const TConnectionParams& p, const Result& steps) {
    TKVDBConnection c;
    c.Params = p;
    if (getenv("ZBPV_BENCH_NOCOMMIT"))
        c.CommitInterval = std::chrono::hours(24);
    FbStatement key(c), adr(c), art(c), preis(c), atr(c), pos(c);
    key.Prepare("EXECUTE PROCEDURE GEN_LFDNR(?)");
    adr.Prepare("INSERT INTO ADRESSEN (LFDNR, ART, NR, NAME) VALUES (?, 'K', '     100', 'Kunde')");
    art.Prepare(
        "INSERT INTO ARTIKEL (LFDNR, ARTIKELNR, BEZEICHNUNG, EKPREIS, VK1, BESTAND, BESTANDFUEHREN, "
        "UMSATZFUEHREN, PASSIVERARTIKEL, SKONTIERBAR, SHOPARTIKEL, SERIENNRAKTIV, MENGENEINHEIT, TEXT) "
        "VALUES (?, ?, ?, ?, ?, ?, 'J', 'J', 'N', 'J', 'N', 'N', ?, ?)");
    preis.Prepare("INSERT INTO ARTIKELPREISE (LFDNR, KUNLFRLFDNR, ARTIKELLFDNR, ABMEN, PREIS, ARTIKELSPERRE) "
                  "VALUES (?, ?, ?, ?, ?, 'N')");
    atr.Prepare("INSERT INTO AUFTRAG (LFDNR, AUFTRAGNR, ART, KUNDENLFDNR, NAME, VORNAME, STRASSE, PLZ, ORT, "
                "AUFTRAGART, DATUM, JAHR, MONAT, WOCHE, QUARTAL, ENDBETRAG, ENDBETRAGSKONTIERBAR, ERLEDIGT) "
                "VALUES (?, ?, 'A', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'N')");
    pos.Prepare(
        "INSERT INTO ATRPOS (LFDNR, ART, AUFTRAGLFDNR, POS, ARTIKELLFDNR, ARTIKELNR, BEZEICHNUNG, MENGE, "
        "EPREIS, JAHR, MONAT, WOCHE, QUARTAL, POSITIONBUCHEN, POSITIONANZEIGEN, PREISANZEIGEN) "
        "VALUES (?, 'Pos', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'J', 'J', 'J')");
    std::vector<TDbValue> in{TDbValue(std::int64_t{1})}, out;
    auto next = [&] {
        c.MaybeCommitWork(); // between rows, as the steps commit between their applies
        key.Execute(in, &out);
        return out[0];
    };
    const TDbValue customer = next();
    adr.Execute(std::vector<TDbValue>{customer});
    const TSQLTimeStamp date{2008, 5, 6, 0, 0, 0, 0};
    auto start = std::chrono::steady_clock::now();
    std::vector<TDbValue> articles;
    articles.reserve(static_cast<std::size_t>(steps.artikel));
    for (long i = 0; i < steps.artikel; ++i) {
        TDbValue k = next();
        char nr[32];
        std::snprintf(nr, sizeof nr, "%20ld", 100000 + i);
        art.Execute(std::vector<TDbValue>{k, std::string(nr), std::string("Schraube M8 verzinkt"),
                                          Decimal::FromDouble(1.25, 6), Decimal::FromDouble(2.5, 6),
                                          Decimal::FromDouble(double(i % 5), 6),
                                          std::string("St\xFC"
                                                      "ck"),
                                          std::string("Beschreibung")});
        articles.push_back(k);
    }
    for (long i = 0; i < steps.preise; ++i)
        preis.Execute(std::vector<TDbValue>{next(), customer,
                                            articles[static_cast<std::size_t>(i) % articles.size()],
                                            Decimal::FromDouble(1, 6), Decimal::FromDouble(1.99, 6)});
    std::vector<TDbValue> docs;
    for (long i = 0; i < steps.auftrag; ++i) {
        TDbValue k = next();
        char nr[32];
        std::snprintf(nr, sizeof nr, "%12ld", 900000 + i % 1000000);
        atr.Execute(std::vector<TDbValue>{k, std::string(nr), customer, std::string("Klein"),
                                          std::string("Eva"), std::string("Weg 1"), std::string("79098"),
                                          std::string("Freiburg"), std::int64_t{4}, date, std::int64_t{2008},
                                          std::int64_t{5}, std::int64_t{19}, std::int64_t{2},
                                          Decimal::FromDouble(119, 6), Decimal::FromDouble(119, 6)});
        docs.push_back(k);
    }
    for (long i = 0; i < steps.atrpos; ++i)
        pos.Execute(std::vector<TDbValue>{
            next(), docs[static_cast<std::size_t>(i / 5) % docs.size()], std::int64_t{i % 5},
            articles[static_cast<std::size_t>(i) % articles.size()], std::string("              100000"),
            std::string("Schraube M8 verzinkt"), Decimal::FromDouble(2, 6), Decimal::FromDouble(1.25, 6),
            std::int64_t{2008}, std::int64_t{5}, std::int64_t{19}, std::int64_t{2}});
    c.CommitWork();
    Result r;
    r.rows = steps.artikel + steps.preise + steps.auftrag + steps.atrpos;
    r.rate = r.rows / Seconds(start);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    int articles = 100000;
    const auto [server, user] = ParseTargetArgs(argc, argv, [&](const std::string& a, auto value) {
        if (a == "--articles")
            if (const char* v = value())
                articles = std::max(10, std::atoi(v));
    });
    test::TempDir dir;
    TSampleOptions opt;
    opt.Scale = std::max(1, articles / 1000); // 20 customers per unit
    std::printf("generating %d articles, %d customer prices, %d documents with %d positions ...\n", articles,
                2 * articles, 3 * articles, 15 * articles);
    std::fflush(stdout);
    TSampleInstallation inst = WriteSampleInstallation(dir.Path() / "alt", opt);
    WriteTables(inst.DataFolder.string(), articles, 20 * opt.Scale);

    const TConnectionParams base = TargetBase(server, user, dir.Path(), "articles");
    const TConnectionParams stepsDb = NewTarget(base, "steps"), floorDb = NewTarget(base, "floor");
    PrepareKeyGenerator(floorDb);

    Result steps = InChild<Result>([&] { return Steps(stepsDb, inst); });
    Result floor = InChild<Result>([&] { return Floor(floorDb, steps); });
    std::printf("written: ARTIKEL %ld, ARTIKELPREISE %ld, AUFTRAG %ld, ATRPOS %ld (all tables %ld)\n",
                steps.artikel, steps.preise, steps.auftrag, steps.atrpos, steps.rows);
    std::printf("%-9s %10s %12s %12s %7s %10s %12s %10s %9s %9s\n", "target", "rows", "floor/s", "steps/s",
                "ratio", "floor MB", "before MB", "steps MB", "floor cpu", "steps cpu");
    std::printf("%-9s %10ld %12.0f %12.0f %7.2f %10.1f %12.1f %10.1f %9.1f %9.1f\n",
                server.empty() ? "embedded" : "server", steps.rows, floor.rate, steps.rate,
                floor.rate > 0 ? steps.rate / floor.rate : 0, floor.rssKb / 1024.0,
                steps.rssBeforeKb / 1024.0, steps.rssKb / 1024.0, floor.cpu, steps.cpu);
    RemoveLocalTargets(server, {stepsDb, floorDb});
    return 0;
}
