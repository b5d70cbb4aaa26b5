// The steps that relate addresses: stored group assignments, the contact history and the customers'
// delivery addresses.

#include "invoicing/import_run.h"

#include "support/ansi.h"
#include "support/datetime.h"

#include <limits>
#include <optional>
#include <set>

namespace zbpv {

namespace {

// A null value and a value that fails conversion with EConvertError both give nothing, and each
// caller picks its own fallback. Any other exception passes through.
std::optional<TDateTime> DateValue(const Variant& v) {
    if (v.IsNull())
        return std::nullopt;
    try {
        return v.AsDateTime();
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// The group assignments stored for a stretch of customers, read a thousand at a time in customer key order
// (the order the customers were written in, as the old table lists them), so that the duplicate test asks
// the database once for many rows. Pairs the step writes are added as they are written.
class TStoredAssignments {
public:
    // The window starts empty (first_ 1, last_ 0), so the first Has call always reads from the
    // database.
    explicit TStoredAssignments(ITargetDatabase& db) : db_(db) {}
    // Nothing when the stretch cannot tell (one customer with more assignments than a read holds).
    std::optional<bool> Has(int32_t customer, int32_t group) {
        // A customer outside the current window triggers a fresh read starting at that customer.
        // If the window still does not cover it afterwards, the answer is nothing and the caller
        // must ask the database itself.
        if (customer < first_ || customer > last_)
            Read(customer);
        if (customer < first_ || customer > last_)
            return std::nullopt;
        return pairs_.count({customer, group}) > 0;
    }
    // Only pairs inside the current window are recorded. Pairs outside it are already applied and
    // will be found by the next Read.
    void Written(int32_t customer, int32_t group) {
        if (customer >= first_ && customer <= last_)
            pairs_.insert({customer, group});
    }

private:
    static constexpr std::size_t kRead = 1000;
    // The window is cleared first, so an early return leaves it empty. Example: a read from
    // customer 50 returns 1000 rows ending at customer 812, so the window becomes 50..811, because
    // 812 may have more rows. If fewer than 1000 rows come back, everything from 50 on was read
    // and the window runs to the int32 maximum. If all 1000 rows belong to customer 50, last is
    // 49, the window stays empty and Has answers nothing.
    void Read(int32_t customer) {
        pairs_.clear();
        first_ = 1;
        last_ = 0;
        auto rows =
            OpenTargetQuery(db_,
                            "SELECT FIRST 1000 KUNDENLFDNR, GRUPPELFDNR FROM GRZUORD WHERE KUNDENLFDNR >= "
                            ":KUNDENLFDNR ORDER BY KUNDENLFDNR",
                            {Variant(customer)});
        std::vector<std::pair<int32_t, int32_t>> read;
        std::size_t count = 0;
        int32_t lastRead = customer;
        for (rows->First(); !rows->Eof(); rows->Next(), ++count) {
            lastRead = static_cast<int32_t>(rows->Value(0).AsInteger());
            // Assignments with a null group are left out of the window, so they never count as
            // duplicates.
            if (!rows->Value(1).IsNull())
                read.emplace_back(lastRead, static_cast<int32_t>(rows->Value(1).AsInteger()));
        }
        // A full read may have cut the last customer's assignments short.
        const int32_t last = count >= kRead ? lastRead - 1 : std::numeric_limits<int32_t>::max();
        if (last < customer)
            return;
        for (const auto& p : read)
            if (p.first <= last)
                pairs_.insert(p);
        first_ = customer;
        last_ = last;
    }

    ITargetDatabase& db_;
    int32_t first_ = 1, last_ = 0;
    std::set<std::pair<int32_t, int32_t>> pairs_;
};

} // namespace

// Runs only when mail is included. gruppen_ and grzuord_ are members for the length of this step
// and are reset at its end.
void TImportRun::ImportKunGrZuord() {
    SetActiveProcedure("ImportKunGrZuord");
    if (!settings_.MailIncluded())
        return;
    std::unique_ptr<ISourceTable> src = OpenSource("GrZuord.DB");
    std::unique_ptr<ISourceTable> gruppen = OpenSource("Gruppen.DB");
    gruppen_ = OpenTarget("GRUPPEN", false);
    grzuord_ = OpenTarget("GRZUORD", false);
    progress_.ShowPassLabel("lblGrZuordPass");

    const int fNr = src->FieldIndex("Nr"), fGruppe = src->FieldIndex("Gruppe");
    const int fDatum = src->FieldIndex("Zuordnungsdatum");
    long long written = 0, read = 0;
    // Assignments are applied a hundred at a time; one that repeats a pending pair waits until the pending
    // ones are written, so that the duplicate test sees them.
    std::set<std::pair<int32_t, int32_t>> pending;
    std::vector<std::pair<int32_t, int32_t>> posted; // the pending pairs in posting order
    TStoredAssignments stored(db_);
    // ApplyAndEmpty returns the positions of refused rows in posting order. Only accepted pairs
    // are reported to the window, and positions beyond the posted list are ignored. The local
    // vector shadows the outer row counter.
    auto apply = [&] {
        std::vector<bool> written(posted.size(), true);
        for (std::size_t r : grzuord_->ApplyAndEmpty())
            if (r < written.size())
                written[r] = false;
        for (std::size_t i = 0; i < posted.size(); ++i)
            if (written[i])
                stored.Written(posted[i].first, posted[i].second);
        pending.clear();
        posted.clear();
    };
    for (src->First(); !src->Eof(); src->Next()) {
        ++read;
        const std::string nr = src->Value(fNr).AsString(), gruppe = src->Value(fGruppe).AsString();
        ShowKey(nr + ";" + gruppe);
        // A customer number that is not found gives 0 and the row is skipped, as is a blank group.
        int32_t k = FindKunde(nr);
        if (k == 0 || Trim(gruppe).empty())
            continue;
        // A group created just now cannot have stored assignments, so the duplicate test is
        // skipped for it.
        auto [g, created] = FindOrCreateGroup(gruppe, gruppen.get());
        if (g == 0)
            continue;
        // A pair already waiting in the buffer forces the buffer to be written first, so the
        // following duplicate test sees it through the window or the database.
        if (pending.count({k, g}))
            apply();
        if (!created) {
            const std::optional<bool> known = stored.Has(k, g);
            // When the window cannot tell, the pair is checked by a direct database query.
            if (known ? *known : GrZuordExists(k, g))
                continue;
        }
        ITargetDataSet& ds = **grzuord_;
        ds.Append();
        const TDateTime now = Now();
        // A missing or unreadable assignment date falls back to the current time. That value is
        // used both as the assignment date and as the creation date.
        const TDateTime assigned = DateValue(src->Value(fDatum)).value_or(now);
        ds.SetByName("LFDNR", Variant(db_.NextLfdnr()));
        ds.SetByName("KUNDENLFDNR", Variant(k));
        ds.SetByName("GRUPPELFDNR", Variant(g));
        ds.SetByName("ZUORDNUNGSDATUM", Variant::FromDateTime(assigned));
        ds.SetByName("ANGELEGTAM", Variant::FromDateTime(assigned));
        ds.SetByName("ANGELEGTVON", Variant("ADM"));
        ds.SetByName("GEAENDERTAM", Variant::FromDateTime(now));
        ds.SetByName("GEAENDERTVON", Variant("ADM"));
        grzuord_->Post(nr + ";" + gruppe);
        pending.insert({k, g});
        posted.emplace_back(k, g);
        progress_.StepCounter("panGrZuord");
        if (++written % 100 == 0) {
            apply();
            progress_.ProcessMessages();
        }
    }
    // Writes the rows still buffered after the last full hundred.
    apply();
    report_.AddRead("GrZuord.DB", read);
    ReleaseDatasets({gruppen_.get(), grzuord_.get()}, {&src, &gruppen});
    gruppen_.reset();
    grzuord_.reset();
}

// With ImportSelection 16, only the source range keyed "K" is read, and the counter is sized after
// the range is set.
void TImportRun::ImportKontakte() {
    SetActiveProcedure("ImportKontakte");
    std::unique_ptr<ISourceTable> src = OpenSource("Kontakte.db");
    if (settings_.ImportSelection == 16)
        src->SetRange({Variant("K")}, {Variant("K")});
    progress_.StartCounter("panKon", "panKonAnz", src->RecordCount());

    // After the addresses were emptied, all contacts are deleted and existing stays 0, so no
    // duplicate tests run. Otherwise the existing row count decides whether they are needed.
    long long existing = 0;
    if (addressesEmptied_)
        ExecStatements({"DELETE FROM KONTAKTE"});
    else
        existing = CountRows("KONTAKTE");
    // Structure only: the step finds earlier rows through the duplicate tests, not in the buffer.
    std::unique_ptr<TTargetTable> kontakte = OpenTarget("KONTAKTE", false);
    std::unique_ptr<TLookup> knownTest, nameTest;
    // One test matches by address number, the other by name for contacts whose address is unknown.
    // Both also compare date and contact type.
    if (existing >= 1) {
        // NULL and empty texts, and missing dates, count as equal.
        knownTest = std::make_unique<TLookup>(db_, "SELECT LFDNR\r\nFROM KONTAKTE\r\n"
                                                   "WHERE ADRESSENLFDNR = :ADRESSENLFDNR  AND\r\n"
                                                   "\tDATUM IS NOT DISTINCT FROM :DATUM AND\r\n"
                                                   "\tCOALESCE(KONTAKTART, '') = :KONTAKTART");
        nameTest = std::make_unique<TLookup>(db_, "SELECT LFDNR\r\nFROM KONTAKTE\r\n"
                                                  "WHERE COALESCE(NAME, '') = :NAME AND\r\n"
                                                  "\tDATUM IS NOT DISTINCT FROM :DATUM AND\r\n"
                                                  "\tCOALESCE(KONTAKTART, '') = :KONTAKTART");
    }
    // The text parameters get the sizes of the target columns KONTAKTART and NAME; the integer and
    // date parameters get 0.
    if (knownTest) {
        ITargetDataSet& k = **kontakte;
        const int kontaktArtWidth = k.Field(k.FieldIndex("KONTAKTART")).Size;
        knownTest->ParamWidths = {0, 0, kontaktArtWidth};
        nameTest->ParamWidths = {k.Field(k.FieldIndex("NAME")).Size, 0, kontaktArtWidth};
    }
    // FindField gives a negative index when the column is absent. Without an ID column, or without
    // mail, no link list exists, and the reset keeps any earlier list from surviving.
    const int fId = src->FindField("ID");
    contactLinks_.reset();
    if (settings_.MailIncluded() && fId >= 0)
        contactLinks_ = std::make_unique<TLinkList>();

    const int fNr = src->FieldIndex("Nr"), fArt = src->FieldIndex("Art"), fName = src->FieldIndex("Name");
    const int fDatum = src->FieldIndex("Datum"), fZeit = src->FindField("Zeit");
    const int fKontaktArt = src->FieldIndex("KontaktArt");
    ITargetDataSet& ds = **kontakte;
    // The source-to-target column mapping is built once and reused by CopyFields for every row.
    const TFieldPlan plan(*src, ds);
    const int cLfdnr = ds.FieldIndex("LFDNR"), cDatum = ds.FieldIndex("DATUM");
    const int cAdresse = ds.FieldIndex("ADRESSENLFDNR");

    // Links of the rows pending in the buffer; taken over once their rows are written.
    std::vector<std::pair<std::string, int32_t>> pendingLinks;
    // Parallel to pendingLinks: the buffer position of each link's row, counted from the last
    // apply.
    std::vector<int> pendingLinkRow;
    int pendingRows = 0;
    // A link is taken over only if its row's buffer position is not among the refused ones.
    // Afterwards pendingRows restarts at 0 to match the positions of the next batch.
    auto apply = [&] {
        std::vector<std::size_t> refused = kontakte->ApplyAndEmpty();
        std::set<std::size_t> bad(refused.begin(), refused.end());
        for (std::size_t i = 0; i < pendingLinks.size(); ++i)
            if (!bad.count(static_cast<std::size_t>(pendingLinkRow[i])))
                contactLinks_->PutLink(pendingLinks[i].first, pendingLinks[i].second);
        pendingLinks.clear();
        pendingLinkRow.clear();
        pendingRows = 0;
    };

    long long written = 0, read = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        ++read;
        const std::string nr = src->Value(fNr).AsString();
        ShowKey(nr);
        std::optional<TDateTime> when = DateValue(src->Value(fDatum));
        // The time is merged in only when a date exists, the source has a Zeit column and its
        // value converts. The date part comes from Datum and the time part from Zeit.
        if (when && fZeit >= 0)
            if (std::optional<TDateTime> t = DateValue(src->Value(fZeit)))
                *when = CombineDateTime(DateOf(*when), TimeOf(*t));
        // A contact without a date is written and matched with a null date, which IS NOT DISTINCT
        // FROM treats as equal to a stored null.
        const Variant datum = when ? Variant::FromDateTime(*when) : Variant();
        const std::string kontaktArt = src->Value(fKontaktArt).AsString();

        int32_t a = 0;
        // Art K, L and M select the customer, supplier and employee lookups. A blank number or any
        // other Art leaves the address at 0.
        if (!TrimKey(nr).empty()) {
            std::string art = src->Value(fArt).AsString();
            if (art == "K")
                a = FindKunde(nr);
            else if (art == "L")
                a = FindLieferant(nr);
            else if (art == "M")
                a = FindMitarbeiter(nr);
        }
        if (existing >= 1) {
            // A contact whose address is not found is matched like one without number, or every merge
            // would write it again.
            const int32_t found =
                a != 0
                    ? knownTest->Integer({Variant(a), datum, Variant(kontaktArt)})
                    : nameTest->Integer({Variant(src->Value(fName).AsString()), datum, Variant(kontaktArt)});
            if (found != 0) {
                // The contact is there already: its e-mails and tasks link to that row.
                if (contactLinks_)
                    if (std::string id = src->Value(fId).AsString(); !Trim(id).empty())
                        contactLinks_->PutLink(id, found);
                continue;
            }
        }
        // Copied fields are overridden by the new LFDNR and the combined date. The address number
        // is set only when one was found.
        ds.Append();
        CopyFields(*src, ds, plan);
        const int32_t lfdnr = db_.NextLfdnr();
        ds.SetValue(cLfdnr, Variant(lfdnr));
        ds.SetValue(cDatum, datum);
        if (contactLinks_)
            if (std::string id = src->Value(fId).AsString(); !Trim(id).empty()) {
                pendingLinks.emplace_back(id, lfdnr);
                pendingLinkRow.push_back(pendingRows);
            }
        if (a != 0)
            ds.SetValue(cAdresse, Variant(a));
        kontakte->Post(nr + ";" + src->Value(fName).AsString());
        ++pendingRows;
        progress_.StepCounter("");
        // Every hundred new rows, the buffer is written and the pending links follow.
        if (++written % 100 == 0) {
            progress_.ProcessMessages();
            apply();
        }
    }
    // Writes the last partial batch and its links.
    apply();
    report_.AddRead("Kontakte.db", read);
    ReleaseDatasets({kontakte.get()}, {&src});
}

// The whole step is skipped for ImportSelection 16.
void TImportRun::ImportKunLief() {
    if (settings_.ImportSelection == 16)
        return;
    SetActiveProcedure("ImportKunLief");
    std::unique_ptr<ISourceTable> src = OpenSource("Kunlief.db");
    progress_.StartCounter("panKunLief", "panKunliefAnz", src->RecordCount());
    // After the addresses were emptied, the table is cleared, so the database duplicate test below
    // is skipped.
    if (addressesEmptied_)
        ExecStatements({"DELETE FROM KUNLIEF"});
    std::unique_ptr<TTargetTable> kunlief = OpenTarget("KUNLIEF", false);
    const int fKunde = src->FieldIndex("Kundennr"), fZweit = src->FieldIndex("NrZweitAdresse");
    ITargetDataSet& ds = **kunlief;
    // Holds every pair written in this run, and its size drives the batching.
    std::set<std::pair<int32_t, int32_t>> written;
    long long read = 0;
    for (src->First(); !src->Eof(); src->Next()) {
        ++read;
        progress_.StepCounter("");
        const std::string kn = src->Value(fKunde).AsString(), zn = src->Value(fZweit).AsString();
        if (Trim(kn).empty() || Trim(zn).empty())
            continue;
        int32_t k = FindKunde(kn), z = FindKunde(zn);
        if (k == 0 || z == 0)
            continue;
        // A pair written in this run is not written twice (the unique key would refuse it).
        if (written.count({k, z}) || (!addressesEmptied_ && KunLiefExists(k, z)))
            continue;
        NewRowDefaults(ds);
        ds.SetByName("KUNDENLFDNR", Variant(k));
        ds.SetByName("LFDNRZWEITADRESSE", Variant(z));
        kunlief->Post(kn + ";" + zn);
        written.insert({k, z});
        // Every hundred distinct pairs posted, the buffer is written.
        if (written.size() % 100 == 0) {
            kunlief->ApplyAndEmpty();
            progress_.ProcessMessages();
        }
    }
    report_.AddRead("Kunlief.db", read);
    // Writes the pairs still buffered after the last full hundred.
    kunlief->Apply();
    ReleaseDatasets({kunlief.get()}, {&src});
}

} // namespace zbpv
