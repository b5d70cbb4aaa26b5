// The print forms step: the definitions of the old "Formular.db" with their designer files from the
// old forms folder, added to DRUCKFORMULAR.

#include "invoicing/form_types.h"
#include "invoicing/import_run.h"

#include "platform/file_lookup.h"
#include "support/ansi.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zbpv {

namespace {

// A designer file of the forms folder, found ignoring letter case (the old program ran on a file
// system that ignores it). Nothing when there is no such file.
std::optional<std::filesystem::path> FormFile(const std::filesystem::path& folder,
                                              const std::string& ansiName) {
    std::optional<std::filesystem::path> p = FindIgnoringCase(folder, AnsiToUtf8(ansiName));
    std::error_code ec;
    if (!p || std::filesystem::is_directory(*p, ec))
        return std::nullopt;
    return p;
}

// The whole file; stdio tells a read error from the end of the file.
std::string ReadFormFile(const std::filesystem::path& path) {
    auto fail = [&](int err) {
        return EFileError("Die Datei \"" + path.string() +
                          "\" konnte nicht gelesen werden: " + std::strerror(err));
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        throw fail(errno);
    std::string bytes;
    char buf[65536];
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
        bytes.append(buf, n);
        if (n < sizeof buf) {
            if (std::ferror(f.get()))
                throw fail(errno ? errno : EIO);
            break;
        }
    }
    return bytes;
}

enum class TFormResult { Written, Skipped };

} // namespace

void TImportRun::ImportFormulare() {
    SetActiveProcedure("ImportFormulare");
    const std::string folderText = Trim(settings_.FormPath);
    if (folderText.empty())
        return;
    const std::filesystem::path folder(folderText);

    std::unique_ptr<TTargetTable> target = OpenTarget("DRUCKFORMULAR", false);
    std::unique_ptr<ISourceTable> src = OpenSource("Formular.db");
    progress_.StartCounter("panFormulare", "panFormulareAnz", src->RecordCount());

    const int fSortierung = src->FieldIndex("Sortierung"), fAusdrucke = src->FieldIndex("Ausdrucke");
    const int fBemerkung = src->FieldIndex("Bemerkung"), fModul = src->FieldIndex("Modul");
    const int fTyp = src->FieldIndex("Typ"), fBezeichnung = src->FieldIndex("Bezeichnung");
    const int fAusgabe = src->FieldIndex("EtikettListe"), fDatei = src->FieldIndex("DateiErsteSeite");
    ITargetDataSet& ds = **target;
    const int cBezeichnung = ds.FieldIndex("BEZEICHNUNG");
    const int nameWidth = ds.Field(cBezeichnung).Size > 0 ? ds.Field(cBezeichnung).Size : 60;

    // One definition: the row is posted and applied, or cancelled when a rule of the step drops it.
    auto importForm = [&](const std::string& key) -> TFormResult {
        NewRowDefaults(ds);
        ds.SetByName("SORTIERUNG", src->Value(fSortierung));
        ds.SetByName("AUSDRUCKE", src->Value(fAusdrucke));
        ds.SetByName("BEMERKUNG", src->Value(fBemerkung));
        const TFormType* type = TranslateFormType(src->Value(fModul).AsString(), src->Value(fTyp).AsString());
        if (!type) {
            ds.Cancel();
            return TFormResult::Skipped;
        }
        const std::string entry = src->Value(fDatei).AsString();
        std::optional<std::string> base = FormBaseName(entry);
        if (!base) {
            ds.Cancel();
            report_.AddRefused({target->Table(), key,
                                "Der Dateiname \"" + AnsiToUtf8(entry) +
                                    "\" nennt keine Datei im Formularverzeichnis; das Formular wurde nicht "
                                    "übernommen."});
            return TFormResult::Skipped;
        }
        const bool label = std::string_view(type->Typ) == "E";
        std::optional<std::filesystem::path> form, preview;
        if (!base->empty()) {
            form = FormFile(folder, *base + (label ? ".lbl" : ".lst"));
            preview = FormFile(folder, *base + (label ? ".lbv" : ".lsv"));
            if (!form || !preview) {
                ds.Cancel();
                return TFormResult::Skipped;
            }
        }
        std::string name = src->Value(fBezeichnung).AsString() + " (" + *base + " aus Vor-Version)";
        if (static_cast<int>(name.size()) > nameWidth)
            name.resize(static_cast<std::size_t>(nameWidth));
        ds.SetValue(cBezeichnung, Variant(name));
        const std::string ausgabe = src->Value(fAusgabe).AsString();
        ds.SetByName("AUSGABE", Variant(ausgabe.empty() || ausgabe == "B" ? std::string("S") : ausgabe));
        ds.SetByName("MODUL", Variant(type->Modul));
        ds.SetByName("TYP", Variant(type->Typ));
        ds.SetByName("READONLY", Variant("N"));
        ds.SetByName("EMAILANLAGENAME", Variant("Anlage.PDF"));
        ds.SetByName("EMAILANLAGETYP", Variant("PDF"));
        if (form) {
            ds.SetByName("LLDATA", Variant::FromBlob(ReadFormFile(*form)));
            ds.SetByName("LLSKETCH", Variant::FromBlob(ReadFormFile(*preview)));
        }
        target->Post(key);
        return TFormResult::Written;
    };
    auto askToContinue = [&](const std::string& message) {
        TQuestion q{"continue-forms",
                    "Beim Einlesen ist ein Fehler aufgetreten: " + message +
                        ".\r\nSoll der Formularimport fortgeführt werden?",
                    TMsgIcon::Error, false, TMsgAnswer::Yes};
        return prompts_.Ask(q) == TMsgAnswer::Yes;
    };

    long long read = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        ++read;
        progress_.StepCounter("panFormulare");
        const std::string key = src->Value(fBezeichnung).AsString();
        ShowKey(key);
        bool goOn = true;
        try {
            if (importForm(key) == TFormResult::Written) {
                // Each definition is applied on its own, so that a refusal is answered like any other
                // error and the blobs do not pile up in memory.
                const std::size_t refusedBefore = report_.RefusedCount();
                target->ApplyAndEmpty();
                if (report_.RefusedCount() > refusedBefore)
                    goOn = askToContinue(report_.Refused().back().message);
            }
        } catch (const Exception& e) {
            // The half-filled row must not be written with a later apply.
            ds.Cancel();
            ds.EmptyBuffer();
            target->Apply(); // nothing pending: forgets the keys of the dropped rows
            goOn = askToContinue(e.what());
        }
        progress_.ProcessMessages();
        if (!goOn)
            break;
    }
    report_.AddRead("Formular.db", read);
    ReleaseDatasets({target.get()}, {&src});
}

} // namespace zbpv
