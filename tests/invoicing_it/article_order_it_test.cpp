// Articles, bills of materials, orders and purchase orders end to end: a small old installation written
// with the Paradox test writer, imported through the provider into a fresh embedded target.

#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "invoicing/import_run.h"
#include "invoicing/paradox_source.h"
#include "support/datetime.h"
#include "tests/support/fb_temp_db.h"
#include "tests/support/paradox_writer.h"
#include "tools/make-sample-installation/sample_accounts.h"
#include "tools/make-sample-installation/sample_articles.h"
#include "tools/make-sample-installation/sample_installation.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zbpv {
namespace {

using V = Variant;
const V N;

// Stands in for both the prompts and the progress display. Every question gets its default answer,
// and information texts and pass labels are recorded in order. Counter values are kept per panel
// name, so the tests can compare what the run reported with what reached the target.
class TQuiet : public IRunPrompts, public IRunProgress {
public:
    TMsgAnswer Ask(const TQuestion& q) override { return q.Default; }
    void ShowInformation(const std::string&, const std::string& text) override { Shown.push_back(text); }
    // A non-empty panel is reset to 0 and becomes the current one. A non-empty total name stores n
    // directly. For example, StartCounter("p", "", 9) leaves p at 0 until steps arrive.
    void StartCounter(const std::string& panel, const std::string& total, long long n) override {
        if (!panel.empty())
            Panels[Current = panel] = 0;
        if (!total.empty())
            Panels[total] = n;
    }
    // An empty panel name steps whichever panel StartCounter made current last.
    void StepCounter(const std::string& panel) override { ++Panels[panel.empty() ? Current : panel]; }
    void ShowTotal(const std::string& panel, long long n) override { Panels[panel] = n; }
    void ShowPassLabel(const std::string& label) override { Passes.push_back(label); }
    void ImportKeyProgress(const std::string&) override {}
    void ProcessMessages() override {}
    std::vector<std::string> Shown, Passes;
    std::map<std::string, long long> Panels;
    std::string Current;
};

V D(int y, int m, int d) {
    return V::FromDateTime(EncodeDate(y, m, d));
}

// The address tables the article and document steps look numbers up in.
void WriteAddresses(const std::filesystem::path& folder) {
    // Builds the shared address layout with Nr as the single key field; customer tables get two
    // more columns. The writer is returned by value, so each table gets its own instance.
    auto writer = [](const char* file, bool customers) {
        TParadoxWriter w(file);
        w.AddField("Nr", PxFieldType::Alpha, 8)
            .AddField("SEIT", PxFieldType::Date)
            .AddField("ANREDE", PxFieldType::Alpha, 25)
            .AddField("NAME", PxFieldType::Alpha, 40)
            .AddField("VORNAME", PxFieldType::Alpha, 30)
            .AddField("Gruppe", PxFieldType::Alpha, 80)
            .AddField("ORT", PxFieldType::Alpha, 40);
        if (customers)
            w.AddField("VertreterNr", PxFieldType::Alpha, 8)
                .AddField("NrZweitadresse", PxFieldType::Alpha, 8);
        w.SetKeyFields(1);
        return w;
    };
    TParadoxWriter mab = writer("Mitarbei.db", false);
    mab.Append({V("1"), N, V("Herr"), V("Berger"), V("Hans"), V(""), V("Freiburg")});
    mab.Write(folder.string());
    TParadoxWriter kun = writer("Kunden.db", true);
    kun.Append({V("17"), N, V("Firma"), V("Bau GmbH"), V(""), V(""), V("K\xF6ln")});
    // This 38-character city is the one order 123 later expects in AUFTRAG, cut to its first 30
    // characters ("Freiburg im Breisgau-Sankt Geo") and reported as a cut.
    kun.Append(
        {V("20"), N, V("Frau"), V("Klein"), V("Eva"), V(""), V("Freiburg im Breisgau-Sankt Georgen Ost")});
    kun.Append({V("A5"), N, V("Herr"), V("Huber"), V("Karl"), V(""), V("Ulm")});
    kun.Write(folder.string());
    TParadoxWriter lfr = writer("Liefer.db", false);
    lfr.Append({V("300"), N, V("Firma"), V("Holz AG"), V(""), V(""), V("Hamburg")});
    lfr.Write(folder.string());
    // The contact persons, contacts and customer-supplier tables below are written with fields and
    // keys but no rows, so the import finds each table present and empty.
    TParadoxWriter ap("Ansprech.db");
    for (const char* f : {"Art", "Nr", "Name", "Vorname", "Anrede", "Abteilung", "Position", "Telefon", "Fax",
                          "EMail", "Briefanrede"})
        ap.AddField(f, PxFieldType::Alpha, 20);
    ap.AddField("Geburtstag", PxFieldType::Date).AddField("Bemerkung", PxFieldType::Memo, 10).SetKeyFields(3);
    ap.Write(folder.string());
    TParadoxWriter kon("Kontakte.db");
    kon.AddField("Art", PxFieldType::Alpha, 1)
        .AddField("Nr", PxFieldType::Alpha, 8)
        .AddField("Name", PxFieldType::Alpha, 60)
        .AddField("Datum", PxFieldType::Date)
        .AddField("KontaktArt", PxFieldType::Alpha, 20)
        .SetKeyFields(3);
    kon.Write(folder.string());
    TParadoxWriter kl("Kunlief.db");
    kl.AddField("Kundennr", PxFieldType::Alpha, 8)
        .AddField("NrZweitAdresse", PxFieldType::Alpha, 8)
        .SetKeyFields(2);
    kl.Write(folder.string());
}

// Artikelnr, Bezeichnung, Gruppe, LieferantNr, LetzteBestellungNr, EKPreis, VK1, Bestand, BestandFuehren,
// UmsatzFuehren, PassiverArtikel, StuecklisteUebernehmen, HauptartikelPreiseUebern, Mengeneinheit, Text.
std::vector<V> Article(const char* nr, const char* gruppe, const char* lieferant, const char* letzte,
                       double bestand, const char* fuehren, const char* stueckliste = "N") {
    // EKPreis 10.5 reappears as the supplier's price at quantity 1. UmsatzFuehren is always "x",
    // which the flag check expects to become N.
    return {V(nr),
            V(std::string("Artikel ") + nr),
            V(gruppe),
            V(lieferant),
            V(letzte),
            V(10.5),
            V(16.8),
            V(bestand),
            V(fuehren),
            V("x"),
            V(""),
            V(stueckliste),
            V("N"),
            V("St\xFC"
              "ck"),
            V("Text")};
}

// Auftragnr, Auftragart, Datum, UrsprungNr, FortgefuehrtNr, Kundennr, Vertreternr, Name, Vorname, Strasse,
// PLZ, Ort, Endbetrag, Erledigt, Gebucht, ATRTYP1..6 [, NrZweitAdresse].
std::vector<V> Document(const char* nr, int kind, V date, const char* origin, const char* continued,
                        const char* kunde, const char* typ = "NNNNNN", const char* erledigt = "0",
                        const char* zweit = nullptr) {
    // Vertreternr "1" links every document to employee 1. Endbetrag 119.0 is expected back as
    // ENDBETRAGSKONTIERBAR. Gebucht "x" must turn into N.
    std::vector<V> r = {V(nr),      V(kind),     date,     V(origin),    V(continued),
                        V(kunde),   V("1"),      V("Alt"), V("Vorname"), V("Weg 1"),
                        V("00000"), V("Altort"), V(119.0), V(erledigt),  V("x")};
    // One column per character of typ, so typ needs at least six characters. For example, "JNNNNN"
    // sets only ATRTYP1 to J.
    for (int i = 0; i < 6; ++i)
        r.push_back(V(std::string(1, typ[i])));
    // Order rows always pass zweit, even as an empty string. The purchase-order rows leave it null
    // and get no such column.
    if (zweit)
        r.push_back(V(zweit));
    return r;
}

// Writes a complete old data folder under a temporary directory. Each test builds its own copy and
// can import it several times.
struct Installation {
    test::TempDir dir;
    std::filesystem::path Data() const { return dir.Path() / "Daten"; }

