// The address step: employees, customers and suppliers with their contact persons, groups and group
// assignments, fresh or merged into the addresses already there.

#include "invoicing/address_rules.h"
#include "invoicing/import_run.h"

#include "support/ansi.h"
#include "support/datetime.h"

#include <unordered_set>

namespace zbpv {

// One address table to import: the source file, the ART code written to the target, the counter
// and total panel names, the key map to fill (may be null), the lookup used for merging, and
// whether it is the customer table. Only the customer table gets representatives, the created list
// and the second pass.
struct TImportRun::TAddressKind {
    const char* File;
    const char* Art;
    const char* Panel;
    const char* TotalPanel;
    TKeyMap* Map;
    TKeyLookup* Lookup;
    bool Customers;
};

namespace {

// New addresses applied together: one round trip to a server for many, few enough that their contact
// persons and group assignments stay a small buffer.
constexpr std::size_t kAddressBatch = 100;

// Sets a column to a text cut to its width; an empty text makes it NULL only when it was NULL.
void SetText(ITargetDataSet& ds, int col, const std::string& text) {
    ds.SetValue(col, Variant(text));
}

} // namespace

// With at most 6 rows it returns true without asking, so the caller deletes those rows too.
// Otherwise both questions must be answered Yes, and each defaults to No.
bool TImportRun::AskEmptyAddresses() {
    long long n = CountRows("ADRESSEN");
    if (n <= 6)
        return true;
    TQuestion first{
        "empty-addresses",
        "<B>In der Zieldatenbank sind bereits " + FormatThousands(n) +
            " Adressen gespeichert.</B>\r\n\r\nMöchten Sie nun alle vorhandenen Adressdatensätze löschen?",
        TMsgIcon::Question, false, TMsgAnswer::No};
    if (prompts_.Ask(first) != TMsgAnswer::Yes)
        return false;
    TQuestion second{"empty-addresses-confirm",
                     "Möchten Sie wirklich <B>alle bereits vorhandenen Adressdatensätze</B> löschen?",
                     TMsgIcon::Warning, false, TMsgAnswer::No};
    return prompts_.Ask(second) == TMsgAnswer::Yes;
}

// Reads every non-NULL payment method once, for PaymentMethodFor to match payment terms against
// during the run.
void TImportRun::LoadPaymentMethods() {
    THourglass busy(progress_);
    paymentMethods_.clear();
    auto ds = OpenTargetQuery(db_, "SELECT Z.ZAHLWEISE\r\n\tFROM ZAHLWEISE Z");
    for (ds->First(); !ds->Eof(); ds->Next()) {
        Variant v = ds->Value(0);
        if (!v.IsNull())
            paymentMethods_.push_back(v.AsString());
    }
}

// The target tables are emptied before they are opened, and the widths read next cap the derived
// texts. The duplicate-contact lookup exists only when old rows can remain. All datasets, the
// lookup and the method list are released at the end, so these members hold values only during
// this step.
void TImportRun::ImportKunLfrMab() {
    SetActiveProcedure("ImportKunLfrMab");
    // addressesEmptied_ also switches off every merge check below, because an emptied table holds
    // no match.
    addressesEmptied_ = AskEmptyAddresses();
    if (addressesEmptied_)
        ExecStatements(
            {"DELETE FROM ADRESSEN", "DELETE FROM GRUPPEN", "DELETE FROM GRZUORD", "DELETE FROM ANSPRECH"});
    LoadPaymentMethods();

    adressen_ = OpenTarget("ADRESSEN", false);
    gruppen_ = OpenTarget("GRUPPEN", false);
    grzuord_ = OpenTarget("GRZUORD", false);
    ansprech_ = OpenTarget("ANSPRECH", false);
    suchbegriffWidth_ = (*adressen_)->Field((*adressen_)->FieldIndex("SUCHBEGRIFF")).Size;
    telMatchWidth_ = (*adressen_)->Field((*adressen_)->FieldIndex("TELEFONMATCHCODE")).Size;
    apTelMatchWidth_ = (*ansprech_)->Field((*ansprech_)->FieldIndex("TELEFONMATCHCODE")).Size;
    if (!addressesEmptied_)
        // An empty name and a NULL one are the same person.
        contactTest_ = std::make_unique<TLookup>(db_, "SELECT LFDNR\r\n\tFROM ANSPRECH\r\n"
                                                      "\tWHERE ADRESSENLFDNR = :ADRESSENLFDNR AND\r\n"
                                                      "\tCOALESCE(NAME, '')    = :NAME          AND\r\n"
                                                      "\tCOALESCE(VORNAME, '') = :VORNAME");
    // ParamWidths gives one width per query parameter, in the query's order.
    if (contactTest_)
        contactTest_->ParamWidths = {0, (*ansprech_)->Field((*ansprech_)->FieldIndex("NAME")).Size,
                                     (*ansprech_)->Field((*ansprech_)->FieldIndex("VORNAME")).Size};

    // The contact source is opened once and shared by all kinds. Its total goes to the contact
    // panel once, before any kind runs.
    std::unique_ptr<ISourceTable> ansprech = OpenSource("Ansprech.db");
    progress_.ShowTotal("panAPAnz", ansprech->RecordCount());

    std::unique_ptr<ISourceTable> gruppen;
    const TAddressKind kinds[] = {
        {"Mitarbei.db", "M", "panMab", "panMabAnz", employeeMap_.get(), mitarbeiter_.get(), false},
        {"Kunden.db", "K", "panKun", "panKunAnz", customerMap_.get(), kunde_.get(), true},
        {"Liefer.db", "L", "panLfr", "panLfrAnz", supplierMap_.get(), lieferant_.get(), false},
    };
    for (const TAddressKind& kind : kinds) {
        // Selection 16 skips the employee and supplier tables, so only customers are imported.
        if (settings_.ImportSelection == 16 && !kind.Customers)
            continue;
        // The group source is opened only at the customer kind, and only with mail data included.
        // Once opened, it is also passed to the supplier table that follows; otherwise it stays
        // null.
        if (kind.Customers && settings_.MailIncluded())
            gruppen = OpenSource("Gruppen.DB");
        ImportAddressTable(kind, *ansprech, gruppen.get());
    }
    ReleaseDatasets({adressen_.get(), ansprech_.get(), gruppen_.get(), grzuord_.get()},
                    {&ansprech, &gruppen});
    adressen_.reset();
    gruppen_.reset();
    grzuord_.reset();
    ansprech_.reset();
    contactTest_.reset();
    paymentMethods_.clear();
}

// Reads one address table in two passes. The first appends new addresses in batches, or merges a
// record into an existing address found by key, and attaches contact persons and groups. The
// second, for customers only, links second addresses. created holds, per source record, the key of
// the address written in this run, or 0.
void TImportRun::ImportAddressTable(const TAddressKind& kind, ISourceTable& ansprech, ISourceTable* gruppen) {
    std::unique_ptr<ISourceTable> src = OpenSource(kind.File);
    const int fNr = src->FieldIndex("Nr");
    const int fSeit = src->FieldIndex("SEIT");
    const int fAnrede = src->FieldIndex("ANREDE");
    const int fName = src->FieldIndex("NAME");
    const int fVorname = src->FieldIndex("VORNAME");
    const int fGruppe = src->FieldIndex("Gruppe");
    // Optional columns are found with FindField, which gives a negative index when the column is
    // missing.
    const int fName2 = src->FindField("Name2");
    const int fName3 = src->FindField("Name3");
    const int fVertreter = kind.Customers ? src->FieldIndex("VertreterNr") : -1;
    const int fZweit = kind.Customers ? src->FieldIndex("NrZweitadresse") : -1;

    ITargetDataSet& ds = **adressen_;
    const int cArt = ds.FieldIndex("ART"), cLfdnr = ds.FieldIndex("LFDNR"), cNr = ds.FieldIndex("NR");
    const int cEmail = ds.FieldIndex("EMAIL"), cAngelegt = ds.FieldIndex("ANGELEGTAM");
    const int cAnrede = ds.FieldIndex("ANREDE"), cTitel = ds.FieldIndex("TITEL"),
              cVorname = ds.FieldIndex("VORNAME");
    const int cName2 = ds.FieldIndex("NAME2"), cName3 = ds.FieldIndex("NAME3");
    const int cSuch = ds.FieldIndex("SUCHBEGRIFF"), cMatch = ds.FieldIndex("TELEFONMATCHCODE");
    const int cTel1 = ds.FieldIndex("TELEFON1"), cTel2 = ds.FieldIndex("TELEFON2"),
              cTel3 = ds.FieldIndex("TELEFON3");
    const int cFax = ds.FieldIndex("FAX");
    const int cVertreter = ds.FieldIndex("VERTRETERLFDNR"), cZahlweise = ds.FieldIndex("ZAHLWEISE");
    const int cBedingungen = ds.FieldIndex("ZAHLBEDINGUNGEN");
    int cFlags[5];
    const char* flags[5] = {"MAHNSPERRE", "AUFTRAGSSPERRE", "BANKEINZUG", "SERIENBRIEFSPERRE",
                            "SERIENEMAILSPERRE"};
    for (int i = 0; i < 5; ++i)
        cFlags[i] = ds.FieldIndex(flags[i]);

    // The field plan is built once per table and reused by CopyFields for every new record.
    const TFieldPlan plan(*src, ds);
    const int total = src->RecordCount();
    progress_.StartCounter(kind.Panel, kind.TotalPanel, total);
    if (kind.Map)
        kind.Map->Reserve(static_cast<std::size_t>(total));
    // The address written in this run for each record, for the second pass.
    std::vector<int32_t> created;
    long long counted = 0, read = 0;

    // New addresses share applies. What follows an address (its key in the map, contact persons and
    // groups) waits beside it until the database took it: a refused address takes its contact persons
    // and groups with it, as they belong to the number another address of the same number has already
    // brought along.
    struct TPendingAddress {
        std::string Nr, Key, Groups;
        int32_t Lfdnr;
        std::size_t Record;
    };
    std::vector<TPendingAddress> pending;
    // Upper-cased numbers of the pending addresses: a later record whose number the lookup would match
    // with one of them finds it written first.
    std::unordered_set<std::string> pendingKeys;
    // ApplyAndEmpty's result is read as indexes of refused rows, in post order, which match
    // positions in pending. For example, with three pending entries and {1}, entries 0 and 2 get
    // their map key, created slot, contacts and groups, and entry 1 gets none. The contact and
    // group rows buffered meanwhile are applied last.
    auto flush = [&] {
        if (pending.empty())
            return;
        std::vector<bool> written(pending.size(), true);
        for (std::size_t r : adressen_->ApplyAndEmpty())
            if (r < written.size())
                written[r] = false;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (!written[i])
                continue;
            const TPendingAddress& a = pending[i];
            if (kind.Map)
                kind.Map->Add(a.Key, a.Lfdnr);
            if (kind.Customers)
                created[a.Record] = a.Lfdnr;
            ImportContactPersons(ansprech, kind.Art, a.Nr, a.Lfdnr, false);
            ImportGroupList(a.Groups, false, a.Lfdnr, gruppen);
        }
        pending.clear();
        pendingKeys.clear();
        ansprech_->ApplyAndEmpty();
        grzuord_->ApplyAndEmpty();
    };

