// The mail import's per-row paths against the insert floor measured in the same run on the same kind
// of database (one transaction, one prepared INSERT drawing its key from GEN_LFDNR itself):
//   users and rights  the users step over N old users (211 rights each)  vs  the same BENRECHT rows
//   folders           a tree of F folders made through FindOrCreateFolder, then R path resolutions
//                     vs  the same MAILBAUM rows
//   links             L links through the record linker (AddLink)  vs  the same EMAILSZUORD rows
//   e-mails           the e-mail step over E old mails (60 % RTF of 2-20 KB, 30 % HTML, 10 % plain, two of
//                     5 MB; bodies converted, second pass included)  vs  EMAILS rows of the same width
//                     (the converted texts, converted before the clock starts); also MB/s of the
//                     stored texts and the peak memory of the process (the old tables, four of them
//                     with the archives, are streamed by a child process, so their records never count
//                     and a store of a million mails fits on disk table by table)
// Prints the rates, their ratio (goal: at least 0.8) and the CPU seconds of this process.
//
//   bench_mailimport [--users N] [--folders F] [--resolves R] [--links L] [--emails E]
//                                                            embedded, forced writes on
//   bench_mailimport --server HOST/PORT:DIR --user U [...]   through a server; password from
//                                                            ZBPV_DB_PASSWORD
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "dbaccess/fb_statement.h"
#include "dbaccess/sql_script.h"
#include "invoicing/paradox_source.h"
#include "mailimport/address_list.h"
#include "mailimport/mail_codes.h"
#include "mailimport/mail_import.h"
#include "mailimport/passwords.h"
#include "tests/support/fb_temp_db.h"
#include "tests/support/old_mail_tables.h"
#include "tests/support/paradox_writer.h"
#include "textconv/html_to_plain.h"
#include "textconv/rtf_to_html.h"

using namespace zbpv;

namespace {

struct TTimer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double cpu = bench::CpuSeconds();
    double Seconds() const { return bench::Seconds(start); }
    double Cpu() const { return bench::CpuSeconds() - cpu; }
};

TConnectionParams NewDatabase(const TConnectionParams& base, const std::string& name) {
    TConnectionParams p = base;
    p.DatabaseName += "-" + name + ".fdb";
    p.ForcedWrites = true;
    CreateTargetDatabase(p, test::SourceSchemaFolder());
    p.ForcedWrites.reset();
    return p;
}

void Exec(TKVDBConnection& c, const std::string& sql, const std::vector<std::vector<TDbValue>>& rows) {
    FbStatement st(c);
    st.Prepare(sql);
    for (const auto& r : rows)
        st.Execute(r);
    c.CommitWork();
}

// CPU seconds of the last floor (this process, the embedded engine included): steadier than wall-clock
// rates on a loaded machine.
double gFloorCpu = 0;

// Rows in one transaction: the key from the generator's procedure (or in the statement), one prepared INSERT.
double Floor(const TConnectionParams& p, const std::string& insertSql, bool keyFromProcedure, long long rows,
             const std::function<void(long long, std::vector<TDbValue>&)>& fill) {
    TKVDBConnection c;
    c.Params = p;
    c.CommitInterval = std::chrono::hours(24);
    FbStatement key(c), insert(c);
    key.Prepare("EXECUTE PROCEDURE GEN_LFDNR(?)");
    insert.Prepare(insertSql);
    std::vector<TDbValue> in{TDbValue(std::int64_t{1})}, out, values, returned;
    TTimer t;
    for (long long i = 0; i < rows; ++i) {
        values.clear();
        if (keyFromProcedure) {
            key.Execute(in, &out);
            values.push_back(out[0]);
        }
        fill(i, values);
        insert.Execute(values, &returned);
    }
    c.CommitWork();
    gFloorCpu = t.Cpu();
    return rows / t.Seconds();
}

// "AAA", "AAB", …: the i-th three-letter short name.
std::string ShortName(long long i) {
    return {static_cast<char>('A' + i / 676 % 26), static_cast<char>('A' + i / 26 % 26),
            static_cast<char>('A' + i % 26)};
}

