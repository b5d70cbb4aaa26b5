/*
 * Generates the accounts tables of an old installation as Paradox files: open items, payments,
 * journal and tax rates. NumberedSampleDocuments numbers the orders and purchase orders and
 * assigns each its customer or supplier. SampleAccountsOfScale packs these with the orphan
 * spacing, the duplicate flag and a seed into a TSampleAccounts. WriteSampleAccounts writes one
 * table after another into the folder and adds each file name with its record count to the
 * caller's list. Even-indexed documents get open items, odd-indexed ones payments and every
 * customer document a journal entry, with every n-th row carrying an Orphan number instead;
 * WriteEmptyAccounts writes the same files without records.
 */
#include "tools/make-sample-installation/sample_accounts.h"
#include "tools/make-sample-installation/sample_values.h"

#include "support/ansi.h"
#include "support/datetime.h"
#include "tests/support/paradox_writer.h"

#include <algorithm>
#include <initializer_list>
#include <random>

namespace zbpv {

namespace {

using namespace sample;

V Date(TDateTime d) {
    return V::FromDateTime(d);
}

V Date(int y, int m, int d) {
    return V::FromDateTime(EncodeDate(y, m, d));
}

// Deterministic random source: the same seed yields the same sequence, so a run's tables depend
// only on the seed and on the order of draws. Adding or moving a draw in WriteSampleAccounts
// shifts every value drawn after it.
class Rng {
public:
    explicit Rng(unsigned seed) : rng_(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Int(1, 100) <= percent; }
    // Whole cents from 10.00 to 5000.00.
    double Amount() { return Int(1000, 500000) / 100.0; }

private:
    std::mt19937 rng_;
};

// Document dates spread over 2003 to 2007.
TDateTime DocumentDate(int i) {
    // The offset wraps at 1825 days. For example, i = 1 gives 7919 % 1825 = 619 days after
    // 2003-01-01, and i = 0 gives that date itself.
    return EncodeDate(2003, 1, 1) + (static_cast<long long>(i) * 7919) % (5 * 365);
}

// A number no document has.
std::string Orphan(int n) {
    return std::to_string(900000 + n);
}

// The field order here must match the value order built by OpenItem. Customer tables get five
// extra date columns for the dunning dates, supplier tables none.
TParadoxWriter OpenItemWriter(const std::string& file, bool customers) {
    TParadoxWriter w(file);
    w.AddField("Auftragnr", PxFieldType::Alpha, 12)
        .AddField("Kundennr", PxFieldType::Alpha, 8)
        .AddField("Barrechnung", PxFieldType::Alpha, 1)
        .AddField("Auftragswert", PxFieldType::Number)
        .AddField("OffenerBetrag", PxFieldType::Number)
        .AddField("RgDatum", PxFieldType::Date)
        .AddField("Datum", PxFieldType::Date)
        .AddField("ZahlbarBis", PxFieldType::Date)
        .AddField("ZahlungIn", PxFieldType::Short)
        .AddField("Skonto", PxFieldType::Number)
        .AddField("SkontoBis", PxFieldType::Date)
        .AddField("Gezahlt", PxFieldType::Number)
        .AddField("Mahnstufe", PxFieldType::Short)
        .AddField("Uneinbringlich", PxFieldType::Alpha, 1)
        .AddField("Bemerkung", PxFieldType::Memo, 20);
    if (customers)
        for (int n = 1; n <= 5; ++n)
            w.AddField("MahnDatum" + std::to_string(n), PxFieldType::Date);
    return w;
}

// One open item; `dunning` holds the five dunning dates (customer items only).
std::vector<V> OpenItem(const std::string& auftrag, const std::string& kunde, V datum, double wert,
                        double offen, const char* uneinbringlich, int mahnstufe,
                        const std::vector<V>& dunning) {
    // A null date falls back to 2005-01-01 only for the derived dates (payable by, discount by);
    // RgDatum and Datum stay null.
    const TDateTime d = datum.IsNull() ? EncodeDate(2005, 1, 1) : datum.AsDateTime();
    // Barrechnung is "J" up to 1000 and "N" above. Gezahlt is the part already paid, wert - offen:
    // 238 with 100 open gives 138.
    std::vector<V> r = {T(auftrag),   T(kunde),          V(wert > 1000 ? "N" : "J"),
                        V(wert),      V(offen),          datum,
                        datum,        Date(d + 14),      V(14),
                        V(2.0),       Date(d + 10),      V(wert - offen),
                        V(mahnstufe), V(uneinbringlich), V("")};
    // The number of dunning values must equal the writer's extra columns: five for Offpos.db, an
    // empty list for OffPosBe.db.
    r.insert(r.end(), dunning.begin(), dunning.end());
    return r;
}

TParadoxWriter PaymentWriter(const std::string& file) {
    TParadoxWriter w(file);
    w.AddField("Auftragnr", PxFieldType::Alpha, 12)
        .AddField("Kundennr", PxFieldType::Alpha, 8)
        .AddField("ZahlNr", PxFieldType::Long)
        .AddField("ZahlBetrag", PxFieldType::Number)
        .AddField("ZahlDatum", PxFieldType::Date)
        .AddField("Beleg", PxFieldType::Alpha, 8)
        .AddField("ErloesKto", PxFieldType::Alpha, 6)
        .AddField("GeldKto", PxFieldType::Alpha, 6);
    return w;
}

TParadoxWriter JournalWriter(const std::string& file) {
    TParadoxWriter w(file);
    // The old tables carry a running number of their own; it must not become the key.
    w.AddField("Lfdnr", PxFieldType::Long)
        .AddField("Datum", PxFieldType::Date)
        .AddField("Auftragnr", PxFieldType::Alpha, 12)
        .AddField("Buchart", PxFieldType::Alpha, 15)
        .AddField("Beleg", PxFieldType::Alpha, 10)
        .AddField("Buchungstext", PxFieldType::Alpha, 60)
        .AddField("SollKto", PxFieldType::Alpha, 8)
        .AddField("HabenKto", PxFieldType::Alpha, 8)
        .AddField("Steuersatz", PxFieldType::Alpha, 2)
        .AddField("SteuerProzent", PxFieldType::Number)
        .AddField("SteuerBetrag", PxFieldType::Number)
        .AddField("Netto", PxFieldType::Number)
        .AddField("Brutto", PxFieldType::Number)
        .AddField("Faellig", PxFieldType::Date)
        .AddField("FibuTransAm", PxFieldType::Date)
        .AddField("FibuTransVon", PxFieldType::Alpha, 3);
    return w;
}

std::vector<V> JournalEntry(int lfdnr, TDateTime datum, const std::string& auftrag, const std::string& beleg,
                            const std::string& text, double netto, bool transferred) {
    // Tax is 19 % rounded to cents by adding 0.5 before truncating. For example, netto 10.05 gives
    // 190.95 + 0.5 = 191.45, which truncates to 191 and becomes 1.91.
    const double steuer = static_cast<double>(static_cast<long long>(netto * 19.0 + 0.5)) / 100.0;
    return {V(lfdnr),
            Date(datum),
            T(auftrag),
            T(auftrag.empty() ? "Kasse" : "Rechnung"),
            T(beleg),
            T(text),
            V("10000"),
            V("8400"),
            V("1"),
            V(19.0),
            V(steuer),
            V(netto),
            V(netto + steuer),
            Date(datum + 14),
            transferred ? Date(datum + 30) : N,
            V(transferred ? "ADM" : "")};
}

} // namespace

// The documents are taken by value and moved in, so the caller's TSampleDocuments is not touched.
// Larger scales space orphans wider (every 25th instead of every 10th), and the generator gets its
// own offset from the given seed.
TSampleAccounts SampleAccountsOfScale(int scale, TSampleDocuments documents, bool duplicates, unsigned seed) {
    TSampleAccounts s;
    s.Orders = std::move(documents.Orders);
    s.PurchaseOrders = std::move(documents.PurchaseOrders);
    s.OrphanEvery = scale > 1 ? 25 : 10;
    s.DuplicateTaxRate = duplicates;
    s.Seed = seed + 10;
    return s;
}

// Customer and supplier numbers cycle through the given counts; max(1, ...) keeps the modulo
// defined when a count is zero or negative. For example, 3 customers give orders 100000, 100001,
// 100002, 100003 the customers 1000, 1001, 1002, 1000.
TSampleDocuments NumberedSampleDocuments(int orders, int purchaseOrders, int customers, int suppliers) {
    TSampleDocuments d;
    d.Orders.reserve(static_cast<size_t>(std::max(0, orders)));
    for (int i = 0; i < orders; ++i)
        d.Orders.push_back({std::to_string(100000 + i), std::to_string(1000 + i % std::max(1, customers))});
    for (int j = 0; j < purchaseOrders; ++j)
        d.PurchaseOrders.push_back(
            {std::to_string(500000 + j), std::to_string(500 + j % std::max(1, suppliers))});
    return d;
}

// The tables are written in a fixed order, each with its own record count appended to tables.
// Orphan numbers and payment numbers are counted across all tables, so none of them repeats
// between files.
void WriteSampleAccounts(const std::string& folder, const TSampleAccounts& s,
                         std::vector<std::pair<std::string, long long>>& tables) {
    Rng g(s.Seed);
    // At least 2: with 1, the test x % 1 == 0 would make every row an orphan.
    const int orphanEvery = std::max(2, s.OrphanEvery);
    int orphans = 0;
    // Writes the finished table and records its name and record count for the caller's summary.
    auto note = [&](const TParadoxWriter& w, const std::string& file) {
        w.Write(folder);
        tables.emplace_back(file, static_cast<long long>(w.RecordCount()));
    };
    const std::vector<V> noDunning = {N, N, N, N, N};
    const int orders = static_cast<int>(s.Orders.size()),
              purchases = static_cast<int>(s.PurchaseOrders.size());
    // The special rows use order(0), order(1) and purchase(0), so they are only written when those
    // documents exist.
    const bool special = s.Special && orders >= 2 && purchases >= 1;
    auto order = [&](int i) -> const TSampleDocument& {
        return s.Orders[static_cast<size_t>(i)];
    };
    auto purchase = [&](int j) -> const TSampleDocument& {
        return s.PurchaseOrders[static_cast<size_t>(j)];
    };

    // Open items of customers: every invoice not yet paid in full, every n-th one of a missing document.
    TParadoxWriter op = OpenItemWriter("Offpos.db", true);
    if (special) {
        const std::string nr = order(0).Nr, kunde = order(0).Party;
        // Several dunning dates: the highest filled one is the level (3, with the 2nd left empty).
        op.Append(OpenItem(nr, kunde, Date(2004, 12, 31), 1190, 1190, "", 0,
                           {Date(2005, 1, 20), N, Date(2005, 3, 1), N, N}));
        op.Append(OpenItem(
            nr, kunde, Date(2005, 1, 1), 238, 100, "J", 0,
            {Date(2005, 2, 1), Date(2005, 2, 15), Date(2005, 3, 1), Date(2005, 3, 15), Date(2005, 4, 1)}));
        op.Append(OpenItem(nr, kunde, Date(2008, 12, 29), 50, 50, "j", 0, noDunning)); // "j" is no "J"
        op.Append(OpenItem(nr, kunde, Date(2010, 1, 3), 60, 60, "", 0, noDunning));
        op.Append(OpenItem(nr, kunde, N, 70, 70, "", 0, noDunning));                // no date
        op.Append(OpenItem(nr, kunde, Date(1899, 6, 1), 80, 80, "", 0, noDunning)); // before 1900
        op.Append(OpenItem("", kunde, Date(2005, 5, 5), 90, 90, "", 0, noDunning)); // no number
        op.Append(OpenItem(Orphan(orphans++), kunde, Date(2005, 5, 5), 1, 1, "", 0, noDunning));
    }
    for (int i = 0; i < orders; i += 2) {
        // The index is halved because only every other document is visited. With orphanEvery 10, i
        // = 18 gives 9 % 10 == 9, so the 10th visited order becomes an orphan.
        const bool orphan = (i / 2) % orphanEvery == orphanEvery - 1;
        const TDateTime d = DocumentDate(i);
        const double wert = g.Amount();
        std::vector<V> dunning = noDunning;
        // A fifth of the items get one to three dunning dates, 30, 44 and 58 days after the
        // document date; the later slots stay null.
        for (int n = 0, levels = g.Chance(20) ? g.Int(1, 3) : 0; n < levels; ++n)
            dunning[static_cast<size_t>(n)] = Date(d + 30 + 14 * n);
        // About 30 % are half paid, and about 3 % are marked uncollectable.
        op.Append(OpenItem(orphan ? Orphan(orphans++) : order(i).Nr, order(i).Party, Date(d), wert,
                           g.Chance(30) ? wert / 2 : wert, g.Chance(3) ? "J" : "N", 0, dunning));
    }
    note(op, "Offpos.db");

    TParadoxWriter opb = OpenItemWriter("OffPosBe.db", false);
    if (special) {
        // A supplier item of a number known only as a customer (17, one of the installation's special
        // customers) keeps no address; one of a customer document's number finds no purchase document
        // and is left out.
        opb.Append(OpenItem(purchase(0).Nr, "17", Date(2006, 2, 1), 500, 500, "", 1, {}));
        opb.Append(OpenItem(order(1).Nr, purchase(0).Party, Date(2006, 2, 1), 500, 500, "", 0, {}));
    }
    for (int j = 0; j < purchases; j += 2) {
        const bool orphan = (j / 2) % orphanEvery == orphanEvery - 1;
        const double wert = g.Amount();
        opb.Append(OpenItem(orphan ? Orphan(orphans++) : purchase(j).Nr, purchase(j).Party,
                            Date(DocumentDate(j)), wert, wert, "N", g.Chance(10) ? 1 : 0, {}));
    }
    note(opb, "OffPosBe.db");

    // Payments: one for every other document, part payments for some.
    int zahlNr = 0;
    // zahlNr keeps counting into UmsatzBe.db, so payment numbers are unique over both payment
    // tables.
    TParadoxWriter um = PaymentWriter("Umsatz.db");
    if (special) {
        um.Append({T(order(1).Nr), T(order(1).Party), V(++zahlNr), V(100.0), Date(2005, 2, 15), V("K1"),
                   V("8400"), V("1200")});
        um.Append({T(order(1).Nr), V(""), V(++zahlNr), V(20.0), N, V("K2"), V("8400"), V("1000")});
        um.Append({V(""), T(order(1).Party), V(++zahlNr), V(5.0), Date(2005, 2, 16), V("K3"), V(""), V("")});
    }
    for (int i = 1; i < orders; i += 2) {
        const bool orphan = (i / 2) % orphanEvery == orphanEvery - 1;
        // The receipt number is cut to five digits so that "K" plus the number fits the
        // eight-character Beleg field. The payment date lies 5 to 40 days after the document.
        um.Append({T(orphan ? Orphan(orphans++) : order(i).Nr), T(order(i).Party), V(++zahlNr), V(g.Amount()),
                   Date(DocumentDate(i) + g.Int(5, 40)), V("K" + std::to_string(zahlNr % 100000)), V("8400"),
                   V(g.Chance(70) ? "1200" : "1000")});
    }
    note(um, "Umsatz.db");

    TParadoxWriter umb = PaymentWriter("UmsatzBe.db");
    for (int j = 1; j < purchases; j += 2) {
        const bool orphan = (j / 2) % orphanEvery == orphanEvery - 1;
        umb.Append({T(orphan ? Orphan(orphans++) : purchase(j).Nr), T(purchase(j).Party), V(++zahlNr),
                    V(g.Amount()), Date(DocumentDate(j) + g.Int(5, 40)),
                    V("L" + std::to_string(zahlNr % 100000)), V("3400"), V("1200")});
    }
    note(umb, "UmsatzBe.db");

    // Journal: one entry per customer document, the older three quarters already transferred.
    TParadoxWriter fibu = JournalWriter("Fibu.db"), archiv = JournalWriter("Fibuarchiv.db");
    int lfdnr = 0;
    if (special) {
        fibu.Append(JournalEntry(++lfdnr, EncodeDate(2007, 12, 24), "", "KA1", "Barverkauf ohne Auftrag",
                                 42.0, false));
        fibu.Append(JournalEntry(++lfdnr, EncodeDate(2007, 12, 27), purchase(0).Nr, "BE1", "Eingangsrechnung",
                                 500.0, false)); // a purchase order: no order key
    }
    for (int i = 0; i < orders; ++i) {
        const bool orphan = i % orphanEvery == orphanEvery - 1;
        // Every fourth document (i % 4 == 3) stays in Fibu.db; the others go to Fibuarchiv.db with
        // a transfer date and "ADM". The receipt "RG" plus at most seven digits fits the
        // ten-character field.
        const bool transferred = i % 4 != 3;
        const std::string nr = orphan ? Orphan(orphans++) : order(i).Nr;
        (transferred ? archiv : fibu)
            .Append(JournalEntry(++lfdnr, DocumentDate(i), nr, "RG" + std::to_string(i % 10000000),
                                 "Rechnung " + nr, g.Amount(), transferred));
    }
    note(fibu, "Fibu.db");
    note(archiv, "Fibuarchiv.db");

    TParadoxWriter st("StSatz.db");
    st.AddField("Lfdnr", PxFieldType::Long)
        .AddField("Steuersatz", PxFieldType::Alpha, 2)
        .AddField("Bezeichnung", PxFieldType::Alpha, 80)
        .AddField("Steuer", PxFieldType::Number)
        .AddField("GueltigAb", PxFieldType::Date)
        .AddField("SteuerAlt", PxFieldType::Number)
        .AddField("ErloesKto", PxFieldType::Alpha, 6)
        .AddField("KostenKto", PxFieldType::Alpha, 6)
        .AddField("VorStKto", PxFieldType::Alpha, 6)
        .AddField("UmsStKto", PxFieldType::Alpha, 6);
    st.Append({V(1), V("0"), T("Steuerfrei"), V(0.0), Date(1999, 1, 1), V(0.0), V("8100"), V("3100"), V(""),
               V("")});
    st.Append({V(2), V("1"), T("Voller Steuersatz"), V(19.0), Date(2007, 1, 1), V(16.0), V("8400"), V("3400"),
               V("1576"), V("1776")});
    st.Append({V(3), V("2"), T("Ermäßigter Steuersatz"), V(7.0), Date(1983, 7, 1), V(7.0), V("8300"),
               V("3300"), V("1571"), V("1771")});
    // With duplicates requested, a second row reuses key "1" with different rates and accounts.
    if (s.DuplicateTaxRate)
        st.Append({V(4), V("1"), T("Voller Steuersatz (doppelt)"), V(16.0), Date(1998, 4, 1), V(15.0),
                   V("8400"), V("3400"), V("1575"), V("1775")});
    note(st, "StSatz.db");
}

// Writes every accounts table with no records: only the two number columns, the five dunning date
// columns for Offpos.db, and just the key column for StSatz.db.
void WriteEmptyAccounts(const std::string& folder) {
    auto write = [&](const char* file, std::initializer_list<const char*> dates) {
        TParadoxWriter w(file);
        w.AddField("Auftragnr", PxFieldType::Alpha, 12).AddField("Kundennr", PxFieldType::Alpha, 8);
        for (const char* d : dates)
            w.AddField(d, PxFieldType::Date);
        w.Write(folder);
    };
    write("Offpos.db", {"MahnDatum1", "MahnDatum2", "MahnDatum3", "MahnDatum4", "MahnDatum5"});
    for (const char* file : {"OffPosBe.db", "Umsatz.db", "UmsatzBe.db", "Fibu.db", "Fibuarchiv.db"})
        write(file, {});
    TParadoxWriter st("StSatz.db");
    st.AddField("Steuersatz", PxFieldType::Alpha, 2);
    st.Write(folder);
}

} // namespace zbpv
