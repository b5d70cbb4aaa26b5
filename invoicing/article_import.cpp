// The article steps: article groups, articles with their supplier and customer prices, opening stock
// and default warehouse, and the bills of materials.

#include "invoicing/import_run.h"

#include "support/ansi.h"
#include "support/datetime.h"

#include <cmath>
#include <unordered_map>

namespace zbpv {

namespace {

// "J" stays "J"; anything else becomes "N".
Variant JN(const Variant& v) {
    return Variant(v.AsString() == "J" ? "J" : "N");
}

// Null counts as zero, and so does a value that AsFloat rejects with EConvertError; in both cases
// FlushArticles posts no opening stock for the article.
bool IsZero(const Variant& v) {
    if (v.IsNull())
        return true;
    try {
        return v.AsFloat() == 0;
    } catch (const EConvertError&) {
        return true;
    }
}

// Group names are found trimmed and ignoring letter case.
std::string GroupKey(const std::string& name) {
    return AnsiUpperCase(TrimKey(name));
}

// Articles applied together; their prices and stock postings follow once the articles are written.
constexpr std::size_t kArticleBatch = 100;
// Bill-of-materials rows are applied every 1000 posts, while article groups are applied every 100
// posts.
constexpr int kBillOfMaterialsBatch = 1000;

} // namespace

// Holds the articles that are posted to ARTIKEL but not yet applied, together with the targets and
// the customer-price source that FlushArticles needs in order to add their dependent rows once the
// database has accepted them.
struct TImportRun::TArticleBatch {
    struct TArticle {
        // Zero-based, equal to read - 1; indexes articleRows_ once the article is written.
        std::size_t Record = 0; // position in "Artikel.db"
        std::string Nr;         // as in the old table
        // The normalized number, as stored in ARTIKELNR and handed to artikelMap_.
        std::string Key;
        int32_t Lfdnr = 0;
        int32_t Supplier = 0;
        // Taken from the ARTIKEL row before it is posted, because the dependent rows are built
        // only at flush time.
        Variant EkPreis, Bestand;
        bool Stock = false;
    };
    std::vector<TArticle> Articles;
    std::unique_ptr<TTargetTable> Artikel, Preise, ArtBuch;
    ISourceTable* KunPreis = nullptr;
    TFieldPlan PricePlan;
    // Column indexes in KunPreis.db, resolved once in ImportArtikel before the loop.
    int fPreisArtikelnr = -1, fKundennr = -1, fVKabMen = -1, fVK = -1;
    int32_t Warehouse = 0;
    // Counts KunPreis rows whose number matches an article, including rows later skipped for an
    // unknown customer.
    long long PricesRead = 0;
};

// --- article groups

void TImportRun::ImportArtikelGruppe() {
    SetActiveProcedure("ImportArtikelGruppe");
    if (!settings_.InvoicingIncluded())
        return;
    std::unique_ptr<ISourceTable> src = OpenSource("ArtGrup.db");
    ExecStatements({"DELETE FROM ARTGRUP"});
    std::unique_ptr<TTargetTable> artgrup = OpenTarget("ARTGRUP", false);
    ITargetDataSet& ds = **artgrup;
    const TFieldPlan plan(*src, ds);
    const int fGruppe = src->FieldIndex("Gruppe");
    const int cLfdnr = ds.FieldIndex("LFDNR"), cGruppe = ds.FieldIndex("GRUPPE");
    progress_.StartCounter("panArtgrp", "panArtGrpAnz", src->RecordCount());
    long long read = 0, posted = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        ++read;
        const std::string gruppe = src->Value(fGruppe).AsString();
        // A blank name is counted as read but gets no row and no counter step.
        if (TrimKey(gruppe).empty())
            continue;
        progress_.StepCounter("");
        ShowKey(gruppe);
        ds.Append();
        CopyFields(*src, ds, plan);
        // Written as it is compared: trimmed.
        ds.SetValue(cGruppe, Variant(TrimKey(gruppe)));
        ds.SetValue(cLfdnr, Variant(db_.NextLfdnr()));
        artgrup->Post(gruppe);
        // For example, 250 posted groups are applied after 100 and 200, and the remaining 50 are
        // applied after the loop.
        if (++posted % 100 == 0) {
            artgrup->ApplyAndEmpty();
            progress_.ProcessMessages();
        }
    }
    artgrup->ApplyAndEmpty();
    report_.AddRead("ArtGrup.db", read);
}

