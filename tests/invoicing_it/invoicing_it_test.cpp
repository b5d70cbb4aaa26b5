// The address steps end to end: old tables written with the Paradox test writer, read through the
// Paradox reader, imported through the provider into a fresh embedded target made from schema/.

#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "invoicing/import_run.h"
#include "invoicing/paradox_source.h"
#include "support/datetime.h"
#include "tests/support/fb_temp_db.h"
#include "tests/support/paradox_writer.h"
#include "tests/support/quiet_run.h"
#include "tools/make-sample-installation/sample_accounts.h"
#include "tools/make-sample-installation/sample_articles.h"
#include "tools/make-sample-installation/sample_installation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace zbpv {
namespace {

using V = Variant;
// A default Variant, written into rows wherever a field has no value, e.g. an empty date or time.
const V N;

// Scripted prompts: Ask records each question's name in order and returns the answer set for that
// name, falling back to the question's own default; information and warnings are collected for the
// tests to inspect.
class TAnswers : public IRunPrompts {
public:
    std::map<std::string, TMsgAnswer> Answers;
    std::vector<std::string> Asked, Shown;
    TMsgAnswer Ask(const TQuestion& q) override {
        Asked.push_back(q.Name);
        auto it = Answers.find(q.Name);
        // Only the names a test puts into Answers are steered; every other question takes
        // q.Default, and Asked still lists it, so a test can check exactly which questions came.
        return it == Answers.end() ? q.Default : it->second;
    }
    void ShowInformation(const std::string& title, const std::string& text) override {
        Shown.push_back(title + "|" + text);
    }
    void ShowWarning(const std::string& text) override { Warnings.push_back(text); }
    std::vector<std::string> Warnings;
};

// Writes one old table: fields "Name:A40", "Datum:D", "Zeit:T", "Bemerkung:M", "Pos:I".
void WriteTable(const std::filesystem::path& folder, const std::string& file,
                const std::vector<std::string>& fields, int keyFields,
                const std::vector<std::vector<V>>& rows) {
    TParadoxWriter w(file);
    for (const std::string& f : fields) {
        auto colon = f.find(':');
        std::string name = f.substr(0, colon), t = f.substr(colon + 1);
        switch (t[0]) {
        case 'D':
            w.AddField(name, PxFieldType::Date);
            break;
        case 'T':
            w.AddField(name, PxFieldType::Time);
            break;
        case 'M':
            w.AddField(name, PxFieldType::Memo, 10);
            break;
        case 'I':
            w.AddField(name, PxFieldType::Long);
            break;
        default:
            w.AddField(name, PxFieldType::Alpha, std::stoi(t.substr(1)));
        }
    }
    // The first keyFields fields form the table's key, e.g. 4 for Ansprech.db (Art, Nr, Name,
    // Vorname).
    w.SetKeyFields(keyFields);
    for (const auto& r : rows)
        w.Append(r);
    w.Write(folder.string());
}

// Fields shared by the employee, supplier and customer tables; customers append VertreterNr and
// NrZweitadresse to these.
const std::vector<std::string> kAddress = {
    "Nr:A8",       "SEIT:D",        "ANREDE:A25",    "NAME:A40",          "VORNAME:A30",
    "Name2:A50",   "Name3:A50",     "Gruppe:A80",    "EMAIL:A70",         "TELEFON1:A30",
    "FAX:A30",     "MAHNSPERRE:A1", "BANKEINZUG:A1", "ZAHLBEDINGUNGEN:M", "ORT:A40",
    "GEBURTSTAG:D"};

// Builds a row in kAddress order with fixed values the tests check after import: the 2001-02-03
// date, a mixed-case email, two phone numbers, flags "J" and "j", a city with byte 0xFC and a
// birthday in 1850.
std::vector<V> Addr(const char* nr, const char* anrede, const char* name, const char* vorname,
                    const char* gruppe, const char* cond = "", const char* vertreter = nullptr,
                    const char* zweit = nullptr) {
    std::vector<V> r = {V(nr),
                        V::FromDateTime(EncodeDate(2001, 2, 3)),
                        V(anrede),
                        V(name),
                        V(vorname),
                        V(""),
                        V(""),
                        V(gruppe),
                        V("Info@Example.DE"),
                        V("(089) 12-34"),
                        V("089/99"),
                        V("J"),
                        V("j"),
                        V(cond),
                        V("M\xFCnchen"),
                        V::FromDateTime(EncodeDate(1850, 1, 1))};
    // Customer rows pass "" rather than null for vertreter, so they get both extra fields and have
    // 18 values; employee and supplier rows keep 16.
    if (vertreter) {
        r.push_back(V(vertreter));
        r.push_back(V(zweit ? zweit : ""));
    }
    return r;
}

// An old installation in a temp folder: the constructor writes two employees, three customers, one
// supplier, contact persons, groups, stored group assignments, contacts and delivery addresses,
// then the settings, forms and empty accounting, article and order tables.
struct Installation {
    test::TempDir dir;
    std::filesystem::path Data() const { return dir.Path() / "Daten"; }