    for (src->First(); !src->Eof(); src->Next()) {
        progress_.StepCounter("");
        ++read;
        // A slot is added for every record, blank ones included, so created's indexes follow the
        // record order of the second pass.
        if (kind.Customers)
            created.push_back(0);
        const std::string nr = src->Value(fNr).AsString();
        // Records with a blank number count as read but are not imported.
        if (TrimKey(nr).empty())
            continue;
        const std::string key = NormalizeKey(nr, adressNrSize_);
        const std::string gruppe = src->Value(fGruppe).AsString();

        int32_t existing = 0;
        // A pending address with the same upper-cased key is written before the lookup, so the
        // lookup finds it and the record merges instead of creating a second address.
        if (!addressesEmptied_) {
            if (pendingKeys.count(AnsiUpperCase(key)))
                flush();
            existing = kind.Lookup->Find(key);
        }
        if (existing != 0) {
            // Merged rows are checked against what the database holds: everything before is written
            // first, and their contact persons and groups are applied at once.
            flush();
            if (kind.Map)
                kind.Map->Add(key, existing);
            // true: contacts and groups already present for this address are skipped, and new ones
            // are applied at once.
            ImportContactPersons(ansprech, kind.Art, nr, existing, true);
            ImportGroupList(gruppe, true, existing, gruppen);
        } else {
            ShowKey(nr);
            ds.Append();
            CopyFields(*src, ds, plan);
            ds.SetValue(cArt, Variant(kind.Art));
            // The key is taken before the row is posted, so the pending entry can refer to it
            // before the row is written.
            const int32_t lfdnr = db_.NextLfdnr();
            ds.SetValue(cLfdnr, Variant(lfdnr));
            // Numeric numbers are stored right-aligned, as every lookup expects them.
            ds.SetValue(cNr, Variant(key));
            if (std::string email = ds.Value(cEmail).AsString(); !email.empty())
                ds.SetValue(cEmail, Variant(AnsiLowerCase(email)));
            // A date that cannot be converted leaves ANGELEGTAM NULL instead of stopping the run.
            try {
                ds.SetValue(cAngelegt, src->Value(fSeit));
            } catch (const EConvertError&) {
                ds.SetValue(cAngelegt, Variant());
            }

            SalutationSource sal{src->Value(fAnrede).AsString(), src->Value(fName).AsString(),
                                 src->Value(fVorname).AsString(),
                                 fName2 >= 0 ? src->Value(fName2).AsString() : "",
                                 fName3 >= 0 ? src->Value(fName3).AsString() : ""};
            // Only the parts the salutation rule returns are written; missing parts keep what
            // CopyFields copied.
            SalutationResult r = ApplySalutationRule(sal);
            if (r.anrede)
                SetText(ds, cAnrede, *r.anrede);
            if (r.titel)
                SetText(ds, cTitel, *r.titel);
            if (r.vorname)
                SetText(ds, cVorname, *r.vorname);
            if (r.name2)
                SetText(ds, cName2, *r.name2);
            if (r.name3)
                SetText(ds, cName3, *r.name3);
            SetText(ds, cSuch, CutToWidth(r.suchbegriff, suchbegriffWidth_));
            SetText(ds, cMatch,
                    CutToWidth(PhoneMatchCode(ds.Value(cTel1).AsString(), ds.Value(cTel2).AsString(),
                                              ds.Value(cTel3).AsString(), ds.Value(cFax).AsString()),
                               telMatchWidth_));
            // Each of the five flag columns is rewritten from its copied text through JNFlag.
            for (int c : cFlags)
                ds.SetValue(c, Variant(JNFlag(ds.Value(c).AsString())));
            if (kind.Customers) {
                std::string vnr = Trim(src->Value(fVertreter).AsString());
                // A representative is set only when the number is non-blank and FindMitarbeiter
                // returns a key other than 0.
                if (!vnr.empty())
                    if (int32_t e = FindMitarbeiter(vnr))
                        ds.SetValue(cVertreter, Variant(e));
            }
            if (auto method = PaymentMethodFor(paymentMethods_, ds.Value(cBedingungen).AsString()))
                SetText(ds, cZahlweise, *method);

            adressen_->Post(nr);
            // Record is this record's slot in created. For non-customers created stays empty and 0
            // is stored, but flush reads it only for customers.
            pending.push_back({nr, key, gruppe, lfdnr, created.empty() ? 0 : created.size() - 1});
            if (!addressesEmptied_)
                pendingKeys.insert(AnsiUpperCase(key));
            // A full batch is applied here; the remainder is applied by the flush after the loop.
            if (pending.size() >= kAddressBatch)
                flush();
        }
        // counted rises only for records past the blank-number check, so the event loop gets a
        // turn every 100 of those.
        if (++counted % 100 == 0)
            progress_.ProcessMessages();
    }
    flush();
    report_.AddRead(kind.File, read);