struct TModule {
    TParadoxOpener opener;
    TdmMailImport m{opener};
    TModule(const TConnectionParams& p, const std::string& dataDir) {
        m.PdxConnectionProp().SetDataDir(dataDir);
        m.PdxConnectionProp().SetMailDir(dataDir);
        TFbdConnectionProp& f = m.FbdConnectionProp();
        f.BeginUpdate();
        f.SetServer(p.ServerName);
        f.SetDatabaseName(p.DatabaseName);
        f.SetUsername(p.UserName);
        f.SetPassword(p.Password);
        f.EndUpdate();
        m.ApplyConnection(f);
    }
};

void Report(const char* what, const char* target, long long rows, double floorRate, double rate, double cpu) {
    std::printf("%-16s %-9s %10lld %12.0f %12.0f %7.2f %9.1f %8.1f\n", what, target, rows, floorRate, rate,
                floorRate > 0 ? rate / floorRate : 0, gFloorCpu, cpu);
    std::fflush(stdout);
}

// A body of about `bytes` bytes: RTF, HTML or plain text.
std::string MailBody(int kind, size_t bytes, unsigned seed) {
    std::mt19937 rnd(seed);
    static const char* const words[] = {"Angebot", "Rechnung",   "Lieferung", "bitte",     "danke",
                                        "Termin",  "Unterlagen", "Projekt",   "Baustelle", "morgen"};
    std::string out;
    if (kind == 0)
        out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier "
              "New;}}{\\colortbl;\\red255\\green0\\blue0;}"
              "\\f0\\fs20 Sehr geehrte Frau M\\'fcller,\\par ";
    else if (kind == 1)
        out = "<html><head><style>p{margin:0}</style></head><body><p>Sehr geehrte Frau M&uuml;ller,</p><p>";
    while (out.size() < bytes) {
        const char* w = words[rnd() % 10];
        if (kind == 0)
            out += rnd() % 9 == 0    ? std::string("{\\b ") + w + "} "
                   : rnd() % 23 == 0 ? std::string("\\par ")
                                     : std::string(w) + " ";
        else if (kind == 1)
            out += rnd() % 9 == 0    ? std::string("<b>") + w + "</b> "
                   : rnd() % 23 == 0 ? std::string("</p><p>")
                                     : std::string(w) + " ";
        else
            out += rnd() % 23 == 0 ? std::string("\r\n") : std::string(w) + " ";
    }
    if (kind == 0)
        out += "\\par Mit freundlichen Gr\\'fc\\'dfen\\par}";
    else if (kind == 1)
        out += "</p></body></html>";
    return out;
}

struct TBenchMail {
    int kind; // 0 RTF, 1 HTML, 2 plain
    size_t bytes;
};

TBenchMail BenchMailOf(long long i, long long total) {
    if (total >= 4 && (i == total / 3 || i == 2 * total / 3))
        return {0, 5u << 20};
    const int k = static_cast<int>(i % 10);
    const size_t bytes = 2048 + static_cast<size_t>((i * 7919) % (18 * 1024));
    return {k < 6 ? 0 : k < 9 ? 1 : 2, k < 6 ? bytes : bytes / 2};
}

const char* const kBenchHeaders =
    "Received=from mx.example.com\r\n\tby pop.example.com\r\nMessage-Id=<%lld@example.com>";

std::string BenchHeaders(long long i) {
    char buf[200];
    std::snprintf(buf, sizeof buf, kBenchHeaders, i);
    return buf;
}

long PeakMb() {
    return bench::PeakRssKb() / 1024;
}

} // namespace