    Installation() {
        std::filesystem::create_directories(Data());
        std::filesystem::create_directories(dir.Path() / "home");
        auto customer = kAddress;
        customer.push_back("VertreterNr:A8");
        customer.push_back("NrZweitadresse:A8");
        WriteTable(Data(), "Mitarbei.db", kAddress, 1,
                   {Addr("1", "Herr", "Berger", "Hans", "Vertrieb"),
                    Addr("2", "Frau", "Vogt", "Dr. Ina", "Vertrieb")});
        WriteTable(
            Data(), "Kunden.db", customer, 1,
            {Addr("17", "Firma", "Bau GmbH", "", "Stammkunden; Bau; Hochbau", "per Lastschrift", "1", "A5"),
             Addr("20", "Frau", "Klein", "Prof. Dr. Eva", "", "Barzahlung", "", ""),
             Addr("A5", "Herr Dr.", "Huber", "Karl", "VIP;vip ;Presse", "", "2", "")});
        WriteTable(Data(), "Liefer.db", kAddress, 1, {Addr("300", "Fa.", "Holz AG", "Prof. Max", "Bau")});
        WriteTable(Data(), "Ansprech.db",
                   {"Art:A1", "Nr:A8", "Name:A40", "Vorname:A30", "Anrede:A25", "Abteilung:A40",
                    "Position:A30", "Telefon:A30", "Telefon2:A30", "Fax:A30", "EMail:A60", "Briefanrede:A45",
                    "Geburtstag:D", "FreiFeld01:A30", "Bemerkung:M"},
                   4,
                   {{V("K"), V("17"), V("Maier"), V("Max"), V("Herr"), V(""), V("Chef"), V("0761/1"), V(""),
                     V(""), V("Max@Bau.DE"), V(""), V::FromDateTime(EncodeDate(1970, 4, 5)), V("x"), V("")},
                    {V("K"), V("17"), V("Maier"), V("Moritz"), V(""), V(""), V(""), V(""), V(""), V(""),
                     V(""), V(""), N, V(""), V("")},
                    {V("L"), V("300"), V("Holz"), V("Ute"), V(""), V(""), V(""), V(""), V(""), V(""), V(""),
                     V(""), N, V(""), V("")}});
        WriteTable(Data(), "Gruppen.DB", {"Kurzbez:A25", "Bezeichnung:A60"}, 1,
                   {{V("Presse"), V("Presse und Medien")}});
        WriteTable(
            Data(), "GrZuord.DB", {"Nr:A8", "Gruppe:A25", "Zuordnungsdatum:D"}, 2,
            {{V("17"), V("Bau"), V::FromDateTime(EncodeDate(2005, 1, 1))}, {V("20"), V("Newsletter"), N}});
        WriteTable(Data(), "Kontakte.db",
                   {"Art:A1", "Nr:A8", "Lfd:I", "Name:A60", "Datum:D", "Zeit:T", "KontaktArt:A20", "ID:A10"},
                   3,
                   {{V("K"), V("17"), V(1), V("Anruf"), V::FromDateTime(EncodeDate(2006, 5, 4)),
                     V::FromDateTime(EncodeTime(10, 30, 0, 0)), V("Telefon"), V("C1")},
                    {V("K"), V("999"), V(2), V("Unbekannt"), V::FromDateTime(EncodeDate(2006, 5, 6)), N,
                     V("Brief"), V("")},
                    {V("K"), V(""), V(3), V("Ohne"), N, N, V(""), V("C3")},
                    {V("K"), V("a5"), V(5), V("Besuch"), V::FromDateTime(EncodeDate(2006, 5, 8)), N,
                     V("Besuch"), V("")},
                    {V("L"), V("300"), V(4), V("Lieferung"), V::FromDateTime(EncodeDate(2006, 5, 7)), N,
                     V("Brief"), V("C4")}});
        WriteTable(Data(), "Kunlief.db", {"Kundennr:A8", "NrZweitAdresse:A8"}, 2,
                   {{V("17"), V("20")}, {V("A5"), V("404")}});
        TSampleInstallation settings;
        settings.DataFolder = Data();
        WriteSampleSetupAndForms(settings, dir.Path() / "Formulare");
        WriteEmptyAccounts(Data().string()); // open items, payments, journal and tax rates: none
        WriteEmptyArticlesAndOrders(Data().string());
    }
};

// A fresh embedded target made from the schema, the provider over its DBX factory, the GEN_LFDNR
// key generator and the import target built on both; members are initialized in declaration order,
// each from the ones above it.
struct Target {
    test::FbTempDb db{test::FbTempDb::Schema::Target};
    std::unique_ptr<TKVDBDBXProviderFactory> factory = db.NewDbxFactory();
    TKVDBProvider provider{factory.get()};
    TSQLGenerator lfdnr{&provider, "GEN_LFDNR", true};
    TProviderTarget target{provider, lfdnr};
    // A payment way 'Bar' exists before the run; customer 20, whose old terms say "Barzahlung", is
    // expected to end with it.
    Target() { db.Exec("INSERT INTO ZAHLWEISE (LFDNR, ZAHLWEISE) VALUES (90001, 'Bar')"); }
    std::string Text(const std::string& sql) { return db.QueryText(sql); }
    long long Count(const std::string& table) { return db.QueryInt("SELECT COUNT(*) FROM " + table); }
    // nr is pasted into the SQL as given, so callers pass the number as stored in the target, e.g.
    // "      17" padded to eight characters, while "A5" is given unpadded.
    std::string Addr(const std::string& nr, const std::string& col) {
        return Text("SELECT " + col + " FROM ADRESSEN WHERE NR = '" + nr + "'");
    }
};

struct Runner {
    Installation& inst;
    Target& t;
    TAnswers prompts;
    test::TQuietRun progress;
    TParadoxOpener opener;
    TRunSettings settings;
    // Each Runner fills TRunSettings for one run over the installation's data folder, with logs
    // under its home; cache defaults to on, and CacheOnAndOffGiveTheSameRows runs both ways.
    Runner(Installation& i, Target& target, int selection = 1, bool cache = true) : inst(i), t(target) {
        settings.ImportSelection = selection;
        settings.DataPath = inst.Data().string();
        settings.MailDataPath = (inst.dir.Path() / "mail").string();
        settings.LogFolder = inst.dir.Path() / "home" / "Log";
        settings.Cache = cache;
    }
    std::unique_ptr<TImportRun> Make() {
        // A new TImportRun on each call, sharing this Runner's prompts, progress and opener, so
        // answers set before Make steer the run.
        return std::make_unique<TImportRun>(settings, t.target, opener, prompts, progress);
    }
};

class InvoicingIt : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test is skipped when the schema folder for the target is not found.
        if (!test::HaveSchema())
            GTEST_SKIP() << "no schema";
    }
};