// --- articles

int32_t TImportRun::DefaultWarehouse() {
    // Returns the warehouse with the lowest LFDNR when one exists. Only an empty LAGER table gets
    // a new row.
    auto lager = OpenTargetQuery(db_, "SELECT LFDNR FROM LAGER ORDER BY LFDNR");
    lager->First();
    if (!lager->Eof())
        return static_cast<int32_t>(lager->Value(0).AsInteger());
    // The new warehouse is applied at once, so its LFDNR is known to be stored before articles
    // refer to it.
    TTargetTable t(OpenTargetTableEmpty(db_, "LAGER"), "LAGER", report_);
    t->Append();
    const int32_t lfdnr = db_.NextLfdnr();
    t->SetByName("LFDNR", Variant(lfdnr));
    t->SetByName("LAGER", Variant(Utf8ToAnsi("Hauptlager")));
    t.Post("Hauptlager");
    // ApplyAndEmpty returns the positions of the refused rows, so a non-empty result means this
    // single row was refused.
    if (!t.ApplyAndEmpty().empty())
        return 0; // reported; the articles are written without warehouse
    return lfdnr;
}

// Looks up articleGroups_ using the same form as GroupKey, upper case and trimmed, so " holz " and
// "Holz" both match the key "HOLZ". An unknown name creates a group, which is applied on its own
// so the result is known before the article is posted.
int32_t TImportRun::AssignArticleGroup(const std::string& name, TTargetTable& artgrup) {
    const std::string trimmed = TrimKey(name);
    if (trimmed.empty())
        return 0;
    const std::string key = AnsiUpperCase(trimmed);
    if (auto it = articleGroups_.find(key); it != articleGroups_.end())
        return it->second;
    // A group named only in the articles: created with its name alone.
    artgrup->Append();
    const int32_t lfdnr = db_.NextLfdnr();
    artgrup->SetByName("LFDNR", Variant(lfdnr));
    artgrup->SetByName("GRUPPE", Variant(trimmed));
    artgrup.Post(name);
    // A refused group (reported) is remembered as none, so its articles go without a group.
    const int32_t group = artgrup.ApplyAndEmpty().empty() ? lfdnr : 0;
    // Both outcomes are cached, so a refused name is not tried again for later articles.
    articleGroups_.emplace(key, group);
    if (group != 0)
        progress_.StepCounter("panArtgrp");
    return group;
}

