/*
 * Builds a complete sample installation under a directory. It creates a Wine prefix with its drive
 * folder and C: link, plus registry and ini files that point to the data, forms and mail folders,
 * and then writes the employee, customer, supplier, contact person, group, contact and
 * delivery-address tables. One seeded generator supplies every random value in a fixed order of
 * tables, so the same seed and scale reproduce the same files. Customer numbers collected while
 * writing customers feed the contact persons, the contacts and the article and document tables,
 * and the documents these return feed the accounts tables. Every table reports its file and record
 * count to inst.Tables through one note function.
 */
#include "tools/make-sample-installation/sample_installation.h"
#include "tools/make-sample-installation/sample_accounts.h"
#include "tools/make-sample-installation/sample_articles.h"
#include "tools/make-sample-installation/sample_mail.h"
#include "tools/make-sample-installation/sample_password.h"
#include "tools/make-sample-installation/sample_values.h"

#include "support/ansi.h"
#include "support/datetime.h"
#include "tests/support/paradox_writer.h"

#include <fstream>
#include <random>
#include <system_error>

namespace zbpv {

namespace fs = std::filesystem;

namespace {

using namespace sample;

const char* const kSurnames[] = {"Müller",  "Schmidt",    "Schneider", "Fischer",  "Weber",    "Meyer",
                                 "Wagner",  "Becker",     "Schulz",    "Hoffmann", "Schäfer",  "Koch",
                                 "Bauer",   "Richter",    "Klein",     "Wolf",     "Schröder", "Neumann",
                                 "Schwarz", "Zimmermann", "Braun",     "Krüger",   "Hofmann",  "Hartmann",
                                 "Lange",   "Schmitt",    "Werner",    "Krause",   "Meier",    "Lehmann"};
const char* const kMale[] = {"Hans", "Peter", "Klaus", "Jürgen", "Thomas", "Michael",  "Stefan", "Andreas",
                             "Jörg", "Uwe",   "Frank", "Martin", "Bernd",  "Wolfgang", "Günter"};
const char* const kFemale[] = {"Ursula", "Monika",   "Petra",    "Sabine",  "Renate",
                               "Karin",  "Gabriele", "Birgit",   "Andrea",  "Claudia",
                               "Jutta",  "Heike",    "Brigitte", "Susanne", "Bärbel"};
const char* const kCompanies[] = {"Bau GmbH",    "Elektro KG",   "Sanitär AG",
                                  "Holzbau OHG", "Dachdeckerei", "Malerbetrieb",
                                  "Autohaus",    "Druckerei",    "Metallbau GmbH & Co. KG",
                                  "Gärtnerei"};
const char* const kStreets[] = {"Hauptstraße", "Bahnhofstraße", "Schulstraße",  "Gartenweg",  "Lindenallee",
                                "Kirchplatz",  "Am Mühlbach",   "Goethestraße", "Bergstraße", "Waldweg"};
struct Town {
    const char* plz;
    const char* ort;
    const char* vorwahl;
};
const Town kTowns[] = {{"79098", "Freiburg im Breisgau", "0761"},
                       {"80331", "München", "089"},
                       {"70173", "Stuttgart", "0711"},
                       {"50667", "Köln", "0221"},
                       {"20095", "Hamburg", "040"},
                       {"01067", "Dresden", "0351"},
                       {"90402", "Nürnberg", "0911"},
                       {"04109", "Leipzig", "0341"}};
const char* const kGroups[] = {"Stammkunden", "Bau",        "Hochbau",  "Tiefbau",  "VIP",
                               "Presse",      "Newsletter", "Handwerk", "Behörden", "Messe 2007"};
const char* const kConditions[] = {"Zahlbar innerhalb 14 Tagen ohne Abzug", "Zahlbar sofort in bar",
                                   "Betrag wird per Lastschrift eingezogen", "Überweisung innerhalb 30 Tagen",
                                   "7 Tage 2 % Skonto, 30 Tage netto"};
const char* const kContactKinds[] = {"Telefon", "Besuch", "Brief", "E-Mail", "Fax"};

// Seeded random source shared by every table of this file. Its sequence repeats for the same seed
// and standard library, so changing the order or number of draws changes all later values.
class Gen {
public:
    explicit Gen(unsigned seed) : rng_(seed) {}
    // Inclusive at both ends: Int(0, 3) yields 0, 1, 2 or 3.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    template <class A> const char* Pick(const A& a) { return a[Int(0, static_cast<int>(std::size(a)) - 1)]; }
    bool Chance(int percent) { return Int(1, 100) <= percent; }
    // Returns n random decimal digits. Leading zeros are kept, so Digits(3) may give "007", and
    // Digits(0) gives an empty string.
    std::string Digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('0' + Int(0, 9));
        return s;
    }

private:
    std::mt19937 rng_;
};

const std::vector<std::pair<std::string, PxFieldType>> kAddressFields = {
    {"Nr", PxFieldType::Alpha},
    {"Anrede", PxFieldType::Alpha},
    {"Name", PxFieldType::Alpha},
    {"Vorname", PxFieldType::Alpha},
    {"Name2", PxFieldType::Alpha},
    {"Name3", PxFieldType::Alpha},
    {"Strasse", PxFieldType::Alpha},
    {"Land", PxFieldType::Alpha},
    {"PLZ", PxFieldType::Alpha},
    {"Ort", PxFieldType::Alpha},
    {"Telefon1", PxFieldType::Alpha},
    {"Telefon2", PxFieldType::Alpha},
    {"Telefon3", PxFieldType::Alpha},
    {"Fax", PxFieldType::Alpha},
    {"EMail", PxFieldType::Alpha},
    {"Internet", PxFieldType::Alpha},
    {"Briefanrede", PxFieldType::Alpha},
    {"Gruppe", PxFieldType::Alpha},
    {"Seit", PxFieldType::Date},
    {"Geburtstag", PxFieldType::Date},
    {"Bankeinzug", PxFieldType::Alpha},
    {"Mahnsperre", PxFieldType::Alpha},
    {"Auftragssperre", PxFieldType::Alpha},
    {"Serienbriefsperre", PxFieldType::Alpha},
    {"Bank", PxFieldType::Alpha},
    {"BLZ", PxFieldType::Alpha},
    {"BankKtoNr", PxFieldType::Alpha},
    {"Zahlungin", PxFieldType::Short},
    {"Skonto", PxFieldType::Number},
    {"Zahlbedingungen", PxFieldType::Memo},
    {"Umsatz", PxFieldType::Currency},
    {"Bemerkung", PxFieldType::Memo},
};
// Parallel to kAddressFields by index, 32 entries each. A size of 0 is given to the date, short,
// number and currency fields, whose width the type fixes.
const int kAddressSizes[] = {8,  25, 40, 30, 50, 50, 40, 3, 9,  40, 30, 30, 30, 30, 70, 50,
                             45, 80, 0,  0,  1,  1,  1,  1, 30, 9,  11, 0,  0,  20, 0,  20};

// The customers flag adds VertreterNr and NrZweitadresse at the end. AddressRow must get the same
// flag so that each row has as many values as the table has fields.
TParadoxWriter AddressWriter(const std::string& file, bool customers) {
    TParadoxWriter w(file);
    for (size_t i = 0; i < kAddressFields.size(); ++i)
        w.AddField(kAddressFields[i].first, kAddressFields[i].second, kAddressSizes[i]);
    if (customers)
        w.AddField("VertreterNr", PxFieldType::Alpha, 8).AddField("NrZweitadresse", PxFieldType::Alpha, 8);
    w.SetKeyFields(1);
    return w;
}

// Values that callers set before AddressRow. An empty phone1 or fax is filled in randomly there,
// and bankeinzug and mahnsperre default to "N".
struct Address {
    std::string nr, anrede, name, vorname, name2, gruppe, conditions, bankeinzug = "N", mahnsperre = "N";
    std::string vertreter, zweit, phone1, fax;
};

std::vector<V> AddressRow(Gen& g, const Address& a, bool customers) {
    // One town is drawn per row, so postcode, town name and area code always agree with each
    // other.
    const Town& town = kTowns[g.Int(0, static_cast<int>(std::size(kTowns)) - 1)];
    // A preset number is kept; otherwise the area code gives, for example, "(0761) 123-45".
    std::string phone1 = a.phone1.empty()
                             ? std::string("(") + town.vorwahl + ") " + g.Digits(3) + "-" + g.Digits(2)
                             : a.phone1;
    // The fax chance is only drawn when no fax is preset.
    std::string fax = a.fax.empty() && g.Chance(40) ? std::string(town.vorwahl) + "/" + g.Digits(5) : a.fax;
    std::string mailName = a.vorname.empty() ? "info" : a.vorname.substr(0, 1);
    // Values follow kAddressFields: Name3 and Telefon3 stay empty, Land is always "D", and
    // Serienbriefsperre is a lower-case "j" or empty.
    std::vector<V> r = {
        T(a.nr),
        T(a.anrede),
        T(a.name),
        T(a.vorname),
        T(a.name2),
        V(""),
        T(std::string(g.Pick(kStreets)) + " " + std::to_string(g.Int(1, 120))),
        V("D"),
        V(town.plz),
        T(town.ort),
        T(phone1),
        V(g.Chance(20) ? "0171 " + g.Digits(7) : ""),
        V(""),
        T(fax),
        V(g.Chance(70) ? mailName + "." + std::to_string(g.Int(1, 999)) + "@Beispiel.DE" : ""),
        V(g.Chance(30) ? "www.beispiel" + std::to_string(g.Int(1, 99)) + ".de" : ""),
        T(a.anrede == "Frau"   ? "Sehr geehrte Frau " + a.name
          : a.anrede == "Herr" ? "Sehr geehrter Herr " + a.name
                               : "Sehr geehrte Damen und Herren"),
        T(a.gruppe),
        V::FromDateTime(EncodeDate(g.Int(1995, 2007), g.Int(1, 12), g.Int(1, 28))),
        g.Chance(30) ? V::FromDateTime(EncodeDate(g.Int(1940, 1985), g.Int(1, 12), g.Int(1, 28))) : N,
        V(a.bankeinzug),
        V(a.mahnsperre),
        V(g.Chance(5) ? "J" : "N"),
        V(g.Chance(10) ? "j" : ""),
        T(g.Chance(50) ? "Sparkasse" : "Volksbank"),
        V(g.Digits(8)),
        V(g.Digits(10)),
        V(g.Int(0, 3) * 10),
        V(g.Chance(30) ? 2.0 : 0.0),
        T(a.conditions),
        V(g.Int(0, 2000000) / 100.0),
        V("")};
    // The two customer-only fields, matching AddressWriter(..., true).
    if (customers) {
        r.push_back(T(a.vertreter));
        r.push_back(T(a.zweit));
    }
    return r;
}

// Woman or man with equal chance; one in twenty first names gets a "Dr. " prefix.
Address Person(Gen& g, const std::string& nr) {
    Address a;
    a.nr = nr;
    bool female = g.Chance(50);
    a.anrede = female ? "Frau" : "Herr";
    a.name = g.Pick(kSurnames);
    a.vorname = female ? g.Pick(kFemale) : g.Pick(kMale);
    if (g.Chance(5))
        a.vorname = "Dr. " + a.vorname;
    return a;
}

// A company has no first name; its name joins a surname and a business kind, such as "Weber
// Elektro KG".
Address Company(Gen& g, const std::string& nr) {
    Address a;
    a.nr = nr;
    a.anrede = g.Chance(50) ? "Firma" : "Fa.";
    a.name = std::string(g.Pick(kSurnames)) + " " + g.Pick(kCompanies);
    return a;
}

// Creates the parent folders and writes the text byte for byte, since binary mode keeps "\r\n" as
// given. Throws std::runtime_error when the stream has failed after writing.
void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

} // namespace