TEST_F(InvoicingIt, FreshImportIntoAnEmptyTarget) {
    Installation inst;
    Target t;
    Runner r(inst, t, 17);
    auto run = r.Make();
    ASSERT_TRUE(run->Execute());

    // Six addresses: two employees, three customers and one supplier.
    EXPECT_EQ(t.Count("ADRESSEN"), 6);
    EXPECT_EQ(t.Addr("      17", "NAME"), "Bau GmbH");
    EXPECT_EQ(t.Addr("      17", "ANREDE"), "");
    EXPECT_EQ(t.Addr("      17", "ZAHLWEISE"), "Bankeinzug");
    EXPECT_EQ(t.Addr("      20", "ZAHLWEISE"), "Bar");
    // The phone match code keeps only digits, e.g. "(089) 12-34" becomes 0891234 and "089/99"
    // becomes 08999, in ';'-separated slots.
    EXPECT_EQ(t.Addr("      17", "TELEFONMATCHCODE"), ";0891234;;;08999;");
    // The old "J" for dunning stop stays J, the lower-case "j" for direct debit ends as N, and the
    // order stop is N.
    EXPECT_EQ(t.Addr("      17", "MAHNSPERRE || BANKEINZUG || AUFTRAGSSPERRE"), "JNN");
    EXPECT_EQ(t.Addr("      17", "EMAIL"), "info@example.de");
    EXPECT_EQ(t.Addr("      17", "ORT"), "M\xFCnchen");
    EXPECT_EQ(t.Addr("      17", "ANGELEGTAM"), "2001-02-03 00:00:00");
    EXPECT_EQ(t.Addr("      17", "COALESCE(CAST(GEBURTSTAG AS VARCHAR(30)), 'leer')"), "leer"); // 1850
    // "Prof. Dr. Eva" is split into title and first name; the search term is built as "Name, first
    // name".
    EXPECT_EQ(t.Addr("      20", "TITEL || '|' || VORNAME || '|' || SUCHBEGRIFF"),
              "Prof. Dr.|Eva|Klein, Eva");
    // "Herr Dr." splits into salutation Herr and title Dr.; the supplier's "Fa." leaves no
    // salutation and "Prof." of "Prof. Max" becomes its title.
    EXPECT_EQ(t.Addr("A5", "ANREDE || '|' || TITEL"), "Herr|Dr.");
    EXPECT_EQ(t.Addr("     300", "COALESCE(ANREDE, '') || '|' || TITEL"), "|Prof.");
    // References are checked through the target rows they point at: representative "1" and second
    // address "A5" resolve to those rows' LFDNR.
    EXPECT_EQ(t.Addr("      17", "VERTRETERLFDNR"), t.Addr("       1", "LFDNR"));
    EXPECT_EQ(t.Addr("      17", "LFDNRZWEITADRESSE"), t.Addr("A5", "LFDNR"));

    EXPECT_EQ(t.Count("ANSPRECH"), 3);
    EXPECT_EQ(
        t.Text("SELECT EMAIL || '|' || TELEFONMATCHCODE || '|' || POS FROM ANSPRECH WHERE VORNAME = 'Max'"),
        "max@bau.de|;07611;;;;|Chef");
    // Groups: each once, details from Gruppen.DB, assignments from lists and the stored ones.
    EXPECT_EQ(t.Text("SELECT COUNT(*) FROM GRUPPEN WHERE UPPER(KURZBEZ) = 'VIP'"), "1");
    EXPECT_EQ(t.Text("SELECT BEZEICHNUNG FROM GRUPPEN WHERE KURZBEZ = 'Presse'"), "Presse und Medien");
    // Customer 17's list "Stammkunden; Bau; Hochbau" gives three assignments; the stored "17;Bau"
    // in GrZuord adds none.
    EXPECT_EQ(t.Text("SELECT COUNT(*) FROM GRZUORD WHERE KUNDENLFDNR = (SELECT LFDNR FROM ADRESSEN WHERE NR "
                     "= '      17')"),
              "3");
    // A5's "VIP;vip ;Presse" gives two assignments, the two VIP spellings counting as one.
    EXPECT_EQ(
        t.Text(
            "SELECT COUNT(*) FROM GRZUORD WHERE KUNDENLFDNR = (SELECT LFDNR FROM ADRESSEN WHERE NR = 'A5')"),
        "2");
    EXPECT_EQ(t.Count("GRZUORD"),
              3 + 2 + 1 + 1 + 1 + 1); // 17, A5, two employees, supplier, stored "20;Newsletter"
    // Contacts with and without address; delivery addresses.
    EXPECT_EQ(t.Count("KONTAKTE"), 5);
    // "a5" finds the customer "A5", as the key map would.
    EXPECT_EQ(t.Text("SELECT ADRESSENLFDNR FROM KONTAKTE WHERE NAME = 'Besuch'"), t.Addr("A5", "LFDNR"));
    // The contact's date and separate time are joined into one timestamp.
    EXPECT_EQ(t.Text("SELECT DATUM FROM KONTAKTE WHERE NAME = 'Anruf'"), "2006-05-04 10:30:00");
    // Contact "Unbekannt" has number 999, which no address has, so it is written without an
    // address.
    EXPECT_EQ(t.Text("SELECT COALESCE(ADRESSENLFDNR, 0) FROM KONTAKTE WHERE NAME = 'Unbekannt'"), "0");
    // Only 17 to 20 is written; A5's delivery address "404" is not found.
    EXPECT_EQ(t.Count("KUNLIEF"), 1);
    EXPECT_EQ(run->ContactLinks(), nullptr); // handed over and freed at the end of the run
    // Exactly one information message, and it does not speak of refused rows.
    ASSERT_EQ(r.prompts.Shown.size(), 1u);
    EXPECT_EQ(r.prompts.Shown[0].find("abgewiesen"), std::string::npos);
}

