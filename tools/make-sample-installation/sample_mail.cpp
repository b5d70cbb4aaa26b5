/*
 * Builds the old mail office from fixed rows and one seeded generator. Users and accounts are
 * fixed lists with awkward rows. The five mail tables draw their folder, sender, priority and body
 * from the lists above. WriteSampleMailOffice writes users, accounts and the extras first, then
 * the mail tables one after another. One running number is shared across all five, so each table's
 * numbers follow the previous table's marker row. Every table gets the sample password, is written
 * to its folder and is noted with its record count in the installation's table list.
 */
#include "tools/make-sample-installation/sample_mail.h"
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

// Subject of the closing row of each mail table, whose number is the next free one. With scale 1,
// MailEingang holds mails 1 to 30 and the marker 31, and MailGesendet starts at 32.
const char* const kMarker = "Neue DS-Nr - Dieser Datensatz darf nicht gelöscht werden!";

// Folder paths as the old program stored them, with the variants real data has: letter case, a
// "Private Ordner" prefix, trailing and doubled backslashes, umlauts, the hidden folder.
const char* const kInboxFolders[] = {
    "Posteingang",
    "Posteingang\\Kunden",
    "Posteingang\\Kunden\\Müller & Söhne",
    "posteingang\\KUNDEN\\MÜLLER & SÖHNE",
    "Private Ordner\\Posteingang\\Projekte\\2007\\",
    "Posteingang\\\\Lieferanten",
    "Papierkorb",
    "\\\\hidden",
};
// Also the pool for the subject text of every mail table, not only the sent ones.
const char* const kSentFolders[] = {"Gesendet", "Gesendet\\Angebote",
                                    "Private Ordner\\Gesendet\\Angebote\\Bau", "Entwürfe"};
const char* const kOutboxFolders[] = {"Postausgang", "Postausgang\\Später"};

// Senders with what real stores hold: display names with commas and umlauts, "ß" and umlauts in the
// address, an internationalised domain, a bare address and an empty entry.
const char* const kSenders[] = {"kunde@example.com", "\"Groß, Jürgen\" <juergen.groß@example.com>",
                                "Anna Bäcker <anna@bücher.example>", "<>, service@example.com",
                                "Team: a@example.com, b@example.com;"};
// Drawn for every mail; lower case and the empty entry are kept as they were stored.
const char* const kPriorities[] = {"A", "b", "C", ""};
// Same idea as the priorities: mixed case and an empty value.
const char* const kConfidentialities[] = {"A", "B", "c", "D", ""};

// A body and the format code written beside it; format always points at a string literal and needs
// no owner.
struct TSampleBody {
    std::string text; // UTF-8
    const char* format;
};

// 60 % RTF, 30 % HTML, 10 % plain text; among them an empty RTF body, one marked "RTF" that holds
// plain text, and (once) an RTF body the converter rejects.
TSampleBody SampleBody(std::mt19937& rnd, int lfdnr, bool rejected) {
    // n is only spliced into the generated texts; the rejected body does not use it.
    const std::string n = std::to_string(lfdnr);
    // Checked before any draw, so the rejected mail consumes no random number in this function.
    if (rejected)
        return {"{\\rtf1\\ansi Defekte Kodierung \\'zz}", "RTF"};
    // Maps 0 to plain text, 1 to 3 to HTML, 4 to a mislabelled RTF and 5 to 9 to real RTF. For
    // example, a draw of 17 gives 7 and the real RTF body.
    switch (rnd() % 10) {
    case 0:
        return {"Sehr geehrte Damen und Herren,\r\n\r\nanbei Nr. " + n + ".\r\n\tMit freundlichen Grüßen",
                "TXT"};
    case 1:
    case 2:
    case 3:
        return {"<html><body><p>Hallo,</p><p>Angebot <b>" + n +
                    "</b> &ndash; 5&nbsp;&euro;</p></body></html>",
                "HTM"};
    case 4:
        // Takes a second draw, so this case shifts every later value of the run by one step; half
        // of these bodies are blanks only.
        return {rnd() % 2 ? "   " : "Nur Text, obwohl RTF: " + n, "RTF"};
    // The format code is lower case here but upper case in the other RTF cases.
    default:
        return {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Sehr geehrte Frau M\\'fcller,\\par "
                "anbei {\\b Angebot " +
                    n + "}.\\par Mit freundlichen Gr\\'fc\\'dfen\\par}",
                "rtf"};
    }
}

// One fixed user row; nr may be empty, as for GST.
struct TUserRow {
    const char* kuerzel;
    V nr;
    const char* name;
    const char* vorname;
    int oeffentlich;
};