void TImportRun::ImportArtikel() {
    SetActiveProcedure("ImportArtikel");
    if (!settings_.InvoicingIncluded())
        return;
    std::unique_ptr<ISourceTable> src = OpenSource("Artikel.db");
    std::unique_ptr<ISourceTable> kunpreis = OpenSource("KunPreis.db");
    // ImportCustomerPrices restricts this table with SetRange on the article number, which relies
    // on this index.
    kunpreis->SetIndexName("KunPreisArt");
    ExecStatements({"DELETE FROM ARTIKEL", "DELETE FROM ARTIKELPREISE"});
    const int total = src->RecordCount();
    // The map is optional. When present it is reserved for every source record and filled by
    // FlushArticles with written articles only.
    if (artikelMap_) {
        artikelMap_->SetComplete();
        artikelMap_->Reserve(static_cast<std::size_t>(total));
    }

    TArticleBatch b;
    b.Artikel = OpenTarget("ARTIKEL", false);
    b.Preise = OpenTarget("ARTIKELPREISE", false);
    b.ArtBuch = OpenTarget("ARTBUCH", false);
    std::unique_ptr<TTargetTable> artgrup = OpenTarget("ARTGRUP", false);
    // Reloaded from ARTGRUP as ImportArtikelGruppe left it, with keys built by GroupKey so they
    // match those built in AssignArticleGroup.
    articleGroups_.clear();
    {
        auto groups = OpenTargetQuery(db_, "SELECT LFDNR, GRUPPE FROM ARTGRUP ORDER BY LFDNR");
        for (groups->First(); !groups->Eof(); groups->Next())
            articleGroups_.emplace(GroupKey(groups->Value(1).AsString()),
                                   static_cast<int32_t>(groups->Value(0).AsInteger()));
    }
    // Resolved once for all articles and stock postings; 0 leaves the warehouse columns null.
    b.Warehouse = DefaultWarehouse();
    b.KunPreis = kunpreis.get();
    // Maps the KunPreis columns onto ARTIKELPREISE for CopyFields in ImportCustomerPrices.
    b.PricePlan = TFieldPlan(*kunpreis, **b.Preise);
    b.fPreisArtikelnr = kunpreis->FieldIndex("Artikelnr");
    b.fKundennr = kunpreis->FieldIndex("Kundennr");
    b.fVKabMen = kunpreis->FieldIndex("VKabMen");
    b.fVK = kunpreis->FieldIndex("VK");

    ITargetDataSet& ds = **b.Artikel;
    const TFieldPlan plan(*src, ds);
    const int fNr = src->FieldIndex("Artikelnr"), fGruppe = src->FieldIndex("Gruppe");
    const int fLieferant = src->FieldIndex("LieferantNr");
    const int cNr = ds.FieldIndex("ARTIKELNR"), cLfdnr = ds.FieldIndex("LFDNR");
    const int cGruppe = ds.FieldIndex("GRUPPELFDNR"), cLager = ds.FieldIndex("LAGERLFDNR");
    const int cLieferant = ds.FieldIndex("LIEFERANTLFDNR"), cEk = ds.FieldIndex("EKPREIS");
    const int cBestand = ds.FieldIndex("BESTAND"), cBestandFuehren = ds.FieldIndex("BESTANDFUEHREN");
    const int cStueckliste = ds.FieldIndex("STUECKLISTEUEBERNEHMEN");
    const int cHauptArtikel = ds.FieldIndex("HAUPTARTIKELUEBERNEHMEN");
    const int cHauptPreise = ds.FieldIndex("HAUPTARTIKELPREISEUEBERN");
    const int cStuecklistePreise = ds.FieldIndex("STUECKLISTEPREISEUEBERN");
    int cFlags[3];
    const char* flags[3] = {"PASSIVERARTIKEL", "BESTANDFUEHREN", "UMSATZFUEHREN"};
    for (int i = 0; i < 3; ++i)
        cFlags[i] = ds.FieldIndex(flags[i]);
    const int cSkonto = ds.FieldIndex("SKONTIERBAR"), cShop = ds.FieldIndex("SHOPARTIKEL");
    const int cSerien = ds.FieldIndex("SERIENNRAKTIV");

    progress_.StartCounter("panArt", "panArtAnz", total);
    progress_.ShowTotal("panArtPreisAnz", kunpreis->RecordCount());
    // One slot per source record, each 0 until FlushArticles stores the LFDNR of a written
    // article.
    articleRows_.assign(static_cast<std::size_t>(total), 0);
    long long read = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        progress_.StepCounter("");
        ++read;
        // Grows the vector if the source yields more records than RecordCount reported, so index
        // read - 1 stays valid.
        if (articleRows_.size() < static_cast<std::size_t>(read))
            articleRows_.resize(static_cast<std::size_t>(read), 0);
        const std::string nr = src->Value(fNr).AsString();
        // A blank number keeps its slot at 0 and is not posted.
        if (TrimKey(nr).empty())
            continue;
        ShowKey(nr);
        ds.Append();
        CopyFields(*src, ds, plan);
        const std::string key = NormalizeKey(nr, artikelNrSize_);
        ds.SetValue(cNr, Variant(key));
        const int32_t lfdnr = db_.NextLfdnr();
        ds.SetValue(cLfdnr, Variant(lfdnr));
        // The group column is overwritten only when the source names a group; otherwise the copied
        // value stays.
        if (!TrimKey(src->Value(fGruppe).AsString()).empty()) {
            const int32_t g = AssignArticleGroup(src->Value(fGruppe).AsString(), *artgrup);
            ds.SetValue(cGruppe, g != 0 ? Variant(g) : Variant());
        }
        ds.SetValue(cLager, b.Warehouse != 0 ? Variant(b.Warehouse) : Variant());
        ds.SetValue(cSkonto, Variant("J"));
        ds.SetValue(cShop, Variant("N"));
        ds.SetValue(cSerien, Variant("N"));
        // After the copy, "J" stays "J" and everything else, null included, becomes "N".
        for (int c : cFlags)
            ds.SetValue(c, JN(ds.Value(c)));
        // If STUECKLISTEUEBERNEHMEN is not "J", the main article and its prices are taken and the
        // bill-of-materials prices are not. If it is "J", the main article is not taken and the
        // bill-of-materials prices are; HAUPTARTIKELPREISEUEBERN then keeps its copied value.
        if (ds.Value(cStueckliste).AsString() != "J") {
            ds.SetValue(cHauptArtikel, Variant("J"));
            ds.SetValue(cHauptPreise, Variant("J"));
            ds.SetValue(cStuecklistePreise, Variant("N"));
        } else {
            ds.SetValue(cHauptArtikel, Variant("N"));
            ds.SetValue(cStuecklistePreise, Variant("J"));
        }
        // Stays 0 when there is no supplier number or FindLieferant returns 0. In that case the
        // column keeps its copied value and no supplier price is written.
        int32_t supplier = 0;
        if (const std::string l = TrimKey(src->Value(fLieferant).AsString()); !l.empty())
            supplier = FindLieferant(l);
        if (supplier != 0)
            ds.SetValue(cLieferant, Variant(supplier));
        // Pushed in the same order as the Posts, so the refused positions returned at flush time
        // index this vector.
        b.Articles.push_back({static_cast<std::size_t>(read - 1), nr, key, lfdnr, supplier, ds.Value(cEk),
                              ds.Value(cBestand), ds.Value(cBestandFuehren).AsString() == "J"});
        b.Artikel->Post(nr);
        // A batch of 100 pending articles is flushed, together with their prices and stock.
        if (b.Articles.size() >= kArticleBatch) {
            FlushArticles(b);
            progress_.ProcessMessages();
        }
    }
    // Flushes the remainder. An empty batch only applies the empty price and stock targets.
    FlushArticles(b);
    articleGroups_.clear();
    report_.AddRead("Artikel.db", read);
    report_.AddRead("KunPreis.db", b.PricesRead);
}