TEST_F(InvoicingIt, SecondRunMergesWithoutWritingAnythingTwice) {
    Installation inst;
    Target t;
    {
        Runner r(inst, t, 17);
        ASSERT_TRUE(r.Make()->Execute());
    }
    std::map<std::string, long long> before;
    for (const char* table : {"ADRESSEN", "ANSPRECH", "GRUPPEN", "GRZUORD", "KONTAKTE", "KUNLIEF"})
        before[table] = t.Count(table);
    // 6 addresses are emptied without a question; the fixture has 6, so add one to be asked.
    t.db.Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME) VALUES (80000, '     999', 'L', 'Fremd')");
    Runner r(inst, t, 17);
    // Yes to emptying, then No to the confirmation: nothing is emptied, the second run merges, and
    // each table keeps its count apart from the added address.
    r.prompts.Answers["empty-addresses"] = TMsgAnswer::Yes;
    r.prompts.Answers["empty-addresses-confirm"] = TMsgAnswer::No;
    auto run = r.Make();
    ASSERT_TRUE(run->Execute());
    EXPECT_FALSE(run->AddressesEmptied());
    EXPECT_EQ(r.prompts.Asked, (std::vector<std::string>{"empty-addresses", "empty-addresses-confirm"}));
    for (auto& [table, n] : before)
        EXPECT_EQ(t.Count(table), n + (table == "ADRESSEN" ? 1 : 0)) << table;
    EXPECT_EQ(t.Addr("     999", "NAME"), "Fremd");
}

