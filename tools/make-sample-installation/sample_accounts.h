#pragma once
// Open items, payments, the accounting journal and the tax rates of a generated installation, referring
// to the documents the installation holds.

#include "tools/make-sample-installation/sample_articles.h"

#include <string>
#include <utility>
#include <vector>

namespace zbpv {

struct TSampleAccounts {
    // The customer and purchase documents the rows refer to, with the customer or supplier each names.
    std::vector<TSampleDocument> Orders, PurchaseOrders;
    // Every n-th generated open item, payment and journal entry names a document that does not exist.
    int OrphanEvery = 25;
    // Also the awkward rows: no number, no date, ISO-week edges, dunning levels, a supplier item of a
    // customer number, a purchase order's number in the journal (they need two customer documents and
    // one purchase document).
    bool Special = true;
    // Two tax rates of the same code (the target refuses the second).
    bool DuplicateTaxRate = false;
    unsigned Seed = 4711;
};

// The accounts of a generated installation of the given scale, for the documents it wrote.
TSampleAccounts SampleAccountsOfScale(int scale, TSampleDocuments documents, bool duplicates, unsigned seed);

// Documents by one numbering rule, for installations written without the document tables: the i-th
// customer document has the number 100000 + i and names the customer 1000 + i % customers, the j-th
// purchase document 500000 + j and the supplier 500 + j % suppliers.
TSampleDocuments NumberedSampleDocuments(int orders, int purchaseOrders, int customers, int suppliers);

// Writes "Offpos.db", "OffPosBe.db", "Umsatz.db", "UmsatzBe.db", "Fibu.db", "Fibuarchiv.db" and "StSatz.db"
// into `folder` and adds each with its record count to `tables`.
void WriteSampleAccounts(const std::string& folder, const TSampleAccounts& accounts,
                         std::vector<std::pair<std::string, long long>>& tables);

// The same seven tables without rows (with the fields the steps need), for installations of other tests.
void WriteEmptyAccounts(const std::string& folder);

} // namespace zbpv