    Installation() {
        std::filesystem::create_directories(Data());
        const std::string folder = Data().string();
        WriteAddresses(Data());
        TParadoxWriter grp = ArtGrupWriter();
        // The leading space checks that group names are trimmed. The article " 42" names the group
        // as "bau" and still has to find it.
        grp.Append({V(" Bau"), V("Baustoffe"), V("8400")}); // untrimmed in the old table
        grp.Append({V("Elektro"), V(""), V("")});
        grp.Write(folder);

        TParadoxWriter art = ArtikelWriter();
        art.Append(Article("", "Bau", "", "", 0, "N"));          // no number: skipped
        art.Append(Article(" 42", "bau", "300", "123", 5, "J")); // group in other case
        art.Append(Article("42", "Bau", "300", "B8", 3, "J"));   // the same number as " 42": refused
        art.Append(Article("A1", "Neu", "999", "NIX", 0, "J"));  // group only here, unknown supplier
        art.Append(Article("B2", "", "", "", 7, "N", "J"));      // an assembly; no stock kept
        art.Append(Article("C3", "Elektro", "", "", -5, "J"));   // negative stock
        art.Write(folder);

        TParadoxWriter kp = KunPreisWriter();
        // The null Abmen is expected as quantity 0. The "x" lock flag becomes N, as in 17/0/9 and
        // A5/2/8 for article " 42".
        kp.Append({V("17"), V(" 42"), N, V(9.0), V("")});
        kp.Append({V("A5"), V(" 42"), V(2.0), V(8.0), V("x")});
        kp.Append({V("99999"), V(" 42"), V(1.0), V(7.0), V("")}); // no such customer
        kp.Append({V("20"), V("42"), V(1.0), V(6.0), V("")});     // of the refused article
        kp.Append({V("20"), V("A1"), V(1.0), V(5.0), V("J")});
        // Of these six price rows, only those of 17, A5 and 20/A1 survive. With the supplier price
        // from the article, that makes four.
        kp.Append({V("17"), V("a1"), V(1.0), V(4.0), V("")}); // another article's number in the index range
        kp.Write(folder);

        TParadoxWriter st = ArtstlstWriter();
        // "42" here has to resolve to the imported " 42", because the article "42" itself is
        // refused. Both assemblies use old LfdNr 1, so target keys cannot be taken from it.
        st.Append({V("B2"), V(1), V("42"), V(2.0), V("A")});
        st.Append({V("B2"), V(2), V("FEHLT"), V(1.0), V("B")}); // no such component
        // The padded "    A1" must still find article A1. C3 thereby becomes an assembly.
        st.Append({V("C3"), V(1), V("    A1"), V(3.0), V("A")});
        st.Write(folder);

        TParadoxWriter a = DocumentWriter("Auftrag.db", true);
        // ISO week edges: 29 December 2008 is in week 1 of 2009, 3 January 2010 in week 53 of 2009.
        a.Append(Document(" 125", 1, D(2009, 6, 1), "", "", "17", "NNNNNN", "0", ""));
        // Expected period for 29 December 2008: year 2008, month 12, week 1, quarter 4. The order
        // names itself as origin and "124" as its continuation.
        a.Append(Document("123", 4, D(2008, 12, 29), "123", "124", "20", "JNNNNN", "1", "A5"));
        // Expected as year 2010, week 53. Its origin links back to 123.
        a.Append(Document("124", 0, D(2010, 1, 3), "123", "", "A5", "NJNJNN", "0", ""));
        // Normalises to the same number as " 125", so it is refused together with its single
        // position.
        a.Append(Document("125", 2, D(2009, 6, 2), "", "123", "17", "NNNNNN", "0", "")); // refused number
        // No date, an unknown customer 999 and an empty Erledigt are expected as 1899/12/52/4, no
        // customer and N.
        a.Append(Document("a-7", 1, N, "", "", "999", "NNNNNN", "", ""));
        a.Write(folder);
        TParadoxWriter ap = PositionWriter("AtrPos.db");
        ap.Append({V(" 125"), V(1), V("  42"), V("Gepolstert"), V(1.0), V(1.0)});
        // Position kinds come from the text. "#ZWB" gives ZSB, "#ZS" and "#Z" give ZS, and the
        // lower-case "#zs" and plain text stay Pos. "UNBEKANNT" ends up without an article.
        const char* texts[] = {"Schraube", "#ZWB", "#ZS", "#Z", "#zs", "Fremd"};
        const char* articles[] = {"42", "", "", "", "", "UNBEKANNT"};
        for (int i = 0; i < 6; ++i)
            ap.Append({V("123"), V(i + 1), V(articles[i]), V(texts[i]), V(1.0), V(2.0)});
        // Lower-case "a1" must find article A1, ignoring case.
        ap.Append({V("124"), V(1), V("a1"), V("Bohrer"), V(1.0), V(2.0)});
        ap.Append({V("125"), V(1), V("42"), V("Weg"), V(1.0), V(2.0)});
        ap.Write(folder);

        // The article " 42" names "123" as its last purchase order. It must link to this one and
        // not to the order with the same number.
        TParadoxWriter b = DocumentWriter("Bestell.db", false);
        b.Append(Document("123", 3, D(2009, 2, 2), "", "", "300"));
        b.Append(Document("B8", 2, D(2009, 2, 3), "", "", "300"));
        // Number 17 exists only as a customer, so the purchase order keeps kind 100 but gets no
        // address link.
        b.Append(Document("B9", 100, D(2009, 2, 4), "", "", "17")); // a customer's number: no supplier
        b.Write(folder);
        TParadoxWriter bp = PositionWriter("BestPos.db");
        bp.Append({V("123"), V(1), V("42"), V("Einkauf"), V(10.0), V(1.0)});
        bp.Write(folder);

        // The later steps' old tables: settings, open items, payments, journal and tax rates.
        TSampleInstallation settings;
        // The sample settings, forms and empty account tables let the later import steps find
        // their tables.
        settings.DataFolder = Data();
        WriteSampleSetupAndForms(settings, dir.Path() / "Formulare");
        WriteEmptyAccounts(folder);
    }
};

// Members are initialised in declaration order. Each one uses the one before it: database,
// factory, provider, key generator GEN_LFDNR, then the import target.
struct Target {
    test::FbTempDb db{test::FbTempDb::Schema::Target};
    std::unique_ptr<TKVDBDBXProviderFactory> factory = db.NewDbxFactory();
    TKVDBProvider provider{factory.get()};
    TSQLGenerator lfdnr{&provider, "GEN_LFDNR", true};
    TProviderTarget target{provider, lfdnr};
    // Both helpers query the target database directly. Text returns a query's result as text for
    // string comparisons.
    std::string Text(const std::string& sql) { return db.QueryText(sql); }
    long long Count(const std::string& table) { return db.QueryInt("SELECT COUNT(*) FROM " + table); }
};

// One import run over an installation and a target. TQuiet serves as both the prompts and the
// progress interface.
struct TRun {
    TQuiet ui;
    TParadoxOpener opener;
    TRunSettings settings;
    std::unique_ptr<TImportRun> run;
    TRun(Installation& inst, Target& t, bool cache) {
        settings.ImportSelection = 1;
        settings.DataPath = inst.Data().string();
        settings.MailDataPath = (inst.dir.Path() / "mail").string();
        settings.LogFolder = inst.dir.Path() / "Log";
        // The tests run each scenario with the cache on and off, and expect the same target rows
        // either way.
        settings.Cache = cache;
        run = std::make_unique<TImportRun>(settings, t.target, opener, ui, ui);
    }
    // Each refused row is rendered as "table:oldKey", in report order.
    std::vector<std::string> Refused() const {
        std::vector<std::string> out;
        for (const TRefusedRow& r : run->Report().Refused())
            out.push_back(r.table + ":" + r.oldKey);
        return out;
    }
};

class ArticlesAndOrders : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips every test in this fixture when no target schema is available.
        if (!test::HaveSchema())
            GTEST_SKIP() << "no schema";
    }
};

