/*
 * Generates the old article, group, customer price, assembly and document tables of a sample
 * installation with German sample data, and supplies the table layouts that other code reuses for
 * empty tables. Each writer function fixes one table's fields in the order that every appended row
 * must follow. WriteSampleArticlesAndOrders draws all random values from one seeded generator, so
 * the same input and seed reproduce the same files. The article numbers it writes first are reused
 * by the customer prices and document positions, and the document numbers it returns let later
 * tables refer to documents that exist.
 */
#include "tools/make-sample-installation/sample_articles.h"
#include "tools/make-sample-installation/sample_values.h"

#include "support/ansi.h"
#include "support/datetime.h"

#include <random>

namespace zbpv {

namespace {

using namespace sample;

const char* const kArticleNames[] = {"Schraube M8 verzinkt", "Dübel 10 mm",       "Kabelkanal 2 m",
                                     "Steckdose Unterputz",  "Kupferrohr 15 mm",  "Dachlatte 3 m",
                                     "Wandfarbe weiß 10 l",  "Montagestunde",     "Anfahrt",
                                     "Silikon transparent",  "Fliese 30x30 grau", "Handwerkerstunde"};
const char* const kGroups[] = {"Befestigung", "Elektro", "Sanitär", "Holz", "Farben", "Dienstleistung"};

// Seeded random source. With the same seed and standard library it yields the same sequence, so
// adding, removing or reordering any draw below changes every value drawn after it.
class Rng {
public:
    explicit Rng(unsigned seed) : r_(seed) {}
    // Inclusive at both ends: Int(1, 3) returns 1, 2 or 3.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(r_); }
    // Succeeds with the given percentage: Chance(20) is true for draws 1 to 20 out of 1 to 100,
    // and Chance(0) is never true.
    bool Chance(int percent) { return Int(1, 100) <= percent; }
    // Returns a uniformly chosen element of a fixed-size array; the array size is taken from its
    // type, so only real arrays can be passed.
    template <class T, std::size_t K> const T& Pick(const T (&a)[K]) { return a[Int(0, K - 1)]; }

private:
    std::mt19937 r_;
};

} // namespace

// Each layout below declares its fields in the order in which appended rows must supply their
// values; SetKeyFields(n) makes the first n fields the key.
TParadoxWriter ArtGrupWriter() {
    TParadoxWriter w("ArtGrup.db");
    w.AddField("Gruppe", PxFieldType::Alpha, 32)
        .AddField("Bezeichnung", PxFieldType::Alpha, 60)
        .AddField("ErloesKto", PxFieldType::Alpha, 6)
        .SetKeyFields(1);
    return w;
}

TParadoxWriter ArtikelWriter() {
    TParadoxWriter w("Artikel.db");
    w.AddField("Artikelnr", PxFieldType::Alpha, 20)
        .AddField("Bezeichnung", PxFieldType::Alpha, 55)
        .AddField("Gruppe", PxFieldType::Alpha, 32)
        .AddField("LieferantNr", PxFieldType::Alpha, 8)
        .AddField("LetzteBestellungNr", PxFieldType::Alpha, 12)
        .AddField("EKPreis", PxFieldType::Currency)
        .AddField("VK1", PxFieldType::Currency)
        .AddField("Bestand", PxFieldType::Number)
        .AddField("BestandFuehren", PxFieldType::Alpha, 1)
        .AddField("UmsatzFuehren", PxFieldType::Alpha, 1)
        .AddField("PassiverArtikel", PxFieldType::Alpha, 1)
        .AddField("StuecklisteUebernehmen", PxFieldType::Alpha, 1)
        .AddField("HauptartikelPreiseUebern", PxFieldType::Alpha, 1)
        .AddField("Mengeneinheit", PxFieldType::Alpha, 8)
        .AddField("Text", PxFieldType::Memo, 20)
        .SetKeyFields(1);
    return w;
}

TParadoxWriter KunPreisWriter() {
    TParadoxWriter w("KunPreis.db");
    // Keyed by its first three fields, so one customer may have several rows for the same article
    // as long as VKabMen differs; the secondary index KunPreisArt covers Artikelnr.
    w.AddField("Kundennr", PxFieldType::Alpha, 8)
        .AddField("Artikelnr", PxFieldType::Alpha, 20)
        .AddField("VKabMen", PxFieldType::Number)
        .AddField("VK", PxFieldType::Currency)
        .AddField("Artikelsperre", PxFieldType::Alpha, 1)
        .SetKeyFields(3)
        .AddIndex("KunPreisArt", {"Artikelnr"}, false);
    return w;
}

TParadoxWriter ArtstlstWriter() {
    TParadoxWriter w("Artstlst.db");
    // The parent article number and the running number form the key, so one parent can list many
    // components.
    w.AddField("OArtikelNr", PxFieldType::Alpha, 20)
        .AddField("LfdNr", PxFieldType::Long)
        .AddField("ArtikelNr", PxFieldType::Alpha, 20)
        .AddField("Menge", PxFieldType::Number)
        .AddField("Sortierung", PxFieldType::Alpha, 20)
        .SetKeyFields(2);
    return w;
}

TParadoxWriter DocumentWriter(const std::string& file, bool orders) {
    TParadoxWriter w(file);
    w.AddField("Auftragnr", PxFieldType::Alpha, 12)
        .AddField("Auftragart", PxFieldType::Short)
        .AddField("Datum", PxFieldType::Date)
        .AddField("UrsprungNr", PxFieldType::Alpha, 12)
        .AddField("FortgefuehrtNr", PxFieldType::Alpha, 12)
        .AddField("Kundennr", PxFieldType::Alpha, 8)
        .AddField("Vertreternr", PxFieldType::Alpha, 8)
        .AddField("Name", PxFieldType::Alpha, 40)
        .AddField("Vorname", PxFieldType::Alpha, 30)
        .AddField("Strasse", PxFieldType::Alpha, 40)
        .AddField("PLZ", PxFieldType::Alpha, 9)
        .AddField("Ort", PxFieldType::Alpha, 40)
        .AddField("Endbetrag", PxFieldType::Currency)
        .AddField("Erledigt", PxFieldType::Alpha, 1)
        .AddField("Gebucht", PxFieldType::Alpha, 1);
    // Six one-character flags ATRTYP1 to ATRTYP6, filled with "J" or "N" by the generator.
    for (int i = 1; i <= 6; ++i)
        w.AddField("ATRTYP" + std::to_string(i), PxFieldType::Alpha, 1);
    // Only the orders table gets this field, so rows for orders must carry one more value than
    // rows for purchase documents.
    if (orders)
        w.AddField("NrZweitAdresse", PxFieldType::Alpha, 8);
    w.SetKeyFields(1);
    return w;
}

TParadoxWriter PositionWriter(const std::string& file) {
    TParadoxWriter w(file);
    // Keyed by document number and position, so positions of one document must have distinct
    // numbers.
    w.AddField("Auftragnr", PxFieldType::Alpha, 12)
        .AddField("Pos", PxFieldType::Long)
        .AddField("Artikelnr", PxFieldType::Alpha, 20)
        .AddField("Bezeichnung", PxFieldType::Alpha, 55)
        .AddField("Menge", PxFieldType::Number)
        .AddField("EPreis", PxFieldType::Currency)
        .SetKeyFields(2);
    return w;
}

// Writes every layout without rows, for tests that need the tables but no data.
void WriteEmptyArticlesAndOrders(const std::string& folder) {
    for (const TParadoxWriter& w : {ArtGrupWriter(), ArtikelWriter(), KunPreisWriter(), ArtstlstWriter(),
                                    DocumentWriter("Auftrag.db", true), PositionWriter("AtrPos.db"),
                                    DocumentWriter("Bestell.db", false), PositionWriter("BestPos.db")})
        w.Write(folder);
}

TSampleDocuments
WriteSampleArticlesAndOrders(const std::string& folder, const TSampleArticleInput& in,
                             const std::function<void(const std::string&, long long)>& note) {
    // The offset gives this generator a different stream from one seeded with the bare seed while
    // staying reproducible.
    Rng g(in.Seed + 15);
    TSampleDocuments written;
    // A scale below 1 counts as 1. At scale 2 this gives 60 generated articles, 80 orders and 20
    // purchase documents.
    const int scale = std::max(1, in.Scale);
    const int articles = 30 * scale, orders = 40 * scale, purchases = 10 * scale;
    // Both lambdas return an empty number when their list is empty and only draw otherwise, so
    // documents may name no party.
    auto customer = [&] {
        return in.Customers.empty() ? std::string() : in.Customers[g.Int(0, in.Customers.size() - 1)];
    };
    auto supplier = [&] {
        return in.Suppliers.empty() ? std::string() : in.Suppliers[g.Int(0, in.Suppliers.size() - 1)];
    };

    TParadoxWriter grp = ArtGrupWriter();
    grp.Append({T(" Befestigung"), T("Schrauben, Dübel, Nägel"), V("8400")}); // stored with a blank
    // Skipping the plain name leaves the group only in its blank-prefixed form written above.
    for (const char* name : kGroups)
        if (std::string(name) != "Befestigung")
            grp.Append({T(name), T(std::string(name) + " und Zubehör"), V("8400")});
    grp.Write(folder);
    note("ArtGrup.db", static_cast<long long>(grp.RecordCount()));

    // Articles: numbers 100.., a padded one, one with letters, an assembly.
    std::vector<std::string> numbers;
    TParadoxWriter art = ArtikelWriter();
    // The purchase price is drawn in cents from 50 to 20000 and the sales price is 1.6 times it:
    // 1250 gives 12.50 and 20.00. Stock is kept ("J") only when the stock is nonzero. Every number
    // is appended to `numbers` in write order.
    auto article = [&](const std::string& nr, const std::string& name, const std::string& gruppe,
                       const std::string& lieferant, const std::string& letzte, double bestand,
                       const char* stueckliste) {
        const int ek = g.Int(50, 20000);
        art.Append({T(nr), T(name), T(gruppe), V(lieferant), V(letzte), V(ek / 100.0), V(ek * 1.6 / 100.0),
                    V(bestand), V(bestand != 0 ? "J" : "N"), V("J"), V(g.Chance(5) ? "J" : "N"),
                    V(stueckliste), V("J"), T(g.Chance(20) ? "Std." : "Stück"),
                    T("Ausführliche Beschreibung von " + name)});
        numbers.push_back(nr);
    };
    // These three rows occupy indexes 0 to 2 of `numbers`, which the customer prices below skip.
    article("  7", "Kleinteile-Set", "befestigung", supplier(), "", 12, "N"); // padded, group in other case
    article("AB-1", "Bohrmaschine", "Werkzeug", "999", "", 3, "N");           // group only named here
    article("SET-1", "Montageset Bad", "Sanitär", supplier(), "", 0, "J");    // an assembly
    // Generated numbers start at "100". Every seventh article names a last purchase "B" + (5000 +
    // i % purchases), for example i = 14 with 10 purchases gives "B5004", which always falls
    // inside the purchase documents written below. Half the articles get a stock from -5 to 200,
    // so negative stock occurs.
    for (int i = 0; i < articles; ++i) {
        const std::string nr = std::to_string(100 + i);
        article(nr, g.Pick(kArticleNames), g.Chance(80) ? g.Pick(kGroups) : "",
                g.Chance(60) ? supplier() : "", i % 7 == 0 ? "B" + std::to_string(5000 + i % purchases) : "",
                g.Chance(50) ? g.Int(-5, 200) : 0, "N");
    }
    art.Write(folder);
    note("Artikel.db", static_cast<long long>(art.RecordCount()));

    TParadoxWriter kp = KunPreisWriter();
    // Writes at most one price per customer, and at most 20 per scale step. The article index 3 +
    // i % (numbers.size() - 3) skips the three special articles and cycles through the generated
    // ones, so i = 0 gives "100". The divisor is the generated article count, at least 30, so it
    // is never zero. VKabMen is empty on every third row, and Artikelsperre is "J" on every
    // fourth.
    for (std::size_t i = 0; i < in.Customers.size() && i < static_cast<std::size_t>(20 * scale); ++i) {
        const std::string& nr = numbers[3 + i % (numbers.size() - 3)];
        kp.Append({V(in.Customers[i]), V(nr), i % 3 == 0 ? N : V(double(1 + i % 5)),
                   V(g.Int(100, 9000) / 100.0), V(i % 4 == 0 ? "J" : "")});
    }
    kp.Append({V("99999"), V("100"), V(1.0), V(9.99), V("")}); // a customer that does not exist
    kp.Append({V("17"), V("ab-1"), V(1.0), V(19.99), V("")});  // the number in other letters
    kp.Write(folder);
    note("KunPreis.db", static_cast<long long>(kp.RecordCount()));

    TParadoxWriter st = ArtstlstWriter();
    st.Append({V("SET-1"), V(1), V("100"), V(4.0), V("A")});
    st.Append({V("SET-1"), V(2), V("    101"), V(2.0), V("B")}); // padded component number
    st.Append({V("SET-1"), V(3), V("FEHLT-9"), V(1.0), V("C")}); // a component that does not exist
    st.Write(folder);
    note("Artstlst.db", static_cast<long long>(st.RecordCount()));

    // Documents: orders "1000".., a kind-0 one, continuations, an empty date; positions with subtotals.
    auto documents = [&](const std::string& file, const std::string& posFile, bool isOrders, int count) {
        TParadoxWriter d = DocumentWriter(file, isOrders);
        TParadoxWriter p = PositionWriter(posFile);
        const int base = isOrders ? 1000 : 5000;
        const std::string prefix = isOrders ? "" : "B";
        for (int i = 0; i < count; ++i) {
            const std::string nr = prefix + std::to_string(base + i);
            int kind = isOrders ? g.Int(1, 6) : g.Int(1, 4);
            std::string flags[6] = {"N", "N", "N", "N", "N", "N"};
            // Order i = 1 becomes kind 0 with the second and fourth ATRTYP flags set; this needs
            // at least two orders, which scale 1 already gives.
            if (isOrders && i == 1) {
                kind = 0; // printed as order confirmation and invoice
                flags[1] = flags[3] = "J";
            }
            std::string origin, continued;
            // Builds chains: document 5 names "1004" as its origin and document 4 names "1005" as
            // its continuation. The last document never names a follower that does not exist.
            if (i > 0 && i % 5 == 0)
                origin = prefix + std::to_string(base + i - 1);
            if (i % 5 == 4 && i + 1 < count)
                continued = prefix + std::to_string(base + i + 1);
            if (i == 2)
                origin = nr; // its own origin
            // Document 3 gets no date. Otherwise the year cycles over three values, the month over
            // 1 to 12 and the day over 1 to 28, so every generated date is valid in every month.
            const V date = i == 3 ? N : V::FromDateTime(EncodeDate(2006 + i % 3, 1 + i % 12, 1 + i % 28));
            const std::string party = isOrders ? customer() : supplier();
            (isOrders ? written.Orders : written.PurchaseOrders).push_back({nr, party});
            // Values follow DocumentWriter's field order.
            std::vector<V> row = {
                V(nr),
                V(kind),
                date,
                V(origin),
                V(continued),
                V(party),
                V(in.Employees > 0 && g.Chance(50) ? std::to_string(g.Int(1, in.Employees)) : ""),
                T("Alt Name"),
                T(""),
                T("Alte Straße 1"),
                V("00000"),
                T("Altstadt"),
                V(g.Int(100, 500000) / 100.0),
                V(g.Chance(30) ? "1" : "0"),
                V("J")};
            // The six ATRTYP flags come after Gebucht, as in the layout.
            for (auto& f : flags)
                row.push_back(V(f));
            if (isOrders)
                row.push_back(V(g.Chance(5) && !in.Customers.empty() ? customer() : ""));
            d.Append(row);
            // One to five positions, numbered 10, 20 and so on. From the third position on, the
            // description holds a marker text instead of "Artikel <nr>", while the article number
            // is still a random one.
            const int positions = g.Int(1, 5);
            for (int k = 1; k <= positions; ++k) {
                std::string a = numbers[g.Int(0, numbers.size() - 1)];
                std::string text = "Position";
                if (k == 3)
                    text = "#ZS";
                else if (k == 4)
                    text = "#Z";
                else if (k == 5)
                    text = "#ZWB";
                // These overrides apply to the first and fifth document of both tables; the second
                // one only applies when that document has at least two positions.
                if (i == 0 && k == 1)
                    a = "UNBEKANNT"; // no such article
                if (i == 0 && k == 2)
                    a = "7"; // the padded article, unpadded
                if (i == 4 && k == 1)
                    a = "ab-1"; // letters in other case
                p.Append({V(nr), V(k * 10), T(a), T(text == "Position" ? "Artikel " + a : text),
                          V(double(g.Int(1, 20))), V(g.Int(100, 10000) / 100.0)});
            }
        }
        // Record counts are reported only after both files are written.
        d.Write(folder);
        p.Write(folder);
        note(file, static_cast<long long>(d.RecordCount()));
        note(posFile, static_cast<long long>(p.RecordCount()));
    };
    documents("Auftrag.db", "AtrPos.db", true, orders);
    documents("Bestell.db", "BestPos.db", false, purchases);
    return written;
}

} // namespace zbpv
