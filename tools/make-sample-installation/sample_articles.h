#pragma once
// The old article and document tables of a sample installation: their layouts (also used by tests
// that write small ones) and generated German sample data consistent with the addresses.

#include "tests/support/paradox_writer.h"

#include <functional>
#include <string>
#include <vector>

namespace zbpv {

// Layouts, fields in this order:
// "ArtGrup.db": Gruppe, Bezeichnung, ErloesKto.
TParadoxWriter ArtGrupWriter();
// "Artikel.db": Artikelnr, Bezeichnung, Gruppe, LieferantNr, LetzteBestellungNr, EKPreis, VK1, Bestand,
// BestandFuehren, UmsatzFuehren, PassiverArtikel, StuecklisteUebernehmen, HauptartikelPreiseUebern,
// Mengeneinheit, Text (memo).
TParadoxWriter ArtikelWriter();
// "KunPreis.db": Kundennr, Artikelnr, VKabMen, VK, Artikelsperre; keyed by customer and article, with
// the index "KunPreisArt" by article number ignoring letter case.
TParadoxWriter KunPreisWriter();
// "Artstlst.db": OArtikelNr, LfdNr, ArtikelNr, Menge, Sortierung.
TParadoxWriter ArtstlstWriter();
// "Auftrag.db" (orders) and "Bestell.db": Auftragnr, Auftragart, Datum, UrsprungNr, FortgefuehrtNr,
// Kundennr, Vertreternr, Name, Vorname, Strasse, PLZ, Ort, Endbetrag, Erledigt, Gebucht, ATRTYP1 to
// ATRTYP6, then for orders NrZweitAdresse.
TParadoxWriter DocumentWriter(const std::string& file, bool orders);
// "AtrPos.db" and "BestPos.db": Auftragnr, Pos, Artikelnr, Bezeichnung, Menge, EPreis.
TParadoxWriter PositionWriter(const std::string& file);

// The seven article and document tables without records.
void WriteEmptyArticlesAndOrders(const std::string& folder);

struct TSampleArticleInput {
    int Scale = 1;
    unsigned Seed = 4711;
    std::vector<std::string> Customers; // old numbers as written
    std::vector<std::string> Suppliers;
    int Employees = 0; // numbered 1..
};

// A document as written: its number and the customer or supplier number it names.
struct TSampleDocument {
    std::string Nr, Party;
};
struct TSampleDocuments {
    std::vector<TSampleDocument> Orders, PurchaseOrders;
};

// Writes the seven article and document tables into `folder`; `note` gets each file and its count.
// Returns the documents written, for the tables that refer to them.
TSampleDocuments WriteSampleArticlesAndOrders(const std::string& folder, const TSampleArticleInput& in,
                                              const std::function<void(const std::string&, long long)>& note);

} // namespace zbpv
