/*
 * Writes and reads the link rows of the *ZUORD tables. Each link kind has its own table, with an
 * owner column and the columns ZIELLFDNR, ZIELTYP, MASTER and TEXT. The calls act on the current
 * source, target, kinds and text held in members, which Clear resets. AddLink writes a link at
 * once, or queues it while `deferred_` is set; ApplyPendingLinks later writes the queue, one link
 * at a time or in batches per kind. For each kind, a cached insert statement and the set of owners
 * that already have links decide MASTER: it is 1 only on an owner's first link. Forget drops that
 * set after direct SQL changes.
 */
#include "mailimport/pv_linker.h"

#include "dbaccess/provider.h"
#include "dbaccess/statement_batch.h"
#include "mailimport/target_statement.h"
#include "support/ansi.h"
#include "support/errors.h"

#include <map>

namespace zbpv {

namespace {

// Kind code, link table and owner column. The codes also serve as ZIELTYP values; for example, 10
// marks ADRESSEN targets and 20 ANSPRECH targets below.
const TLinkKind kKinds[] = {
    {10, "ADRESSENZUORD", "ADRESSENLFDNR"},   {20, "ANSPRECHZUORD", "ANSPRECHLFDNR"},
    {30, "AUFGABENZUORD", "AUFGABENLFDNR"},   {40, "TERMINEZUORD", "TERMINELFDNR"},
    {50, "KONTAKTEZUORD", "KONTAKTELFDNR"},   {60, "EMAILSZUORD", "EMAILSLFDNR"},
    {70, "DOKUMENTEZUORD", "DOKUMENTELFDNR"}, {80, "TEXTEZUORD", "TEXTELFDNR"},
    {90, "PROJEKTEZUORD", "PROJEKTELFDNR"},   {100, "AUFTRAGZUORD", "AUFTRAGLFDNR"},
    {110, "ARTIKELZUORD", "ARTIKELLFDNR"},    {120, "OFFPOSZUORD", "OFFPOSLFDNR"},
    {130, "UMSATZZUORD", "UMSATZLFDNR"},
};
// Returned for unknown codes. Ready rejects a kind by this empty table name.
const TLinkKind kUnknownKind{0, "", ""};

std::string N(std::int64_t v) {
    return std::to_string(v);
}

TDbValue Stamp(TDateTime dt) {
    return DateTimeToTimeStamp(dt);
}

// The database draws the key from GEN_LFDNR. The five parameters follow the order that LinkValues
// builds.
std::string InsertSql(const TLinkKind& k) {
    return std::string("INSERT INTO ") + k.Table + "\r\n  (LFDNR, " + k.Column +
           ", ZIELLFDNR, ZIELTYP, MASTER, TEXT)\r\nVALUES\r\n  (GEN_ID(GEN_LFDNR, 1), ?, ?, ?, ?, ?)";
}

} // namespace

const TLinkKind& LinkKindOf(int kind) {
    for (const TLinkKind& k : kKinds)
        if (k.Kind == kind)
            return k;
    return kUnknownKind;
}

TosPvLinker::TosPvLinker(TKVDBProvider& provider) : provider_(provider) {}

TosPvLinker::~TosPvLinker() = default;

// Looked up on every call, so the linker follows whatever factory is active. It throws when there
// is none.
TKVDBConnection& TosPvLinker::Connection() {
    TKVDBProviderFactory* f = provider_.ActiveFactory();
    if (!f)
        throw EDatabaseError("Keine Datenbankverbindung für die Verknüpfungen.");
    return f->Connection();
}

// Only the first column of the first row counts; no rows or NULL give 0.
std::int64_t TosPvLinker::QueryInteger(const std::string& sql) {
    TMailStatement q(Connection(), sql);
    std::int64_t v = 0;
    bool first = true;
    q.ForEachRow({}, [&](const std::vector<TDbValue>& row) {
        if (first && !row.empty() && !IsNull(row[0]))
            v = DbToInt64(row[0]);
        first = false;
    });
    return v;
}

void TosPvLinker::Exec(const std::string& sql) {
    Connection().ExecuteDirect(sql);
}

void TosPvLinker::Clear() {
    sourceLfdnr_ = targetLfdnr_ = 0;
    sourceKind_ = targetKind_ = 0;
    text_.clear();
}

TosPvLinker::TTableState& TosPvLinker::State(int kind) {
    // Creates an empty state the first time a kind is asked for.
    return tables_[kind];
}

// Keeps the prepared statements and drops only the owner set, so the next Ready reads it again
// from the table.
void TosPvLinker::Forget(int kind) {
    auto it = tables_.find(kind);
    if (it != tables_.end()) {
        it->second.OwnersLoaded = false;
        it->second.Owners.clear();
    }
}

// Targets of the current source with the current target kind, in ascending order.
TInt64List TosPvLinker::GetTargets() {
    const TLinkKind& k = LinkKindOf(sourceKind_);
    TInt64List list;
    TMailStatement q(Connection(), std::string("SELECT ZIELLFDNR\r\n\tFROM ") + k.Table + "\r\nWHERE " +
                                       k.Column + " = " + N(sourceLfdnr_) +
                                       " AND\r\n      ZIELTYP = " + N(targetKind_));
    q.ForEachRow({}, [&](const std::vector<TDbValue>& row) { list.push_back(DbToInt64(row[0])); });
    std::sort(list.begin(), list.end());
    return list;
}

bool TosPvLinker::LinkExists() {
    const TLinkKind& k = LinkKindOf(sourceKind_);
    return QueryInteger(std::string("SELECT COUNT(LFDNR)\r\n\tFROM ") + k.Table + "\r\nWHERE " + k.Column +
                        " = " + N(sourceLfdnr_) + " AND\r\n      ZIELLFDNR = " + N(targetLfdnr_) +
                        " AND\r\n      ZIELTYP = " + N(targetKind_)) > 0;
}

// A zero source or target is refused before anything is queued. While deferred, true only means
// the link was queued; a failure shows up later through ApplyPendingLinks.
bool TosPvLinker::AddLink() {
    lastError_.clear();
    TPending link{sourceLfdnr_, targetLfdnr_, sourceKind_, targetKind_, text_};
    if (sourceLfdnr_ == 0 || targetLfdnr_ == 0) {
        lastError_ = "Quelle oder Ziel ist 0";
        return false;
    }
    if (deferred_) {
        pending_.push_back(std::move(link));
        return true;
    }
    return WriteLink(link);
}

// Prepares a kind on first use: the TEXT column width and the insert statement once, and the owner
// set (DISTINCT owner column) whenever it is not loaded.
TosPvLinker::TTableState& TosPvLinker::Ready(int kind) {
    const TLinkKind& k = LinkKindOf(kind);
    if (!*k.Table)
        throw EDatabaseError("Unbekannte Verknüpfungsart " + N(kind) + ".");
    TTableState& st = State(kind);
    if (!st.Insert) {
        textWidth_ = ColumnWidths(Connection(), k.Table, {"TEXT"}).at(0);
        st.Insert = std::make_unique<TMailStatement>(Connection(), InsertSql(k));
    }
    if (!st.OwnersLoaded) {
        st.Owners.clear();
        TMailStatement q(Connection(), std::string("SELECT DISTINCT ") + k.Column + " FROM " + k.Table);
        q.ForEachRow({}, [&](const std::vector<TDbValue>& row) {
            st.Owners.insert(static_cast<std::int32_t>(DbToInt64(row[0])));
        });
        st.OwnersLoaded = true;
    }
    return st;
}

namespace {
// Owner, target, target kind, MASTER and the text (blank as NULL, cut to its column).
std::vector<TDbValue> LinkValues(std::int32_t source, std::int32_t target, int targetKind, bool master,
                                 const std::string& linkText, int textWidth) {
    // Blank text becomes NULL. Longer text is cut to the width: at width 10, 14 characters keep
    // the first 10. A width of 0 or less means no cut.
    std::string text = Trim(linkText).empty() ? std::string() : linkText;
    if (textWidth > 0 && static_cast<int>(text.size()) > textWidth)
        text.resize(static_cast<size_t>(textWidth));
    return {DbInt(source), DbInt(target), DbInt(targetKind), DbInt(master ? 1 : 0),
            text.empty() ? DbNull() : DbText(text)};
}
} // namespace

void TosPvLinker::LinkFailed(const TPending& link, const std::string& message) {
    lastError_ = message;
    if (OnLinkFailed)
        OnLinkFailed({link.Source, link.SourceKind, link.Target, link.TargetKind, lastError_});
}

// The owner joins the set only after a successful insert. If an owner's first link fails, the next
// link of that owner still gets MASTER 1.
bool TosPvLinker::WriteLink(const TPending& link) {
    try {
        TTableState& st = Ready(link.SourceKind);
        bool master = st.Owners.count(link.Source) == 0;
        st.Insert->Exec(LinkValues(link.Source, link.Target, link.TargetKind, master, link.Text, textWidth_));
        st.Owners.insert(link.Source);
        return true;
    } catch (const std::exception& e) {
        LinkFailed(link, e.what());
        return false;
    }
}

// Swapping empties the queue before any writing starts. The result counts the failed links, each
// already reported through LinkFailed.
std::size_t TosPvLinker::ApplyPendingLinks() {
    std::vector<TPending> queue;
    queue.swap(pending_);
    std::size_t failed = 0;
    if (queue.empty())
        return failed;
    if (!Connection().WritesInBatches()) {
        for (const TPending& link : queue)
            if (!WriteLink(link))
                ++failed;
        return failed;
    }
    // Over a server each link table's links go several per round trip, in the order they were queued.
    std::map<int, std::vector<const TPending*>> byKind;
    for (const TPending& link : queue)
        byKind[link.SourceKind].push_back(&link);
    for (const auto& [kind, links] : byKind)
        failed += WriteQueued(kind, links);
    return failed;
}

std::size_t TosPvLinker::WriteQueued(int kind, const std::vector<const TPending*>& links) {
    TTableState* st = nullptr;
    try {
        st = &Ready(kind);
        if (!st->Batch)
            st->Batch = std::make_unique<TStatementBatch>(Connection(), InsertSql(LinkKindOf(kind)));
    } catch (const std::exception& e) {
        for (const TPending* link : links)
            LinkFailed(*link, e.what());
        return links.size();
    }
    // The links in the batch's queue. MASTER is decided when a link is queued, as if the links before it
    // were written; a refused first link of an owner hands MASTER on to that owner's next written one.
    struct TSent {
        const TPending* Link;
        bool Master;
        bool Refused = false;
        std::string Message;
    };
    std::vector<TSent> sent;
    std::size_t failed = 0, next = 0;
    const TLinkKind& k = LinkKindOf(kind);
    // Settles the rows the batch has just sent. A refused MASTER link with no later written link
    // of the same owner in this group removes the owner from the set, so its next link becomes
    // master. Otherwise the owner's lowest key is updated to MASTER 1. Example: owner 7 sends A
    // (master, refused) and then B (written), and B is set to MASTER 1.
    auto settle = [&] {
        std::vector<TSent> done;
        done.swap(sent);
        for (std::size_t i = 0; i < done.size(); ++i) {
            if (!done[i].Refused)
                continue;
            ++failed;
            LinkFailed(*done[i].Link, done[i].Message);
            if (!done[i].Master)
                continue;
            const std::int32_t owner = done[i].Link->Source;
            bool laterWritten = false;
            for (std::size_t j = i + 1; j < done.size() && !laterWritten; ++j)
                laterWritten = done[j].Link->Source == owner && !done[j].Refused;
            if (!laterWritten) {
                st->Owners.erase(owner);
                continue;
            }
            // The owner had no links before this one, so its first written link has the lowest key.
            TMailStatement master(Connection(), std::string("UPDATE ") + k.Table +
                                                    " SET MASTER = 1 WHERE LFDNR = (SELECT MIN(LFDNR) FROM " +
                                                    k.Table + " WHERE " + k.Column + " = ?)");
            master.Exec({DbInt(owner)});
        }
    };
    // A row index matches an entry of `sent`, because `sent` holds exactly the links in the
    // batch's current queue and settle empties it when the batch sends.
    st->Batch->OnRefused = [&](std::size_t row, const EDatabaseError& e) {
        if (row < sent.size()) {
            sent[row].Refused = true;
            sent[row].Message = e.what();
        }
    };
    try {
        for (; next < links.size(); ++next) {
            const TPending& link = *links[next];
            const bool master = st->Owners.count(link.Source) == 0;
            sent.push_back({&link, master, false, {}});
            // The owner is counted as having a link as soon as its link is queued, so later links
            // of the same owner in this call are not masters.
            st->Owners.insert(link.Source);
            st->Batch->Add(
                LinkValues(link.Source, link.Target, link.TargetKind, master, link.Text, textWidth_));
            // An empty queue right after Add means the batch has just sent its rows, so their
            // outcome is settled before more links are queued.
            if (st->Batch->Queued() == 0)
                settle();
        }
        st->Batch->Flush();
        settle();
    } catch (const std::exception& e) {
        // Which of the queued links reached the table is not known: they and the links not yet queued are
        // reported, and the owners are read again when next needed.
        std::size_t from = next < links.size() ? next + 1 : links.size();
        for (const TSent& s : sent)
            LinkFailed(*s.Link, s.Refused ? s.Message : e.what());
        for (std::size_t i = from; i < links.size(); ++i)
            LinkFailed(*links[i], e.what());
        failed += sent.size() + (links.size() - from);
        Forget(kind);
    }
    // The handler captures locals of this call, so it is removed before they go out of scope.
    st->Batch->OnRefused = nullptr;
    return failed;
}

// After the first failure, no further links are written, but targetLfdnr_ still advances to the
// last target. The result is false if any link failed.
bool TosPvLinker::AddLinks(const TInt64List& targets) {
    bool ok = true;
    for (std::int64_t t : targets) {
        targetLfdnr_ = static_cast<std::int32_t>(t);
        if (ok)
            ok = AddLink();
    }
    return ok;
}

// Copies every link of the current source to targetLfdnr_ as the new owner, keeping ZIELLFDNR,
// ZIELTYP, MASTER and TEXT as stored.
void TosPvLinker::CopyLinks() {
    const TLinkKind& k = LinkKindOf(sourceKind_);
    try {
        Exec(std::string("INSERT INTO ") + k.Table + "\r\n(\r\n  LFDNR,\r\n  " + k.Column +
             ",\r\n  ZIELLFDNR,\r\n  ZIELTYP,\r\n  MASTER,\r\n  TEXT\r\n)\r\nSELECT Gen_id(GEN_LFDNR,  "
             "1),\r\n       " +
             N(targetLfdnr_) +
             ",\r\n       ZIELLFDNR,\r\n       ZIELTYP,\r\n       MASTER,\r\n       TEXT\r\n\tFROM " +
             k.Table + "\r\nWHERE " + k.Column + " = " + N(sourceLfdnr_));
    } catch (const std::exception&) {
        // Copying is best effort: a link the target already has stays as it is.
    }
    // Rows were added outside the owner set, so it is read again when next needed.
    Forget(sourceKind_);
}

void TosPvLinker::CopyLinksFrom(const TInt64List& sources) {
    for (std::int64_t s : sources) {
        sourceLfdnr_ = static_cast<std::int32_t>(s);
        CopyLinks();
    }
}

void TosPvLinker::DeleteLink() {
    const TLinkKind& k = LinkKindOf(sourceKind_);
    Forget(sourceKind_);
    Exec(std::string("DELETE FROM ") + k.Table + "\r\nWHERE " + k.Column + " = " + N(sourceLfdnr_) +
         " AND\r\n      ZIELLFDNR = " + N(targetLfdnr_) + " AND\r\n      ZIELTYP = " + N(targetKind_));
}

void TosPvLinker::DeleteLinksOfKind() {
    const TLinkKind& k = LinkKindOf(sourceKind_);
    Forget(sourceKind_);
    auto del = [&](int kind) {
        Exec(std::string("DELETE FROM ") + k.Table + "\r\nWHERE " + k.Column + " = " + N(sourceLfdnr_) +
             " AND\r\n      ZIELTYP = " + N(kind));
    };
    del(targetKind_);
    // Removing an e-mail's address links (60 to 10) also removes its contact person links (ZIELTYP
    // 20).
    if (sourceKind_ == 60 && targetKind_ == 10)
        del(20);
}

void TosPvLinker::DeleteAllLinks() {
    const TLinkKind& k = LinkKindOf(sourceKind_);
    Forget(sourceKind_);
    Exec(std::string("DELETE FROM ") + k.Table + "\r\nWHERE " + k.Column + " = " + N(sourceLfdnr_));
}

// A target kind of 0 counts all links of the current source.
int TosPvLinker::CountLinks(int targetKind) {
    const TLinkKind& k = LinkKindOf(sourceKind_);
    std::string sql = std::string("SELECT COUNT(LFDNR)\r\n\tFROM ") + k.Table + "\r\nWHERE " + k.Column +
                      " = " + N(sourceLfdnr_);
    if (targetKind != 0)
        sql += " AND\r\n      ZIELTYP = " + N(targetKind);
    return static_cast<int>(QueryInteger(sql));
}

// Sets the timestamp column on each row of `table` that the current source links to with the given
// target kind.
void TosPvLinker::SetTargetColumn(const std::string& table, const std::string& column, TDateTime value,
                                  int targetKind) {
    const TLinkKind& k = LinkKindOf(sourceKind_);
    TMailStatement st(Connection(),
                      "UPDATE " + table + " A\r\nSET A." + column +
                          " = ?\r\nWHERE A.LFDNR IN (SELECT Z.ZIELLFDNR\r\n                  FROM " +
                          k.Table + " Z\r\n                  WHERE Z." + k.Column + " = " + N(sourceLfdnr_) +
                          " AND\r\n                        Z.ZIELTYP = " + N(targetKind) + ")");
    st.Exec({Stamp(value)});
}

void TosPvLinker::SetAddressColumn(const std::string& column, TDateTime value) {
    SetTargetColumn("ADRESSEN", column, value, 10);
}

void TosPvLinker::SetContactPersonColumn(const std::string& column, TDateTime value) {
    SetTargetColumn("ANSPRECH", column, value, 20);
}

// Adds a KONTAKTE row for each address linked to the current source (ZIELTYP 10), unless that
// address already has a contact with the same type, date, employee, direction, creation time and
// creator. An occasion of "\t" and an empty contact kind are stored as NULL, and date 0 means now.
void TosPvLinker::AddContacts(const std::string& occasion, const std::string& contactKind,
                              const std::string& employee, const std::string& direction, int priority,
                              TDateTime date) {
    const TLinkKind& k = LinkKindOf(sourceKind_);
    const std::string t = k.Table, c = k.Column;
    // Every text is a parameter; typed casts let the database describe those in the select list.
    const TDbValue occ = occasion == "\t" ? DbNull() : DbText(occasion);
    const TDbValue kind = contactKind.empty() ? DbNull() : DbText(contactKind);
    const TDbValue emp = DbText(employee), dir = DbText(direction);
    const TDbValue when = Stamp(date != 0 ? date : Now());
    // The parameters must match the list passed to Exec: priority, then the nine inserted values,
    // then the five compared in NOT EXISTS, 15 in all.
    const std::string D = "CAST(? AS TIMESTAMP)", E = "CAST(? AS VARCHAR(255))", R = E;
    TMailStatement contacts(
        Connection(),
        "INSERT INTO KONTAKTE\r\n  (LFDNR,\r\n   ADRESSENLFDNR,\r\n   ART,\r\n   PRIORITAET,\r\n   "
        "ERLEDIGT,\r\n"
        "   DATUM,\r\n   MITARBEITER,\r\n   ANLASS,\r\n   KONTAKTART,\r\n   EINGANGAUSGANG,\r\n   "
        "ANGELEGTAM,\r\n"
        "   ANGELEGTVON,\r\n   GEAENDERTAM,\r\n   GEAENDERTVON)\r\nSELECT GEN_ID(GEN_LFDNR, 1),\r\n"
        "       ADRESSEN.LFDNR,\r\n       ADRESSEN.ART,\r\n       CAST(? AS INTEGER),\r\n       'N',\r\n     "
        "  " +
            D + ",\r\n       " + E +
            ",\r\n       CAST(? AS VARCHAR(255)),\r\n       CAST(? AS VARCHAR(255)),\r\n       " + R +
            ",\r\n       " + D + ",\r\n       " + E + ",\r\n       " + D + ",\r\n       " + E +
            "\r\nFROM ADRESSEN,\r\n     " + t + "\r\nWHERE " + t + "." + c + " = " + N(sourceLfdnr_) +
            " AND\r\n      " + t + ".ZIELTYP = 10 AND\r\n      ADRESSEN.LFDNR = " + t +
            ".ZIELLFDNR AND\r\n      NOT EXISTS(SELECT KONTAKTE.LFDNR\r\n                 FROM KONTAKTE\r\n"
            "                 WHERE KONTAKTE.ADRESSENLFDNR = ADRESSEN.LFDNR AND\r\n"
            "                       KONTAKTE.ART = ADRESSEN.ART AND\r\n                       KONTAKTE.DATUM "
            "= " +
            D + " AND\r\n                       KONTAKTE.MITARBEITER = " + E +
            " AND\r\n                       KONTAKTE.EINGANGAUSGANG = " + R +
            " AND\r\n                       KONTAKTE.ANGELEGTAM = " + D +
            " AND\r\n                       KONTAKTE.ANGELEGTVON = " + E + ")");
    contacts.Exec(
        {DbInt(priority), when, emp, occ, kind, dir, when, emp, when, emp, when, emp, dir, when, emp});
    // Only for an e-mail source is each matching contact linked back to the e-mail, with MASTER 0
    // and no duplicate links.
    if (sourceKind_ != 60)
        return;
    TMailStatement back(
        Connection(),
        "INSERT INTO KONTAKTEZUORD\r\n  (LFDNR,\r\n   KONTAKTELFDNR,\r\n   ZIELLFDNR,\r\n   ZIELTYP,\r\n   "
        "MASTER)\r\n"
        "SELECT GEN_ID(GEN_LFDNR,  1),\r\n       KONTAKTE.LFDNR,\r\n       " +
            t + "." + c + ",\r\n       " + N(sourceKind_) + ",\r\n       0\r\nFROM " + t +
            ",\r\n     ADRESSEN,\r\n     KONTAKTE\r\nWHERE " + t + "." + c + " = " + N(sourceLfdnr_) +
            " AND\r\n      " + t + ".ZIELTYP = 10 AND\r\n      ADRESSEN.LFDNR = " + t +
            ".ZIELLFDNR AND\r\n      KONTAKTE.ADRESSENLFDNR = ADRESSEN.LFDNR AND\r\n"
            "      KONTAKTE.ART = ADRESSEN.ART AND\r\n      KONTAKTE.DATUM = " +
            D + " AND\r\n      KONTAKTE.MITARBEITER = " + E + " AND\r\n      KONTAKTE.EINGANGAUSGANG = " + R +
            " AND\r\n      KONTAKTE.ANGELEGTAM = " + D + " AND\r\n      KONTAKTE.ANGELEGTVON = " + E +
            " AND\r\n      NOT EXISTS(SELECT KONTAKTEZUORD.LFDNR\r\n                 FROM KONTAKTEZUORD\r\n"
            "                 WHERE KONTAKTEZUORD.KONTAKTELFDNR = KONTAKTE.LFDNR AND\r\n"
            "                       KONTAKTEZUORD.ZIELLFDNR = " +
            t + "." + c + " AND\r\n                       KONTAKTEZUORD.ZIELTYP = " + N(sourceKind_) + ")");
    // The same five values as the duplicate check above, so the back links find exactly the
    // contacts just matched or inserted.
    back.Exec({when, emp, dir, when, emp});
    // KONTAKTEZUORD got rows outside the cached owner set of kind 50.
    Forget(50);
}

// Gives every address linked to the current source (ZIELTYP 10) each of the groups through the
// database procedure.
void TosPvLinker::AddAddressGroupLinks(const TInt64List& groups, std::int64_t value) {
    const TLinkKind& k = LinkKindOf(sourceKind_);
    std::vector<std::int64_t> addresses;
    TMailStatement q(Connection(), std::string("SELECT ZIELLFDNR\r\n\tFROM ") + k.Table + "\r\nWHERE " +
                                       k.Column + " = " + N(sourceLfdnr_) + " AND ZIELTYP = 10");
    q.ForEachRow({}, [&](const std::vector<TDbValue>& row) { addresses.push_back(DbToInt64(row[0])); });
    TKVDBConnection& conn = Connection();
    TMailStatement proc(conn, "EXECUTE PROCEDURE PRC_NEW_ADDRESSGROUPLINK(?, ?, ?)");
    for (std::int64_t address : addresses) {
        // Each address runs in its own transaction, so one failing address does not undo the
        // others.
        conn.StartTransaction(TTransIsolationLevel::xilREADCOMMITTED);
        try {
            for (std::int64_t g : groups)
                proc.Exec({DbInt(address), DbInt(g), DbInt(value)});
            conn.Commit();
        } catch (const std::exception&) {
            // This address keeps its groups as they were; the next one is tried.
            try {
                conn.Rollback();
            } catch (...) {
            }
        }
    }
}

} // namespace zbpv
