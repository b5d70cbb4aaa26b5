// The old tasks ("Aufgaben.DB") as calendar tasks: one EVENTDETAILS row with one EVENTITEMS row each,
// linked to their customer and contact. LnkTasks maps the old numbers for the e-mails' task links.

#include "dbaccess/dataset_helpers.h"
#include "mailimport/mail_codes.h"
#include "mailimport/mail_import.h"
#include "mailimport/target_statement.h"
#include "platform/host.h"
#include "support/ansi.h"
#include "support/format_settings.h"

#include <cstdio>

namespace zbpv {

namespace {

// "h:mm" (also "hh:mm", "h:mm:ss") as hours and minutes; false for anything else.
bool ParseTaskTime(const std::string& text, int& hour, int& minute) {
    // Blanks around the text are trimmed first. %n records how far "h:m" reached, and any text
    // that follows must be exactly ":s" with nothing after it; the seconds are read and then
    // dropped. For example, "9:05:30" gives 9 and 5, while "9:05x" and "24:00" give false.
    const std::string t = Trim(text);
    int h = 0, m = 0, used = 0;
    if (std::sscanf(t.c_str(), "%d:%d%n", &h, &m, &used) != 2)
        return false;
    if (static_cast<size_t>(used) != t.size()) {
        int s = 0, more = 0;
        if (std::sscanf(t.c_str() + used, ":%d%n", &s, &more) != 1 ||
            static_cast<size_t>(used + more) != t.size())
            return false;
    }
    if (h < 0 || h > 23 || m < 0 || m > 59)
        return false;
    hour = h;
    minute = m;
    return true;
}

} // namespace

// A row is skipped when its creator, or its non-empty owner, is not a known imported user. Each
// kept row gets a new EVENTDETAILS key, which LnkTasks records under the old number, plus one
// EVENTITEMS row with the same EVENTID and links to the customer found for Nr and to the contact
// mapped from LfdNrKontakt.
void TdmMailImport::ImportTasks() {
    KeyProgress("");
    const std::string file = "Aufgaben.DB";
    if (!SourceFileExists(pdx_.DataDir(), file))
        return; // an installation that never had tasks
    auto src = OpenSource(pdx_.DataDir(), file);
    TSourceFields f(*src, file);
    const int fLfdNr = f.Required("LfdNr"), fAngelegtVon = f.Required("AngelegtVon"),
              fMitarbeiter = f.Required("Mitarbeiter"), fNr = f.Optional("Nr"), fName = f.Optional("Name"),
              fDatum = f.Optional("Datum"), fZeit = f.Optional("Zeit"),
              fPrioritaet = f.Optional("Prioritaet"), fDauer = f.Optional("Dauer"),
              fStatus = f.Optional("Status"), fBetreff = f.Optional("Betreff"),
              fPrivat = f.Optional("Privat"), fFrei1 = f.Optional("Freifeld1"),
              fFrei2 = f.Optional("Freifeld2"), fFrei3 = f.Optional("Freifeld3"),
              fKontakt = f.Optional("LfdNrKontakt"), fBemerkung = f.Optional("Bemerkung"),
              fAP = f.Optional("AP");
    MaxProgress(TImportCounter::imcTask, src->RecordCount());
    // A field absent from the source (index below 0) reads as null, so the optional fields need no
    // further checks.
    auto value = [&](int field) {
        return field < 0 ? Variant() : src->Value(field);
    };
    auto text = [&](int field) {
        Variant v = value(field);
        return v.IsNull() ? std::string() : v.AsString();
    };
    auto textOrNull = [&](int field) {
        Variant v = value(field);
        return v.IsNull() ? DbNull() : DbText(v.AsString());
    };

    // With a generated key, Exec returns the new LFDNR, which both LnkTasks and the links below
    // need.
    TRowInsert details(Connection(), "EVENTDETAILS",
                       {"EVENTID", "SUBJECT", "STARTTIME", "STARTDATE", "STARTDATETIME", "PRIVATE", "NAME",
                        "AP", "CREATEDBY", "CREATEDON", "OWNEDBY", "STATUS", "PRIORITY", "NOTES", "EVENTKIND",
                        "DURATIONMINUTES", "FREIFELD1", "FREIFELD2", "FREIFELD3"},
                       true);
    ReportCut(details);
    TRowInsert items(Connection(), "EVENTITEMS", {"EVENTID", "EVENTDATE", "ISRECURRING"}, true);
    const char sep = GlobalFormatSettings().timeSeparator;
    long long written = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        const std::string creator = text(fAngelegtVon), owner = text(fMitarbeiter);
        // Short names compare with their letter case; a task without owner belongs to nobody.
        if (LnkUserImport2.IndexOf(creator) < 0 || (!owner.empty() && LnkUserImport2.IndexOf(owner) < 0))
            continue;
        const std::string oldNr = text(fLfdNr);
        KeyProgress(oldNr);

        std::string eventId = NewGuid();
        // A GUID of 38 characters is taken as braced, and dropping its first and last characters
        // leaves the inner 36. A GUID of any other length is kept as it is.
        if (eventId.size() == 38)
            eventId = eventId.substr(1, 36);

        int hour = 0, minute = 0;
        bool hasTime = false;
        if (Variant z = value(fZeit); !z.IsNull()) {
            // An unreadable time is logged and the task gets no STARTTIME. Because ParseTaskTime
            // assigns only on success, hour and minute stay 0 for the start date-time.
            hasTime = ParseTaskTime(z.AsString(), hour, minute);
            if (!hasTime)
                LogNote(file + " " + oldNr + ": Zeit \"" + z.AsString() + "\" nicht lesbar");
        }
        char timeText[16];
        // For example, 14:30 with separator ':' gives "14:30:00". STARTTIME gets this text only
        // when hasTime is set.
        std::snprintf(timeText, sizeof timeText, "%02d%c%02d%c00", hour, sep, minute, sep);

        TDbValue startDate = DbNull(), startDateTime = DbNull();
        TDateTime day = 0;
        bool hasDate = false;
        if (Variant d = value(fDatum); !d.IsNull()) {
            // A date that cannot be converted leaves STARTDATE, STARTDATETIME and the item's
            // EVENTDATE null.
            try {
                day = DateOf(d.AsDateTime());
                hasDate = true;
                startDate = DateTimeToTimeStamp(day);
                startDateTime = DateTimeToTimeStamp(day + EncodeTime(hour, minute, 0, 0));
            } catch (const std::exception&) {
                hasDate = false;
            }
        }
        Variant dauer = value(fDauer);
        TDbValue duration = DbNull();
        // A duration that is not an integer is dropped without a note and stored as null.
        if (!dauer.IsNull()) {
            try {
                duration = DbInt(dauer.AsInteger());
            } catch (const std::exception&) {
            }
        }
        Variant status = value(fStatus);
        Variant notes = value(fBemerkung);
        // The values follow the column list above. PRIVATE is "T" only for Privat "J" in any
        // letter case, STATUS falls back to "nb" when missing, EVENTKIND is always 1, and
        // CREATEDON is the import time.
        const std::int32_t lfdnr = details.Exec(
            {DbText(eventId), textOrNull(fBetreff), hasTime ? DbText(timeText) : DbNull(), startDate,
             startDateTime, DbText(AnsiSameText(text(fPrivat), "J") ? "T" : "F"), textOrNull(fName),
             textOrNull(fAP), DbText(creator), DateTimeToTimeStamp(Now()),
             owner.empty() ? DbNull() : DbText(owner),
             DbText(status.IsNull() ? std::string("nb") : status.AsString()),
             DbText(PriorityCode(text(fPrioritaet))), notes.IsNull() ? DbNull() : DbText(notes.AsString()),
             DbInt(1), duration, textOrNull(fFrei1), textOrNull(fFrei2), textOrNull(fFrei3)});
        // The old number is keyed in its integer form, the same form used below for the
        // LnkContacts lookup.
        if (Variant nr = value(fLfdNr); !nr.IsNull())
            LnkTasks.PutLink(std::to_string(nr.AsInteger()), lfdnr);
        // The item row reuses the event's GUID and carries the date without its time, or null when
        // no date was read.
        items.Exec({DbText(eventId), hasDate ? TDbValue(DateTimeToTimeStamp(day)) : DbNull(), DbText("F")});
        ++written;

        // Both rows are in the database before the links point at them.
        IosPvLinker& linker = Linker();
        // Each link resets the shared linker first, so no value from an earlier link carries over.
        // A target of 0 writes nothing.
        auto link = [&](std::int32_t target, int kind) {
            if (target == 0)
                return;
            linker.Clear();
            linker.SetSourceLfdnr(lfdnr);
            linker.SetSourceKind(30);
            linker.SetTargetLfdnr(target);
            linker.SetTargetKind(kind);
            linker.SetText("");
            linker.AddLink();
        };
        if (!value(fNr).IsNull())
            link(LookupCustomer(text(fNr)), 10);
        if (Variant k = value(fKontakt); !k.IsNull())
            link(LnkContacts.GetLink(std::to_string(k.AsInteger())), 50);
        BumpCounter(TImportCounter::imcTask);
    }
    // The read count covers every source row, including rows skipped for unknown users, while
    // written counts only inserted tasks. Both tables get the same count because each task writes
    // one row to each.
    if (OnRowsRead)
        OnRowsRead(file, src->RecordCount());
    WrittenRows("EVENTDETAILS", written);
    WrittenRows("EVENTITEMS", written);
    EndStep();
}

} // namespace zbpv