// Numeric article numbers are compared right-aligned to 20 characters, e.g. "42" becomes 18 spaces
// plus "42". Address numbers are padded to 8 and order numbers to 12. Numbers with letters, such
// as A1 or a-7, stay as written.
const char* const kArticle = "SELECT LFDNR FROM ARTIKEL WHERE ARTIKELNR = ";

TEST_F(ArticlesAndOrders, ArticlesWithGroupsPricesStockAndWarehouse) {
    Installation inst;
    // The same old folder is imported twice, each time into a fresh target.
    for (bool cache : {true, false}) {
        Target t;
        // Without the cache the target already has warehouses: the one with the lowest key is used.
        if (!cache)
            for (const char* sql : {"INSERT INTO LAGER (LFDNR, LAGER) VALUES (90002, 'Zweit')",
                                    "INSERT INTO LAGER (LFDNR, LAGER) VALUES (90001, 'Erst')"})
                t.db.Exec(sql);
        TRun r(inst, t, cache);
        ASSERT_TRUE(r.run->Execute());
        SCOPED_TRACE(cache ? "cache" : "no cache");
        const std::string art42 = t.Text(std::string(kArticle) + "'                  42'");

        // Groups: written trimmed, found trimmed and ignoring case; one created for the articles.
        EXPECT_EQ(t.Text("SELECT LIST(GRUPPE || ':' || COALESCE(ERLOESKTO, '-'), ',') FROM "
                         "(SELECT * FROM ARTGRUP ORDER BY GRUPPE)"),
                  "Bau:8400,Elektro:-,Neu:-");
        EXPECT_EQ(
            t.Text(
                "SELECT G.GRUPPE FROM ARTIKEL A JOIN ARTGRUP G ON G.LFDNR = A.GRUPPELFDNR WHERE A.LFDNR = " +
                art42),
            "Bau");
        // B2 has an empty group and gets no group link.
        EXPECT_EQ(t.Text("SELECT COALESCE(GRUPPELFDNR, 0) FROM ARTIKEL WHERE ARTIKELNR = 'B2'"), "0");

        // "42" is refused and takes nothing with it; " 42" keeps the number, its prices and stock.
        EXPECT_EQ(r.Refused(), (std::vector<std::string>{"ARTIKEL:42", "AUFTRAG:125", "ATRPOS:125;1"}));
        // Four articles arrive: " 42", A1, B2 and C3. The row without a number is skipped, and
        // "42" is refused.
        EXPECT_EQ(t.Count("ARTIKEL"), 4);
        EXPECT_EQ(
            t.Text("SELECT LIST(KUNLFRLFDNR || '/' || ABMEN || '/' || PREIS || '/' || ARTIKELSPERRE, ',') "
                   "FROM (SELECT P.* FROM ARTIKELPREISE P WHERE ARTIKELLFDNR = " +
                   art42 + " ORDER BY ABMEN)"),
            t.Text("SELECT LFDNR FROM ADRESSEN WHERE NR = '      17'") + "/0.000000/9.000000/N," +
                t.Text("SELECT LFDNR FROM ADRESSEN WHERE NR = '     300'") + "/1.000000/10.500000/N," +
                t.Text("SELECT LFDNR FROM ADRESSEN WHERE NR = 'A5'") + "/2.000000/8.000000/N");
        EXPECT_EQ(
            t.Text("SELECT LIST(P.ABMEN || '/' || P.ARTIKELSPERRE) FROM ARTIKELPREISE P JOIN ARTIKEL A ON "
                   "A.LFDNR = P.ARTIKELLFDNR WHERE A.ARTIKELNR = 'A1'"),
            "1.000000/J");
        EXPECT_EQ(t.Count("ARTIKELPREISE"), 4);
        // Stock bookings are expected only for articles with stock kept and nonzero stock. A1 (0
        // stock) and B2 (stock not kept) get none; C3 keeps its -5.
        EXPECT_EQ(
            t.Text("SELECT LIST(A.ARTIKELNR || '=' || B.BESTANDNEU || '/' || B.BESTANDLAGERNEU || '/' || "
                   "B.BUCHUNGSART, ',') FROM (SELECT * FROM ARTBUCH ORDER BY LFDNR) B JOIN ARTIKEL A ON "
                   "A.LFDNR = "
                   "B.ARTIKELLFDNR"),
            "                  42=5.000000/5.000000/Inv,C3=-5.000000/-5.000000/Inv");
        EXPECT_EQ(t.Text("SELECT FIRST 1 BEMERKUNG FROM ARTBUCH"), "Datenimport von Zarvo-Billora 7.0");
        // With the cache, one warehouse "Hauptlager" is created. Without it, the two pre-inserted
        // warehouses remain and 90001 wins as the lower key.
        const std::string lager =
            cache ? t.Text("SELECT LFDNR FROM LAGER WHERE LAGER = 'Hauptlager'") : "90001";
        EXPECT_EQ(t.Count("LAGER"), cache ? 1 : 2);
        EXPECT_EQ(t.Text("SELECT LIST(DISTINCT LAGERLFDNR) FROM ARTIKEL"), lager);
        EXPECT_EQ(t.Text("SELECT LIST(DISTINCT LAGERLFDNR) FROM ARTBUCH"), lager);

        // Flags: copied J stays, anything else N; the bill-of-materials switches of an assembly.
        EXPECT_EQ(
            t.Text("SELECT BESTANDFUEHREN || UMSATZFUEHREN || PASSIVERARTIKEL || SKONTIERBAR || SHOPARTIKEL "
                   "|| SERIENNRAKTIV || HAUPTARTIKELUEBERNEHMEN || HAUPTARTIKELPREISEUEBERN || "
                   "STUECKLISTEPREISEUEBERN FROM ARTIKEL WHERE LFDNR = " +
                   art42),
            "JNNJNNJJN");
        EXPECT_EQ(
            t.Text("SELECT HAUPTARTIKELUEBERNEHMEN || HAUPTARTIKELPREISEUEBERN || STUECKLISTEPREISEUEBERN "
                   "|| STUECKLISTEUEBERNEHMEN FROM ARTIKEL WHERE ARTIKELNR = 'B2'"),
            "NNJJ");
        EXPECT_EQ(t.Text("SELECT LIEFERANTLFDNR FROM ARTIKEL WHERE LFDNR = " + art42),
                  t.Text("SELECT LFDNR FROM ADRESSEN WHERE NR = '     300'"));
        // Supplier 999 does not exist, so A1 keeps no supplier link.
        EXPECT_EQ(t.Text("SELECT COALESCE(LIEFERANTLFDNR, 0) FROM ARTIKEL WHERE ARTIKELNR = 'A1'"), "0");

        // Bills of materials: keys drawn after the copy (the old "LfdNr" 1 twice), padded numbers found,
        // a missing component skipped; assemblies marked.
        EXPECT_EQ(t.Count("ARTSTLST"), 2);
        // Only B2 and C3, the owners of imported component rows, are marked J.
        EXPECT_EQ(t.Text("SELECT LIST(ARTIKELNR || COALESCE(STUECKLISTE, '-'), ',') FROM (SELECT * FROM "
                         "ARTIKEL ORDER BY "
                         "ARTIKELNR)"),
                  "                  42-,A1-,B2J,C3J");
        // Counts the three old rows read, although only two are written.
        EXPECT_EQ(r.ui.Panels["panArtstlst"], 3);
        EXPECT_EQ(r.ui.Panels["panArtPreis"], 4); // the customer price of "a1" is not one of "A1"
        // Last purchase order: the purchase order "123", not the order of that number; the refused
        // "42" changes nothing.
        EXPECT_EQ(t.Text("SELECT LETZTEBESTELLUNGLFDNR FROM ARTIKEL WHERE LFDNR = " + art42),
                  t.Text("SELECT LFDNR FROM AUFTRAG WHERE ART = 'B' AND AUFTRAGNR = '         123'"));
        EXPECT_EQ(t.Text("SELECT COALESCE(LETZTEBESTELLUNGLFDNR, 0) FROM ARTIKEL WHERE ARTIKELNR = 'A1'"),
                  "0");
    }
}

