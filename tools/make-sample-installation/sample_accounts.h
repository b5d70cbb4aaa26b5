#pragma once
// Open items, payments, the accounting journal and the tax rates of a generated installation. They refer
// to the installation's documents by one numbering rule:
//   - the i-th customer document (i from 0) has the number 100000 + i and belongs to the customer
//     1000 + i % customers;
//   - the j-th purchase document has the number 500000 + j and belongs to the supplier 500 + j % suppliers.

#include <string>
#include <utility>
#include <vector>

namespace zbpv {

std::string SampleOrderNr(int i);
std::string SamplePurchaseNr(int j);

struct TSampleAccounts {
    int Customers = 20;      // customers 1000 .. 1000 + Customers - 1
    int Suppliers = 3;       // suppliers 500 .. 500 + Suppliers - 1
    int Orders = 60;         // customer documents
    int PurchaseOrders = 10; // purchase documents
    // Every n-th generated open item, payment and journal entry names a document that does not exist.
    int OrphanEvery = 25;
    // Also the awkward rows: no number, no date, ISO-week edges, dunning levels, a supplier item of a
    // customer number, a purchase order's number in the journal.
    bool Special = true;
    // Two tax rates of the same code (the target refuses the second).
    bool DuplicateTaxRate = false;
    unsigned Seed = 4711;
};

// The counts of a generated installation of the given scale: three customer documents per customer and
// two purchase documents per supplier.
TSampleAccounts SampleAccountsOfScale(int scale, int customers, int suppliers, bool duplicates,
                                      unsigned seed);

// Writes "Offpos.db", "OffPosBe.db", "Umsatz.db", "UmsatzBe.db", "Fibu.db", "Fibuarchiv.db" and "StSatz.db"
// into `folder` and adds each with its record count to `tables`.
void WriteSampleAccounts(const std::string& folder, const TSampleAccounts& spec,
                         std::vector<std::pair<std::string, long long>>& tables);

// The same seven tables without rows (with the fields the steps need), for installations of other tests.
void WriteEmptyAccounts(const std::string& folder);

} // namespace zbpv