TSampleInstallation WriteSampleInstallation(const fs::path& dir, const TSampleOptions& options) {
    TSampleInstallation inst;
    inst.WinePrefix = dir / "wine";
    fs::path c = inst.WinePrefix / "drive_c";
    inst.DataFolder = c / "ZB7" / "Daten";
    inst.MailFolder = c / "PV2" / "MailDaten";
    fs::create_directories(inst.DataFolder);
    fs::create_directories(inst.MailFolder);
    fs::create_directories(inst.WinePrefix / "dosdevices");
    std::error_code ec;
    // Removes a link left from an earlier run while ignoring errors through `ec`, because
    // create_directory_symlink fails when the path already exists. The relative target resolves
    // from dosdevices to drive_c.
    fs::remove(inst.WinePrefix / "dosdevices" / "c:", ec);
    fs::create_directory_symlink("../drive_c", inst.WinePrefix / "dosdevices" / "c:");

    // The registry and ini files the wizard reads to find the two installations.
    WriteFile(inst.WinePrefix / "system.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
              "#arch=win32\n\n"
              "[Software\\\\Velkaro\\\\ZarvoBillora\\\\7.0] 1199145600\n"
              "\"Pfad\"=\"C:\\\\ZB7\"\n\n"
              "[Software\\\\Velkaro\\\\Postiverso\\\\2.0] 1199145600\n"
              "\"Pfad\"=\"C:\\\\PV2\"\n\n");
    // The ini files use "\r\n" line ends, which WriteFile keeps.
    WriteFile(c / "ZB7" / "Zarvobil.ini",
              "[Pfade]\r\nPfadDaten=C:\\ZB7\\Daten\r\nPfadFormulare=C:\\ZB7\\Formulare\r\n");
    WriteFile(c / "PV2" / "Postiverso.ini", "[Path]\r\nData=C:\\ZB7\\Daten\r\nForms=C:\\ZB7\\Formulare\r\n"
                                            "[QRZPath]\r\nData=C:\\PV2\\MailDaten\r\n");

    Gen g(options.Seed);
    const int scale = std::max(1, options.Scale);
    // Scale 1 gives 20 customers, 3 suppliers and 3 employees; scale 10 gives 200 customers, 21
    // suppliers and 5 employees.
    const int customers = 20 * scale, suppliers = 2 * scale + 1, employees = std::max(3, scale / 5 + 3);
    std::string folder = inst.DataFolder.string();
    // Collects every table's file and record count in inst.Tables, including those written by the
    // article generator, which passes long long counts.
    auto note = [&](const std::string& file, size_t n) {
        inst.Tables.emplace_back(file, static_cast<long long>(n));
    };

    // Employees: numbers 1.. ; the sales representatives of the customers.
    TParadoxWriter mab = AddressWriter("Mitarbei.db", false);
    // Employees are numbered "1" upward, the same range from which customers draw their sales
    // representative. Employee 2 belongs to two groups.
    for (int i = 1; i <= employees; ++i) {
        Address a = Person(g, std::to_string(i));
        a.gruppe = i == 2 ? "Vertrieb;Innendienst" : "Vertrieb";
        mab.Append(AddressRow(g, a, false));
    }
    mab.Write(folder);
    note("Mitarbei.db", mab.RecordCount());

    // Customers: the awkward cases first, then generated ones with numbers 1000...
    std::vector<Address> special;
    {
        Address a = Company(g, "17");
        a.gruppe = "Stammkunden; Bau; Hochbau";
        a.conditions = "Betrag wird per Lastschrift eingezogen";
        a.vertreter = "1";
        a.zweit = "A17";
        a.anrede = "Firma";
        special.push_back(a);
        Address b = Person(g, "A17"); // a number with letters
        b.anrede = "Herr Dr.";
        b.gruppe = "VIP;vip ;Presse";
        special.push_back(b);
        Address e = Person(g, "20");
        e.anrede = "Frau";
        e.vorname = "Prof. Dr. Eva";
        e.phone1 = "+49 (761) 123/45-6";
        special.push_back(e);
        Address f = Company(g, "K-100");
        f.anrede = "Bauunternehmung"; // a salutation that is a company name
        f.name2 = "";
        f.gruppe = "Bau;BAU";
        special.push_back(f);
        Address h = Person(g, "21");
        h.anrede = "Fa.";
        h.vorname = "Dr. Hans"; // company marker with a title in the first name
        special.push_back(h);
        Address n = Person(g, ""); // a record without number
        special.push_back(n);
        // Added only on request. It goes into customerNrs with its blank, so contacts and
        // documents may also name it.
        if (options.WithDuplicateNumbers) {
            Address d = Person(g, " 1001"); // the same target number as "1001"
            special.push_back(d);
        }
    }
    TParadoxWriter kun = AddressWriter("Kunden.db", true);
    std::vector<std::string> customerNrs;
    // Special customers are written first. customerNrs gets every number that is not blank after
    // trimming, in its original spelling, so the record without a number is written but never
    // referred to.
    for (Address& a : special) {
        kun.Append(AddressRow(g, a, true));
        if (!Trim(a.nr).empty())
            customerNrs.push_back(a.nr);
    }
    for (int i = 0; i < customers; ++i) {
        std::string nr = std::to_string(1000 + i);
        // Thirty percent are companies. Sixty percent get a group, and forty percent of those get
        // a second group, which may repeat the first.
        Address a = g.Chance(30) ? Company(g, nr) : Person(g, nr);
        if (g.Chance(60)) {
            a.gruppe = g.Pick(kGroups);
            if (g.Chance(40))
                a.gruppe += std::string(";") + g.Pick(kGroups);
        }
        a.conditions = g.Pick(kConditions);
        a.bankeinzug = g.Chance(20) ? "J" : "N";
        a.mahnsperre = g.Chance(5) ? "J" : "";
        if (g.Chance(50))
            a.vertreter = std::to_string(g.Int(1, employees));
        // The second address is a generated customer number and may be the customer's own.
        if (g.Chance(5))
            a.zweit = std::to_string(1000 + g.Int(0, customers - 1));
        kun.Append(AddressRow(g, a, true));
        customerNrs.push_back(nr);
    }
    kun.Write(folder);
    note("Kunden.db", kun.RecordCount());

    TParadoxWriter lfr = AddressWriter("Liefer.db", false);
    // Suppliers are numbered "500" upward, the same numbers later handed to the article generator.
    // The first supplier gets a first name despite being a company, and odd suppliers get the
    // group "Handwerk".
    for (int i = 0; i < suppliers; ++i) {
        Address a = Company(g, std::to_string(500 + i));
        if (i == 0)
            a.vorname = "Prof. Max";
        a.gruppe = i % 2 ? "Handwerk" : "";
        lfr.Append(AddressRow(g, a, false));
    }
    lfr.Write(folder);
    note("Liefer.db", lfr.RecordCount());

    // Contact persons: about two per customer, keyed by kind, number and a running number.
    TParadoxWriter ap("Ansprech.db");
    ap.AddField("Art", PxFieldType::Alpha, 1)
        .AddField("Nr", PxFieldType::Alpha, 8)
        .AddField("Lfd", PxFieldType::Long)
        .AddField("Name", PxFieldType::Alpha, 40)
        .AddField("Vorname", PxFieldType::Alpha, 30)
        .AddField("Anrede", PxFieldType::Alpha, 25)
        .AddField("Abteilung", PxFieldType::Alpha, 40)
        .AddField("Position", PxFieldType::Alpha, 30)
        .AddField("Telefon", PxFieldType::Alpha, 30)
        .AddField("Telefon2", PxFieldType::Alpha, 30)
        .AddField("Fax", PxFieldType::Alpha, 30)
        .AddField("EMail", PxFieldType::Alpha, 60)
        .AddField("Briefanrede", PxFieldType::Alpha, 45)
        .AddField("Geburtstag", PxFieldType::Date)
        .AddField("FreiFeld01", PxFieldType::Alpha, 30)
        .AddField("Serienbriefsperre", PxFieldType::Alpha, 1)
        .AddField("Bemerkung", PxFieldType::Memo, 10)
        .SetKeyFields(3);
    const char* const departments[] = {"Einkauf", "Buchhaltung", "Geschäftsführung", "Technik", "Vertrieb"};
    int lfd = 0;
    // Customer "17" gets exactly two contact persons, every other customer 0 to 4. lfd runs across
    // all rows, so the key of kind, number and running number stays unique, and the mail
    // addresses, which use lfd, differ too.
    for (const std::string& nr : customerNrs) {
        int n = nr == "17" ? 2 : g.Int(0, 4);
        for (int k = 0; k < n; ++k) {
            Address p = Person(g, nr);
            ap.Append(
                {V("K"), T(nr), V(++lfd), T(p.name), T(p.vorname), T(p.anrede), T(g.Pick(departments)),
                 V(g.Chance(30) ? "Leiter" : ""), V("0" + g.Digits(3) + " / " + g.Digits(6)),
                 V(g.Chance(20) ? "0172-" + g.Digits(7) : ""), V(""),
                 V(g.Chance(60) ? p.vorname.substr(0, 1) + "." + std::to_string(lfd) + "@Firma.DE" : ""),
                 T(p.anrede == "Frau" ? "Sehr geehrte Frau " + p.name : "Sehr geehrter Herr " + p.name),
                 g.Chance(20) ? V::FromDateTime(EncodeDate(g.Int(1950, 1985), g.Int(1, 12), g.Int(1, 28)))
                              : N,
                 V(""), V(g.Chance(10) ? "J" : "N"), V("")});
        }
    }
    // One supplier contact person, placed after all customer rows.
    ap.Append({V("L"), V("500"), V(++lfd), T("Holz"), T("Ute"), T("Frau"), T("Verkauf"), V(""),
               V("0761 / 4711"), V(""), V(""), V(""), V(""), N, V(""), V("N"), V("")});
    ap.Write(folder);
    note("Ansprech.db", ap.RecordCount());

    // Lists only three group names; the other names used in the address group lists have no row
    // here.
    TParadoxWriter grp("Gruppen.DB");
    grp.AddField("Kurzbez", PxFieldType::Alpha, 25)
        .AddField("Bezeichnung", PxFieldType::Alpha, 60)
        .SetKeyFields(1);
    grp.Append({T("Presse"), T("Presse und Medien")});
    grp.Append({T("Stammkunden"), T("Kunden seit mehr als fünf Jahren")});
    grp.Append({T("VIP"), T("Besonders wichtige Kunden")});
    grp.Write(folder);
    note("Gruppen.DB", grp.RecordCount());

    TParadoxWriter gz("GrZuord.DB");
    gz.AddField("Nr", PxFieldType::Alpha, 8)
        .AddField("Gruppe", PxFieldType::Alpha, 25)
        .AddField("Zuordnungsdatum", PxFieldType::Date)
        .SetKeyFields(2);
    gz.Append({V("17"), V("Bau"), V::FromDateTime(EncodeDate(2005, 3, 1))}); // already in its group list
    gz.Append({V("20"), V("Newsletter"), N});                                // without a date
    gz.Append({V("99999"), V("Newsletter"), N});                             // no such customer
    // Assigns a random group to each even generated number (1000, 1002, ...), half the customers,
    // so 10 rows at scale 1. Each number appears once, so the key of number and group stays
    // unique.
    for (int i = 0; i < customers / 2; ++i)
        gz.Append({V(std::to_string(1000 + 2 * i)), T(g.Pick(kGroups)),
                   V::FromDateTime(EncodeDate(g.Int(2000, 2007), g.Int(1, 12), g.Int(1, 28)))});
    gz.Write(folder);
    note("GrZuord.DB", gz.RecordCount());

    TParadoxWriter kon("Kontakte.db");
    kon.AddField("Art", PxFieldType::Alpha, 1)
        .AddField("Nr", PxFieldType::Alpha, 8)
        .AddField("ID", PxFieldType::Long)
        .AddField("Name", PxFieldType::Alpha, 60)
        .AddField("Datum", PxFieldType::Date)
        .AddField("Zeit", PxFieldType::Time)
        .AddField("KontaktArt", PxFieldType::Alpha, 20)
        .AddField("Prioritaet", PxFieldType::Short)
        .AddField("Erledigt", PxFieldType::Alpha, 1)
        .AddField("Mitarbeiter", PxFieldType::Alpha, 3)
        .AddField("Bemerkung", PxFieldType::Memo, 20)
        .SetKeyFields(3);
    int id = 0;
    // IDs run from 1 in append order. The time falls on a quarter hour between 8 and 17 o'clock,
    // with no seconds.
    auto contact = [&](const std::string& art, const std::string& nr, const std::string& name) {
        kon.Append({V(art), T(nr), V(++id), T(name),
                    V::FromDateTime(EncodeDate(g.Int(2003, 2007), g.Int(1, 12), g.Int(1, 28))),
                    V::FromDateTime(EncodeTime(g.Int(8, 17), g.Int(0, 3) * 15, 0, 0)),
                    V(g.Pick(kContactKinds)), V(g.Int(1, 3)), V(g.Chance(70) ? "J" : "N"), V("ADM"), V("")});
    };
    contact("K", "a17", "Rückruf wegen Angebot"); // the number in other letter case
    contact("K", "4711", "Anfrage eines Unbekannten");
    contact("K", "", "Messegespräch ohne Adresse");
    contact("L", "500", "Lieferung besprochen");
    contact("X", "17", "Alte Kontaktart");
    // Three contacts per generated customer, each for a random entry of customerNrs, which the
    // special customers keep from being empty.
    for (int i = 0; i < customers * 3; ++i)
        contact("K", customerNrs[static_cast<size_t>(g.Int(0, static_cast<int>(customerNrs.size()) - 1))],
                std::string(g.Pick(kContactKinds)) + " " + std::to_string(i));
    kon.Write(folder);
    note("Kontakte.db", kon.RecordCount());

    TParadoxWriter kl("Kunlief.db");
    kl.AddField("Kundennr", PxFieldType::Alpha, 8)
        .AddField("NrZweitAdresse", PxFieldType::Alpha, 8)
        .SetKeyFields(2);
    kl.Append({V("17"), V("20")});
    kl.Append({V("17"), V("A17")});
    kl.Append({V("20"), V("99999")}); // no such delivery address
    // Pairs the first tenth of the generated customers with the last ones in reverse order: at
    // scale 1, 1000 gets 1019 and 1001 gets 1018.
    for (int i = 0; i < customers / 10; ++i)
        kl.Append({V(std::to_string(1000 + i)), V(std::to_string(1000 + customers - 1 - i))});
    kl.Write(folder);
    note("Kunlief.db", kl.RecordCount());

    // The values follow TSampleArticleInput's field order: clamped scale, seed, customer numbers,
    // supplier numbers rebuilt exactly as in Liefer.db, and employee count.
    TSampleDocuments documents = WriteSampleArticlesAndOrders(folder,
                                                              {scale, options.Seed, customerNrs,
                                                               [&] {
                                                                   std::vector<std::string> s;
                                                                   for (int i = 0; i < suppliers; ++i)
                                                                       s.push_back(std::to_string(500 + i));
                                                                   return s;
                                                               }(),
                                                               employees},
                                                              note);

    // Set on inst before the call, which receives inst as well as the folder.
    inst.FormsFolder = c / "ZB7" / "Formulare";
    WriteSampleSetupAndForms(inst, inst.FormsFolder);
    // Needs the documents returned by the article generator, so it must run after it; the
    // documents are moved, not copied.
    WriteSampleAccounts(
        folder,
        SampleAccountsOfScale(scale, std::move(documents), options.WithDuplicateNumbers, options.Seed),
        inst.Tables);

    WriteSampleMailOffice(inst, scale, options.Seed);
    inst.SourcePassword = kSampleSourcePassword;
    return inst;
}

} // namespace zbpv
