// The settings step: number ranges, the system-wide settings and the dunning levels of the old
// "Setup.DB"/"Setup2.DB".

#include "invoicing/import_run.h"
#include "invoicing/setup_catalogue.h"

#include "support/ansi.h"

#include <charconv>
#include <limits>

namespace zbpv {

namespace {

// Removes every system-wide setting except the FibuPVC and FibuPVLT keys, which survive the import
// unchanged.
const char* const kDeleteSettings = "DELETE FROM SETUP\r\n"
                                    "WHERE BENUTZERKUERZEL = 'SYS' AND\r\n"
                                    "      SCHLUESSEL     <> 'FibuPVC' AND\r\n"
                                    "      SCHLUESSEL     <> 'FibuPVLT'";

// The fields of "Setup.DB" the step cannot do without; checked before anything is deleted.
std::vector<std::string> RequiredSetupFields() {
    std::vector<std::string> fields;
    // Every number range is needed because each one sets a generator.
    for (const TNumberRange& r : NumberRanges())
        fields.emplace_back(r.OldField);
    // Only these two ways read "Setup.DB" with no fallback. Copy fields may come from "Setup2.DB",
    // and a copy field found in neither only raises a warning, so copy fields are not required
    // here.
    for (const TSetupEntry& e : SetupCatalogue())
        if (e.Way == TSetupWay::BookingMode || e.Way == TSetupWay::CheckBLZ)
            fields.emplace_back(e.OldField);
    // FibuAktiv reads "Bu_Aktiv" by name, and the catalogue does not list it.
    fields.emplace_back("Bu_Aktiv");
    // The fifteen dunning fields, from "Mahntitel1" to "MahnGebuehr5".
    for (const char* base : {"Mahntitel", "Mahntext", "MahnGebuehr"})
        for (int n = 1; n <= 5; ++n)
            fields.push_back(base + std::to_string(n));
    return fields;
}

} // namespace

std::optional<int32_t> ReadNumberRange(std::string_view text) {
    std::string t = Trim(text);
    std::string_view s = t;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // Hex needs at least one digit after "0x". "0x" on its own stays base 10, parses only the "0",
    // and then fails the end check below.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // from_chars would take a second sign ("--5", "0x-5").
    if (s.empty() || s[0] == '-' || s[0] == '+')
        return std::nullopt;
    // A value too large even for long long makes from_chars report an error, which also yields
    // nothing.
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    // The sign is applied after parsing, so "-2147483648" parses as 2147483648 in long long and,
    // once negated, still fits 32 bits.
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

std::string BookingMode(std::string_view oldValue) {
    std::string v = AnsiUpperCase(oldValue);
    // Because the value is upper-cased first, "j" also becomes "B"; any other value is written
    // upper-cased, for example "n" as "N".
    return v == "J" ? "B" : v;
}

void TImportRun::ImportSetup() {
    if (settings_.ImportSelection == 16)
        return;
    SetActiveProcedure("ImportSetup");
    std::unique_ptr<ISourceTable> setup = OpenSource("Setup.DB");
    std::unique_ptr<ISourceTable> setup2 = OpenSource("Setup2.DB");

    // An old table without a field the step needs, or without its one record, would leave the target
    // with its settings deleted and half-written: refuse it while nothing is changed yet.
    std::string missing;
    // All missing names are gathered into one comma-separated list, so a single message names
    // every one.
    for (const std::string& f : RequiredSetupFields())
        if (!setup->HasField(f))
            missing += (missing.empty() ? "" : ", ") + f;
    const char* const unchanged =
        "\r\n\r\nDie Einstellungen, Nummernkreise und Mahnstufen der Zieldatenbank wurden nicht verändert.";
    if (!missing.empty())
        throw Exception("In der Tabelle \"Setup.DB\" fehlen Felder, die für die Übernahme der Einstellungen "
                        "nötig sind: " +
                        missing + "." + unchanged);
    // Only the first record of "Setup.DB" is read.
    setup->First();
    if (setup->Eof())
        throw Exception(std::string("Die Tabelle \"Setup.DB\" enthält keinen Datensatz.") + unchanged);
    // Later code reads Eof on "Setup2.DB" as "has no record".
    setup2->First();

    // Structure only, and before the deletions, so that a target without a column the step fills fails
    // while its settings are still there.
    std::unique_ptr<TTargetTable> setupRows = OpenTarget("SETUP", false);
    std::unique_ptr<TTargetTable> mahnpara = OpenTarget("MAHNPARA", false);
    // Column indexes are looked up once, before anything is written.
    ITargetDataSet& ds = **setupRows;
    const int cUser = ds.FieldIndex("BENUTZERKUERZEL"), cKey = ds.FieldIndex("SCHLUESSEL");
    const int cValue = ds.FieldIndex("WERT");
    ITargetDataSet& m = **mahnpara;
    const int cNr = m.FieldIndex("NR"), cTitel = m.FieldIndex("MAHNTITEL"), cText = m.FieldIndex("MAHNTEXT");
    const int cGebuehr = m.FieldIndex("MAHNGEBUEHR");
    // From here on the old settings are gone, so a failure leaves the target only partly written.
    ExecStatements({kDeleteSettings, "DELETE FROM MAHNPARA"});
    // The total shown is the sum of both tables' field counts.
    progress_.StartCounter("panSetup", "panSetupAnz", setup->FieldCount() + setup2->FieldCount());
    progress_.ShowTotal("panMahnparAnz", 5);

    for (const TNumberRange& r : NumberRanges()) {
        const std::string text = setup->Text(r.OldField);
        std::optional<int32_t> next = ReadNumberRange(text);
        // A value that is empty or not a number goes into the report as a refused row, under the
        // generator's name with the key "Setup.DB: <field>".
        if (!next) {
            // Setting it to 0 would let the new program give out numbers the imported documents have.
            const std::string what = Trim(text).empty()
                                         ? std::string("Nummernkreis ist leer")
                                         : "Nummernkreis \"" + AnsiToUtf8(text) + "\" ist keine Zahl";
            report_.AddRefused({r.Generator, std::string("Setup.DB: ") + r.OldField,
                                what + "; der Generator bleibt unverändert."});
            continue;
        }
        // Values below 1 are raised to 1: "0" or "-5" sets the generator to 1.
        db_.SetGenerator(r.Generator, std::max<int32_t>(*next, 1));
    }

    // Every row belongs to user "SYS". Post receives the old field name as the row's key for the
    // report.
    auto writeRow = [&](const TSetupEntry& e, const std::string& value) {
        NewRowDefaults(ds);
        ds.SetValue(cUser, Variant("SYS"));
        ds.SetValue(cKey, Variant(e.NewKey));
        ds.SetValue(cValue, Variant(value));
        setupRows->Post(e.OldField);
    };
    // A copied field: "Setup.DB" first, then "Setup2.DB" (whose values are empty when it has no record).
    auto copyRow = [&](const TSetupEntry& e) {
        // "Setup.DB" wins whenever it has the field, even if the field is empty; "Setup2.DB" is
        // used only when "Setup.DB" lacks the field. A field found in neither gets a warning and
        // no row.
        if (int f = setup->FindField(e.OldField); f >= 0)
            writeRow(e, setup->Value(f).AsString());
        else if (int f2 = setup2->FindField(e.OldField); f2 >= 0)
            writeRow(e, setup2->Eof() ? std::string() : setup2->Value(f2).AsString());
        else
            prompts_.ShowWarning(std::string("Key ") + e.OldField + " nicht gefunden");
    };

    for (const TSetupEntry& e : SetupCatalogue()) {
        // The dunning levels are written at their place in the catalogue, and MAHNPARA is applied
        // right after its five rows.
        if (e.Way == TSetupWay::DunningLevels) {
            for (int n = 1; n <= 5; ++n) {
                const std::string level = std::to_string(n);
                progress_.StepCounter("panMahnpar");
                NewRowDefaults(m);
                m.SetValue(cNr, Variant(n));
                m.SetValue(cTitel, Variant(setup->Text("Mahntitel" + level)));
                m.SetValue(cText, Variant(setup->Text("Mahntext" + level)));
                // The fee is stored as the field's own value, whereas the title and text are taken
                // as text.
                m.SetValue(cGebuehr, setup->FieldByName("MahnGebuehr" + level));
                mahnpara->Post("Mahnstufe " + level);
                progress_.ProcessMessages();
            }
            mahnpara->Apply();
            continue;
        }
        progress_.StepCounter("panSetup");
        progress_.ProcessMessages();
        switch (e.Way) {
        case TSetupWay::Copy:
            copyRow(e);
            break;
        case TSetupWay::BookingMode:
            writeRow(e, BookingMode(setup->Text(e.OldField)));
            break;
        case TSetupWay::CheckBLZ: {
            // An empty or unreadable length counts as 0, giving "N"; "2" or "0x1" gives "J".
            std::optional<int32_t> digits = ReadNumberRange(setup->Text(e.OldField));
            writeRow(e, digits.value_or(0) < 1 ? "N" : "J");
            break;
        }
        case TSetupWay::FibuAktiv:
            // The comparison is exact: "j" or " J" fall back to copying the field.
            if (setup->Text("Bu_Aktiv") == "J")
                writeRow(e, "TE");
            else
                copyRow(e);
            break;
        // Dunning levels are already handled above; this case only covers every enum value.
        case TSetupWay::DunningLevels:
            break;
        }
    }
    // "Setup.DB" counts as one row read; "Setup2.DB" counts as one only when it has a record.
    report_.AddRead("Setup.DB", 1);
    report_.AddRead("Setup2.DB", setup2->Eof() ? 0 : 1);
    ReleaseDatasets({setupRows.get(), mahnpara.get()}, {&setup, &setup2});
}

} // namespace zbpv