TEST_F(InvoicingIt, EmptyingOnYesYes) {
    Installation inst;
    Target t;
    // Seven old addresses, more than the six emptied without a question, so both emptying
    // questions come; Yes to both removes them all before the import writes its six.
    for (int i = 0; i < 7; ++i)
        t.db.Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME) VALUES (" + std::to_string(80000 + i) +
                  ", 'X" + std::to_string(i) + "', 'K', 'Alt')");
    Runner r(inst, t, 1);
    r.prompts.Answers["empty-addresses"] = TMsgAnswer::Yes;
    r.prompts.Answers["empty-addresses-confirm"] = TMsgAnswer::Yes;
    ASSERT_TRUE(r.Make()->Execute());
    EXPECT_EQ(t.Count("ADRESSEN"), 6);
    EXPECT_EQ(t.Text("SELECT COUNT(*) FROM ADRESSEN WHERE NAME = 'Alt'"), "0");
}

TEST_F(InvoicingIt, RefusedAddressIsReportedAndEverythingElseWritten) {
    Installation inst;
    auto customer = kAddress;
    customer.push_back("VertreterNr:A8");
    customer.push_back("NrZweitadresse:A8");
    // " 17" and "17" are different old keys but the same target number.
    WriteTable(inst.Data(), "Kunden.db", customer, 1,
               {Addr(" 17", "Frau", "Doppelt", "", "Bau", "", "", ""),
                Addr("17", "Firma", "Bau GmbH", "", "", "", "", ""),
                Addr("20", "Frau", "Klein", "", "", "", "", "")});
    Target t;
    Runner r(inst, t, 1);
    auto run = r.Make();
    ASSERT_TRUE(run->Execute());
    // " 17" is written first; "17" then collides on ADRESSEN_UK and is refused, while 20 is still
    // written, so two customers remain.
    EXPECT_EQ(t.Text("SELECT COUNT(*) FROM ADRESSEN WHERE ART = 'K'"), "2");
    ASSERT_EQ(run->Report().RefusedCount(), 1u);
    EXPECT_EQ(run->Report().Refused()[0].table, "ADRESSEN");
    EXPECT_NE(run->Report().Refused()[0].message.find("ADRESSEN_UK"), std::string::npos)
        << run->Report().Refused()[0].message;
    ASSERT_TRUE(std::filesystem::exists(run->ReportPath()));
    // The closing information reports the refusal in the singular form for one row.
    EXPECT_NE(r.prompts.Shown.at(0).find("1 Datensatz wurde von der Datenbank abgewiesen"),
              std::string::npos);
}

