// The old settings ("Setup.DB", "Setup2.DB"), the print form definitions ("Formular.db") and the forms
// folder with their designer files, as an installation of an older release has them: a setting that
// moved to the second table, one the release did not have yet, designer files named in any letter case
// and entries with full paths.

#include "invoicing/setup_catalogue.h"
#include "support/ansi.h"
#include "tests/support/paradox_writer.h"
#include "tools/make-sample-installation/sample_installation.h"
#include "tools/make-sample-installation/sample_values.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace zbpv {

namespace fs = std::filesystem;

namespace {

using namespace sample;

// Settings of the release; the rest of the catalogue holds plain flags and numbers.
const std::map<std::string, V>& KnownSettings() {
    // Built once on first call; a value here is used only when its name reaches the add calls in
    // WriteSetupTables.
    static const std::map<std::string, V> values = {
        {"DezStMenge", V("2")},
        {"DezStPreis", V("2")},
        {"DezStGPreis", V("2")},
        {"AtrAGMenBuchen", V("n")},
        {"AtrABMenBuchen", V("N")},
        {"AtrLSMenBuchen", V("j")},
        {"AtrRGMenBuchen", V("J")},
        {"AtrRBMenBuchen", V("J")},
        {"AtrGSMenBuchen", V("")},
        {"BstANMenBuchen", V("n")},
        {"BstBEMenBuchen", V("j")},
        {"BstSTMenBuchen", V("N")},
        {"BstSOMenBuchen", V("N")},
        {"AtrFreiF01", V("Projekt")},
        {"AtrFreiF02", V("Kostenstelle")},
        {"KunFreiF01", V("Branche")},
        {"KunFreiF02", T("Größe")},
        {"AtrBnkAufraggeberName", T("Bau & Söhne GmbH")},
        {"AtrBnkKtoNr", V("1234567")},
        {"AtrBnkBLZ", V("68050101")},
        {"BezSteuer", V("MwSt.")},
        {"Bank1", V("Sparkasse Freiburg")},
        {"BLZ1", V("68050101")},
        {"KtoNr1", V("1234567")},
        {"Bank2", N},
        {"FensterAbsender", T("Bau & Söhne · Hauptstraße 1 · 79098 Freiburg")},
        {"Bu_Pfad", V("C:\\FIBU\\")},
        {"Bu_Aktiv", V("N")},
        {"FibuAktiv", V("N")},
        {"BLZPruefLaenge", V("8")},
        {"BankingAktiv", V("J")},
        {"LandInland", V("D")},
        {"FibuBelegMaxLaenge", V(12)},
        {"Eurokurs", V(1.95583)},
    };
    return values;
}

// Indexed by dunning level minus one, as are the fees below; level 1 has no fee.
const char* const kDunningTitles[] = {"Zahlungserinnerung", "1. Mahnung", "2. Mahnung", "3. Mahnung",
                                      "Letzte Mahnung vor Inkasso"};
const double kDunningFees[] = {0, 2.5, 5, 7.5, 10};

// Builds a one-row table whose fields are the settings. Each add call appends a field and its
// value together, so field order and value order always match.
void WriteSetupTables(const std::string& folder, TSampleInstallation& inst) {
    // Settings the older release kept in the second table, and one it did not have at all.
    const std::vector<std::string> inSetup2 = {"LandEUAusland", "EuroFibuMandantNr", "EuroFibuMandantName"};
    const std::string notYet = "DatevSachbearbeiter";

    TParadoxWriter w("Setup.DB");
    w.SetBlockSizeKb(8);
    std::vector<V> row;
    // Seeding seen with the Setup2 names and the missing setting keeps them out of Setup.DB,
    // whichever list names them later.
    std::vector<std::string> seen = inSetup2;
    seen.push_back(notYet);
    auto add = [&](const std::string& name, PxFieldType type, int size, V value) {
        // A name already added is skipped, so the first list that names a field decides its type
        // and value.
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            return;
        seen.push_back(name);
        w.AddField(name, type, size);
        row.push_back(std::move(value));
    };
    const auto& known = KnownSettings();
    // Names absent from KnownSettings fall back to the given default.
    auto value = [&](const std::string& name, V fallback) {
        auto it = known.find(name);
        return it != known.end() ? it->second : fallback;
    };

    for (const TNumberRange& r : NumberRanges()) {
        // Next numbers as the old program kept them; one written in hex, one of a range never used.
        const std::string field = r.OldField;
        // ArtNr gets a hex string, SONr gets 0 and every other range gets 90001, all as
        // ten-character text.
        std::string next = field == "ArtNr" ? "0x3E8" : field == "SONr" ? "0" : "90001";
        add(r.OldField, PxFieldType::Alpha, 10, V(next));
    }
    for (const TSetupEntry& e : SetupCatalogue()) {
        if (!e.OldField)
            continue;
        // Catalogue settings missing from KnownSettings become the flag N.
        V v = value(e.OldField, V("N"));
        // The value's kind picks the column type. Text gets at least ten characters or its byte
        // length: for example, "Sparkasse Freiburg" gives 18 and "2" gives 10.
        if (v.Kind() == VariantKind::Integer)
            add(e.OldField, PxFieldType::Long, 0, v);
        else if (v.Kind() == VariantKind::Float)
            add(e.OldField, PxFieldType::Number, 0, v);
        else
            add(e.OldField, PxFieldType::Alpha, std::max<int>(10, static_cast<int>(v.Bytes().size())), v);
    }
    // Added only when the catalogue did not already name it; its value still comes from
    // KnownSettings.
    add("Bu_Aktiv", PxFieldType::Alpha, 1, value("Bu_Aktiv", V("N")));
    for (int n = 1; n <= 5; ++n)
        add("Mahntitel" + std::to_string(n), PxFieldType::Alpha, 60, T(kDunningTitles[n - 1]));
    // The payment period shrinks with the level: 13 days for level 1, 5 for level 5.
    for (int n = 1; n <= 5; ++n)
        add("Mahntext" + std::to_string(n), PxFieldType::Memo, 20,
            T("Sicherlich haben Sie übersehen, dass folgende Rechnungen noch offen sind.\r\n"
              "Bitte überweisen Sie den Betrag innerhalb von " +
              std::to_string(15 - 2 * n) + " Tagen."));
    for (int n = 1; n <= 5; ++n)
        add("MahnGebuehr" + std::to_string(n), PxFieldType::Number, 0, V(kDunningFees[n - 1]));
    // Appended only after every field exists, since the row must match the full field list.
    w.Append(row);
    w.Write(folder);
    // Noted as one record without asking the writer, since exactly one row was appended.
    inst.Tables.emplace_back("Setup.DB", 1);

    // Holds exactly the three settings kept out of Setup.DB above.
    TParadoxWriter w2("Setup2.DB");
    w2.AddField("LandEUAusland", PxFieldType::Alpha, 20)
        .AddField("EuroFibuMandantNr", PxFieldType::Alpha, 10)
        .AddField("EuroFibuMandantName", PxFieldType::Alpha, 40);
    w2.Append({V("EU"), V("10001"), T("Bau & Söhne GmbH")});
    w2.Write(folder);
    inst.Tables.emplace_back("Setup2.DB", 1);
}

// Writes a text header followed by every byte value 0 to 255 in order; a failed open or write
// throws.
void WriteDesignerFile(const fs::path& p, const std::string& kind, const std::string& name) {
    std::ofstream out(p, std::ios::binary);
    out << "[Designer]\r\nTyp=" << kind << "\r\nName=" << name << "\r\n";
    // Binary page data follows the header in the real files.
    for (int i = 0; i < 256; ++i)
        out.put(static_cast<char>(i));
    // Checked once after all output, which also catches a file that never opened.
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

// Writes the designer files into the forms folder and the definitions table into the data folder
// passed in.
void WriteForms(const std::string& folder, const fs::path& forms, TSampleInstallation& inst) {
    fs::create_directories(forms);
    // Designer files in the letter case the old program happened to write.
    const std::pair<const char*, const char*> files[] = {
        {"RG1.LST", "RG1.LSV"},           {"ls1.lst", "LS1.lsv"},         {"Angebot.Lst", "angebot.LSV"},
        {"KUNLISTE.LST", "kunliste.lsv"}, {"KunEti.lbl", "KUNETI.LBV"},   {"ArtEti.LBL", "arteti.lbv"},
        {"STUECK.LST", "Stueck.lsv"},     {"Mahnung.lst", "Mahnung.lsv"}, {"Lfr.lst", nullptr},
    };
    // Every form gets a designer file and, unless its preview is null, a preview file naming the
    // same form.
    for (const auto& [form, preview] : files) {
        WriteDesignerFile(forms / form, "Formular", form);
        if (preview)
            WriteDesignerFile(forms / preview, "Vorschau", form);
    }

    // Keyed on Nr, the running number assigned below.
    TParadoxWriter w("Formular.db");
    w.AddField("Nr", PxFieldType::Long)
        .AddField("Sortierung", PxFieldType::Alpha, 2)
        .AddField("Ausdrucke", PxFieldType::Long)
        .AddField("Bemerkung", PxFieldType::Alpha, 60)
        .AddField("Modul", PxFieldType::Alpha, 20)
        .AddField("Typ", PxFieldType::Alpha, 20)
        .AddField("Bezeichnung", PxFieldType::Alpha, 60)
        .AddField("EtikettListe", PxFieldType::Alpha, 1)
        .AddField("DateiErsteSeite", PxFieldType::Alpha, 80)
        .SetKeyFields(1);
    struct Def {
        const char* Modul;
        const char* Typ;
        const char* Bezeichnung;
        const char* Ausgabe;
        const char* Datei;
    };
    // Besides the commented rows, the definitions hold file names in a different letter case than
    // on disk, full paths under the forms folder and an empty file name.
    const Def defs[] = {
        {"Auftrag", "Rechnung", "Rechnung mit Logo", "F", "RG1.LST"},
        {"Auftrag", "Lieferschein", "Lieferschein", "B", "LS1.LST"},
        {"AUFTRAG", "angebot", "Angebot", "", "C:\\ZB7\\Formulare\\Angebot.lst"},
        {"Kunden", "Liste", "Kundenliste nach Ort", "E", "kunliste.lst"},
        {"Kunden", "Etikett", "Adressetiketten 3x8", "", "C:\\ZB7\\Formulare\\KunEti.lbl"},
        {"Artikel", "Etikett", "Regaletiketten", "", "ARTETI.LBL"},
        {"Stückliste", "Liste", "Stückliste mit Preisen", "", "Stueck.lst"},
        {"Mahnung", "Mahnungen", "Mahnung mit Zinsen", "", "Mahnung.lst"},
        {"Liefer", "Liste", "Lieferantenliste", "", "Lfr.lst"},           // preview missing: left out
        {"Kunden", "Karteikarte", "Kundenkarteikarte", "", "Kartei.lst"}, // no new kind: left out
        {"Artikel", "Liste", "Artikelliste ohne Datei", "", ""},
        // The name with its suffix is longer than the column and is cut.
        {"Auftrag", "Gutschrift", "Gutschrift für Reklamationen mit Rücksendeschein", "", "RG1.lst"},
    };
    int n = 0;
    for (const Def& d : defs) {
        ++n;
        // Sortierung is the last digit of n followed by 0, Ausdrucke cycles 2, 3, 1, and only
        // every fourth row has a remark. For example, n 12 gives "20", 1 print and the remark.
        w.Append({V(n), V(std::to_string(n % 10) + "0"), V(1 + n % 3), T(n % 4 ? "" : "aus dem Jahr 2006"),
                  T(d.Modul), T(d.Typ), T(d.Bezeichnung), V(d.Ausgabe), V(d.Datei)});
    }
    w.Write(folder);
    inst.Tables.emplace_back("Formular.db", static_cast<long long>(w.RecordCount()));
}

} // namespace

// Settings first, then the forms; both tables land in the data folder and each notes itself in
// inst.
void WriteSampleSetupAndForms(TSampleInstallation& inst, const fs::path& formsFolder) {
    WriteSetupTables(inst.DataFolder.string(), inst);
    WriteForms(inst.DataFolder.string(), formsFolder, inst);
}

} // namespace zbpv
