// The users step: old users into BENUTZER (merged by short name with the users already there), the
// rights catalogue for every user into BENRECHT, and the two user maps every later step filters by.

#include "dbaccess/dataset_helpers.h"
#include "mailimport/mail_import.h"
#include "mailimport/passwords.h"
#include "mailimport/rights_catalogue.h"
#include "mailimport/target_statement.h"
#include "support/ansi.h"

namespace zbpv {

namespace {

// A null field reads as empty text, so a missing value is stored as an empty string. For the name
// it later becomes kUnknownName.
std::string TextOf(const ISourceTable& t, int field) {
    Variant v = t.Value(field);
    return v.IsNull() ? std::string() : v.AsString();
}

// A null field reads as 0. The Oeffentlich column therefore turns null into PRIVAT "J".
std::int64_t IntOf(const ISourceTable& t, int field) {
    Variant v = t.Value(field);
    return v.IsNull() ? 0 : v.AsInteger();
}

// Packs the right's ident into the high 32 bits and the user into the low 32 bits. The cast
// through uint32 stops a negative value from sign-extending into the other half. For example,
// ident 3 and user 7 give 0x0000000300000007.
std::uint64_t RightKey(std::int32_t ident, std::int32_t user) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ident)) << 32) |
           static_cast<std::uint32_t>(user);
}

// "<unbekannt>" stands in for a blank name (the column may not be empty).
const char* const kUnknownName = "<unbekannt>";

} // namespace

// Handles each source row in one of two ways: it merges into an existing user with the same short
// name by adding ImportMode to its PROGRAMM bits, or it appends a new BENUTZER row. Both paths
// then add the missing rights and record the two links.
bool TdmMailImport::ImportUsers() {
    KeyProgress("");
    LnkUserImport.SetSorted(false);
    const std::string file = "VP-Benutzer.DB";
    auto src = OpenSource(pdx_.DataDir(), file);
    TSourceFields f(*src, file);
    // Every field index is resolved once, before any row is read, so the loop reads by index only.
    const int fKuerzel = f.Required("Kuerzel"), fNr = f.Required("Nr"), fName = f.Required("Name"),
              fVorname = f.Required("Vorname"), fAbteilung = f.Required("Abteilung"),
              fTelefon = f.Required("Telefon"), fFax = f.Required("Fax"), fEMail = f.Required("EMail"),
              fProtokoll = f.Required("Protokoll"), fAdmin = f.Required("Admin"),
              fPasswort = f.Required("Passwort"), fOeffentlich = f.Required("Oeffentlich");
    MaxProgress(TImportCounter::imcUser, src->RecordCount());

    // One map over the users already there and those this run appends: a short name that comes again
    // maps its number to the same user (the unique key would refuse a second row).
    struct TUser {
        std::int32_t Lfdnr;
        std::int64_t Programm;
    };
    std::unordered_map<std::string, TUser> users;
    TMailStatement existing(Connection(), "SELECT LFDNR, KUERZEL, PROGRAMM FROM BENUTZER");
    existing.ForEachRow({}, [&](const std::vector<TDbValue>& row) {
        // The map key is the exact short name, so the match is case-sensitive. For a repeated
        // short name, emplace keeps the first row, and a null PROGRAMM counts as 0.
        users.emplace(DbToText(row[1]), TUser{static_cast<std::int32_t>(DbToInt64(row[0])),
                                              IsNull(row[2]) ? 0 : DbToInt64(row[2])});
    });

    TRowInsert insert(Connection(), "BENUTZER",
                      {"LFDNR", "KUERZEL", "ISADMIN", "VORNAME", "NAME", "ABTEILUNG", "TELEFON", "FAX",
                       "EMAIL", "PASSWORT", "GEAENDERTAM", "ANGELEGTAM", "GEAENDERTVON", "ANGELEGTVON",
                       "PROTOKOLL", "LOGINVERSUCHE", "PROGRAMM", "PRIVAT"});
    ReportCut(insert);
    TMailStatement setProgram(Connection(), "UPDATE BENUTZER SET PROGRAMM = ? WHERE LFDNR = ?");
    // The NAME column's width. A value of 0 or less leaves names uncut.
    const int nameWidth = ColumnWidths(Connection(), "BENUTZER", {"NAME"}).at(0);
    long long appended = 0;

    for (src->First(); !src->Eof(); src->Next()) {
        const std::string kuerzel = TextOf(*src, fKuerzel);
        // A null number leaves the link key empty rather than "0".
        const std::string nr = src->Value(fNr).IsNull() ? std::string() : std::to_string(IntOf(*src, fNr));
        std::int32_t lfdnr;
        if (auto it = users.find(kuerzel); it != users.end()) {
            lfdnr = it->second.Lfdnr;
            // The import's bit is ORed in, and the row is written only when that adds a bit. For
            // example, with Programm 1 and ImportMode 2 the row becomes 3 and is updated; a second
            // pass finds 3 and writes nothing.
            std::int64_t program = it->second.Programm | ImportMode;
            if (program != it->second.Programm) {
                KeyProgress(kuerzel);
                setProgram.Exec({DbInt(program), DbInt(lfdnr)});
                // Keeps the map current so that a later source row with the same short name
                // neither updates nor counts again.
                it->second.Programm = program;
                BumpCounter(TImportCounter::imcUser);
            }
            AddUserRights(lfdnr, true);
        } else {
            KeyProgress(kuerzel);
            lfdnr = NextLfdnr();
            std::string name = TextOf(*src, fName);
            // Cuts the name to the column width in bytes before the blank check. For example, a
            // width of 30 keeps the first 30 bytes of a 35-byte name.
            if (nameWidth > 0 && static_cast<int>(name.size()) > nameWidth)
                name.resize(static_cast<size_t>(nameWidth));
            if (Trim(name).empty())
                name = kUnknownName;
            const TDbValue now = DateTimeToTimeStamp(Now());
            // The values follow the insert's column order. Oeffentlich 0 gives PRIVAT "J" and any
            // other value gives "N". LOGINVERSUCHE starts at 0 and PROGRAMM holds only this
            // import's bit.
            insert.Exec({DbInt(lfdnr), DbText(kuerzel), DbText(TextOf(*src, fAdmin)),
                         DbText(TextOf(*src, fVorname)), DbText(name), DbText(TextOf(*src, fAbteilung)),
                         DbText(TextOf(*src, fTelefon)), DbText(TextOf(*src, fFax)),
                         DbText(TextOf(*src, fEMail)), DbText(EncodePassword(TextOf(*src, fPasswort), 0)),
                         now, DateTimeToTimeStamp(Now()), DbText("ADM"), DbText("ADM"),
                         DbText(TextOf(*src, fProtokoll)), DbInt(0), DbInt(ImportMode),
                         DbText(IntOf(*src, fOeffentlich) == 0 ? "J" : "N")});
            // Registers the new user so that a repeated short name further down the source merges
            // into it instead of inserting a second row.
            users.emplace(kuerzel, TUser{lfdnr, ImportMode});
            ++appended;
            BumpCounter(TImportCounter::imcUser);
            AddUserRights(lfdnr, false);
        }
        // Both paths reach these lines, so every source row, whether merged or appended, gets
        // links from its old number and from its short name to the target LFDNR.
        LnkUserImport.PutLink(nr, lfdnr);
        LnkUserImport2.PutLink(kuerzel, lfdnr);
    }
    if (OnRowsRead)
        OnRowsRead(file, src->RecordCount());
    src.reset();
    // Reports only the appended rows; program updates on existing users are not included.
    WrittenRows("BENUTZER", appended);
    try {
        ExecuteTargetSQL("UPDATE BENUTZER SET AKTIV = 'J' WHERE AKTIV IS NULL");
    } catch (const std::exception&) {
        // A target without the column keeps its users as they are.
    }
    EndStep();
    return true;
}

