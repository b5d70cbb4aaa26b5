// The accounting journal (entries waiting for transfer and the transferred ones) tied to their orders,
// and the tax rates.

#include "invoicing/import_run.h"
#include "invoicing/row_key.h"

#include "support/ansi.h"

namespace zbpv {

namespace {} // namespace

void TImportRun::ImportFibu() {
    SetActiveProcedure("ImportFibu");
    if (settings_.ImportSelection == 16)
        return;
    struct TJournal {
        const char* File;
        const char* Table;
        const char* Panel;
        const char* TotalPanel;
    };
    static const TJournal journals[] = {{"Fibu.db", "FIBU", "panFibu", "panFibuAnz"},
                                        {"Fibuarchiv.db", "FIBUARCHIV", "panFibuArchiv", "panFibuArchivAnz"}};
    // Both old tables are opened, and their number field found, before anything is deleted.
    std::unique_ptr<ISourceTable> sources[2] = {OpenSource(journals[0].File), OpenSource(journals[1].File)};
    for (auto& src : sources)
        src->FieldIndex("Auftragnr");
    ExecStatements({"DELETE FROM FIBU", "DELETE FROM FIBUARCHIV"});

    // Without the key maps: AUFTRAG no longer changes, so each order number is asked for once in this step.
    TLookupMemo orders;
    for (int j = 0; j < 2; ++j) {
        const TJournal& journal = journals[j];
        ISourceTable& src = *sources[j];
        std::unique_ptr<TTargetTable> target = OpenTarget(journal.Table, false);
        report_.AddWritten(journal.Table, 0); // listed also when nothing is written
        ITargetDataSet& ds = **target;
        const int fAuftrag = src.FieldIndex("Auftragnr");
        const int cLfdnr = ds.FieldIndex("LFDNR"), cAuftrag = ds.FieldIndex("AUFTRAGLFDNR");
        const TFieldPlan plan(src, ds);
        progress_.StartCounter(journal.Panel, journal.TotalPanel, src.RecordCount());
        long long read = 0, buffered = 0;
        for (src.First(); !src.Eof(); src.Next()) {
            ++read;
            progress_.StepCounter("");
            const std::string nr = src.Value(fAuftrag).AsString();
            ShowKey(nr);
            const int32_t lfdnr = NewRowDefaults(ds);
            CopyFields(src, ds, plan);
            ds.SetValue(cLfdnr, Variant(lfdnr));
            // Entries of purchase orders and of unknown numbers keep no order (whatever an old field of the
            // column's name held); they are written all the same.
            const int32_t order = TrimKey(nr).empty() ? 0 : FindDocumentOnce(false, nr, orders);
            ds.SetValue(cAuftrag, order ? Variant(order) : Variant());
            target->Post(RowKey(read, "Auftragnr", nr));
            if (++buffered > 1000) {
                target->ApplyAndEmpty();
                buffered = 0;
                progress_.ProcessMessages();
            }
        }
        target->ApplyAndEmpty();
        report_.AddRead(journal.File, read);
        ReleaseDatasets({target.get()}, {&sources[j]});
    }
}

void TImportRun::ImportStSatz() {
    SetActiveProcedure("ImportStSatz");
    if (settings_.ImportSelection == 16)
        return;
    // Opened before STSATZ is emptied: a missing table leaves the tax rates as they were.
    std::unique_ptr<ISourceTable> src = OpenSource("StSatz.db");
    ExecStatements({"DELETE FROM STSATZ"});
    std::unique_ptr<TTargetTable> stsatz = OpenTarget("STSATZ", false);
    report_.AddWritten("STSATZ", 0);
    ITargetDataSet& ds = **stsatz;
    const int cLfdnr = ds.FieldIndex("LFDNR");
    const int fSatz = src->FindField("Steuersatz");
    const TFieldPlan plan(*src, ds);
    progress_.StartCounter("panStSatz", "panStSatzAnz", src->RecordCount());
    long long read = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        ++read;
        progress_.StepCounter("");
        const std::string satz = fSatz >= 0 ? src->Value(fSatz).AsString() : std::string();
        ShowKey(satz);
        const int32_t lfdnr = NewRowDefaults(ds);
        CopyFields(*src, ds, plan);
        ds.SetValue(cLfdnr, Variant(lfdnr));
        stsatz->Post(RowKey(read, "Steuersatz", satz));
    }
    progress_.ProcessMessages();
    stsatz->ApplyAndEmpty();
    report_.AddRead("StSatz.db", read);
    ReleaseDatasets({stsatz.get()}, {&src});
}

} // namespace zbpv
