// The print forms step on a forms folder of generated designer files, against the floor measured in the
// same run on the same kind of target: one transaction, the key drawn through the generator's procedure
// per form, one prepared INSERT with both files as blobs. Prints forms per second of both, their ratio
// and the peak resident memory of each: the step writes every form on its own, so its memory stays at
// the size of one form however large the folder is.
//
//   bench_forms [--forms N] [--kb K]   embedded, forced writes on (default 300 forms, form files of
//                                      256 KB with previews of an eighth of that)
#include "bench/invoicing/bench_common.h"
#include "tests/support/quiet_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dbaccess/fb_statement.h"
#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "dbaccess/sql_script.h"
#include "invoicing/import_run.h"
#include "invoicing/paradox_source.h"
#include "tests/support/fb_temp_db.h"
#include "tests/support/paradox_writer.h"

using namespace zbpv;
using namespace zbpv::bench;
namespace fs = std::filesystem;

namespace {

using Result = TPathResult;

std::string FileName(int i, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "F%05d%s", i, ext);
    return name;
}

void WriteInstallation(const fs::path& data, const fs::path& forms, int n, int kb) {
    fs::create_directories(data);
    fs::create_directories(forms);
    std::string bytes(static_cast<size_t>(kb) * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 7));
    for (int i = 0; i < n; ++i) {
        std::ofstream(forms / FileName(i, ".lst"), std::ios::binary) << bytes;
        std::ofstream(forms / FileName(i, ".lsv"), std::ios::binary) << bytes.substr(0, bytes.size() / 8);
    }
    TParadoxWriter w("Formular.db");
    w.AddField("Sortierung", PxFieldType::Alpha, 2)
        .AddField("Ausdrucke", PxFieldType::Long)
        .AddField("Bemerkung", PxFieldType::Alpha, 60)
        .AddField("Modul", PxFieldType::Alpha, 20)
        .AddField("Typ", PxFieldType::Alpha, 20)
        .AddField("Bezeichnung", PxFieldType::Alpha, 60)
        .AddField("EtikettListe", PxFieldType::Alpha, 1)
        .AddField("DateiErsteSeite", PxFieldType::Alpha, 80);
    for (int i = 0; i < n; ++i)
        w.Append({Variant("01"), Variant(1), Variant(""), Variant("Auftrag"), Variant("Rechnung"),
                  Variant("Rechnung " + std::to_string(i)), Variant("F"), Variant(FileName(i, ".LST"))});
    w.Write(data.string());
}

Result Step(const TConnectionParams& p, const fs::path& data, const fs::path& forms) {
    TKVDBDBXProviderFactory f;
    f.Connection().Params = p;
    TKVDBProvider prov(&f);
    TSQLGenerator gen(&prov, "GEN_LFDNR", true);
    TProviderTarget target(prov, gen);
    TParadoxOpener opener;
    test::TQuietRun ui;
    TRunSettings s;
    s.ImportSelection = 1;
    s.DataPath = data.string();
    s.FormPath = forms.string();
    s.LogFolder = data.parent_path() / "Log";
    TImportRun run(s, target, opener, ui, ui);
    auto start = std::chrono::steady_clock::now();
    run.ImportFormulare();
    target.CommitWork();
    return WrittenSince(run, start);
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One transaction, the key by executing the procedure per form, one prepared INSERT with both files.
Result Floor(const TConnectionParams& p, const fs::path& forms, int n) {
    TKVDBConnection c;
    c.Params = p;
    c.CommitInterval = std::chrono::hours(24);
    FbStatement key(c), insert(c);
    key.Prepare("EXECUTE PROCEDURE GEN_LFDNR(?)");
    insert.Prepare("INSERT INTO DRUCKFORMULAR (LFDNR, MODUL, TYP, BEZEICHNUNG, AUSGABE, READONLY, LLDATA, "
                   "LLSKETCH, ANGELEGTAM, ANGELEGTVON) VALUES (?,?,?,?,?,?,?,?,?,?)");
    std::vector<TDbValue> in{TDbValue(std::int64_t{1})}, out, values(10);
    TSQLTimeStamp now{2026, 12, 11, 12, 0, 0, 0};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        key.Execute(in, &out);
        values[0] = out[0];
        values[1] = std::string("AtrLRG");
        values[2] = std::string("L");
        values[3] = "Rechnung " + std::to_string(i) + " (" + FileName(i, "") + " aus Vor-Version)";
        values[4] = std::string("F");
        values[5] = std::string("N");
        values[6] = ReadAll(forms / FileName(i, ".lst"));
        values[7] = ReadAll(forms / FileName(i, ".lsv"));
        values[8] = now;
        values[9] = std::string("ADM");
        insert.Execute(values);
    }
    c.CommitWork();
    return RateSince(n, start);
}

} // namespace

int main(int argc, char** argv) {
    int forms = 300, kb = 256;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--forms" && i + 1 < argc)
            forms = std::max(1, std::atoi(argv[++i]));
        else if (a == "--kb" && i + 1 < argc)
            kb = std::max(1, std::atoi(argv[++i]));
    }
    test::TempDir dir;
    const fs::path data = dir.Path() / "Daten", formsFolder = dir.Path() / "Formulare";
    std::printf("writing %d forms of %d KB (previews %d KB) ...\n", forms, kb, kb / 8);
    std::fflush(stdout);
    WriteInstallation(data, formsFolder, forms, kb);

    const TConnectionParams base = TargetBase("", "", dir.Path(), "forms");
    const TConnectionParams stepDb = NewTarget(base, "step"), floorDb = NewTarget(base, "floor");
    PrepareKeyGenerator(floorDb);

    Result step = InChild<Result>([&] { return Step(stepDb, data, formsFolder); });
    Result floor = InChild<Result>([&] { return Floor(floorDb, formsFolder, forms); });
    std::printf("%10s %12s %12s %7s %10s %10s %9s %9s\n", "forms", "floor/s", "step/s", "ratio", "floor MB",
                "step MB", "floor cpu", "step cpu");
    std::printf("%10ld %12.1f %12.1f %7.2f %10.1f %10.1f %9.1f %9.1f\n", step.rows, floor.rate, step.rate,
                floor.rate > 0 ? step.rate / floor.rate : 0, floor.rssKb / 1024.0, step.rssKb / 1024.0,
                floor.cpu, step.cpu);
    return 0;
}
