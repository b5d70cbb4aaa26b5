/*
 * Maps the old program's print form kinds, given as a module and type pair, onto the new program's
 * module and type codes, and derives a designer file base name from an old first-page entry.
 * TranslateFormType scans the table in order, so the earlier of two matching rows wins. It
 * compares against Windows-1252 copies of the old names, kept at the same index as kFormTypes.
 * FormBaseName keeps an empty entry (a form without files) apart from an unusable name.
 */
#include "invoicing/form_types.h"

#include "support/ansi.h"

#include <string>
#include <vector>

namespace zbpv {

namespace {

// Old module, old type, new module, new type; the first match wins.
// clang-format off
const TFormType kFormTypes[] = {
    {"Ansprech-K", "Liste", "AnsprechK", "L"},
    {"Ansprech-L", "Liste", "AnsprechL", "L"},
    {"ArtKun", "Liste", "ArtKun", "L"},
    {"ArtPreis", "Liste", "ArtPreis-K", "L"},
    {"Kontakte-K", "Liste", "KontakteK", "L"},
    {"Kontakte-L", "Liste", "KontakteL", "L"},
    {"Kontakte-V", "Liste", "KontakteM", "L"},
    {"KunArt", "Liste", "KunArt", "L"},
    {"KunAtr", "Liste-Atr", "KunAtrAtr", "L"},
    {"KunAtr", "Liste-Opo", "KunAtrOpo", "L"},
    {"KunAtr", "Liste-Ums", "KunAtrUms", "L"},
    {"KunPreis", "Liste", "KunPreis", "L"},
    {"Lagerbew", "Liste", "Lagerbew", "L"},
    {"Lagerbew", "Etikett", "Lagerbew", "E"},
    {"LfrArt", "Liste", "LfrArt", "L"},
    {"MabKun", "Liste", "MabKun", "L"},
    {"Mahnung", "Mahnungen", "Mahnung", "L"},
    {"Offene Posten", "Liste", "OpoLAtr", "L"},
    {"OpoBList", "Liste", "OpoLBst", "L"},
    {"Stückliste", "Liste", "Artstlst", "L"},
    {"ZBBestellform", "Bestellform", "Bestellformular", "E"},
    {"Zahlungsausgang", "Liste", "Zahlungsausgang", "L"},
    {"Zahlungseingang", "Liste", "Zahlungseingang", "L"},
    {"Artikel", "Liste", "Art", "L"},
    {"Artikel", "Etikett", "Art", "E"},
    {"Kunden", "Liste", "Kun", "L"},
    {"Kunden", "Etikett", "Kun", "E"},
    {"Liefer", "Liste", "Lfr", "L"},
    {"Liefer", "Etikett", "Lfr", "E"},
    {"Mitarbei", "Liste", "Mab", "L"},
    {"Mitarbei", "Etikett", "Mab", "E"},
    {"Auftrag", "Angebot", "AtrLAN", "L"},
    {"Auftrag", "Auftragsbest.", "AtrLAB", "L"},
    {"Auftrag", "Lieferschein", "AtrLLS", "L"},
    {"Auftrag", "Rechnung", "AtrLRG", "L"},
    {"Auftrag", "Barrechnung", "AtrLRB", "L"},
    {"Auftrag", "Gutschrift", "AtrLGS", "L"},
    {"Auftrag", "Liste", "AtrLAL", "L"},
    {"Auftrag", "Etikett", "AtrEAdr", "E"},
    {"Auftrag", "EtikettArt", "AtrEArt", "E"},
    {"Auftrag", "Sonstiges", "AtrESon", "E"},
    {"Auftrag", "Provisionsliste", "AtrLPL", "L"},
    {"Bestellung", "Anfrage", "BstLBA", "L"},
    {"Bestellung", "Bestellung", "BstLBE", "L"},
    {"Bestellung", "Stornierung", "BstLST", "L"},
    {"Bestellung", "Sonstiges", "BstLSO", "L"},
    {"Bestellung", "Liste", "BstLBL", "L"},
    {"Bestellung", "Etikett", "BstEAdr", "E"},
    {"Bestellung", "EtikettArt", "BstEArt", "E"},
    {"Bestellung", "EtikettSon", "BstESon", "E"},
};
// clang-format on

} // namespace

// The array has static storage, so the returned span stays valid for the whole program.
std::span<const TFormType> FormTypes() {
    return kFormTypes;
}

const TFormType* TranslateFormType(std::string_view oldModul, std::string_view oldTyp) {
    // The old table holds Windows-1252 ("Stückliste"); the literals above are UTF-8.
    struct TAnsiPair {
        std::string Modul, Typ;
    };
    // Built once, on the first call, and reused afterwards; copy i belongs to kFormTypes[i], so
    // returning &kFormTypes[i] gives the row with the UTF-8 names and the new codes.
    static const std::vector<TAnsiPair> ansi = [] {
        std::vector<TAnsiPair> v;
        for (const TFormType& t : kFormTypes)
            v.push_back({Utf8ToAnsi(t.OldModul), Utf8ToAnsi(t.OldTyp)});
        return v;
    }();
    // The first row matching both module and type, ignoring case, wins, e.g. ("AUFTRAG",
    // "rechnung") gives the Auftrag/Rechnung row with codes AtrLRG and L.
    for (std::size_t i = 0; i < ansi.size(); ++i)
        if (AnsiSameText(ansi[i].Modul, oldModul) && AnsiSameText(ansi[i].Typ, oldTyp))
            return &kFormTypes[i];
    return nullptr;
}

std::optional<std::string> FormBaseName(std::string_view dateiErsteSeite) {
    // Blanks are trimmed first, so an entry of only spaces counts as empty.
    const std::string entry = Trim(dateiErsteSeite);
    if (entry.empty())
        return std::string();
    // ":" also separates, so a drive prefix such as "C:Form.lst" yields "Form.lst".
    const std::size_t slash = entry.find_last_of("\\/:");
    const std::string last = slash == std::string::npos ? entry : entry.substr(slash + 1);
    // A trailing separator leaves nothing, and "." or ".." names a folder, not a file.
    if (last.empty() || last == "." || last == "..")
        return std::nullopt;
    // Only the last extension is dropped: "Rech.alt.lst" gives "Rech.alt".
    const std::size_t dot = last.rfind('.');
    std::string base = dot == std::string::npos ? last : last.substr(0, dot);
    // A name that is only an extension, such as ".LST", leaves an empty base, which is refused
    // rather than treated like the empty entry.
    if (base.empty())
        return std::nullopt;
    return base;
}

} // namespace zbpv
