/*
 * Derives the period columns of a date and writes them into a target row. The columns are
 * addressed either by name on every call or by indexes that TPeriodColumns looks up once. PeriodOf
 * supplies the year, month, week and quarter values for both writers.
 */
#include "invoicing/period.h"

#include <string>

namespace zbpv {

TPeriod PeriodOf(TDateTime date) {
    const DateParts d = DecodeDate(date);
    // The quarter is derived from the month: for month 8, (8 - 1) / 3 + 1 = 3, and months 1 to 3
    // give 1. The week comes from WeekOfTheYear rather than from the decoded parts.
    return {d.year, d.month, WeekOfTheYear(date), (d.month - 1) / 3 + 1};
}

TPeriod PeriodOf(const Variant& date) {
    // A null value becomes TDateTime(0), so it still yields a full period instead of empty
    // columns.
    return PeriodOf(date.IsNull() ? TDateTime(0) : date.AsDateTime());
}

void SetPeriodColumns(ITargetDataSet& ds, std::string_view prefix, const TPeriod& period) {
    const std::string p(prefix);
    ds.SetByName(p + "JAHR", Variant(period.Year));
    ds.SetByName(p + "MONAT", Variant(period.Month));
    ds.SetByName(p + "WOCHE", Variant(period.Week));
    ds.SetByName(p + "QUARTAL", Variant(period.Quarter));
}

// Resolves the four column indexes for the given prefix once, so the index overload of
// SetPeriodColumns skips name lookups for every row.
TPeriodColumns::TPeriodColumns(const IFieldList& ds, std::string_view prefix) {
    const std::string p(prefix);
    Year = ds.FieldIndex(p + "JAHR");
    Month = ds.FieldIndex(p + "MONAT");
    Week = ds.FieldIndex(p + "WOCHE");
    Quarter = ds.FieldIndex(p + "QUARTAL");
}

void SetPeriodColumns(ITargetDataSet& ds, const TPeriodColumns& c, const TPeriod& period) {
    ds.SetValue(c.Year, Variant(period.Year));
    ds.SetValue(c.Month, Variant(period.Month));
    ds.SetValue(c.Week, Variant(period.Week));
    ds.SetValue(c.Quarter, Variant(period.Quarter));
}

} // namespace zbpv