    if (kind.Customers) {
        // Second pass: delivery addresses refer to customers that may come later in the table. Only
        // addresses made in this run are changed.
        progress_.ShowPassLabel("lblKunPass");
        // Batched over a server; a refused row is reported under its old number.
        std::unique_ptr<ITargetStatementBatch> update =
            db_.PrepareStatementBatch("UPDATE ADRESSEN SET LFDNRZWEITADRESSE = ? WHERE LFDNR = ?",
                                      [this](const std::string& oldKey, const EDatabaseError& e) {
                                          report_.AddRefused({"ADRESSEN", oldKey, e.what()});
                                      });
        std::size_t index = 0;
        // index advances with every record, in step with the first-pass slots. Only addresses
        // created in this run with a non-blank second number that FindKunde resolves are updated.
        for (src->First(); !src->Eof(); src->Next(), ++index) {
            const std::string zweit = src->Value(fZweit).AsString();
            if (index >= created.size() || created[index] == 0 || TrimKey(zweit).empty())
                continue;
            int32_t z = FindKunde(zweit);
            if (z == 0)
                continue;
            update->Add({Variant(z), Variant(created[index])}, src->Value(fNr).AsString());
        }
        // Sends what remains in the batch; refused rows reach the report through the callback
        // above.
        update->Flush();
    }
    adressen_->ApplyAndEmpty();
    ansprech_->ApplyAndEmpty();
}

