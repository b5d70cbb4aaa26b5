// The document steps: orders and purchase orders with their positions, their references to each other
// set in a second pass, and each article's last purchase order.

#include "invoicing/import_run.h"
#include "invoicing/period.h"

#include "support/ansi.h"

#include <array>
#include <unordered_map>

namespace zbpv {

namespace {

// Only the exact text "J" stays "J"; any other value, lower-case "j" and NULL included, becomes
// "N".
Variant JN(const Variant& v) {
    return Variant(v.AsString() == "J" ? "J" : "N");
}

// 0 means nothing was found; NULL makes the COALESCE of the reference update keep the column's
// current value.
Variant KeyOrNull(int32_t k) {
    return k != 0 ? Variant(k) : Variant();
}

// "Erledigt" is done when it reads 1: the text "1" or the number 1.
bool ReadsOne(const Variant& v) {
    // Text must be exactly "1", so " 1" or "1.0" read as not done; numbers compare as floats, so
    // 1.0 counts; every other kind reads as not done.
    switch (v.Kind()) {
    case VariantKind::Text:
        return v.Bytes() == "1";
    case VariantKind::Integer:
    case VariantKind::Float:
    case VariantKind::Decimal:
        return v.AsFloat() == 1;
    default:
        return false;
    }
}

// The period of the old "Datum"; a value that is no date counts as the empty date.
TPeriod PeriodOfSource(const Variant& v) {
    // Only EConvertError is caught; any other failure passes on and ends the step.
    try {
        return PeriodOf(v);
    } catch (const EConvertError&) {
        return PeriodOf(TDateTime(0));
    }
}

// The position kind from its text, compared exactly.
const char* PositionKind(const std::string& bezeichnung) {
    // For example "#zwb" or "#ZWB " fall through to "Pos".
    if (bezeichnung == "#ZWB")
        return "ZSB";
    if (bezeichnung == "#ZS" || bezeichnung == "#Z")
        return "ZS";
    return "Pos";
}

// The order matters: cAddress follows it, and value i of a TAddress comes from column i+1 of the
// ADRESSEN query, whose column 0 is LFDNR.
constexpr const char* kAddressColumns[] = {"VORNAME", "NAME", "NAME2", "NAME3",
                                           "STRASSE", "LAND", "PLZ",   "ORT"};
constexpr std::size_t kAddressCount = std::size(kAddressColumns);
using TAddress = std::array<Variant, kAddressCount>;
// Customers read for documents, kept while there are not too many.
constexpr std::size_t kAddressCacheSize = 20000;
// Addresses read at once when one is missing (the FIRST of the query).
constexpr std::size_t kAddressesRead = 256;
// Documents per flush, counted by one counter shared by both kinds; it starts at 1, so the first
// flush comes after 99 orders, and purchase documents continue the count where orders stopped.
constexpr int kOrderBatch = 100;

} // namespace

// One document kind with its source tables and the state of its passes: headers are posted into
// Auftrag, Pending holds those not yet applied, and Written maps each header record to its applied
// row for the reference pass.
struct TImportRun::TOrderKind {
    const char* Art;
    bool Orders; // "A": customers, delivery addresses; "B": suppliers
    const char* HeaderFile;
    const char* PositionFile;
    const char* Panel;
    const char* TotalPanel;
    const char* PositionTotalPanel;
    const char* PositionPanel;
    const char* PassLabel;
    // The kind's key map, nullptr without the cache option; it is made complete right after
    // AUFTRAG is emptied.
    TKeyMap* Map;
    // Both are opened before anything is deleted; Headers is read a second time by
    // SetOrderReferences.
    std::unique_ptr<ISourceTable> Headers = nullptr, Positions = nullptr;
    // Run state.
    TTargetTable* Auftrag = nullptr;
    TTargetTable* Atrpos = nullptr;
    // A posted header waiting for its apply; only when the apply accepts it do its LFDNR and key
    // reach Written and Map.
    struct TPending {
        std::size_t Record;
        int32_t Lfdnr;
        std::string Key;
    };
    std::vector<TPending> Pending = {};
    std::vector<int32_t> Written = {}; // per header record: the AUFTRAG row written, 0 for none
    // Address columns by ADRESSEN.LFDNR, read in blocks and cleared when full.
    std::unordered_map<int32_t, TAddress> Addresses = {};

