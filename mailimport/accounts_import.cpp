// The mail accounts: old "MailKonten" into MAILKONTEN for imported users, unless an account of that
// name is there already; LnkAccounts maps every name to its row for the e-mails.

#include "dbaccess/dataset_helpers.h"
#include "mailimport/mail_import.h"
#include "mailimport/passwords.h"
#include "mailimport/target_statement.h"
#include "support/ansi.h"

namespace zbpv {

// On first use after a reset, loads every account name with its LFDNR. When a name occurs more
// than once, emplace keeps the first row in KONTONAME order. A name that is found is also linked
// to its existing row, so e-mails of that account go to it.
bool TdmMailImport::AccountExists(const std::string& name) {
    if (!accountsLoaded_) {
        accounts_.clear();
        TMailStatement q(Connection(), "SELECT LFDNR, KONTONAME\r\nFROM MAILKONTEN\r\nORDER BY KONTONAME");
        // row[0] and row[1] follow the column order of the SELECT: LFDNR, then KONTONAME.
        q.ForEachRow({}, [&](const std::vector<TDbValue>& row) {
            accounts_.emplace(DbToText(row[1]), static_cast<std::int32_t>(DbToInt64(row[0])));
        });
        accountsLoaded_ = true;
    }
    auto it = accounts_.find(name);
    if (it == accounts_.end())
        return false;
    LnkAccounts.PutLink(name, it->second);
    return true;
}

namespace {

// The columns in the order ImportAccount fills them.
const std::vector<std::string> kAccountColumns = {"LFDNR",
                                                  "BENUTZERLFDNR",
                                                  "KONTONAME",
                                                  "STANDARD",
                                                  "AKTIV",
                                                  "LFDNRORDNEREINGANG",
                                                  "NAME",
                                                  "EMAILADRESSE",
                                                  "ANTWORTADRESSE",
                                                  "EINGANGSERVER",
                                                  "EINGANGKTONAME",
                                                  "EINGANGPASSWORT",
                                                  "EINGANGAUTHTYP",
                                                  "EINGANGTYP",
                                                  "EINGANGANSCHLUSSNR",
                                                  "AUSGANGSERVER",
                                                  "AUSGANGKTONAME",
                                                  "AUSGANGPASSWORT",
                                                  "AUSGANGAUTHTYP",
                                                  "AUSGANGANSCHLUSSNR",
                                                  "VERBINDUNG",
                                                  "MAXDOWNLOADGROESSE",
                                                  "MAXDOWNLOADPRUEFEN",
                                                  "LESEKOPFWENNZUGROSS",
                                                  "LOESCHEZUGROSSEMAIL",
                                                  "NACHDOWNLOADLOESCHEN",
                                                  "NURKOPFZEILEN",
                                                  "DOWNLOADAM",
                                                  "DOWNLOADVON",
                                                  "DOWNLOADZAEHLERSESSIONS",
                                                  "DOWNLOADZAEHLEREMAILS",
                                                  "INTERNSENDEN",
                                                  "ZEITLIMIT",
                                                  "NICHTERNEUTLADEN",
                                                  "PRIVAT"};

} // namespace

void TdmMailImport::ImportAccounts() {
    // Clears the key display before the step starts.
    KeyProgress("");
    const std::string file = "MailKonten";
    auto src = OpenSource(pdx_.MailDir(), file);
    TSourceFields f(*src, file);
    // The maximum is every record, including the ones skipped below, which do not advance the
    // counter.
    MaxProgress(TImportCounter::imcMailAccounts, src->RecordCount());
    const int fUser = f.Required("Benutzer"), fName = f.Required("Kontoname");
    // Every field the accounts read must be there, whether or not an account is written.
    for (const char* field : {"Standard",
                              "Aktiv",
                              "Benutzername",
                              "EMailAdresse",
                              "AntwortAdresse",
                              "EingangServer",
                              "EingangKtoName",
                              "EingangPasswort",
                              "EingangAnschlussNr",
                              "AusgangServer",
                              "AusgangPasswort",
                              "AusgangAnschlussNr",
                              "MaxDownloadGroesse",
                              "MaxDownloadPruefen",
                              "LeseKopfWennZuGross",
                              "LoescheZuGrosseMail",
                              "NachDownloadLoeschen",
                              "DownloadAm",
                              "DownloadVon",
                              "DownloadZaehlerSessions",
                              "DownloadZaehlerEMails",
                              "InternSenden",
                              "Zeitlimit",
                              "OrdnerEingang",
                              "Verbindung"})
        f.Required(field);
    // Skips rows whose user is null or not among the imported users; LnkUserImport is looked up by
    // the user number as decimal text.
    for (src->First(); !src->Eof(); src->Next()) {
        Variant u = src->Value(fUser);
        if (u.IsNull() || LnkUserImport.IndexOf(std::to_string(u.AsInteger())) < 0)
            continue;
        Variant n = src->Value(fName);
        // A null name is treated as empty, and an empty name is still looked up and may be
        // written.
        std::string name = n.IsNull() ? std::string() : n.AsString();
        if (AccountExists(name))
            continue;
        KeyProgress(name);
        ImportAccount(*src, f);
    }
    // Reports every record of the table as read, including skipped ones.
    if (OnRowsRead)
        OnRowsRead(file, src->RecordCount());
    src.reset();
    // Drops the prepared insert; the next account written creates it again.
    accountInsert_.reset();
    // Accounts of another run may be added meanwhile: the next step asks again.
    accountsLoaded_ = false;
    accounts_.clear();
    // Runs only after the cache is cleared, so the next step starts from a fresh lookup.
    EndStep();
}

void TdmMailImport::ImportAccount(const ISourceTable& src, const TSourceFields& f) {
    // Null text becomes empty and null integers become 0; each value is fetched through the field
    // index Required gives.
    auto text = [&](const char* field) {
        Variant v = src.Value(f.Required(field));
        return v.IsNull() ? std::string() : v.AsString();
    };
    auto integer = [&](const char* field) {
        Variant v = src.Value(f.Required(field));
        return DbInt(v.IsNull() ? 0 : v.AsInteger());
    };
    // The caller has already checked that the user is not null and has a link.
    const std::int32_t user =
        LnkUserImport.GetLink(std::to_string(src.Value(f.Required("Benutzer")).AsInteger()));
    const std::string name = text("Kontoname");
    const std::string inbox = text("OrdnerEingang");
    TDbValue inboxFolder = DbNull();
    if (!inbox.empty()) {
        // The folder path is the name of the default folder kDefaultFolders[7], a backslash, and
        // the old folder name. When ResolveFolder returns 0, the column is left null.
        std::int32_t folder = ResolveFolder(std::string(kDefaultFolders[7].Name) + "\\" + inbox, user, true);
        if (folder != 0)
            inboxFolder = DbInt(folder);
    }
    // Old tables without the outgoing account name log in with the incoming one.
    int outName = f.Optional("AusgangKtoName");
    std::string outgoingName;
    if (outName >= 0) {
        Variant v = src.Value(outName);
        outgoingName = v.IsNull() ? std::string() : v.AsString();
    } else {
        outgoingName = text("EingangKtoName");
    }
    // A null DownloadAm stays at 0 and is still written as a timestamp, not as null.
    TDateTime downloadAm = 0;
    if (Variant v = src.Value(f.Required("DownloadAm")); !v.IsNull())
        downloadAm = v.AsDateTime();

    // The insert is prepared with the first account written, and ReportCut hooks its cut texts
    // into the report once.
    if (!accountInsert_) {
        accountInsert_ = std::make_unique<TRowInsert>(Connection(), "MAILKONTEN", kAccountColumns);
        ReportCut(*accountInsert_);
    }
    // LnkAccounts is given this same key after the insert, so the account's e-mails point to the
    // new row.
    const std::int32_t lfdnr = NextLfdnr();
    // The values must follow kAccountColumns position by position, 35 of each, so a new column
    // needs an entry in both lists. E-mail addresses are lower-cased and passwords are passed
    // through EncodePassword with 0. The auth types 1 and 2, "POP3", and "N", "J" and "V" are
    // fixed values.
    accountInsert_->Exec({DbInt(lfdnr),
                          DbInt(user),
                          DbText(name),
                          DbText(text("Standard")),
                          DbText(text("Aktiv")),
                          inboxFolder,
                          DbText(text("Benutzername")),
                          DbText(AnsiLowerCase(text("EMailAdresse"))),
                          DbText(AnsiLowerCase(text("AntwortAdresse"))),
                          DbText(text("EingangServer")),
                          DbText(text("EingangKtoName")),
                          DbText(EncodePassword(text("EingangPasswort"), 0)),
                          DbInt(1),
                          DbText("POP3"),
                          integer("EingangAnschlussNr"),
                          DbText(text("AusgangServer")),
                          DbText(outgoingName),
                          DbText(EncodePassword(text("AusgangPasswort"), 0)),
                          DbInt(2),
                          integer("AusgangAnschlussNr"),
                          DbText(text("Verbindung")),
                          integer("MaxDownloadGroesse"),
                          DbText(text("MaxDownloadPruefen")),
                          DbText(text("LeseKopfWennZuGross")),
                          DbText(text("LoescheZuGrosseMail")),
                          DbText(text("NachDownloadLoeschen")),
                          DbText("N"),
                          DateTimeToTimeStamp(downloadAm),
                          DbText(text("DownloadVon")),
                          integer("DownloadZaehlerSessions"),
                          integer("DownloadZaehlerEMails"),
                          DbText(text("InternSenden")),
                          integer("Zeitlimit"),
                          DbText("J"),
                          DbText("V")});
    LnkAccounts.PutLink(name, lfdnr);
    WrittenRows("MAILKONTEN", 1);
    BumpCounter(TImportCounter::imcMailAccounts);
}

} // namespace zbpv
