// The old mail rules ("MailRegeln.DB": one condition and one action per row) as a rule in MAILREGELN
// with its condition in MAILREGELFLT; field and action names become codes, folder paths folder keys.

#include "dbaccess/dataset_helpers.h"
#include "mailimport/mail_codes.h"
#include "mailimport/mail_import.h"
#include "mailimport/target_statement.h"
#include "support/ansi.h"

namespace zbpv {

namespace {

struct TNamedCode {
    const char* Name;
    int Code;
};

// Old action names mapped to AKTION1 codes. ImportMailRules gives 1 (move) a folder key as its
// argument, and sends 2 to 4 with no argument.
const TNamedCode kRuleActions[] = {{"MOVE_TO", 1},     {"DO_TRASH", 2},    {"DELETE", 3},   {"PUBLISH", 4},
                                   {"NOT_PUBLISH", 5}, {"AUTORESPOND", 6}, {"MK_FOLLOW", 7}};

// Old field names mapped to SCHLUESSEL codes. Codes below 256 count as header fields (HEADERFLAG
// "J"); 256 and 257 do not.
const TNamedCode kRuleKeys[] = {{"Von", 1},
                                {"An", 2},
                                {"CC", 3},
                                {"BCC", 4},
                                {"Betreff", 5},
                                {"Prioritaet", 6},
                                {"Vertraulichkeit", 7},
                                {"Kopfzeilen", 8},
                                {"Nachverfolgung", 9},
                                {"Text", 256},
                                {"Anlagen", 257}};

template <size_t N> TLinkList NameTable(const TNamedCode (&codes)[N]) {
    TLinkList list; // letter case ignored
    for (const TNamedCode& c : codes)
        list.PutLink(c.Name, c.Code);
    return list;
}

} // namespace

// Needs LnkUserImport filled by the users step, because rules of users missing from it are
// skipped. The step ends quietly when the target tables or the rules file are missing.
void TdmMailImport::ImportMailRules() {
    KeyProgress("");
    if (!TableExists("MAILREGELN") || !TableExists("MAILREGELFLT")) {
        if (OnKeyProgress)
            OnKeyProgress("Zieltabelle nicht gefunden!");
        return;
    }
    const std::string file = "MailRegeln.DB";
    if (!SourceFileExists(pdx_.MailDir(), file))
        return; // an installation that never had rules
    const TLinkList actions = NameTable(kRuleActions), keys = NameTable(kRuleKeys);
    // Every imported user starts at position 1, and each of their rules takes the next one, so a
    // user's rules get POS 1, 2, 3 in source order.
    TLinkList positions;
    for (int i = 0; i < LnkUserImport.Count(); ++i)
        positions.PutLink(LnkUserImport.Key(i), 1);

    auto src = OpenSource(pdx_.MailDir(), file);
    TSourceFields f(*src, file);
    const int fFeld = f.Required("Feld"), fWert = f.Required("Wert"), fBenutzer = f.Required("Benutzer"),
              fAktion1 = f.Required("Aktion1"), fAktion2 = f.Required("Aktion2");
    MaxProgress(TImportCounter::imcMailRules, src->RecordCount());
    auto text = [&](int field) {
        Variant v = src->Value(field);
        return v.IsNull() ? std::string() : v.AsString();
    };
    TRowInsert rules(
        Connection(), "MAILREGELN",
        {"LFDNR", "BEZEICHNUNG", "BENUTZERLFDNR", "POS", "AKTION1", "AKTION2", "HEADERFLAG", "AUSSPRUNG"});
    TRowInsert filters(Connection(), "MAILREGELFLT",
                       {"LFDNR", "REGELLFDNR", "SCHLUESSEL", "WERT", "POS", "VERKNUEPFUNG"});
    ReportCut(rules);
    ReportCut(filters);
    long long written = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        // Benutzer is read as text: a number field gives its digits, a text field its trimmed text.
        std::string userKey = Trim(text(fBenutzer));
        // When AsInteger throws, the trimmed text read above stays as the key.
        if (Variant u = src->Value(fBenutzer); !u.IsNull()) {
            try {
                userKey = std::to_string(u.AsInteger());
            } catch (const std::exception&) {
            }
        }
        // Rows of users that were not imported are dropped with no log entry.
        if (LnkUserImport.IndexOf(userKey) < 0)
            continue;
        const std::string feld = text(fFeld), wert = text(fWert), aktion2 = text(fAktion2);
        KeyProgress(feld + ";" + wert + ";" + userKey);
        const std::int32_t user = LnkUserImport.GetLink(userKey);
        int action = actions.GetLink(text(fAktion1));
        const int key = keys.GetLink(feld);

        TDbValue argument = DbText(aktion2);
        // For a move, the folder path is resolved and created for this user if needed, and its key
        // is stored as text: folder 4711 gives the argument "4711".
        if (action == 1) {
            const std::int32_t folder = ResolveFolder(aktion2, user, true);
            if (folder != 0) {
                argument = DbText(std::to_string(folder));
            } else {
                // A move into nothing: the rule is kept, without its action.
                LogNote(file + " " + feld + ";" + wert + ";" + userKey + ": Ordner \"" + aktion2 +
                        "\" nicht gefunden, Regel ohne Aktion \xFC"
                        "bernommen");
                action = 0;
                argument = DbNull();
            }
        } else if (action >= 2 && action <= 4) {
            argument = DbNull();
        }
        std::string value = wert;
        // Priority and confidentiality values are stored as codes rather than as the old texts.
        if (key == 6)
            value = PriorityCode(wert);
        else if (key == 7)
            value = ConfidentialityCode(wert);

        const int pos = positions.GetLink(userKey);
        positions.IncLink(userKey);
        // Each row takes two keys: one for the rule and one for its single condition.
        const std::int32_t rule = NextLfdnr();
        const std::int32_t filter = NextLfdnr();
        // The counter is read before BumpCounter, so the first written rule is named "Mailregel
        // 1".
        rules.Exec(
            {DbInt(rule), DbText("Mailregel " + std::to_string(Counter(TImportCounter::imcMailRules) + 1)),
             DbInt(user), DbInt(pos), DbInt(action), argument, DbText(key < 256 ? "J" : "N"), DbText("J")});
        // The single condition always has position 1 and link type "U".
        filters.Exec({DbInt(filter), DbInt(rule), DbInt(key), DbText(value), DbInt(1), DbText("U")});
        ++written;
        BumpCounter(TImportCounter::imcMailRules);
    }
    if (OnRowsRead)
        OnRowsRead(file, src->RecordCount());
    // Both tables get the same count, because each kept row writes exactly one rule and one
    // condition.
    WrittenRows("MAILREGELN", written);
    WrittenRows("MAILREGELFLT", written);
    EndStep();
}

} // namespace zbpv