// Writes the pending articles, then for those the database took: their key, supplier price, opening
// stock and customer prices. A refused article (reported) takes nothing with it.
void TImportRun::FlushArticles(TArticleBatch& b) {
    // Positions outside the batch are ignored, and every article not listed counts as written.
    std::vector<std::size_t> refused = b.Artikel->ApplyAndEmpty();
    std::vector<bool> written(b.Articles.size(), true);
    for (std::size_t r : refused)
        if (r < written.size())
            written[r] = false;
    for (std::size_t i = 0; i < b.Articles.size(); ++i) {
        if (!written[i])
            continue;
        const TArticleBatch::TArticle& a = b.Articles[i];
        if (artikelMap_)
            artikelMap_->Add(a.Key, a.Lfdnr);
        // Only written articles get their LFDNR into articleRows_; refused ones stay at 0.
        articleRows_[a.Record] = a.Lfdnr;
        // A known supplier gets one price row from quantity 1 at the copied EKPREIS.
        if (a.Supplier != 0) {
            ITargetDataSet& p = **b.Preise;
            p.Append();
            p.SetByName("LFDNR", Variant(db_.NextLfdnr()));
            p.SetByName("KUNLFRLFDNR", Variant(a.Supplier));
            p.SetByName("ARTIKELLFDNR", Variant(a.Lfdnr));
            p.SetByName("ABMEN", Variant(1));
            p.SetByName("PREIS", a.EkPreis);
            p.SetByName("ARTIKELSPERRE", Variant("N"));
            b.Preise->Post(a.Nr);
        }
        // Opening stock is posted only when stock is kept ("J") and the stock value is not zero by
        // IsZero.
        if (a.Stock && !IsZero(a.Bestand))
            PostOpeningStock(b, a.Nr, a.Lfdnr, a.Bestand);
        ImportCustomerPrices(b, a.Nr, a.Lfdnr);
    }
    // Price and stock rows for the whole batch are applied together, after every written article
    // has posted them.
    b.Articles.clear();
    b.Preise->ApplyAndEmpty();
    b.ArtBuch->ApplyAndEmpty();
}

