#pragma once
// The old print form kinds (module and type of "Formular.db") and the new program's codes for them.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zbpv {

struct TFormType {
    const char* OldModul; // UTF-8 as written here; compared in Windows-1252
    const char* OldTyp;
    const char* Modul; // DRUCKFORMULAR.MODUL
    const char* Typ;   // DRUCKFORMULAR.TYP: "L" list, "E" label
};

std::span<const TFormType> FormTypes();

// The first entry whose old module and type equal the given ones (Windows-1252), ignoring letter case;
// nullptr when there is none.
const TFormType* TranslateFormType(std::string_view oldModul, std::string_view oldTyp);

// The base name of the designer files from the old "DateiErsteSeite": only its last path component
// (after the last "\\", "/" or ":"), without the extension. Empty for an empty entry (a form without
// files); nothing for a name that names no file in the forms folder ("C:\\Formulare\\", "..", ".LST").
std::optional<std::string> FormBaseName(std::string_view dateiErsteSeite);

} // namespace zbpv