TEST_F(InvoicingIt, AddressesAppliedTogetherKeepARefusedOneApartFromTheRest) {
    // 151 customers, more than one apply's worth: " 1075" comes first, so "1075" (the same target number)
    // is refused in the middle of the first apply, with its contact person and its group; delivery
    // addresses point across applies.
    Installation inst;
    auto customer = kAddress;
    customer.push_back("VertreterNr:A8");
    customer.push_back("NrZweitadresse:A8");
    // " 1075" goes in first, so the later "1075" gets the same target number and is refused.
    std::vector<std::vector<V>> customers = {Addr(" 1075", "Frau", "Erste", "", "Alle", "", "", "")};
    for (int i = 1001; i <= 1150; ++i) {
        const std::string nr = std::to_string(i);
        // 1001 and 1150 point at each other across the two applies; 1075 points at 1002 but is
        // refused, so that link must not show up anywhere.
        const char* zweit = i == 1001 ? "1150" : i == 1150 ? "1001" : i == 1075 ? "1002" : "";
        customers.push_back(Addr(nr.c_str(), "Firma", ("Kunde " + nr).c_str(), "",
                                 i == 1075 ? "Nur1075" : "Alle", "", "", zweit));
    }
    WriteTable(inst.Data(), "Kunden.db", customer, 1, customers);
    std::vector<std::vector<V>> contacts;
    // One contact person each for 1001, 1075 and 1150, with the customer number in VORNAME so it
    // can be joined back; 1075's must be dropped with its customer.
    for (const char* nr : {"1001", "1075", "1150"})
        contacts.push_back({V("K"), V(nr), V("Kontakt"), V(nr), V(""), V(""), V(""), V(""), V(""), V(""),
                            V(""), V(""), N, V(""), V("")});
    WriteTable(inst.Data(), "Ansprech.db",
               {"Art:A1", "Nr:A8", "Name:A40", "Vorname:A30", "Anrede:A25", "Abteilung:A40", "Position:A30",
                "Telefon:A30", "Telefon2:A30", "Fax:A30", "EMail:A60", "Briefanrede:A45", "Geburtstag:D",
                "FreiFeld01:A30", "Bemerkung:M"},
               4, contacts);
    // The same installation runs once row by row and once in batches, each into a fresh target,
    // and both must pass the same checks.
    for (TBatchMode mode : {TBatchMode::Never, TBatchMode::Always}) {
        SCOPED_TRACE(mode == TBatchMode::Always ? "in batches" : "row by row");
        Target t;
        t.factory->Connection().BatchMode = mode;
        Runner r(inst, t, 1);
        auto run = r.Make();
        ASSERT_TRUE(run->Execute());
        // 150 customers: " 1075" and the 149 numbers other than the refused "1075".
        EXPECT_EQ(t.Text("SELECT COUNT(*) FROM ADRESSEN WHERE ART = 'K'"), "150");
        EXPECT_EQ(t.Addr("    1075", "NAME"), "Erste");
        ASSERT_EQ(run->Report().RefusedCount(), 1u);
        EXPECT_EQ(run->Report().Refused()[0].table, "ADRESSEN");
        EXPECT_EQ(run->Report().Refused()[0].oldKey, "1075");
        // The refused address's contact person and group are not written; the others' are.
        EXPECT_EQ(t.Text("SELECT LIST(VORNAME, ',') FROM (SELECT VORNAME FROM ANSPRECH ORDER BY VORNAME)"),
                  "1001,1150");
        EXPECT_EQ(t.Text("SELECT COUNT(*) FROM GRUPPEN WHERE KURZBEZ = 'Nur1075'"), "0");
        EXPECT_EQ(t.Text("SELECT COUNT(*) FROM GRZUORD Z JOIN GRUPPEN G ON G.LFDNR = Z.GRUPPELFDNR "
                         "WHERE G.KURZBEZ = 'Alle'"),
                  "150");
        // Joins each contact person to its address by padding VORNAME to the eight-character
        // number; both written ones land on their own customer.
        EXPECT_EQ(t.Text("SELECT COUNT(*) FROM ANSPRECH A JOIN ADRESSEN D ON D.LFDNR = A.ADRESSENLFDNR "
                         "WHERE D.NR = '    ' || A.VORNAME"),
                  "2");
        // Delivery addresses across applies; the refused record's is not set on the written " 1075".
        EXPECT_EQ(t.Addr("    1001", "LFDNRZWEITADRESSE"), t.Addr("    1150", "LFDNR"));
        EXPECT_EQ(t.Addr("    1150", "LFDNRZWEITADRESSE"), t.Addr("    1001", "LFDNR"));
        // Only the pair 1001 and 1150 has a second address; the written " 1075" does not take the
        // refused record's link to 1002.
        EXPECT_EQ(t.Text("SELECT COUNT(*) FROM ADRESSEN WHERE LFDNRZWEITADRESSE IS NOT NULL"), "2");
    }
}

TEST_F(InvoicingIt, StoredAssignmentsAreFoundAcrossTheStretchesTheStepReads) {
    // 400 customers with groups G1 to G3 (customer 5100 without G3): 1199 assignments, more than one read
    // of the duplicate test holds; the first read ends inside customer 5334's assignments.
    Installation inst;
    Target t;
    // Three groups G1 to G3 with LFDNR 60001 to 60003.
    t.db.Exec("INSERT INTO GRUPPEN (LFDNR, KURZBEZ) SELECT 60000 + N, 'G' || N FROM (SELECT 1 AS N FROM "
              "RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE)");
    // 400 addresses numbered 5001 to 5400, padded to eight, each assigned G1 to G3 except customer
    // 5100 without G3: 400 times 3 minus 1 gives 1199 stored assignments.
    t.db.Exec(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE G INTEGER; BEGIN WHILE (I <= 400) DO BEGIN "
        "INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME) VALUES (50000 + :I, LPAD(5000 + :I, 8), 'K', 'Stamm'); "
        "G = 1; WHILE (G <= 3) DO BEGIN IF (I <> 100 OR G <> 3) THEN "
        "INSERT INTO GRZUORD (LFDNR, KUNDENLFDNR, GRUPPELFDNR) VALUES (70000 + 3 * :I + :G, 50000 + :I, "
        "60000 + :G); G = G + 1; END I = I + 1; END END");
    // Three old assignments are already stored and must not be written again; 5100 with G3 is the
    // only new one, bringing the total to 1200.
    WriteTable(
        inst.Data(), "GrZuord.DB", {"Nr:A8", "Gruppe:A25", "Zuordnungsdatum:D"}, 2,
        {{V("5001"), V("G1"), N}, {V("5100"), V("G3"), N}, {V("5334"), V("G3"), N}, {V("5335"), V("G1"), N}});
    Runner r(inst, t, 17);
    auto run = r.Make();
    ASSERT_TRUE(run->Execute());
    EXPECT_FALSE(run->AddressesEmptied());
    EXPECT_EQ(run->Report().RefusedCount(), 0u) << run->Report().Refused()[0].message;
    EXPECT_EQ(t.Text("SELECT COUNT(*) FROM GRZUORD WHERE KUNDENLFDNR BETWEEN 50001 AND 50400"), "1200");
    EXPECT_EQ(t.Text("SELECT COUNT(*) FROM GRZUORD WHERE KUNDENLFDNR = 50100 AND GRUPPELFDNR = 60003"), "1");
}

