// The smaller tables of the sample mail office: tasks, text blocks, letter salutations and mail rules,
// protected like the mail tables, with the awkward rows real installations have.

#include "tools/make-sample-installation/sample_mail_extras.h"
#include "tools/make-sample-installation/sample_password.h"
#include "tools/make-sample-installation/sample_values.h"

#include "support/ansi.h"
#include "support/datetime.h"
#include "tests/support/old_mail_tables.h"

#include <random>

namespace zbpv {

namespace {

using namespace sample;

// Writes 40 tasks per scale unit, keyed by their number from 1. It draws from the generator passed
// in, so its rows depend on the draws made before.
void WriteTasks(TSampleInstallation& inst, int scale, std::mt19937& rnd) {
    TParadoxWriter w = test::OldTableWriter("Aufgaben.DB", test::OldTasksLayout());
    w.SetKeyFields(1).SetPassword(kSampleSourcePassword);
    // Owners as the old program stored them: imported users, nobody, a name in other letter case and
    // one that was never a user.
    const char* const owners[] = {"EVA", "TOM", "ADM", "", "tom", "XYZ"};
    // Status codes in lower case; about a quarter of the tasks get none.
    const char* const states[] = {"nb", "ib", "e", "z"};
    const char* const priorities[] = {"A", "B", "c", ""};
    const int count = 40 * scale;
    for (int i = 1; i <= count; ++i) {
        const bool timed = rnd() % 3 != 0;
        // Hours 7 to 17 and minutes 0, 15, 30 or 45 fit the buffer. For example, draws 10 and 3
        // give "17:45", five characters plus the terminator. The time is drawn even for untimed
        // tasks, which keeps the draw sequence the same.
        char zeit[8];
        std::snprintf(zeit, sizeof zeit, "%d:%02d", 7 + static_cast<int>(rnd() % 11),
                      static_cast<int>(rnd() % 4) * 15);
        // Every task names the same firm. The second field is empty for about a third of tasks and
        // otherwise one of 1000 to 1019, and durations are multiples of 15 from 0 to 105.
        w.Append({V(i), rnd() % 3 == 0 ? N : V(std::to_string(1000 + static_cast<int>(rnd() % 20))),
                  T("Müller & Söhne"),
                  V::FromDateTime(
                      EncodeDate(2007, 1 + static_cast<int>(rnd() % 12), 1 + static_cast<int>(rnd() % 28))),
                  timed ? V(zeit) : N, V(priorities[rnd() % std::size(priorities)]),
                  V(15 * static_cast<int>(rnd() % 8)),
                  rnd() % 4 == 0 ? N : V(states[rnd() % std::size(states)]),
                  T("Rückruf zu Angebot " + std::to_string(i)), V(owners[rnd() % std::size(owners)]),
                  V(rnd() % 5 == 0 ? "J" : "N"), V("frei 1"), N, V("frei 3"),
                  rnd() % 2 == 0 ? V(1 + static_cast<int>(rnd() % 10)) : N, V(rnd() % 6 == 0 ? "EVA" : "ADM"),
                  T("Bitte Unterlagen prüfen."), T("Frau Schäfer")});
    }
    w.Write(inst.DataFolder.string());
    inst.Tables.emplace_back("Aufgaben.DB", static_cast<long long>(w.RecordCount()));
}

// Six fixed text blocks for the mail folder, including RTF with leading blanks and an upper-case
// control word, broken RTF, a block with no name and one owned by user 9.
void WriteTextBlocks(TSampleInstallation& inst) {
    TParadoxWriter w = test::OldTableWriter("Texte.DB", test::OldTextBlocksLayout());
    w.SetPassword(kSampleSourcePassword);
    struct Row {
        const char* name;
        const char* formatted;
        int user;
        V oeffentlich;
    };
    const Row rows[] = {
        {"Gruß RTF",
         "  {\\RTF1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Mit freundlichen {\\b "
         "Gr\\'fc\\'dfen}\\par}",
         2, V(1)},
        {"Angebot HTML", "<HTML><BODY><P>Anbei unser <B>Angebot</B>.</P></BODY></HTML>", 2, V(0)},
        {"Absage Text", "Sehr geehrte Damen und Herren,\r\n\r\nleider  müssen wir absagen: 5 €\r\n\tIhr Team",
         3, N},
        {"Defekt RTF", "{\\rtf1 Kaputt \\'zz}", 1, V(1)},
        {"", "Ohne Bezeichnung", 2, V(1)},
        {"Fremder Benutzer", "gehört niemandem", 9, V(1)},
    };
    // Every block shares the category, subject, closing, date and creator; only name, body, owner
    // and public flag differ.
    for (const Row& r : rows)
        w.Append({T(r.name), T("Allgemein\\Briefe"), T("Ihr Schreiben"), T(r.formatted),
                  T("Mit freundlichen Grüßen"), N, V::FromDateTime(EncodeDateTime(2007, 5, 2, 9, 30, 0, 0)),
                  V("EVA"), V(r.user), r.oeffentlich, V("N")});
    w.Write(inst.MailFolder.string());
    inst.Tables.emplace_back("Texte.DB", static_cast<long long>(w.RecordCount()));
}

// No key fields are set: "Herr" appears twice with different texts, and one row has an empty
// title.
void WriteSalutations(TSampleInstallation& inst) {
    TParadoxWriter w = test::OldTableWriter("BrAnrede.DB", test::OldSalutationsLayout());
    w.SetPassword(kSampleSourcePassword);
    const char* const rows[][2] = {{"Herr", "Sehr geehrter Herr"},
                                   {"Frau", "Sehr geehrte Frau"},
                                   {"Firma", "Sehr geehrte Damen und Herren"},
                                   {"Herr", "Lieber Herr"},
                                   {"Familie", "Liebe Familie"},
                                   {"", "Hallo"}};
    for (const auto& r : rows)
        w.Append({T(r[0]), T(r[1])});
    w.Write(inst.DataFolder.string());
    inst.Tables.emplace_back("BrAnrede.DB", static_cast<long long>(w.RecordCount()));
}

// Rules cover known and unknown fields and actions, target folders that do not exist, and a user
// outside the users table.
void WriteMailRules(TSampleInstallation& inst) {
    TParadoxWriter w = test::OldTableWriter("MailRegeln.DB", test::OldMailRulesLayout());
    w.SetPassword(kSampleSourcePassword);
    const char* const rows[][5] = {
        {"Betreff", "Rechnung", "3", "MOVE_TO", "Posteingang\\Rechnungen"},
        {"Von", "newsletter@example.com", "2", "DO_TRASH", ""},
        {"Prioritaet", "C", "2", "DELETE", "sollte verschwinden"},
        {"Text", "vertraulich", "3", "PUBLISH", ""},
        {"Vertraulichkeit", "d", "3", "NOT_PUBLISH", "privat"},
        {"An", "info@example.com", "1", "AUTORESPOND", "Danke für Ihre Nachricht."},
        {"Anlagen", "*.exe", "2", "MK_FOLLOW", "3"},
        {"Kopfzeilen", "X-Spam", "1", "MOVE_TO", "Ordner\\Den\\Es\\Nicht\\Gibt"},
        {"Unbekannt", "x", "2", "IRGENDWAS", "frei"},
        {"Betreff", "alt", "9", "DELETE", ""}, // a user that was not imported
    };
    // The third column is stored as an integer via std::stoi, which throws on a non-number; every
    // entry here is digits.
    for (const auto& r : rows)
        w.Append({T(r[0]), T(r[1]), V(std::stoi(r[2])), V(r[3]), T(r[4])});
    w.Write(inst.MailFolder.string());
    inst.Tables.emplace_back("MailRegeln.DB", static_cast<long long>(w.RecordCount()));
}

} // namespace

// The offset 13 gives the extras a generator separate from the mail tables' one; only the tasks
// draw from it, the other three tables are fixed.
void WriteSampleMailExtras(TSampleInstallation& inst, int scale, unsigned seed) {
    std::mt19937 rnd(seed + 13);
    WriteTasks(inst, scale, rnd);
    WriteTextBlocks(inst);
    WriteSalutations(inst);
    WriteMailRules(inst);
}

} // namespace zbpv