void TImportRun::PostOpeningStock(TArticleBatch& b, const std::string& nr, int32_t article,
                                  const Variant& bestand) {
    ITargetDataSet& ds = **b.ArtBuch;
    // floor drops the time fraction of Now, so both date columns hold midnight of the current day.
    const Variant today = Variant::FromDateTime(std::floor(Now()));
    ds.Append();
    ds.SetByName("LFDNR", Variant(db_.NextLfdnr()));
    ds.SetByName("ARTIKELLFDNR", Variant(article));
    ds.SetByName("LAGERLFDNR", b.Warehouse != 0 ? Variant(b.Warehouse) : Variant());
    ds.SetByName("BUCHUNGSDATUM", today);
    ds.SetByName("ANGELEGTAM", today);
    ds.SetByName("BUCHUNGSART", Variant("Inv"));
    // The new overall stock and the new warehouse stock both take the imported value.
    ds.SetByName("BESTANDNEU", bestand);
    ds.SetByName("BESTANDLAGERNEU", bestand);
    ds.SetByName("BEMERKUNG", Variant(Utf8ToAnsi("Datenimport von Zarvo-Billora 7.0")));
    b.ArtBuch->Post(nr);
}

void TImportRun::ImportCustomerPrices(TArticleBatch& b, const std::string& nr, int32_t article) {
    ISourceTable& src = *b.KunPreis;
    ITargetDataSet& ds = **b.Preise;
    // The range covers only rows indexed under this exact number.
    src.SetRange({Variant(nr)}, {Variant(nr)});
    for (; !src.Eof(); src.Next()) {
        // The index may ignore letter case: only the article's own number counts.
        if (src.Value(b.fPreisArtikelnr).AsString() != nr)
            continue;
        // Counted before the customer check, so rows whose customer is blank or unknown still add
        // to PricesRead.
        ++b.PricesRead;
        progress_.StepCounter("panArtPreis");
        const std::string kunde = src.Value(b.fKundennr).AsString();
        if (TrimKey(kunde).empty())
            continue;
        const int32_t customer = FindKunde(kunde);
        // A customer that FindKunde cannot resolve (0) gets no price row.
        if (customer == 0)
            continue;
        ds.Append();
        // Copied first, so the keys, the quantity and the price set below override any source
        // field of the same name.
        CopyFields(src, ds, b.PricePlan);
        ds.SetByName("ARTIKELSPERRE", JN(ds.FieldByName("ARTIKELSPERRE")));
        ds.SetByName("LFDNR", Variant(db_.NextLfdnr()));
        ds.SetByName("KUNLFRLFDNR", Variant(customer));
        ds.SetByName("ARTIKELLFDNR", Variant(article));
        const Variant abMen = src.Value(b.fVKabMen);
        // A null quantity becomes 0.
        ds.SetByName("ABMEN", abMen.IsNull() ? Variant(0) : abMen);
        ds.SetByName("PREIS", src.Value(b.fVK));
        b.Preise->Post(nr + ";" + kunde);
    }
    // Lifts the range so the next article's SetRange starts from the unrestricted table.
    src.CancelRange();
}