    // Orders resolve among orders, purchase documents among purchase documents.
    int32_t Find(TImportRun& run, const std::string& nr) const {
        return Orders ? run.FindAuftragA(nr) : run.FindAuftragB(nr);
    }
};

void TImportRun::ImportAuftraege() {
    SetActiveProcedure("ImportAuftraege");
    if (!settings_.InvoicingIncluded())
        return;
    TOrderKind kinds[2] = {
        {"A", true, "Auftrag.db", "AtrPos.db", "panAtr", "panAtrAnz", "panAtrposAnz", "panAtrpos",
         "lblAtrPass", auftragMap_.get()},
        {"B", false, "Bestell.db", "BestPos.db", "panBst", "panBstAnz", "panBstposAnz", "panBstpos",
         "lblBstPass", bestellMap_.get()},
    };
    // All four tables are opened before anything is emptied: a missing one leaves the documents as
    // they are.
    for (TOrderKind& k : kinds) {
        k.Headers = OpenSource(k.HeaderFile);
        k.Positions = OpenSource(k.PositionFile);
    }
    // SetComplete must follow the DELETE: from here on every row written to AUFTRAG passes through
    // Add.
    ExecStatements({"DELETE FROM AUFTRAG", "DELETE FROM ATRPOS"});
    for (TOrderKind& k : kinds)
        if (k.Map)
            k.Map->SetComplete();
    std::unique_ptr<TTargetTable> auftrag = OpenTarget("AUFTRAG", false);
    std::unique_ptr<TTargetTable> atrpos = OpenTarget("ATRPOS", false);
    int batchCounter = 1;
    for (TOrderKind& k : kinds) {
        k.Auftrag = auftrag.get();
        k.Atrpos = atrpos.get();
        // FlushOrders ends the first pass, so Written is final before the references are set.
        ImportOrderKind(k, batchCounter);
        // The second pass needs no addresses; freed before it.
        k.Addresses.clear();
        SetOrderReferences(k);
        // Written is needed only by SetOrderReferences, so it is freed right after it.
        k.Written.clear();
        k.Written.shrink_to_fit();
    }
}

void TImportRun::ImportOrderKind(TOrderKind& kind, int& batchCounter) {
    ISourceTable& h = *kind.Headers;
    ISourceTable& p = *kind.Positions;
    ITargetDataSet& ds = **kind.Auftrag;
    ITargetDataSet& pos = **kind.Atrpos;
    const TFieldPlan plan(h, ds), posPlan(p, pos);

    const int fNr = h.FieldIndex("Auftragnr"), fDatum = h.FieldIndex("Datum");
    const int fUrsprung = h.FieldIndex("UrsprungNr"), fKunde = h.FieldIndex("Kundennr");
    const int fZweit = kind.Orders ? h.FieldIndex("NrZweitAdresse") : -1;
    // Erledigt may be missing; FindField then gives -1 and the copied ERLEDIGT column is read
    // instead.
    const int fVertreter = h.FieldIndex("Vertreternr"), fErledigt = h.FindField("Erledigt");
    const int cLfdnr = ds.FieldIndex("LFDNR"), cArt = ds.FieldIndex("ART"), cNr = ds.FieldIndex("AUFTRAGNR");
    const int cKind = ds.FieldIndex("AUFTRAGART"), cEndbetrag = ds.FieldIndex("ENDBETRAG");
    const int cSkontierbar = ds.FieldIndex("ENDBETRAGSKONTIERBAR"),
              cUrsprung = ds.FieldIndex("URSPRUNGLFDNR");
    const int cErledigt = ds.FieldIndex("ERLEDIGT"), cKunde = ds.FieldIndex("KUNDENLFDNR");
    const int cZweit = ds.FieldIndex("LFDNRZWEITADRESSE"), cVertreter = ds.FieldIndex("VERTRETERLFDNR");
    int cFlags[6], cTyp[6], cAddress[kAddressCount];
    const char* flags[6] = {"SAMMELRECHNUNG",    "OPANGELEGT",    "GEBUCHT",
                            "ALSBEZAHLTGEBUCHT", "PROVISIONFEST", "PROVISIONBEZAHLT"};
    for (int i = 0; i < 6; ++i) {
        cFlags[i] = ds.FieldIndex(flags[i]);
        cTyp[i] = ds.FieldIndex("ATRTYP" + std::to_string(i + 1));
    }
    for (std::size_t i = 0; i < kAddressCount; ++i)
        cAddress[i] = ds.FieldIndex(kAddressColumns[i]);
    const TPeriodColumns period(ds, ""), posPeriod(pos, "");

    const int pNr = p.FieldIndex("Pos"), pArtikel = p.FieldIndex("Artikelnr");
    const int pBezeichnung = p.FieldIndex("Bezeichnung");
    const int qPos = pos.FieldIndex("POS"), qArtikelnr = pos.FieldIndex("ARTIKELNR");
    const int qArtikel = pos.FieldIndex("ARTIKELLFDNR"), qLfdnr = pos.FieldIndex("LFDNR");
    const int qAuftrag = pos.FieldIndex("AUFTRAGLFDNR"), qArt = pos.FieldIndex("ART");
    const int qFlags[3] = {pos.FieldIndex("POSITIONBUCHEN"), pos.FieldIndex("POSITIONANZEIGEN"),
                           pos.FieldIndex("PREISANZEIGEN")};

    const int total = h.RecordCount();
    progress_.StartCounter(kind.Panel, kind.TotalPanel, total);
    progress_.StartCounter("", kind.PositionTotalPanel, p.RecordCount()); // the total alone
    if (kind.Map)
        kind.Map->Reserve(static_cast<std::size_t>(total));
    // Sized by RecordCount, but grown below if the table yields more records.
    kind.Written.assign(static_cast<std::size_t>(total), 0);
    long long read = 0, positionsRead = 0;
    std::size_t record = 0;
    // record advances for skipped headers too, keeping Written in step with the record order that
    // SetOrderReferences walks again.
    for (h.First(); !h.Eof(); h.Next(), ++record) {
        progress_.StepCounter(kind.Panel);
        ++read;
        if (kind.Written.size() <= record)
            kind.Written.resize(record + 1, 0);
        const std::string nr = h.Value(fNr).AsString();
        const std::string trimmed = TrimKey(nr);
        // A header without a number writes nothing: its Written entry stays 0 and its positions
        // are not read.
        if (trimmed.empty())
            continue;
        ShowKey(trimmed);
        ds.Append();
        CopyFields(h, ds, plan);

        // AUFTRAGART as CopyFields left it.
        const Variant oldKind = ds.Value(cKind);
        if (kind.Orders) {
            int64_t k = 0;
            // A value that does not convert counts as 0 and is resolved from the flags.
            try {
                k = oldKind.IsNull() ? 0 : oldKind.AsInteger();
            } catch (const EConvertError&) {
            }
            if (k == 0) {
                // Resolved from the print flags: the highest kind printed.
                int resolved = 1;
                // The raw copied flags are read, before JN normalizes them; for example ATRTYP2
                // and ATRTYP4 "J" give 4, no "J" at all gives 1.
                for (int n = 2; n <= 6; ++n)
                    if (ds.Value(cTyp[n - 1]).AsString() == "J")
                        resolved = n;
                ds.SetValue(cKind, Variant(resolved));
            }
        } else if (!oldKind.IsNull()) {
            // The old purchase documents knew no goods receipt: their kinds above it move up by one.
            try {
                const int64_t k = oldKind.AsInteger();
                // For example 3 becomes 4 and 99 becomes 100; 1, 2, a text that does not convert
                // and 100 upward stay as they are.
                if (k >= 3 && k < 100)
                    ds.SetValue(cKind, Variant(k + 1));
            } catch (const EConvertError&) {
            }
        }
        // One period for the header and all of its positions.
        const TPeriod when = PeriodOfSource(h.Value(fDatum));
        SetPeriodColumns(ds, period, when);
        // The key is drawn now because the positions and Pending need it before the header is
        // applied.
        const int32_t lfdnr = db_.NextLfdnr();
        ds.SetValue(cLfdnr, Variant(lfdnr));
        ds.SetValue(cArt, Variant(kind.Art));
        const std::string key = NormalizeKey(trimmed, auftragNrSize_);
        ds.SetValue(cNr, Variant(key));
        // ENDBETRAGSKONTIERBAR starts as the copied ENDBETRAG.
        ds.SetValue(cSkontierbar, ds.Value(cEndbetrag));
        // A document that names itself as origin, compared untrimmed, points to its own row at
        // once; every other origin waits for the second pass, which skips this case.
        if (const std::string u = h.Value(fUrsprung).AsString(); !TrimKey(u).empty() && u == nr)
            ds.SetValue(cUrsprung, Variant(lfdnr));
        for (int c : cFlags)
            ds.SetValue(c, JN(ds.Value(c)));
        // From the old field when there is one, else from the copied column.
        ds.SetValue(cErledigt,
                    Variant(ReadsOne(fErledigt >= 0 ? h.Value(fErledigt) : ds.Value(cErledigt)) ? "J" : "N"));

        if (const std::string kn = h.Value(fKunde).AsString(); !TrimKey(kn).empty()) {
            // Kundennr is a customer for orders and a supplier for purchase documents.
            const int32_t k = kind.Orders ? FindKunde(kn) : FindLieferant(kn);
            if (k != 0) {
                ds.SetValue(cKunde, Variant(k));
                auto it = kind.Addresses.find(k);
                if (it == kind.Addresses.end()) {
                    // Cleared before a block read that could pass the limit: with 19,800 entries,
                    // 19,800 + 256 > 20,000 empties it.
                    if (kind.Addresses.size() + kAddressesRead > kAddressCacheSize)
                        kind.Addresses.clear();
                    // The address and the ones written after it, which later documents are likely to
                    // need: one query for many documents' customers.
                    auto rows =
                        OpenTargetQuery(db_,
                                        "SELECT FIRST 256 LFDNR, VORNAME, NAME, NAME2, NAME3, STRASSE, "
                                        "LAND, PLZ, ORT FROM ADRESSEN WHERE LFDNR >= :LFDNR ORDER BY LFDNR",
                                        {Variant(k)});
                    for (rows->First(); !rows->Eof(); rows->Next()) {
                        TAddress a;
                        for (std::size_t i = 0; i < kAddressCount; ++i)
                            a[i] = rows->Value(static_cast<int>(i + 1));
                        kind.Addresses.emplace(static_cast<int32_t>(rows->Value(0).AsInteger()),
                                               std::move(a));
                    }
                    // When the block did not return the address, an entry of default values is
                    // stored, so the number is not queried again.
                    it = kind.Addresses.find(k);
                    if (it == kind.Addresses.end())
                        it = kind.Addresses.emplace(k, TAddress()).first;
                }
                // Too long for the document's column: cut, and reported, when the row is posted.
                for (std::size_t i = 0; i < kAddressCount; ++i)
                    ds.SetValue(cAddress[i], it->second[i]);
            }
        }
        // Only orders have a second address, looked up among customers.
        if (kind.Orders)
            if (const std::string z = h.Value(fZweit).AsString(); !TrimKey(z).empty())
                if (const int32_t k = FindKunde(z))
                    ds.SetValue(cZweit, Variant(k));
        if (const std::string v = h.Value(fVertreter).AsString(); !TrimKey(v).empty())
            if (const int32_t k = FindMitarbeiter(v))
                ds.SetValue(cVertreter, Variant(k));
        // Normalized only now, after the kind was resolved from the raw values.
        for (int c : cTyp)
            ds.SetValue(c, JN(ds.Value(c)));
        // The trimmed number is the key a refused header is reported under.
        kind.Auftrag->Post(trimmed);
        // Its index in Pending equals its position among the headers posted since the last apply,
        // which is how FlushOrders matches refused positions.
        kind.Pending.push_back({record, lfdnr, key});

        // The positions through the key range of the position table.
        p.SetRange({Variant(nr)}, {Variant(nr)});
        for (; !p.Eof(); p.Next()) {
            ++positionsRead;
            const std::string posText = p.Value(pNr).AsString();
            const std::string posKey = trimmed + ";" + posText;
            ShowKey(posKey);
            pos.Append();
            CopyFields(p, pos, posPlan);
            // A missing position number becomes 0.
            if (pos.Value(qPos).IsNull())
                pos.SetValue(qPos, Variant(0));
            const std::string artikelnr = NormalizeKey(p.Value(pArtikel).AsString(), artikelNrSize_);
            // An empty article number stays NULL; a number that is not found is kept without
            // ARTIKELLFDNR.
            pos.SetValue(qArtikelnr, artikelnr.empty() ? Variant() : Variant(artikelnr));
            if (!artikelnr.empty())
                if (const int32_t a = FindArtikel(artikelnr))
                    pos.SetValue(qArtikel, Variant(a));
            pos.SetValue(qLfdnr, Variant(db_.NextLfdnr()));
            // The header's drawn key; the header is applied before its positions, in FlushOrders.
            pos.SetValue(qAuftrag, Variant(lfdnr));
            SetPeriodColumns(pos, posPeriod, when);
            pos.SetValue(qArt, Variant(PositionKind(p.Value(pBezeichnung).AsString())));
            // All three flags are "J" whatever the old position held.
            for (int c : qFlags)
                pos.SetValue(c, Variant("J"));
            kind.Atrpos->Post(posKey);
            progress_.StepCounter(kind.PositionPanel);
        }
        // Unranged again before the next header sets its own range.
        p.CancelRange();

        if (++batchCounter % kOrderBatch == 0) {
            FlushOrders(kind);
            progress_.ProcessMessages();
        }
    }
    // The last, partial batch.
    FlushOrders(kind);
    report_.AddRead(kind.HeaderFile, read);
    report_.AddRead(kind.PositionFile, positionsRead);
}

// Writes the pending documents, then their positions. Only a document the database took gets its key
// remembered; the positions of a refused one are refused in turn (their document is missing) and
// reported.
void TImportRun::FlushOrders(TOrderKind& kind) {
    // Headers first, so that the positions applied afterwards find their AUFTRAG rows.
    std::vector<std::size_t> refused = kind.Auftrag->ApplyAndEmpty();
    std::vector<bool> written(kind.Pending.size(), true);
    // A position beyond Pending is ignored.
    for (std::size_t r : refused)
        if (r < written.size())
            written[r] = false;
    for (std::size_t i = 0; i < kind.Pending.size(); ++i) {
        if (!written[i])
            continue;
        const TOrderKind::TPending& d = kind.Pending[i];
        // Written is indexed by source record, not by the position in the batch.
        kind.Written[d.Record] = d.Lfdnr;
        if (kind.Map)
            kind.Map->Add(d.Key, d.Lfdnr);
    }
    // Cleared for the next batch, whose positions count again from 0.
    kind.Pending.clear();
    kind.Atrpos->ApplyAndEmpty();
}

// Second pass: origins and continuations, which may name documents later in the table. Only the row
// written for the record is changed.
void TImportRun::SetOrderReferences(TOrderKind& kind) {
    ISourceTable& h = *kind.Headers;
    const int fNr = h.FieldIndex("AuftragNr"), fUrsprung = h.FieldIndex("UrsprungNr");
    const int fFortgefuehrt = h.FieldIndex("FortgefuehrtNr");
    // The label first: the first pass's count is final when it shows.
    progress_.ShowPassLabel(kind.PassLabel);
    progress_.StartCounter(kind.Panel, "", 0);
    // Batched over a server; a refused row is reported under its old number.
    std::unique_ptr<ITargetStatementBatch> update =
        db_.PrepareStatementBatch("UPDATE AUFTRAG SET URSPRUNGLFDNR = COALESCE(?, URSPRUNGLFDNR), "
                                  "FORTGEFUEHRTLFDNR = COALESCE(?, FORTGEFUEHRTLFDNR) WHERE LFDNR = ?",
                                  [this](const std::string& key, const EDatabaseError& e) {
                                      report_.AddRefused({"AUFTRAG", key, e.what()});
                                  });
    std::size_t record = 0;
    for (h.First(); !h.Eof(); h.Next(), ++record) {
        progress_.StepCounter(kind.Panel);
        const std::string nr = h.Value(fNr).AsString();
        ShowKey(nr);
        const std::string u = h.Value(fUrsprung).AsString(), f = h.Value(fFortgefuehrt).AsString();
        const bool needsWork = (!TrimKey(u).empty() && u != nr) || !TrimKey(f).empty();
        // 0 for a header that was skipped or refused, which then gets no update.
        const int32_t self = record < kind.Written.size() ? kind.Written[record] : 0;
        if (needsWork && self != 0) {
            // Through the kind's lookup, so an origin or continuation of the other kind is not
            // found.
            const int32_t origin = u.empty() ? 0 : kind.Find(*this, u);
            const int32_t continuation = f.empty() ? 0 : kind.Find(*this, f);
            // Updated only when at least one reference was found; a refusal is reported under the
            // trimmed number.
            if (origin != 0 || continuation != 0)
                update->Add({KeyOrNull(origin), KeyOrNull(continuation), Variant(self)}, TrimKey(nr));
        }
        if (record % 100 == 99)
            progress_.ProcessMessages();
    }
    // Sends the rows still waiting in the batch.
    update->Flush();
}

void TImportRun::ImportArtikelBestellung() {
    SetActiveProcedure("ImportArtikelBestellung");
    // Runs after the document step: the last purchase order must already be in AUFTRAG.
    if (!settings_.InvoicingIncluded())
        return;
    std::unique_ptr<ISourceTable> src = OpenSource("Artikel.db");
    progress_.ShowPassLabel("lblArtPass");
    progress_.StartCounter("panArt", "panArtAnz", src->RecordCount());
    const int fNr = src->FieldIndex("Artikelnr"), fLetzte = src->FieldIndex("LetzteBestellungNr");
    std::unique_ptr<ITargetStatementBatch> update =
        db_.PrepareStatementBatch("UPDATE ARTIKEL SET LETZTEBESTELLUNGLFDNR = ? WHERE LFDNR = ?",
                                  [this](const std::string& key, const EDatabaseError& e) {
                                      report_.AddRefused({"ARTIKEL", key, e.what()});
                                  });
    std::size_t record = 0;
    for (src->First(); !src->Eof(); src->Next(), ++record) {
        progress_.StepCounter("");
        const std::string nr = src->Value(fNr).AsString();
        ShowKey(nr);
        const std::string letzte = src->Value(fLetzte).AsString();
        // The row the article step wrote for this record, not the first of its number.
        const int32_t article = record < articleRows_.size() ? articleRows_[record] : 0;
        if (!TrimKey(letzte).empty() && article != 0)
            if (const int32_t order = FindAuftragB(letzte))
                update->Add({Variant(order), Variant(article)}, nr);
        if (record % 100 == 99)
            progress_.ProcessMessages();
    }
    update->Flush();
    // Freed at the end; a second call would find no rows and update nothing.
    articleRows_.clear();
    articleRows_.shrink_to_fit();
}

} // namespace zbpv
