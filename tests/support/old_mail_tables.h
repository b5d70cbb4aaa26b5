#pragma once
// Layouts of old mail-office tables that tests and benchmarks write alike.

#include "tests/support/paradox_writer.h"

namespace zbpv::test {

// "VP-Benutzer.DB" with the fields the users step reads, no rows yet.
inline TParadoxWriter OldUsersWriter() {
    TParadoxWriter w("VP-Benutzer.DB");
    w.AddField("Kuerzel", PxFieldType::Alpha, 3)
        .AddField("Nr", PxFieldType::Short)
        .AddField("Name", PxFieldType::Alpha, 30)
        .AddField("Vorname", PxFieldType::Alpha, 20)
        .AddField("Abteilung", PxFieldType::Alpha, 60)
        .AddField("Telefon", PxFieldType::Alpha, 25)
        .AddField("Fax", PxFieldType::Alpha, 25)
        .AddField("EMail", PxFieldType::Alpha, 40)
        .AddField("Protokoll", PxFieldType::Alpha, 1)
        .AddField("Admin", PxFieldType::Alpha, 1)
        .AddField("Passwort", PxFieldType::Alpha, 10)
        .AddField("Oeffentlich", PxFieldType::Short);
    return w;
}

} // namespace zbpv::test