// --- bills of materials

void TImportRun::ImportArtstlst() {
    if (!settings_.InvoicingIncluded())
        return;
    SetActiveProcedure("ImportArtstlst");
    // Opened before anything is emptied: without its table the bills of materials stay as they are.
    std::unique_ptr<ISourceTable> src = OpenSource("Artstlst.db");
    ExecStatements({"DELETE FROM ARTSTLST"});
    std::unique_ptr<TTargetTable> artstlst = OpenTarget("ARTSTLST", false);
    ITargetDataSet& ds = **artstlst;
    const TFieldPlan plan(*src, ds);
    const int fO = src->FieldIndex("OArtikelNr"), fA = src->FieldIndex("ArtikelNr");
    const int cLfdnr = ds.FieldIndex("LFDNR"), cO = ds.FieldIndex("OARTIKELLFDNR");
    const int cA = ds.FieldIndex("ARTIKELLFDNR");
    progress_.StartCounter("panArtstlst", "panArtstlstAnz", src->RecordCount());
    long long read = 0, posted = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        ++read;
        const std::string o = src->Value(fO).AsString(), a = src->Value(fA).AsString();
        // A row is written only when both numbers resolve to nonzero articles; any other row is
        // still counted as read.
        const int32_t component = FindArtikel(a), assembly = FindArtikel(o);
        if (component != 0 && assembly != 0) {
            // NewRowDefaults supplies the new row's key, which is reapplied after the copy.
            const int32_t key = NewRowDefaults(ds);
            CopyFields(*src, ds, plan);
            // The key again after the copy: a source field of the same name must not become it.
            ds.SetValue(cLfdnr, Variant(key));
            ds.SetValue(cO, Variant(assembly));
            ds.SetValue(cA, Variant(component));
            artstlst->Post(o + ";" + a);
            if (++posted % kBillOfMaterialsBatch == 0) {
                artstlst->ApplyAndEmpty();
                progress_.ProcessMessages();
            }
        }
        // Steps once per source row, dropped rows included.
        progress_.StepCounter("");
    }
    artstlst->ApplyAndEmpty();
    report_.AddRead("Artstlst.db", read);
    // Runs after all rows are applied: every article that appears as an assembly in ARTSTLST gets
    // STUECKLISTE = 'J'.
    ExecStatements({"UPDATE ARTIKEL\r\n"
                    "SET STUECKLISTE = 'J'\r\n"
                    "WHERE EXISTS(SELECT LFDNR\r\n"
                    "             FROM ARTSTLST\r\n"
                    "             WHERE ARTSTLST.OARTIKELLFDNR = ARTIKEL.LFDNR)"});
}

bool TImportRun::ExecuteBillOfMaterials() {
    // FinishInvoicingRun appears in both lambdas passed to RunFramed; in the first one it follows
    // the import and the commit.
    const bool ran = RunFramed(
        [&] {
            ImportArtstlst();
            db_.CommitWork();
            FinishInvoicingRun();
        },
        [&] { FinishInvoicingRun(); });
    // When RunFramed reports false, no report is written and no notice is shown.
    if (!ran)
        return false;
    // The report path is kept in reportPath_ and used for the closing notice.
    reportPath_ = report_.Write(settings_.LogFolder);
    // The front end closes with "Import abgeschlossen"; refused rows and cut texts are told before.
    closingText_ = ReportNotice(report_, reportPath_);
    // The information prompt appears only when ReportNotice returns text.
    if (!closingText_.empty())
        prompts_.ShowInformation("", closingText_);
    return true;
}

} // namespace zbpv
