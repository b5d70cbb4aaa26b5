// The open items of customers and suppliers and the payments booked against their documents: each row
// tied to its document, the rows of documents that were not imported left out.

#include "invoicing/import_run.h"
#include "invoicing/period.h"
#include "invoicing/row_key.h"

#include "support/ansi.h"

namespace zbpv {

struct TImportRun::TDocumentRowKind {
    const char* File;
    const char* Art; // "A" customer documents, "B" purchase documents
    const char* Panel;
    const char* TotalPanel;
    bool OpenItems; // OFFPOS; else UMSATZ
};

namespace {

bool IsEmpty(const Variant& v) {
    return v.IsNull() || (v.Kind() == VariantKind::Text && TrimKey(v.Bytes()).empty());
}

const char* const kDunningDates[] = {"MahnDatum1", "MahnDatum2", "MahnDatum3", "MahnDatum4", "MahnDatum5"};

// The fields a kind reads by name, looked up before anything is deleted: a table without them fails
// the step while the target is still untouched.
void RequireFields(const ISourceTable& src, bool dunning) {
    src.FieldIndex("Auftragnr");
    src.FieldIndex("Kundennr");
    if (dunning)
        for (const char* f : kDunningDates)
            src.FieldIndex(f);
}

} // namespace

int32_t TImportRun::FindAddressOnce(bool supplier, const std::string& nr) {
    const std::string key = NormalizeKey(nr, adressNrSize_);
    TKeyMap* map = supplier ? supplierMap_.get() : customerMap_.get();
    if (map)
        if (int32_t k = map->Find(key))
            return k;
    TLookupMemo& memo = supplier ? supplierMemo_ : customerMemo_;
    return memo.Find(key, [&](const std::string& k) { return supplier ? FindLieferant(k) : FindKunde(k); });
}

int32_t TImportRun::FindDocumentOnce(bool purchase, const std::string& nr, TLookupMemo& memo) {
    TKeyMap* map = purchase ? bestellMap_.get() : auftragMap_.get();
    // The document step refilled a complete map: it answers hits and misses alike, without a query.
    if (map && map->Complete())
        return purchase ? FindAuftragB(nr) : FindAuftragA(nr);
    const std::string key = NormalizeKey(nr, auftragNrSize_);
    if (map)
        if (int32_t k = map->Find(key))
            return k;
    return memo.Find(key, [&](const std::string& k) { return purchase ? FindAuftragB(k) : FindAuftragA(k); });
}

void TImportRun::ImportDocumentRows(const TDocumentRowKind& kind, ISourceTable& src, TTargetTable& target,
                                    long long& batch) {
    const bool purchase = kind.Art[0] == 'B';
    const bool dunning = kind.OpenItems && !purchase;
    const int fAuftrag = src.FieldIndex("Auftragnr"), fKunde = src.FieldIndex("Kundennr");
    int fMahn[5] = {-1, -1, -1, -1, -1};
    if (dunning)
        for (int i = 0; i < 5; ++i)
            fMahn[i] = src.FieldIndex(kDunningDates[i]);

    ITargetDataSet& ds = *target;
    const int cLfdnr = ds.FieldIndex("LFDNR"), cArt = ds.FieldIndex("ART");
    const int cKunde = ds.FieldIndex("KUNDENLFDNR"), cAuftrag = ds.FieldIndex("AUFTRAGLFDNR");
    const int cDatum = ds.FieldIndex(kind.OpenItems ? "DATUM" : "ZAHLDATUM");
    const int cUneinbringlich = kind.OpenItems ? ds.FieldIndex("UNEINBRINGLICH") : -1;
    const int cMahnstufe = dunning ? ds.FieldIndex("MAHNSTUFE") : -1;
    const char* const periodPrefix = kind.OpenItems ? "" : "ZAHL";
    const TFieldPlan plan(src, ds);

    // Without the key maps: AUFTRAG no longer changes, so each document number is asked for once in this
    // step.
    TLookupMemo documents;
    progress_.StartCounter(kind.Panel, kind.TotalPanel, src.RecordCount());
    long long read = 0, dropped = 0;
    for (src.First(); !src.Eof(); src.Next()) {
        ++read;
        progress_.StepCounter("");
        const std::string nr = src.Value(fAuftrag).AsString();
        if (TrimKey(nr).empty()) {
            ++dropped;
            continue;
        }
        ShowKey(nr);
        // Looked up before the row is made, so that a row without document costs no key.
        if (const int32_t document = FindDocumentOnce(purchase, nr, documents); document == 0) {
            ++dropped;
        } else {
            int32_t lfdnr = 0;
            if (kind.OpenItems) {
                lfdnr = NewRowDefaults(ds);
            } else {
                ds.Append();
                lfdnr = db_.NextLfdnr();
            }
            CopyFields(src, ds, plan);
            // The drawn key stays, whatever an old field of the same name held.
            ds.SetValue(cLfdnr, Variant(lfdnr));
            ds.SetValue(cArt, Variant(kind.Art));
            SetPeriodColumns(ds, periodPrefix, PeriodOf(ds.Value(cDatum)));
            // An address that is not found stays NULL, also where an old field of the column's name held
            // a key of the old data.
            const std::string kunde = src.Value(fKunde).AsString();
            const int32_t address = TrimKey(kunde).empty() ? 0 : FindAddressOnce(purchase, kunde);
            ds.SetValue(cKunde, address ? Variant(address) : Variant());
            ds.SetValue(cAuftrag, Variant(document));
            if (kind.OpenItems) {
                if (ds.Value(cUneinbringlich).AsString() != "J")
                    ds.SetValue(cUneinbringlich, Variant("N"));
                if (dunning) {
                    int level = 0;
                    for (int n = 5; n >= 1 && level == 0; --n)
                        if (!IsEmpty(src.Value(fMahn[n - 1])))
                            level = n;
                    ds.SetValue(cMahnstufe, Variant(level));
                }
            }
            target.Post(std::string(kind.File) + ", " + RowKey(read, "Auftragnr", nr));
        }
        if (++batch % 100 == 0) {
            target.ApplyAndEmpty();
            progress_.ProcessMessages();
        }
    }
    target.ApplyAndEmpty();
    report_.AddRead(kind.File, read);
    report_.AddDropped(kind.File, dropped);
}

void TImportRun::ImportOP() {
    SetActiveProcedure("ImportOP");
    if (settings_.ImportSelection == 16)
        return;
    static const TDocumentRowKind kinds[] = {{"Offpos.db", "A", "panOPAtr", "panOPAtrAnz", true},
                                             {"OffPosBe.db", "B", "panOPBst", "panOPBstAnz", true}};
    // Both old tables are opened before OFFPOS is emptied: a missing one leaves it as it was.
    std::unique_ptr<ISourceTable> customers = OpenSource(kinds[0].File);
    std::unique_ptr<ISourceTable> suppliers = OpenSource(kinds[1].File);
    RequireFields(*customers, true);
    RequireFields(*suppliers, false);
    ExecStatements({"DELETE FROM OFFPOS"});
    std::unique_ptr<TTargetTable> offpos = OpenTarget("OFFPOS", false);
    report_.AddWritten("OFFPOS", 0); // listed also when nothing is written
    long long batch = 0;
    ImportDocumentRows(kinds[0], *customers, *offpos, batch);
    ImportDocumentRows(kinds[1], *suppliers, *offpos, batch);
    ReleaseDatasets({offpos.get()}, {&customers, &suppliers});
}

void TImportRun::ImportUmsatz() {
    SetActiveProcedure("ImportUmsatz");
    if (settings_.ImportSelection == 16)
        return;
    static const TDocumentRowKind kinds[] = {{"Umsatz.db", "A", "panKunZahl", "panKunZahlAnz", false},
                                             {"UmsatzBe.db", "B", "panLfrZahl", "panLfrZahlAnz", false}};
    std::unique_ptr<ISourceTable> customers = OpenSource(kinds[0].File);
    std::unique_ptr<ISourceTable> suppliers = OpenSource(kinds[1].File);
    RequireFields(*customers, false);
    RequireFields(*suppliers, false);
    ExecStatements({"DELETE FROM UMSATZ"});
    std::unique_ptr<TTargetTable> umsatz = OpenTarget("UMSATZ", false);
    report_.AddWritten("UMSATZ", 0); // listed also when nothing is written
    long long batch = 0;
    ImportDocumentRows(kinds[0], *customers, *umsatz, batch);
    ImportDocumentRows(kinds[1], *suppliers, *umsatz, batch);
    ReleaseDatasets({umsatz.get()}, {&customers, &suppliers});
}

} // namespace zbpv