int main(int argc, char** argv) {
    std::string server, user = "SYSDBA";
    long long users = 500, folders = 10000, resolves = 1000000, links = 2000000, emails = 10000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] {
            return i + 1 < argc ? std::atoll(argv[++i]) : 0LL;
        };
        if (a == "--server" && i + 1 < argc)
            server = argv[++i];
        else if (a == "--user" && i + 1 < argc)
            user = argv[++i];
        else if (a == "--users")
            users = next();
        else if (a == "--folders")
            folders = next();
        else if (a == "--resolves")
            resolves = next();
        else if (a == "--links")
            links = next();
        else if (a == "--emails")
            emails = next();
        else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    test::TempDir dir;
    TConnectionParams base;
    base.UserName = user;
    if (server.empty()) {
        base.DatabaseName = (dir.Path() / "mail").string();
    } else {
        auto colon = server.find(':');
        base.ServerName = server.substr(0, colon);
        base.DatabaseName = server.substr(colon + 1) + "/bench-mail-" + std::to_string(getpid());
    }
    const char* target = server.empty() ? "embedded" : "server";
    const std::string dataDir = (dir.Path() / "alt").string();
    std::filesystem::create_directories(dataDir);
    std::printf("%-16s %-9s %10s %12s %12s %7s %9s %8s\n", "path", "target", "rows", "floor/s", "path/s",
                "ratio", "floor cpu", "cpu s");

    // --- users and rights
    {
        TParadoxWriter w = test::OldUsersWriter();
        for (long long i = 0; i < users; ++i) {
            std::string k = ShortName(i);
            w.Append({Variant(k), Variant(static_cast<int>(i + 1)), Variant("Muster " + k), Variant("Eva"),
                      Variant("Vertrieb"), Variant("0761 1"), Variant(""), Variant(k + "@example.com"),
                      Variant("J"), Variant("N"), Variant("pw"), Variant(1)});
        }
        w.Write(dataDir);

        TConnectionParams f = NewDatabase(base, "rights-floor");
        {
            TKVDBConnection c;
            c.Params = f;
            std::vector<std::vector<TDbValue>> rows;
            for (long long i = 0; i < users; ++i)
                rows.push_back({TDbValue(std::int64_t{i + 1}), TDbValue(ShortName(i)), TDbValue("Muster")});
            Exec(c, "INSERT INTO BENUTZER (LFDNR, KUERZEL, NAME) VALUES (?, ?, ?)", rows);
            Exec(c, "SET GENERATOR GEN_LFDNR TO 1000000", {{}});
        }
        const long long rights = users * 211;
        const TDbValue stamp = DateTimeToTimeStamp(Now());
        double floorRate = Floor(
            f,
            "INSERT INTO BENRECHT (LFDNR, BENUTZERLFDNR, PROGRAMM, IDENT, PASSWORT, SPERRE, GEAENDERTAM, "
            "GEAENDERTVON) VALUES (GEN_ID(GEN_LFDNR, 1), ?, ?, ?, ?, ?, ?, ?)",
            false, rights, [&](long long i, std::vector<TDbValue>& v) {
                v.insert(v.end(), {TDbValue(std::int64_t{i / 211 + 1}), TDbValue(std::int64_t{16}),
                                   TDbValue(std::int64_t{i % 211 + 1}), TDbValue(EncodePassword("", 0)),
                                   TDbValue("N"), stamp, TDbValue("ADM")});
            });
        TConnectionParams p = NewDatabase(base, "rights");
        TModule mod(p, dataDir);
        mod.m.IgnoreTree = mod.m.IgnoreAccounts = true;
        TTimer t;
        mod.m.RunImport();
        double rate = (users + rights) / t.Seconds();
        Report("users+rights", target, users + rights, floorRate, rate, t.Cpu());
    }

    // --- folders: 100 customers with their projects below "Posteingang", resolved again and again
    {
        const long long top = std::max(1LL, folders / 100), perTop = std::max(0LL, folders / top - 1);
        TConnectionParams f = NewDatabase(base, "folders-floor");
        {
            TKVDBConnection c;
            c.Params = f;
            Exec(c, "INSERT INTO BENUTZER (LFDNR, KUERZEL, NAME) VALUES (1, 'EVA', 'Eva')", {{}});
            Exec(c, "INSERT INTO MAILBAUM (LFDNR, BEZEICHNUNG) VALUES (7, 'Posteingang')", {{}});
            Exec(c, "SET GENERATOR GEN_LFDNR TO 1000", {{}});
        }
        double floorRate =
            Floor(f,
                  "INSERT INTO MAILBAUM (LFDNR, VATERLFDNR, BEZEICHNUNG, BENUTZERLFDNR, STAMMLFDNR) "
                  "VALUES (GEN_ID(GEN_LFDNR, 1), 7, ?, 1, 1) RETURNING LFDNR",
                  false, top * (perTop + 1), [](long long i, std::vector<TDbValue>& v) {
                      v.push_back(TDbValue("Ordner " + std::to_string(i)));
                  });
        TConnectionParams p = NewDatabase(base, "folders");
        {
            TKVDBConnection c;
            c.Params = p;
            Exec(c, "INSERT INTO BENUTZER (LFDNR, KUERZEL, NAME) VALUES (1, 'EVA', 'Eva')", {{}});
            Exec(c, "SET GENERATOR GEN_LFDNR TO 1000", {{}});
        }
        TModule mod(p, dataDir);
        mod.m.Connect();
        mod.m.EnsureDefaultFolders(false);
        TTimer t;
        for (long long a = 0; a < top; ++a)
            for (long long b = 0; b < perTop; ++b)
                mod.m.ResolveFolder(
                    "Posteingang\\Kunde " + std::to_string(a) + "\\Projekt " + std::to_string(b), 1, true);
        mod.m.Connection().CommitWork();
        const double createRate = top * (perTop + 1) / t.Seconds();
        Report("folders", target, top * (perTop + 1), floorRate, createRate, t.Cpu());
        std::mt19937 rnd(4711);
        std::vector<std::string> paths;
        for (int i = 0; i < 1000; ++i)
            paths.push_back((i % 2 ? "Private Ordner\\posteingang\\KUNDE " : "Posteingang\\Kunde ") +
                            std::to_string(rnd() % top) + "\\Projekt " +
                            std::to_string(rnd() % std::max(1LL, perTop)));
        TTimer r;
        long long found = 0;
        for (long long i = 0; i < resolves; ++i)
            found += mod.m.ResolveFolder(paths[static_cast<size_t>(i % 1000)], 1, true) > 0;
        std::printf("%-16s %-9s %10lld %12s %12.0f %7s %9s %8.1f  (%lld found, no new folder: %s)\n",
                    "resolutions", target, resolves, "-", resolves / r.Seconds(), "-", "-", r.Cpu(), found,
                    mod.m.Counter(TImportCounter::imcMailTree) == top * (perTop + 1) ? "ja" : "NEIN");
        mod.m.Disconnect();
    }

    // --- links: ten per e-mail
    {
        const long long owners = std::max(1LL, links / 10);
        auto prepare = [&](const char* name) {
            TConnectionParams p = NewDatabase(base, name);
            TKVDBConnection c;
            c.Params = p;
            c.CommitInterval = std::chrono::hours(24);
            FbStatement st(c);
            st.Prepare("INSERT INTO EMAILS (LFDNR) VALUES (?)");
            for (long long i = 1; i <= owners; ++i)
                st.Execute(std::vector<TDbValue>{TDbValue(std::int64_t{i})});
            c.CommitWork();
            c.ExecuteDirect("SET GENERATOR GEN_LFDNR TO 100000000");
            c.CommitWork();
            return p;
        };
        TConnectionParams f = prepare("links-floor");
        double floorRate =
            Floor(f,
                  "INSERT INTO EMAILSZUORD (LFDNR, EMAILSLFDNR, ZIELLFDNR, ZIELTYP, MASTER, TEXT) "
                  "VALUES (GEN_ID(GEN_LFDNR, 1), ?, ?, 10, ?, NULL)",
                  false, links, [](long long i, std::vector<TDbValue>& v) {
                      v.insert(v.end(), {TDbValue(std::int64_t{i / 10 + 1}), TDbValue(std::int64_t{i + 1}),
                                         TDbValue(std::int64_t{i % 10 == 0})});
                  });
        TConnectionParams p = prepare("links");
        TModule mod(p, dataDir);
        mod.m.Connect();
        IosPvLinker& l = mod.m.Linker();
        // Ten links to customers for every mail; the links that could not be written.
        auto addLinks = [&](IosPvLinker& linker) {
            long long refused = 0;
            for (long long i = 0; i < links; ++i) {
                linker.SetSourceLfdnr(static_cast<std::int32_t>(i / 10 + 1));
                linker.SetSourceKind(60);
                linker.SetTargetLfdnr(static_cast<std::int32_t>(i + 1));
                linker.SetTargetKind(10);
                linker.SetText("");
                refused += !linker.AddLink();
            }
            return refused;
        };
        TTimer t;
        long long failed = addLinks(l);
        mod.m.Connection().CommitWork();
        Report("links", target, links, floorRate, links / t.Seconds(), t.Cpu());
        if (failed)
            std::printf("  %lld links failed\n", failed);
        mod.m.Disconnect();

        // The same links queued behind their owners and written at once, as the mail steps write them.
        TModule queued(prepare("links-queued"), dataDir);
        queued.m.Connect();
        TosPvLinker& q = queued.m.LinkerImpl();
        q.SetDeferred(true);
        TTimer tq;
        failed = addLinks(q); // queued: refused only when applied
        failed += static_cast<long long>(q.ApplyPendingLinks());
        queued.m.Connection().CommitWork();
        Report("links queued", target, links, floorRate, links / tq.Seconds(), tq.Cpu());
        if (failed)
            std::printf("  %lld links failed\n", failed);
        queued.m.Disconnect();
    }

    // --- e-mails
    if (emails > 0) {
        const std::string mailData = (dir.Path() / "mails").string();
        std::filesystem::create_directories(mailData);
        // The old table is written by a child, so that its records never count in this process's peak.
        pid_t child = fork();
        if (child == 0) {
            TParadoxWriter u = test::OldUsersWriter();
            u.Append({Variant("EVA"), Variant(1), Variant("Muster"), Variant("Eva"), Variant("V"),
                      Variant(""), Variant(""), Variant(""), Variant("J"), Variant("N"), Variant(""),
                      Variant(1)});
            u.Write(mailData);
            // Streamed, a quarter of the mails in each of four tables (in the order the step reads
            // them, so that old numbers ascend through the store): memory stays small and no blob file
            // nears its 4 GB, whatever the store's size.
            const char* const files[4] = {"MailGesendet.DB", "MailEingang.DB", "MailGesendetArchiv.DB",
                                          "MailEingangArchiv.DB"};
            long long i = 0;
            for (int t = 0; t < 4; ++t) {
                TParadoxWriter w =
                    test::OldTableWriter(files[t], test::OldMailLayout(),
                                         {"LfdNr", "Benutzer", "Ordner", "Betreff", "Von", "An", "Kopfzeilen",
                                          "Text", "Format", "LfdNrAntwort"});
                w.SetBlockSizeKb(32).SetKeyFields(1);
                w.BeginStream(mailData);
                for (const long long end = emails * (t + 1) / 4; i < end; ++i) {
                    TBenchMail b = BenchMailOf(i, emails);
                    w.Append({Variant(static_cast<int>(i + 1)), Variant(1),
                              Variant(i % 3 ? "Posteingang\\Kunden" : "Posteingang"),
                              Variant("Anfrage " + std::to_string(i)),
                              Variant("\"Kunde\" <kunde@example.com>"),
                              Variant("info@example.com; eva@example.com"), Variant(BenchHeaders(i)),
                              Variant(MailBody(b.kind, b.bytes, static_cast<unsigned>(i))),
                              Variant(b.kind == 0   ? "RTF"
                                      : b.kind == 1 ? "HTM"
                                                    : "TXT"),
                              i > 0 && i % 4 == 0 ? Variant(static_cast<int>(i)) : Variant()});
                }
                w.EndStream();
            }
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "writing the old mail table failed\n");
            return 1;
        }

        // The floor: rows of the same width, the texts converted beforehand (one at a time, so that the
        // floor holds no more in memory than the path).
        TConnectionParams f = NewDatabase(base, "emails-floor");
        {
            TKVDBConnection c;
            c.Params = f;
            Exec(c, "INSERT INTO BENUTZER (LFDNR, KUERZEL, NAME) VALUES (1, 'EVA', 'Eva')", {{}});
            Exec(c, "INSERT INTO MAILBAUM (LFDNR, BEZEICHNUNG) VALUES (7, 'Posteingang')", {{}});
            Exec(c, "SET GENERATOR GEN_LFDNR TO 1000", {{}});
        }
        double textBytes = 0;
        std::vector<std::pair<std::string, std::string>> converted(std::min<long long>(emails, 20));
        for (size_t k = 0; k < converted.size(); ++k) {
            TBenchMail b = BenchMailOf(static_cast<long long>(k), emails);
            std::string body = MailBody(b.kind, b.bytes, static_cast<unsigned>(k));
            std::string html = b.kind == 0 ? RtfTextToHtml(body) : body;
            converted[k] = {html, b.kind == 2 ? std::string() : HtmlToPlainText(html)};
        }
        TTimer ft;
        double floorRate = 0;
        {
            TKVDBConnection c;
            c.Params = f;
            c.CommitInterval = std::chrono::seconds(1);
            FbStatement insert(c);
            insert.Prepare(
                "INSERT INTO EMAILS (LFDNR, BENUTZERLFDNR, ORDNERLFDNR, STAMMLFDNR, VON, AN, SORTAN, "
                "BETREFF, PRIORITAET, VERTRAULICHKEIT, KOPFZEILEN, MESSAGEID, FORMAT, TEXT, TEXTALTERN, "
                "ANLAGENFLAG, ANGELEGTVON, GEAENDERTVON, ADRESSENFLAG, MAILTYP, PRIVAT, GESPERRT, SPAM) "
                "VALUES (GEN_ID(GEN_LFDNR, 1), 1, 7, 1, ?, ?, ?, ?, '2', '0', ?, ?, ?, ?, ?, 'N', 'ADM', "
                "'ADM', 'N', 0, 'N', 'N', 'N') RETURNING LFDNR");
            std::vector<TDbValue> returned;
            for (long long i = 0; i < emails; ++i) {
                TBenchMail b = BenchMailOf(i, emails);
                // The two 5 MB bodies take a common body's width here: the floor is a little faster for it.
                const auto& cv = converted[static_cast<size_t>(i % static_cast<long long>(converted.size()))];
                const std::string an = "info@example.com; eva@example.com";
                std::string text = cv.first, alt = cv.second;
                textBytes += static_cast<double>(text.size() + alt.size());
                insert.Execute({TDbValue(std::string("kunde@example.com (Kunde)")), TDbValue(an),
                                TDbValue(an), TDbValue("Anfrage " + std::to_string(i)),
                                TDbValue(std::string(*ConvertHeaders(BenchHeaders(i)))),
                                TDbValue(std::to_string(i) + "@example.com"), TDbValue(std::string("HTM")),
                                TDbValue(text), b.kind == 2 ? TDbValue() : TDbValue(alt)},
                               &returned);
                c.MaybeCommitWork();
            }
            c.CommitWork();
            floorRate = emails / ft.Seconds();
            gFloorCpu = ft.Cpu();
        }
        const double floorMb = textBytes / 1048576.0 / ft.Seconds();
        const long floorPeak = PeakMb();
        // A million mails fill gigabytes: the floor's database goes before the step writes its own.
        if (server.empty())
            std::filesystem::remove(f.DatabaseName);
        TConnectionParams p = NewDatabase(base, "emails");
        TModule mod(p, mailData);
        mod.m.IgnoreTree = mod.m.IgnoreAccounts = mod.m.IgnoreMailRules = mod.m.IgnoreTask =
            mod.m.IgnoreBPlates = mod.m.IgnoreSalut = true;
        mod.m.ImportMailArchive = true;
        mod.m.LogfileName = (dir.Path() / "Log.txt").string();
        TTimer t;
        mod.m.RunImport();
        const double seconds = t.Seconds();
        Report("e-mails", target, emails, floorRate, emails / seconds, t.Cpu());
        std::printf(
            "  floor %.1f MB/s of texts; peak memory %ld MB (%ld MB before the e-mail step); %d mails, "
            "%d links looked up\n",
            floorMb, PeakMb(), floorPeak, mod.m.Counter(TImportCounter::imcEMail),
            mod.m.Counter(TImportCounter::imcEMail2));
    }
    if (server.empty())
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().extension() == ".fdb")
                std::filesystem::remove(e.path());
}