// Checks order and purchase-order headers and positions under both cache settings. It then
// compares their keys and links across the two passes.
TEST_F(ArticlesAndOrders, OrdersAndPurchaseOrders) {
    Installation inst;
    std::string dumps[2];
    for (bool cache : {true, false}) {
        Target t;
        TRun r(inst, t, cache);
        // The clock is pinned only while Execute runs and is restored right after.
        SetClockForTests([] { return EncodeDateTime(2026, 1, 2, 3, 4, 5, 0); });
        ASSERT_TRUE(r.run->Execute());
        SetClockForTests({});
        SCOPED_TRACE(cache ? "cache" : "no cache");
        auto doc = [&](const std::string& art, const std::string& nr, const std::string& cols) {
            return t.Text("SELECT " + cols + " FROM AUFTRAG WHERE ART = '" + art + "' AND AUFTRAGNR = '" +
                          nr + "'");
        };
        auto addr = [&](const std::string& nr) {
            return t.Text("SELECT LFDNR FROM ADRESSEN WHERE NR = '" + nr + "'");
        };
        // Order keys are looked up after the import, because they are drawn by the target's
        // generator.
        const std::string a123 = doc("A", "         123", "LFDNR"), a124 = doc("A", "         124", "LFDNR");

        struct Check {
            std::string art, nr, cols, expected;
        } checks[] = {
            {"A", "         123",
             "AUFTRAGART || '/' || JAHR || '/' || MONAT || '/' || WOCHE || '/' || QUARTAL", "4/2008/12/1/4"},
            {"A", "         123", "URSPRUNGLFDNR || '/' || FORTGEFUEHRTLFDNR", a123 + "/" + a124},
            {"A", "         123", "KUNDENLFDNR || '/' || LFDNRZWEITADRESSE || '/' || VERTRETERLFDNR",
             addr("      20") + "/" + addr("A5") + "/" + addr("       1")},
            {"A", "         123", "NAME || '|' || VORNAME || '|' || ORT",
             "Klein|Eva|Freiburg im Breisgau-Sankt Geo"},
            {"A", "         123", "ERLEDIGT || GEBUCHT || SAMMELRECHNUNG || ATRTYP1 || ATRTYP2", "JNNJN"},
            {"A", "         123", "ENDBETRAGSKONTIERBAR", "119.000000"},
            {"A", "         124", "AUFTRAGART || '/' || JAHR || '/' || WOCHE || '/' || ERLEDIGT",
             "4/2010/53/N"},
            {"A", "         124", "URSPRUNGLFDNR || '/' || COALESCE(FORTGEFUEHRTLFDNR, 0)", a123 + "/0"},
            // The refused "125" neither exists nor writes its continuation into " 125".
            {"A", "         125", "AUFTRAGART || '/' || COALESCE(FORTGEFUEHRTLFDNR, 0)", "1/0"},
            {"A", "a-7",
             "JAHR || '/' || MONAT || '/' || WOCHE || '/' || QUARTAL || '/' || COALESCE(KUNDENLFDNR, 0)",
             "1899/12/52/4/0"},
            {"A", "a-7", "NAME || '/' || ERLEDIGT", "Alt/N"},
            {"B", "         123", "AUFTRAGART || '/' || KUNDENLFDNR || '/' || NAME",
             "4/" + addr("     300") + "/Holz AG"},
            {"B", "B8", "AUFTRAGART", "2"},
            {"B", "B9", "AUFTRAGART || '/' || COALESCE(KUNDENLFDNR, 0)", "100/0"},
        };
        for (const Check& c : checks)
            EXPECT_EQ(doc(c.art, c.nr, c.cols), c.expected) << c.art << c.nr << ": " << c.cols;
        // Seven documents: four orders (five rows minus the refused "125") and three purchase
        // orders.
        EXPECT_EQ(t.Count("AUFTRAG"), 7);

        // Positions: kinds from the text, articles by normalised number and ignoring case, the header's
        // period, the refused header's position reported.
        EXPECT_EQ(t.Text("SELECT LIST(ART || ':' || COALESCE(ARTIKELLFDNR, 0) || ':' || POSITIONBUCHEN || "
                         "WOCHE, ',') FROM (SELECT * FROM ATRPOS WHERE AUFTRAGLFDNR = " +
                         a123 + " ORDER BY POS)"),
                  "Pos:" + t.Text(std::string(kArticle) + "'                  42'") +
                      ":J1,ZSB:0:J1,ZS:0:J1,ZS:0:J1,Pos:0:J1,Pos:0:J1");
        EXPECT_EQ(t.Text("SELECT ARTIKELLFDNR FROM ATRPOS WHERE AUFTRAGLFDNR = " + a124),
                  t.Text(std::string(kArticle) + "'A1'"));
        EXPECT_EQ(t.Text("SELECT P.ARTIKELLFDNR FROM ATRPOS P JOIN AUFTRAG A ON A.LFDNR = P.AUFTRAGLFDNR "
                         "WHERE A.AUFTRAGNR = '         125'"),
                  t.Text(std::string(kArticle) + "'                  42'"));
        // Six positions of 123, one each of 124 and " 125", plus the single purchase-order
        // position. The refused header's position is not written.
        EXPECT_EQ(t.Count("ATRPOS"), 6 + 1 + 1 + 1);
        // The panel counts all nine old AtrPos rows read, including the refused one.
        EXPECT_EQ(r.ui.Panels["panAtrpos"], 9);
        EXPECT_EQ(r.ui.Panels["panBstpos"], 1);
        // Pass labels are expected exactly in this order.
        EXPECT_EQ(r.ui.Passes,
                  (std::vector<std::string>{"lblKunPass", "lblAtrPass", "lblBstPass", "lblArtPass"}));
        // The address text too long for the document is cut and reported.
        ASSERT_EQ(r.run->Report().Cuts().size(), 1u);
        EXPECT_EQ(r.run->Report().Cuts()[0].table + "|" + r.run->Report().Cuts()[0].oldKey + "|" +
                      r.run->Report().Cuts()[0].column,
                  "AUFTRAG|123|ORT");

        // Dumps keys and references in key order. The comparison below then proves the cache
        // changes neither keys nor links.
        for (const char* sql :
             {"SELECT LIST(AUFTRAGNR || ART || AUFTRAGART || COALESCE(URSPRUNGLFDNR, 0) || "
              "COALESCE(FORTGEFUEHRTLFDNR, 0) || COALESCE(KUNDENLFDNR, 0) || LFDNR, ',') FROM (SELECT * FROM "
              "AUFTRAG ORDER BY LFDNR)",
              "SELECT LIST(AUFTRAGLFDNR || ART || COALESCE(ARTIKELLFDNR, 0) || LFDNR, ',') FROM (SELECT * "
              "FROM "
              "ATRPOS ORDER BY LFDNR)",
              "SELECT LIST(ARTIKELNR || COALESCE(GRUPPELFDNR, 0) || COALESCE(LETZTEBESTELLUNGLFDNR, 0) || "
              "LFDNR, "
              "',') FROM (SELECT * FROM ARTIKEL ORDER BY LFDNR)",
              "SELECT LIST(OARTIKELLFDNR || '-' || ARTIKELLFDNR || '-' || LFDNR, ',') FROM ARTSTLST"})
            dumps[cache] += t.Text(sql) + "\n";
    }
    // dumps[0] holds the pass without cache, dumps[1] the one with it.
    EXPECT_EQ(dumps[0], dumps[1]);
}