// The first call loads every (IDENT, BENUTZERLFDNR) pair of BENRECHT into rights_ and sets
// rightsLoaded_. Later calls only look up the set, which AddUserRights extends with each row it
// writes.
bool TdmMailImport::UserRightExists(std::int32_t ident, std::int32_t user) {
    if (!rightsLoaded_) {
        rights_.clear();
        TMailStatement q(Connection(), "SELECT IDENT, BENUTZERLFDNR FROM BENRECHT");
        q.ForEachRow({}, [&](const std::vector<TDbValue>& row) {
            rights_.insert(RightKey(static_cast<std::int32_t>(DbToInt64(row[0])),
                                    static_cast<std::int32_t>(DbToInt64(row[1]))));
        });
        rightsLoaded_ = true;
    }
    return rights_.count(RightKey(ident, user)) > 0;
}

void TdmMailImport::AddUserRights(std::int32_t user, bool /*skipExisting*/) {
    // Every user is checked against the rights already there, which learn each row written here: a
    // user met twice gets each right once.
    if (!rightInsert_) {
        // The insert statement is created on the first call and reused for every later user of the
        // run.
        rightInsert_ = std::make_unique<TRowInsert>(Connection(), "BENRECHT",
                                                    std::vector<std::string>{"BENUTZERLFDNR", "PROGRAMM",
                                                                             "IDENT", "PASSWORT", "SPERRE",
                                                                             "GEAENDERTAM", "GEAENDERTVON"},
                                                    true);
    }
    // All rights written in this run carry the same run timestamp.
    const TDbValue stamp = DateTimeToTimeStamp(runStamp_);
    long long written = 0;
    for (const TUserRight& r : UserRightsCatalogue()) {
        // Catalogue entries with Program 0 are never written.
        if (r.Program == 0)
            continue;
        if (UserRightExists(r.Ident, user))
            continue;
        rightInsert_->Exec({DbInt(user), DbInt(r.Program), DbInt(r.Ident), DbText(EncodePassword("", 0)),
                            DbText(UserRightLockedByDefault(r.Ident) ? "J" : "N"), stamp, DbText("ADM")});
        // Records the new pair so that a later call for the same user skips it without reading
        // BENRECHT again.
        rights_.insert(RightKey(r.Ident, user));
        ++written;
        BumpCounter(TImportCounter::imcUserRight);
    }
    WrittenRows("BENRECHT", written);
}

} // namespace zbpv