// Copies every contact person of one address, selected by a range on Art and Nr, into ANSPRECH
// under the given address key. checkExisting is true only for merges, which happen only when
// contactTest_ exists. In that case, contacts whose key, name and first name already exist are
// skipped, and new rows are applied before returning.
void TImportRun::ImportContactPersons(ISourceTable& ansprech, const std::string& art, const std::string& nr,
                                      int32_t addressKey, bool checkExisting) {
    ansprech.SetRange({Variant(art), Variant(nr)}, {Variant(art), Variant(nr)});
    const int fArt = ansprech.FieldIndex("Art"), fName = ansprech.FieldIndex("Name");
    const int fVorname = ansprech.FieldIndex("Vorname"), fAnrede = ansprech.FieldIndex("Anrede");
    const int fAbteilung = ansprech.FieldIndex("Abteilung"), fPosition = ansprech.FieldIndex("Position");
    const int fTelefon = ansprech.FieldIndex("Telefon"), fTelefon2 = ansprech.FindField("Telefon2");
    const int fFax = ansprech.FieldIndex("Fax"), fEmail = ansprech.FieldIndex("EMail");
    const int fBrief = ansprech.FieldIndex("Briefanrede"), fGeburtstag = ansprech.FieldIndex("Geburtstag");
    // The free field is tried under three names and the first one found wins; with none, FREIFELD1
    // is not set.
    int fFrei = ansprech.FindField("FreiFeld01");
    if (fFrei < 0)
        fFrei = ansprech.FindField("FreiFeld1");
    if (fFrei < 0)
        fFrei = ansprech.FindField("FreiFeld");
    const int fBrief2 = ansprech.FindField("Serienbriefsperre"),
              fMail2 = ansprech.FindField("SerienEMailsperre");
    const int fBemerkung = ansprech.FieldIndex("Bemerkung");

    ITargetDataSet& ds = **ansprech_;
    report_.AddRead("Ansprech.db", ansprech.RecordCount());
    for (; !ansprech.Eof(); ansprech.Next()) {
        const std::string name = ansprech.Value(fName).AsString(),
                          vorname = ansprech.Value(fVorname).AsString();
        if (checkExisting && contactTest_->Exists({Variant(addressKey), Variant(name), Variant(vorname)}))
            continue;
        ds.Append();
        ds.SetByName("LFDNR", Variant(db_.NextLfdnr()));
        ds.SetByName("ADRESSENLFDNR", Variant(addressKey));
        ds.SetByName("ART", ansprech.Value(fArt));
        ds.SetByName("NAME", ansprech.Value(fName));
        ds.SetByName("VORNAME", ansprech.Value(fVorname));
        ds.SetByName("ANREDE", ansprech.Value(fAnrede));
        ds.SetByName("ABTEILUNG", ansprech.Value(fAbteilung));
        ds.SetByName("POS", Variant(ansprech.Value(fPosition).AsString()));
        const std::string tel1 = ansprech.Value(fTelefon).AsString();
        // Without a Telefon2 column the match code gets an empty second phone and TELEFON2 is not
        // set.
        const std::string tel2 = fTelefon2 >= 0 ? ansprech.Value(fTelefon2).AsString() : "";
        ds.SetByName("TELEFON1", Variant(tel1));
        if (fTelefon2 >= 0)
            ds.SetByName("TELEFON2", Variant(tel2));
        ds.SetByName("FAX", ansprech.Value(fFax));
        ds.SetByName("TELEFONMATCHCODE",
                     Variant(CutToWidth(PhoneMatchCode(tel1, tel2, "", ansprech.Value(fFax).AsString()),
                                        apTelMatchWidth_)));
        if (std::string email = ansprech.Value(fEmail).AsString(); !email.empty())
            ds.SetByName("EMAIL", Variant(AnsiLowerCase(email)));
        ds.SetByName("BRIEFANREDE", ansprech.Value(fBrief));
        // A NULL birthday, or one that cannot be converted, leaves GEBURTSTAG unset.
        if (Variant g = ansprech.Value(fGeburtstag); !g.IsNull()) {
            try {
                ds.SetByName("GEBURTSTAG", Variant::FromDateTime(g.AsDateTime()));
            } catch (const EConvertError&) {
            }
        }
        if (fFrei >= 0)
            ds.SetByName("FREIFELD1", ansprech.Value(fFrei));
        if (fBrief2 >= 0)
            ds.SetByName("SERIENBRIEFSPERRE", ansprech.Value(fBrief2));
        if (fMail2 >= 0)
            ds.SetByName("SERIENEMAILSPERRE", ansprech.Value(fMail2));
        ds.SetByName("BEMERKUNG", ansprech.Value(fBemerkung));
        // The post label joins Art, Nr, name and first name with semicolons, for example
        // K;1001;Meier;Anna.
        ansprech_->Post(art + ";" + nr + ";" + name + ";" + vorname);
        progress_.StepCounter("panAP");
    }
    // Cancelling the range makes the whole shared contact table visible again for the next
    // address.
    ansprech.CancelRange();
    // Merged contact persons are checked against the database, so they are written at once; those of new
    // addresses wait for the caller's apply.
    if (checkExisting)
        ansprech_->ApplyAndEmpty();
}