TEST_F(InvoicingIt, CacheOnAndOffGiveTheSameRows) {
    Installation inst;
    std::string dumps[2];
    for (int cache = 0; cache < 2; ++cache) {
        Target t;
        Runner r(inst, t, 17, cache == 1);
        // A fixed clock makes any timestamps the run writes equal in both runs; it is reset
        // afterwards so later tests see the real time.
        SetClockForTests([] { return EncodeDateTime(2026, 1, 2, 3, 4, 5, 0); });
        ASSERT_TRUE(r.Make()->Execute());
        SetClockForTests({});
        // The dumps list rows in LFDNR order together with their keys, so both runs must hand out
        // the same keys in the same order and link the same rows.
        for (const char* sql : {"SELECT LIST(NR || ART || COALESCE(LFDNRZWEITADRESSE, 0) || "
                                "COALESCE(VERTRETERLFDNR, 0) || LFDNR, ',') "
                                "FROM (SELECT * FROM ADRESSEN ORDER BY LFDNR)",
                                "SELECT LIST(KUNDENLFDNR || '-' || GRUPPELFDNR, ',') FROM (SELECT * FROM "
                                "GRZUORD ORDER BY LFDNR)",
                                "SELECT LIST(COALESCE(ADRESSENLFDNR, 0) || NAME, ',') FROM (SELECT * FROM "
                                "KONTAKTE ORDER BY LFDNR)",
                                "SELECT LIST(KUNDENLFDNR || '-' || LFDNRZWEITADRESSE, ',') FROM KUNLIEF"})
            dumps[cache] += t.Text(sql) + "\n";
    }
    EXPECT_EQ(dumps[0], dumps[1]);
}

TEST_F(InvoicingIt, MissingTableStopsTheRunAndKeepsWhatWasWritten) {
    Installation inst;
    std::filesystem::remove(inst.Data() / "Liefer.db");
    Target t;
    Runner r(inst, t, 1);
    auto run = r.Make();
    try {
        run->Execute();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        std::string m = e.what();
        // The ö is written as its two UTF-8 bytes and the literal is split after them, since
        // "\xB6ffnet" would otherwise be read as a single hex escape swallowing the "ff".
        EXPECT_EQ(m.rfind("Die Tabelle \"" + inst.Data().string() +
                              "/Liefer.db\" konnte nicht ge\xC3\xB6"
                              "ffnet werden.\r\n\r\n",
                          0),
                  0u)
            << m;
    }
    // The exception context names the step that was running, after a leading line break.
    EXPECT_EQ(run->ExceptionContext().rfind("\r\nActive Procedure: ImportKunLfrMab", 0), 0u);
    // The two employees and three customers written before the supplier table failed stay in the
    // target.
    EXPECT_EQ(t.Count("ADRESSEN"), 5);
    // The run stopped before its closing information, so nothing was shown.
    EXPECT_TRUE(r.prompts.Shown.empty());
}

TEST_F(InvoicingIt, MailOfficeOnlyImportsCustomers) {
    Installation inst;
    Target t;
    Runner r(inst, t, 16);
    ASSERT_TRUE(r.Make()->Execute());
    // Selection 16 writes only customers: no employees or supplier, four contacts (the supplier's
    // one left out) and no delivery addresses.
    EXPECT_EQ(t.Text("SELECT LIST(DISTINCT ART) FROM ADRESSEN"), "K");
    EXPECT_EQ(t.Count("KONTAKTE"), 4);
    EXPECT_EQ(t.Count("KUNLIEF"), 0);
}

