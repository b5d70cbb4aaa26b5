/*
 * Holds the field layouts of the old mail-office tables as static tables of name, type and size,
 * and turns a layout into a TParadoxWriter with the fields a caller asks for. Each layout function
 * builds its vector on the first call and returns a reference that stays valid for the rest of the
 * program. OldTableWriter looks up each requested name in a layout and adds that field to a fresh
 * writer in the caller's order. OldUsersWriter is one fixed selection of this kind for the users
 * table.
 */
#include "tests/support/old_mail_tables.h"

#include <stdexcept>

namespace zbpv::test {

const TOldLayout& OldUsersLayout() {
    // Entries without a third value take the default size 0. AddField ignores the size for fixed
    // types such as Short, Long and Timestamp. For Alpha the size is the character count, which
    // AddField requires to be 1 to 255.
    static const TOldLayout layout = {
        {"Kuerzel", PxFieldType::Alpha, 3},      {"Nr", PxFieldType::Short},
        {"Name", PxFieldType::Alpha, 30},        {"Vorname", PxFieldType::Alpha, 20},
        {"Abteilung", PxFieldType::Alpha, 60},   {"Telefon", PxFieldType::Alpha, 25},
        {"Fax", PxFieldType::Alpha, 25},         {"EMail", PxFieldType::Alpha, 40},
        {"UZeich", PxFieldType::Alpha, 10},      {"Protokoll", PxFieldType::Alpha, 1},
        {"Admin", PxFieldType::Alpha, 1},        {"Passwort", PxFieldType::Alpha, 10},
        {"Oeffentlich", PxFieldType::Short},     {"LoginVersuche", PxFieldType::Short},
        {"Login", PxFieldType::Timestamp},       {"Logout", PxFieldType::Timestamp},
        {"GeaendertAm", PxFieldType::Timestamp}, {"GeaendertVon", PxFieldType::Alpha, 3},
    };
    return layout;
}

const TOldLayout& OldAccountsLayout() {
    static const TOldLayout layout = {
        {"Kontoname", PxFieldType::Alpha, 50},
        {"Standard", PxFieldType::Alpha, 1},
        {"Aktiv", PxFieldType::Alpha, 1},
        {"Benutzer", PxFieldType::Short},
        {"Benutzername", PxFieldType::Alpha, 50},
        {"EMailAdresse", PxFieldType::Alpha, 50},
        {"AntwortAdresse", PxFieldType::Alpha, 50},
        {"EingangServer", PxFieldType::Alpha, 80},
        {"EingangKtoName", PxFieldType::Alpha, 80},
        {"EingangPasswort", PxFieldType::Alpha, 50},
        {"EingangAnschlussNr", PxFieldType::Long},
        {"AusgangServer", PxFieldType::Alpha, 80},
        {"AusgangKtoName", PxFieldType::Alpha, 80},
        {"AusgangPasswort", PxFieldType::Alpha, 50},
        {"AusgangAnschlussNr", PxFieldType::Long},
        {"AntworttextSenden", PxFieldType::Alpha, 1},
        {"AntwortText", PxFieldType::Memo, 10},
        {"Umleiten", PxFieldType::Alpha, 1},
        {"UmleitAdresse", PxFieldType::Alpha, 50},
        {"MaxDownloadGroesse", PxFieldType::Long},
        {"MaxDownloadPruefen", PxFieldType::Alpha, 1},
        {"LeseKopfWennZuGross", PxFieldType::Alpha, 1},
        {"LoescheZuGrosseMail", PxFieldType::Alpha, 1},
        {"NachDownloadLoeschen", PxFieldType::Alpha, 1},
        {"DownloadAm", PxFieldType::Timestamp},
        {"DownloadVon", PxFieldType::Alpha, 3},
        {"DownloadZaehlerSessions", PxFieldType::Long},
        {"DownloadZaehlerEMails", PxFieldType::Long},
        {"InternSenden", PxFieldType::Alpha, 1},
        {"Zeitlimit", PxFieldType::Long},
        {"OrdnerEingang", PxFieldType::Alpha, 80},
        {"Verbindung", PxFieldType::Alpha, 6},
    };
    return layout;
}

const TOldLayout& OldMailLayout() {
    // A Memo size is the leader, the part of each value kept in the record itself. AddField
    // accepts 0 to 240 and adds 10 bytes for the blob pointer, so "An" with 20 declares 30 bytes,
    // and values of up to 20 bytes never reach the blob file.
    static const TOldLayout layout = {
        {"LfdNr", PxFieldType::Long},
        {"Benutzer", PxFieldType::Short},
        {"Ordner", PxFieldType::Alpha, 80},
        {"Betreff", PxFieldType::Alpha, 255},
        {"Von", PxFieldType::Alpha, 255},
        {"An", PxFieldType::Memo, 20},
        {"CC", PxFieldType::Memo, 10},
        {"BCC", PxFieldType::Memo, 10},
        {"AntwortSendenAn", PxFieldType::Alpha, 255},
        {"GesendetAm", PxFieldType::Timestamp},
        {"SendenAm", PxFieldType::Timestamp},
        {"LfdNrUrsprung", PxFieldType::Long},
        {"LfdNrAntwort", PxFieldType::Long},
        {"DatumAntwort", PxFieldType::Timestamp},
        {"LfdNrWeiterleitung", PxFieldType::Long},
        {"DatumWeiterleitung", PxFieldType::Timestamp},
        {"LfdNrUmleitung", PxFieldType::Long},
        {"DatumUmleitung", PxFieldType::Timestamp},
        {"AdressNr", PxFieldType::Alpha, 8},
        {"Gelesen", PxFieldType::Alpha, 1},
        {"Prioritaet", PxFieldType::Alpha, 1},
        {"Vertraulichkeit", PxFieldType::Alpha, 1},
        {"Oeffentlich", PxFieldType::Short},
        {"Kopfzeilen", PxFieldType::Memo, 10},
        {"Text", PxFieldType::Memo, 10},
        {"Format", PxFieldType::Alpha, 3},
        {"Nachverfolgung", PxFieldType::Alpha, 1},
        {"Bestaetigung", PxFieldType::Alpha, 1},
        {"Anlagen", PxFieldType::Memo, 10},
        {"AngelegtAm", PxFieldType::Timestamp},
        {"GeaendertAm", PxFieldType::Timestamp},
        {"SendenUeberKto", PxFieldType::Alpha, 50},
        {"SpeichInOrdner", PxFieldType::Alpha, 80},
        {"Bemerkung", PxFieldType::Memo, 10},
        {"MailTyp", PxFieldType::Short},
        {"LfdNrAufgabe", PxFieldType::Long},
        {"LfdNrKontakt", PxFieldType::Long},
    };
    return layout;
}

const TOldLayout& OldTasksLayout() {
    static const TOldLayout layout = {
        {"LfdNr", PxFieldType::Long},          {"Nr", PxFieldType::Alpha, 8},
        {"Name", PxFieldType::Alpha, 60},      {"Datum", PxFieldType::Date},
        {"Zeit", PxFieldType::Alpha, 5},       {"Prioritaet", PxFieldType::Alpha, 1},
        {"Dauer", PxFieldType::Long},          {"Status", PxFieldType::Alpha, 2},
        {"Betreff", PxFieldType::Alpha, 75},   {"Mitarbeiter", PxFieldType::Alpha, 3},
        {"Privat", PxFieldType::Alpha, 1},     {"Freifeld1", PxFieldType::Alpha, 20},
        {"Freifeld2", PxFieldType::Alpha, 20}, {"Freifeld3", PxFieldType::Alpha, 20},
        {"LfdNrKontakt", PxFieldType::Long},   {"AngelegtVon", PxFieldType::Alpha, 3},
        {"Bemerkung", PxFieldType::Memo, 10},  {"AP", PxFieldType::Alpha, 60},
    };
    return layout;
}

const TOldLayout& OldTextBlocksLayout() {
    static const TOldLayout layout = {
        {"Bezeichnung", PxFieldType::Alpha, 80},
        {"Ordner", PxFieldType::Alpha, 80},
        {"Betreff", PxFieldType::Alpha, 255},
        {"TextFormatiert", PxFieldType::Memo, 10},
        {"TextUnformatiert", PxFieldType::Memo, 10},
        {"Anlagen", PxFieldType::Memo, 10},
        {"GeaendertAm", PxFieldType::Timestamp},
        {"GeaendertVon", PxFieldType::Alpha, 3},
        {"Benutzer", PxFieldType::Short},
        {"Oeffentlich", PxFieldType::Short},
        {"NurLesen", PxFieldType::Alpha, 1},
    };
    return layout;
}

const TOldLayout& OldSalutationsLayout() {
    static const TOldLayout layout = {{"Anrede", PxFieldType::Alpha, 25},
                                      {"Briefanrede", PxFieldType::Alpha, 60}};
    return layout;
}

const TOldLayout& OldMailRulesLayout() {
    static const TOldLayout layout = {
        {"Feld", PxFieldType::Alpha, 30},    {"Wert", PxFieldType::Alpha, 80},
        {"Benutzer", PxFieldType::Short},    {"Aktion1", PxFieldType::Alpha, 20},
        {"Aktion2", PxFieldType::Alpha, 80},
    };
    return layout;
}

TParadoxWriter OldTableWriter(std::string file, const TOldLayout& layout,
                              const std::vector<std::string_view>& fields) {
    TParadoxWriter w(file);
    // The lambda captures the writer by reference, so every field is added to the same w that is
    // returned. AddField throws for a name or size it rejects.
    auto add = [&](const TOldField& f) {
        w.AddField(f.Name, f.Type, f.Size);
    };
    // An empty selection means the whole layout, in its stored order.
    if (fields.empty())
        for (const TOldField& f : layout)
            add(f);
    // When names are given, their order, not the layout's, decides the column order of the table,
    // so rows appended later must follow it.
    for (std::string_view name : fields) {
        const TOldField* found = nullptr;
        for (const TOldField& f : layout)
            if (name == f.Name)
                found = &f;
        if (!found)
            throw std::invalid_argument(file + " hat kein Feld " + std::string(name));
        add(*found);
    }
    // The writer has fields only, with no key fields, indexes, password or rows, so callers set
    // those and append rows before writing.
    return w;
}

TParadoxWriter OldUsersWriter() {
    // Selects 12 of the 18 users fields, leaving out UZeich, LoginVersuche, Login, Logout,
    // GeaendertAm and GeaendertVon. A row for this writer holds at most 12 values in the listed
    // order, since Append rejects more values than fields.
    return OldTableWriter("VP-Benutzer.DB", OldUsersLayout(),
                          {"Kuerzel", "Nr", "Name", "Vorname", "Abteilung", "Telefon", "Fax", "EMail",
                           "Protokoll", "Admin", "Passwort", "Oeffentlich"});
}

} // namespace zbpv::test