// Appends one group and applies it at once, so a refused group returns 0 and is neither mapped nor
// counted. When the group source holds a row of that name, its fields are copied first, and LFDNR
// and KURZBEZ are then set over them.
int32_t TImportRun::CreateGroup(const std::string& name, ISourceTable* gruppen) {
    ITargetDataSet& ds = **gruppen_;
    ds.Append();
    if (gruppen && gruppen->FindKey({Variant(name)}))
        CopyFields(*gruppen, ds);
    const int32_t g = db_.NextLfdnr();
    ds.SetByName("LFDNR", Variant(g));
    ds.SetByName("KURZBEZ", Variant(name));
    gruppen_->Post(name);
    if (!gruppen_->ApplyAndEmpty().empty())
        return 0;
    if (groupMap_)
        groupMap_->Add(name, g);
    progress_.StepCounter("panGrp");
    return g;
}

// The bool is true only when a group was created here: a found group gives false, and a refused
// one gives {0, false}.
std::pair<int32_t, bool> TImportRun::FindOrCreateGroup(const std::string& name, ISourceTable* gruppen) {
    if (int32_t g = FindGruppe(name))
        return {g, false};
    int32_t g = CreateGroup(name, gruppen);
    return {g, g != 0};
}

void TImportRun::ImportGroupList(const std::string& list, bool checkExisting, int32_t addressKey,
                                 ISourceTable* gruppen) {
    // Each name from SplitGroupList is found or created in turn, then linked to the address by one
    // assignment row.
    for (const std::string& name : SplitGroupList(list)) {
        int32_t g = FindGruppe(name);
        if (g == 0)
            g = CreateGroup(name, gruppen);
        if (g == 0)
            continue; // the group was refused (and reported)
        // For merged addresses, an assignment that already exists is not added again.
        if (checkExisting && GrZuordExists(addressKey, g))
            continue;
        ITargetDataSet& ds = **grzuord_;
        ds.Append();
        ds.SetByName("LFDNR", Variant(db_.NextLfdnr()));
        ds.SetByName("KUNDENLFDNR", Variant(addressKey));
        ds.SetByName("GRUPPELFDNR", Variant(g));
        grzuord_->Post(name);
        // As for contact persons: merged assignments are checked against the database.
        if (checkExisting)
            grzuord_->ApplyAndEmpty();
        progress_.StepCounter("panGrZuord");
    }
}

} // namespace zbpv
