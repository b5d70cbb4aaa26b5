#pragma once
// Layouts of old mail-office tables that the sample installation, tests and benchmarks write alike:
// every field of a table with its type and size, in stored order. A test that needs only some fields
// names them, so that its rows stay short while types and sizes come from one place.

#include "tests/support/paradox_writer.h"

#include <string>
#include <string_view>
#include <vector>

namespace zbpv::test {

struct TOldField {
    const char* Name;
    PxFieldType Type;
    int Size = 0;
};
using TOldLayout = std::vector<TOldField>;

const TOldLayout& OldUsersLayout();       // "VP-Benutzer.DB"
const TOldLayout& OldAccountsLayout();    // "MailKonten.DB"
const TOldLayout& OldMailLayout();        // "MailEingang.DB", "MailGesendet.DB", … and the archives
const TOldLayout& OldTasksLayout();       // "Aufgaben.DB"
const TOldLayout& OldTextBlocksLayout();  // "Texte.DB"
const TOldLayout& OldSalutationsLayout(); // "BrAnrede.DB"
const TOldLayout& OldMailRulesLayout();   // "MailRegeln.DB"

// A writer of `file` with the fields of `layout` named in `fields`, in that order, or all of them when
// none are named; no key, no password, no rows yet. Throws std::invalid_argument for a name the layout
// lacks.
TParadoxWriter OldTableWriter(std::string file, const TOldLayout& layout,
                              const std::vector<std::string_view>& fields = {});

// "VP-Benutzer.DB" with the fields the users step reads.
TParadoxWriter OldUsersWriter();

} // namespace zbpv::test
