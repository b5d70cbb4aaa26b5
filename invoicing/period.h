#pragma once
// The period columns of a dated row (documents, positions, open items, payments): calendar year and
// month, ISO 8601 week and quarter of the date.

#include "dbaccess/dataset_helpers.h"
#include "support/datetime.h"

#include <string_view>

namespace zbpv {

struct TPeriod {
    int Year = 0, Month = 0, Week = 0, Quarter = 0;
    bool operator==(const TPeriod&) const = default;
};

// An empty date is passed as 0, the zero date 30 December 1899: 1899, 12, 52, 4.
TPeriod PeriodOf(TDateTime date);

// The period of a date value as the row holds it; null counts as the zero date.
TPeriod PeriodOf(const Variant& date);

// Writes the four columns <prefix>JAHR, <prefix>MONAT, <prefix>WOCHE, <prefix>QUARTAL ("" for documents,
// positions and open items, "ZAHL" for payments).
void SetPeriodColumns(ITargetDataSet& ds, std::string_view prefix, const TPeriod& period);

// The four columns found once, for steps that write many rows.
struct TPeriodColumns {
    TPeriodColumns(const IFieldList& ds, std::string_view prefix);
    int Year, Month, Week, Quarter;
};
void SetPeriodColumns(ITargetDataSet& ds, const TPeriodColumns& columns, const TPeriod& period);

} // namespace zbpv
