// Text blocks ("Texte.DB") into TEXTE with their formatted text as HTML, and the letter salutations
// ("BrAnrede.DB") into BRANREDE unless they are there already.

#include "dbaccess/dataset_helpers.h"
#include "mailimport/mail_import.h"
#include "mailimport/target_statement.h"
#include "support/ansi.h"
#include "textconv/rtf_to_html.h"
#include "textconv/text_to_html.h"

namespace zbpv {

namespace {

// TextOf and ValueOf treat an absent optional field (index below 0) and a null value alike, giving
// an empty string or a database null.
std::string TextOf(const ISourceTable& t, int field) {
    if (field < 0)
        return {};
    Variant v = t.Value(field);
    return v.IsNull() ? std::string() : v.AsString();
}

TDbValue ValueOf(const ISourceTable& t, int field) {
    if (field < 0)
        return DbNull();
    Variant v = t.Value(field);
    return v.IsNull() ? DbNull() : DbText(v.AsString());
}

// Compares the prefix without regard to letter case. A string shorter than the prefix is false
// before any comparison.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}

// The unique key compares the stored text: cut to the column, trailing blanks not counted.
std::string KeyText(std::string s, int width) {
    // For example, with width 5, "Herr Dr." is cut to "Herr " and then becomes "Herr". A width of
    // 0 skips the cut but still drops trailing blanks.
    if (width > 0 && static_cast<int>(s.size()) > width)
        s.resize(static_cast<size_t>(width));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

// Only blocks whose user appears in LnkUserImport are taken, and BENUTZERLFDNR gets that user's
// mapped number.
void TdmMailImport::ImportTextBlocks() {
    KeyProgress("");
    // Without the target table, the step ends after telling the progress handler and before the
    // source is opened.
    if (!TableExists("TEXTE")) {
        if (OnKeyProgress)
            OnKeyProgress("Zieltabelle nicht gefunden!");
        return;
    }
    const std::string file = "Texte.DB";
    if (!SourceFileExists(pdx_.MailDir(), file))
        return; // an installation that never had text blocks
    auto src = OpenSource(pdx_.MailDir(), file);
    TSourceFields f(*src, file);
    const int fBezeichnung = f.Required("Bezeichnung"), fBenutzer = f.Required("Benutzer"),
              fOrdner = f.Optional("Ordner"), fBetreff = f.Optional("Betreff"),
              fFormatiert = f.Optional("TextFormatiert"), fUnformatiert = f.Optional("TextUnformatiert"),
              fAnlagen = f.Optional("Anlagen"), fGeaendertAm = f.Optional("GeaendertAm"),
              fGeaendertVon = f.Optional("GeaendertVon"), fOeffentlich = f.Optional("Oeffentlich"),
              fNurLesen = f.Optional("NurLesen");
    MaxProgress(TImportCounter::imcBoilerplate, src->RecordCount());
    TRowInsert insert(Connection(), "TEXTE",
                      {"BENUTZERLFDNR", "BEZEICHNUNG", "ORDNER", "BETREFF", "TEXTFORMATIERT",
                       "TEXTUNFORMATIERT", "ANLAGEN", "PRIVAT", "NURLESEN", "VERWENDET", "GEAENDERTAM",
                       "GEAENDERTVON"},
                      true);
    ReportCut(insert);
    long long written = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        Variant u = src->Value(fBenutzer);
        // The user number is looked up as an integer string, the same key later used to fill
        // BENUTZERLFDNR.
        if (u.IsNull() || LnkUserImport.IndexOf(std::to_string(u.AsInteger())) < 0)
            continue;
        const std::string name = TextOf(*src, fBezeichnung);
        KeyProgress(name);
        // A name of blanks only also counts as empty, since the trimmed name is tested; a name
        // that is kept is stored with its blanks.
        if (Trim(name).empty()) {
            // The column may not be empty.
            LogNote(file + ": Textbaustein ohne Bezeichnung nicht \xFC"
                           "bernommen");
            continue;
        }
        const std::string text = TextOf(*src, fFormatiert);
        TDbValue formatted = DbNull();
        // After trimming, a text starting with "{\rtf" is converted from RTF to HTML. Any other
        // text without "<HTML" (in any letter case) is converted by TextToHtml, and a text already
        // containing it stays as it is. A failed RTF conversion is logged and keeps the raw text;
        // a nonzero TextToHtml result keeps the plain text without a note.
        if (!Trim(text).empty()) {
            formatted = DbText(text);
            if (StartsWithNoCase(Trim(text), "{\\rtf")) {
                try {
                    formatted = DbText(RtfTextToHtml(text));
                } catch (const std::exception& e) {
                    LogNote(file + " \"" + name + "\": Text nicht umgewandelt (" + Utf8ToAnsi(e.what()) +
                            ")");
                }
            } else if (AnsiUpperCase(text).find("<HTML") == std::string::npos) {
                std::string html;
                if (TextToHtml(text, "Velkaro Postiverso 3.0", 10, "Arial", "iso-8859-1", html) == 0)
                    formatted = DbText(html);
            }
        }
        // A missing or unreadable change date is stored as the date-time value 0, not as null.
        TDbValue changed = DateTimeToTimeStamp(0);
        if (fGeaendertAm >= 0)
            if (Variant v = src->Value(fGeaendertAm); !v.IsNull()) {
                try {
                    changed = DateTimeToTimeStamp(v.AsDateTime());
                } catch (const std::exception&) {
                }
            }
        Variant oeffentlich = fOeffentlich < 0 ? Variant() : src->Value(fOeffentlich);
        // A block is private unless Oeffentlich is present and nonzero, so a source without that
        // column makes every block private.
        const bool privat = oeffentlich.IsNull() || oeffentlich.AsInteger() == 0;
        // VERWENDET starts at 0 for each imported block.
        insert.Exec({DbInt(LnkUserImport.GetLink(std::to_string(u.AsInteger()))), DbText(name),
                     ValueOf(*src, fOrdner), ValueOf(*src, fBetreff), formatted, ValueOf(*src, fUnformatiert),
                     ValueOf(*src, fAnlagen), DbText(privat ? "J" : "N"), ValueOf(*src, fNurLesen), DbInt(0),
                     changed, ValueOf(*src, fGeaendertVon)});
        ++written;
        BumpCounter(TImportCounter::imcBoilerplate);
    }
    if (OnRowsRead)
        OnRowsRead(file, src->RecordCount());
    WrittenRows("TEXTE", written);
    EndStep();
}

void TdmMailImport::ImportSalutations() {
    KeyProgress("");
    // Unlike the text blocks, a missing BRANREDE table ends the step without a progress message.
    if (!TableExists("BRANREDE"))
        return;
    const std::string file = "BrAnrede.DB";
    if (!SourceFileExists(pdx_.DataDir(), file))
        return;
    // width is the ANREDE column's character width, or 0 if it is not a text column, so KeyText
    // cuts each value the same way TRowInsert will.
    const int width = ColumnWidths(Connection(), "BRANREDE", {"ANREDE"}).at(0);
    // What is there and what this step adds: the unique key refuses a second row of either.
    std::unordered_set<std::string> present;
    TMailStatement existing(Connection(), "SELECT ANREDE\r\nFROM BRANREDE\r\nORDER BY ANREDE");
    // Existing rows are keyed the way the unique key compares them. A source text that differs
    // only in trailing blanks, or only beyond the width, therefore counts as already present.
    existing.ForEachRow({}, [&](const std::vector<TDbValue>& row) {
        if (!IsNull(row[0]))
            present.insert(KeyText(DbToText(row[0]), width));
    });
    auto src = OpenSource(pdx_.DataDir(), file);
    TSourceFields f(*src, file);
    const int fAnrede = f.Required("Anrede"), fBrief = f.Optional("Briefanrede");
    MaxProgress(TImportCounter::imcSalut, src->RecordCount());
    TRowInsert insert(Connection(), "BRANREDE", {"ANREDE", "BRIEFANREDE"}, true);
    ReportCut(insert);
    long long written = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        const std::string anrede = TextOf(*src, fAnrede);
        if (Trim(anrede).empty()) {
            LogNote(file + ": Anrede ohne Text nicht \xFC"
                           "bernommen");
            continue;
        }
        // insert(...).second is false for a key that already exists or was added earlier in this
        // loop, and such rows are skipped without a note. For example, "Frau " after "Frau" is a
        // duplicate.
        if (!present.insert(KeyText(anrede, width)).second)
            continue;
        KeyProgress(anrede);
        insert.Exec({DbText(anrede), ValueOf(*src, fBrief)});
        ++written;
        BumpCounter(TImportCounter::imcSalut);
    }
    if (OnRowsRead)
        OnRowsRead(file, src->RecordCount());
    WrittenRows("BRANREDE", written);
    EndStep();
}

} // namespace zbpv