// Writes five fixed users to the data folder. The table gets no key fields, unlike the account and
// mail tables, and it holds both EVA rows.
void WriteUsers(TSampleInstallation& inst) {
    TParadoxWriter w = test::OldTableWriter("VP-Benutzer.DB", test::OldUsersLayout());
    w.SetPassword(kSampleSourcePassword);
    const TUserRow users[] = {
        {"ADM", V(1), "Administrator", "", 1},
        {"EVA", V(2), "Schäfer", "Eva", 0},
        {"TOM", V(3), "Krüger", "Thomas", 1},
        {"EVA", V(4), "Schäfer (alt)", "Eva", 0}, // the same short name again: one user
        {"GST", N, "", "", 1},                    // no number, no name
    };
    // One time stamp fills all three date fields of every user.
    const TDateTime stamp = EncodeDateTime(2007, 11, 30, 17, 45, 0, 0);
    // Field order follows OldUsersLayout; only ADM gets J in the field after the first J, and
    // every user gets the same department and phone.
    for (const TUserRow& u : users)
        w.Append({V(u.kuerzel), u.nr, T(u.name), T(u.vorname), T("Geschäftsleitung"), V("0761 123456"), V(""),
                  V(std::string(u.kuerzel) + "@example.com"), V(u.kuerzel), V("J"),
                  V(std::string(u.kuerzel) == "ADM" ? "J" : "N"), V("pw"), V(u.oeffentlich), V(0),
                  V::FromDateTime(stamp), V::FromDateTime(stamp), V::FromDateTime(stamp), V("ADM")});
    w.Write(inst.DataFolder.string());
    inst.Tables.emplace_back("VP-Benutzer.DB", static_cast<long long>(w.RecordCount()));
}

// Four accounts keyed on their name, with addresses in mixed case. The last account names user 9,
// who is not among the users. Its last column is empty for two accounts and a two-level path for
// Thomas.
void WriteAccounts(TSampleInstallation& inst) {
    TParadoxWriter w = test::OldTableWriter("MailKonten.DB", test::OldAccountsLayout());
    w.SetKeyFields(1).SetPassword(kSampleSourcePassword);
    struct Row {
        const char* name;
        int user;
        const char* mail;
        const char* inbox;
    };
    const Row rows[] = {{"Eva Schäfer", 2, "Eva.Schaefer@Example.com", "Kunden"},
                        {"Info", 1, "INFO@example.com", ""},
                        {"Thomas", 3, "thomas@example.com", "Eingang Thomas\\Wichtig"},
                        {"Alt (Benutzer gelöscht)", 9, "alt@example.com", ""}};
    // The name fills both the first and fifth field and the address serves as login for both
    // servers; 110 and 25 are the usual POP3 and SMTP ports.
    for (const Row& r : rows)
        w.Append({T(r.name),
                  V("J"),
                  V("J"),
                  V(r.user),
                  T(r.name),
                  V(r.mail),
                  V(r.mail),
                  V("pop.example.com"),
                  V(r.mail),
                  V("geheim"),
                  V(110),
                  V("smtp.example.com"),
                  V(r.mail),
                  V("geheim"),
                  V(25),
                  V("N"),
                  N,
                  V("N"),
                  N,
                  V(5000),
                  V("J"),
                  V("J"),
                  V("N"),
                  V("N"),
                  V::FromDateTime(EncodeDateTime(2007, 12, 1, 8, 0, 0, 0)),
                  V("EVA"),
                  V(120),
                  V(4711),
                  V("N"),
                  V(60),
                  T(r.inbox),
                  V("LAN")});
    w.Write(inst.MailFolder.string());
    inst.Tables.emplace_back("MailKonten.DB", static_cast<long long>(w.RecordCount()));
}

// Every mail table shares this setup: a key on the running number, a secondary index over folder,
// user and sender, and the sample password.
TParadoxWriter MailWriter(const std::string& file) {
    TParadoxWriter w = test::OldTableWriter(file, test::OldMailLayout());
    w.SetKeyFields(1).AddIndex("SortVon", {"Ordner", "Benutzer", "Von"}).SetPassword(kSampleSourcePassword);
    return w;
}

} // namespace