TEST_F(InvoicingIt, TextsLongerThanTheirColumnFindNothing) {
    Installation inst;
    // Numbers and names longer than the target columns: looked up they find nothing (the database is
    // not asked with a parameter it would refuse); a contact name that does not fit is cut and the cut
    // reported, a group name that does not fit (groups are found by it) is refused.
    WriteTable(
        inst.Data(), "Kontakte.db",
        {"Art:A1", "Nr:A20", "Lfd:I", "Name:A80", "Datum:D", "Zeit:T", "KontaktArt:A30", "ID:A10"}, 3,
        {{V("K"), V("123456789012"), V(1), V("Lange Nummer"), V::FromDateTime(EncodeDate(2006, 5, 4)), N,
          V("Telefon"), V("")},
         {V("K"), V("17"), V(2), V(std::string(61, 'x')), N, N, V("Telefon mit sehr langer Art"), V("")}});
    // Group "Eine Gruppe mit sehr langem Namen" exceeds the group name column and is refused; the
    // 12-character number finds no address.
    WriteTable(inst.Data(), "GrZuord.DB", {"Nr:A20", "Gruppe:A40", "Zuordnungsdatum:D"}, 2,
               {{V("17"), V("Eine Gruppe mit sehr langem Namen"), N}, {V("123456789012"), V("Bau"), N}});
    Target t;
    // Both passes run on the same target and must give the same refused group and cuts; each first
    // adds one foreign address, so the second pass finds rows from the first.
    for (int pass = 0; pass < 2; ++pass) {
        t.db.Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART, NAME) VALUES (" + std::to_string(80000 + pass) +
                  ", 'X" + std::to_string(pass) + "', 'L', 'Fremd')");
        Runner r(inst, t, 17);
        auto run = r.Make();
        ASSERT_TRUE(run->Execute());
        // The 12-character number does not fit the number column, so the lookup finds nothing and
        // the contact is written without an address.
        EXPECT_EQ(
            t.Text("SELECT COUNT(*) FROM KONTAKTE WHERE NAME = 'Lange Nummer' AND ADRESSENLFDNR IS NULL"),
            "1");
        ASSERT_EQ(run->Report().RefusedCount(), 1u);
        EXPECT_EQ(run->Report().Refused()[0].table, "GRUPPEN");
        // Two cuts: the 61-character name cut to 60, and "Telefon mit sehr langer Art" cut to its
        // first 20 characters.
        ASSERT_EQ(run->Report().Cuts().size(), 2u);
        const TCutText& name = run->Report().Cuts()[0];
        // The cut's old key joins the address number and the full name with ';'.
        EXPECT_EQ(name.table + "|" + name.oldKey + "|" + name.column + "|" + name.text,
                  "KONTAKTE|17;" + std::string(61, 'x') + "|NAME|" + std::string(61, 'x'));
        EXPECT_EQ(run->Report().Cuts()[1].column, "KONTAKTART");
        EXPECT_EQ(t.Text("SELECT KONTAKTART FROM KONTAKTE WHERE NAME = '" + std::string(60, 'x') + "'"),
                  "Telefon mit sehr lan");
        // The report file lists each cut with its column and its full uncut text.
        std::ifstream file(run->ReportPath());
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("Spalte: KONTAKTART\tvollst\xC3\xA4ndiger Text: Telefon mit sehr langer Art"),
                  std::string::npos)
            << text;
        EXPECT_NE(r.prompts.Shown.at(0).find("2 Texte waren l\xC3\xA4nger als ihre Spalte"),
                  std::string::npos);
    }
}

TEST_F(InvoicingIt, TargetTableWithoutRowsAppendsToTheTable) {
    Target t;
    t.db.Exec("INSERT INTO GRUPPEN (LFDNR, KURZBEZ) VALUES (1, 'Alt')");
    // The table is opened with no rows but with its fields, so column sizes such as 25 for KURZBEZ
    // can be read before appending.
    auto ds = OpenTargetTableEmpty(t.target, "GRUPPEN");
    EXPECT_TRUE(DataSetEmpty(*ds));
    EXPECT_EQ(ds->Field(ds->FieldIndex("KURZBEZ")).Size, 25);
    for (int i = 2; i <= 4; ++i) {
        ds->Append();
        ds->SetByName("LFDNR", V(i));
        ds->SetByName("KURZBEZ", V("Neu" + std::to_string(i)));
        ds->Post();
    }
    // A refused row (a key already there) leaves the others written.
    ds->Append();
    ds->SetByName("LFDNR", V(1));
    ds->SetByName("KURZBEZ", V("Doppelt"));
    ds->Post();
    // Applying the four appended rows returns one error; its position 3 is the fourth row (zero
    // based), the duplicate LFDNR 1.
    auto errors = ds->ApplyUpdates();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Position, 3u);
    // After the commit the three new rows and the old 'Alt' are in the table, four in all, and
    // 'Alt' was not replaced by 'Doppelt'.
    t.target.CommitWork();
    EXPECT_EQ(t.Count("GRUPPEN"), 4);
    EXPECT_EQ(t.Text("SELECT KURZBEZ FROM GRUPPEN WHERE LFDNR = 1"), "Alt");
}

} // namespace
} // namespace zbpv
