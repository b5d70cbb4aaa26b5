#include "invoicing/period.h"

#include <string>

namespace zbpv {

TPeriod PeriodOf(TDateTime date) {
    const DateParts d = DecodeDate(date);
    return {d.year, d.month, WeekOfTheYear(date), (d.month - 1) / 3 + 1};
}

TPeriod PeriodOf(const Variant& date) {
    return PeriodOf(date.IsNull() ? TDateTime(0) : date.AsDateTime());
}

void SetPeriodColumns(ITargetDataSet& ds, std::string_view prefix, const TPeriod& period) {
    const std::string p(prefix);
    ds.SetByName(p + "JAHR", Variant(period.Year));
    ds.SetByName(p + "MONAT", Variant(period.Month));
    ds.SetByName(p + "WOCHE", Variant(period.Week));
    ds.SetByName(p + "QUARTAL", Variant(period.Quarter));
}

} // namespace zbpv