void WriteSampleMailOffice(TSampleInstallation& inst, int scale, unsigned seed) {
    WriteUsers(inst);
    WriteAccounts(inst);
    // The extras use their own generator, so how many draws the tasks take does not change the
    // mails drawn below.
    WriteSampleMailExtras(inst, scale, seed);

    // rnd serves every draw below in a fixed order; reordering a field or adding a draw changes
    // all later rows for the same seed.
    std::mt19937 rnd(seed);
    // Returns a random entry of any fixed array by taking the draw modulo its size.
    auto pick = [&](auto& list) -> const char* {
        return list[rnd() % std::size(list)];
    };
    // Numbers run across all five tables, as in the old program.
    int next = 1;
    // Per-table folder list and the account name written into every mail; the archives reuse the
    // live tables' folders.
    struct TTable {
        const char* file;
        const char* const* folders;
        size_t folderCount;
        const char* account;
    };
    const TTable tables[] = {{"MailEingang.DB", kInboxFolders, std::size(kInboxFolders), "Eva Schäfer"},
                             {"MailGesendet.DB", kSentFolders, std::size(kSentFolders), "Info"},
                             {"MailAusgang.DB", kOutboxFolders, std::size(kOutboxFolders), "Thomas"},
                             {"MailEingangArchiv.DB", kInboxFolders, std::size(kInboxFolders), "Eva Schäfer"},
                             {"MailGesendetArchiv.DB", kSentFolders, std::size(kSentFolders), "Info"}};
    const int users[] = {1, 2, 3, 4, 9}; // 4 maps to EVA's first number's user, 9 was never imported
    for (const TTable& t : tables) {
        TParadoxWriter w = MailWriter(t.file);
        // Archives get 10 mails per scale unit and the others 30. For example, with scale 2 the
        // inbox holds 60 mails plus the marker row.
        const int count = (std::string(t.file).find("Archiv") != std::string::npos ? 10 : 30) * scale;
        // first is where this table's numbers begin; replies within the table and the single
        // rejected body both depend on it.
        const int first = next;
        for (int i = 0; i < count; ++i) {
            const int lfdnr = next++;
            const int user = users[rnd() % std::size(users)];
            const std::string folder = t.folders[rnd() % t.folderCount];
            // Dates fall in 2007 on days 1 to 28, so every month is valid, at hours 8 to 17.
            const TDateTime sent =
                EncodeDateTime(2007, 1 + static_cast<int>(rnd() % 12), 1 + static_cast<int>(rnd() % 28),
                               8 + static_cast<int>(rnd() % 10), static_cast<int>(rnd() % 60), 0, 0);
            // Replies to earlier mails, some of which never existed.
            V reply = i > 0 && rnd() % 4 == 0
                          ? V(rnd() % 5 == 0 ? 900000 + lfdnr : first + static_cast<int>(rnd() % i))
                          : N;
            // Origins and forwards across tables: any number of the store, earlier or later, 0 for none.
            V origin = rnd() % 6 == 0 ? V(1 + static_cast<int>(rnd() % static_cast<unsigned>(lfdnr))) : N;
            // A reply points at an earlier row of this table (for example first 32 and i 5 give 32
            // to 36) or at 900000 plus its own number. An origin lies between 1 and the mail's own
            // number inclusive. A third of forwards are 0; the rest point 1 to 20 numbers ahead,
            // possibly into a later table or past the last number written.
            V forward = rnd() % 8 == 0 ? V(rnd() % 3 == 0 ? 0 : lfdnr + 1 + static_cast<int>(rnd() % 20)) : N;
            // Only the first table has first equal to 1, so exactly one mail, number 2, gets the
            // rejected body.
            const TSampleBody body = SampleBody(rnd, lfdnr, first == 1 && i == 1);
            // A braced list evaluates left to right, so the draws inside happen in field order; a
            // reply or forward date is set only when its number is.
            w.Append({V(lfdnr),
                      V(user),
                      T(folder),
                      T(std::string(rnd() % 7 == 0 ? "  re: " : "Anfrage ") + pick(kSentFolders) + " Nr. " +
                        std::to_string(lfdnr)),
                      T(pick(kSenders)),
                      T(std::string("info@example.com; ") + pick(kSenders)),
                      rnd() % 4 == 0 ? V("buchhaltung@example.com") : N,
                      N,
                      N,
                      V::FromDateTime(sent),
                      N,
                      origin,
                      reply,
                      reply.IsNull() ? N : V::FromDateTime(sent),
                      forward,
                      forward.IsNull() ? N : V::FromDateTime(sent),
                      N,
                      N,
                      V(rnd() % 5 == 0 ? std::string("4711")
                                       : std::to_string(1000 + static_cast<int>(rnd() % 20))),
                      V("J"),
                      V(pick(kPriorities)),
                      V(pick(kConfidentialities)),
                      rnd() % 3 == 0 ? N : V(static_cast<int>(rnd() % 2)),
                      V("Received=from mx.example.com\r\n\tby pop.example.com\r\nMessage-Id=<" +
                        std::to_string(lfdnr) + ".sample@example.com>\r\nX-Mailer=Postiverso"),
                      T(body.text),
                      V(body.format),
                      V(std::to_string(rnd() % 10)),
                      V("N"),
                      rnd() % 5 == 0 ? V("C:\\Daten\\Angebot.pdf") : (rnd() % 5 == 0 ? V("  ") : N),
                      V::FromDateTime(sent),
                      V::FromDateTime(sent),
                      T(t.account),
                      rnd() % 10 == 0 ? T(rnd() % 2 ? "Gesendet\\Angebote" : "Ordner\\Gibt\\Es\\Nicht") : N,
                      N,
                      V(0),
                      rnd() % 5 == 0 ? V(1 + static_cast<int>(rnd() % 40)) : N,
                      rnd() % 5 == 0 ? V(1 + static_cast<int>(rnd() % 10)) : N});
        }
        // The row that keeps the next free number.
        w.Append({V(next++), V(1), T(kMarker), V("")});
        // Written only after the marker row, so the record count noted next includes that row.
        w.Write(inst.MailFolder.string());
        inst.Tables.emplace_back(t.file, static_cast<long long>(w.RecordCount()));
    }
}

} // namespace zbpv