// Runs the bill-of-materials step alone on an already imported target. It then checks that the
// step fails without touching the target when the old table is missing.
TEST_F(ArticlesAndOrders, BillOfMaterialsAlone) {
    Installation inst;
    Target t;
    {
        TRun r(inst, t, true);
        ASSERT_TRUE(r.run->Execute());
    }
    // The shortcut on an imported target: emptied and refilled through the database lookups.
    t.db.Exec("DELETE FROM ARTSTLST");
    // Replaces the imported rows with one self-referencing row keyed from 99000 up. The refill
    // must drop it and rebuild the original two.
    t.db.Exec(
        "INSERT INTO ARTSTLST (LFDNR, OARTIKELLFDNR, ARTIKELLFDNR) SELECT 99000 + LFDNR, LFDNR, LFDNR FROM "
        "ARTIKEL WHERE ARTIKELNR = 'A1'");
    {
        TRun r(inst, t, true);
        ASSERT_TRUE(r.run->ExecuteBillOfMaterials());
        EXPECT_TRUE(r.ui.Shown.empty()); // nothing refused, nothing cut
    }
    EXPECT_EQ(t.Count("ARTSTLST"), 2);
    EXPECT_EQ(t.Text("SELECT COUNT(*) FROM ARTSTLST WHERE LFDNR >= 99000"), "0");
    // Without its table nothing is emptied.
    std::filesystem::remove(inst.Data() / "Artstlst.db");
    TRun r(inst, t, false);
    // Once the old table is removed, the step throws, the two existing rows stay, and the run
    // names ImportArtstlst as the procedure that failed.
    EXPECT_THROW(r.run->ExecuteBillOfMaterials(), Exception);
    EXPECT_EQ(t.Count("ARTSTLST"), 2);
    EXPECT_EQ(r.run->FailedProcedure(), "ImportArtstlst");
}

} // namespace
} // namespace zbpv
