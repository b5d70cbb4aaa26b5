/*
 * Test doubles for the conversion: an in-memory folder of source tables and an in-memory SQLite
 * target with the target's column widths. TMemFolder::Open hands out a TMemSource over a copy of a
 * TMemTable, which sorts by the chosen index and filters by key ranges. TSqliteTarget builds its
 * tables from kSchema, and its datasets buffer Append/Edit/Post changes until ApplyUpdates writes
 * them as INSERT or UPDATE statements in the order first posted. Prepared queries and statements
 * are counted and their SQL kept, and the prompt and progress fakes record what the code asked and
 * stepped.
 */
#include "fakes.h"

#include "invoicing/setup_catalogue.h"
#include "support/ansi.h"
#include "support/errors.h"

#include <sqlite3.h>

#include <algorithm>
#include <sstream>

namespace zbpv::test {

namespace {

// Parses "NAME:KIND" where the kind letter is I, F, N, D or M; anything else, including no colon
// at all, is text whose size is the number after the letter, e.g. "NR:T8" is text of 8 and
// "Bezeichnung" is text with size 0.
TDataField ParseField(const std::string& definition) {
    TDataField f;
    auto colon = definition.find(':');
    f.Name = definition.substr(0, colon);
    std::string t = colon == std::string::npos ? "T" : definition.substr(colon + 1);
    switch (t[0]) {
    case 'I':
        f.Kind = TDataKind::Integer;
        break;
    case 'F':
        f.Kind = TDataKind::Float;
        break;
    case 'N':
        f.Kind = TDataKind::Decimal;
        break;
    case 'D':
        f.Kind = TDataKind::DateTime;
        break;
    case 'M':
        f.Kind = TDataKind::Memo;
        break;
    default:
        f.Kind = TDataKind::Text;
        f.Size = t.size() > 1 ? std::stoi(t.substr(1)) : 0;
    }
    return f;
}

// Key fields compare as text without case, so an integer 7 in a row matches a key given as "7".
bool KeyEqual(const Variant& a, const Variant& b) {
    return AnsiSameText(a.AsString(), b.AsString());
}

// Read cursor over its own copy of a source table: keys_ holds the column indices of the current
// index, visible_ the row positions inside the current range, and cur_ an index into visible_.
class TMemSource : public ISourceTable {
public:
    TMemSource(std::string name, const TMemTable& t) : name_(std::move(name)), t_(t) {
        // Without an index name the first KeyFields columns form the key, as for the primary
        // index.
        for (int k = 0; k < t_.KeyFields; ++k)
            keys_.push_back(k);
        CancelRange();
    }
    // Selecting an index replaces keys_, re-sorts the copied rows by that key and drops any range;
    // an unknown name throws, and when several indexes match the name without case the last one
    // wins.
    void SetIndexName(const std::string& name) override {
        keys_.clear();
        if (name.empty()) {
            for (int k = 0; k < t_.KeyFields; ++k)
                keys_.push_back(k);
        } else {
            bool found = false;
            for (const auto& [n, fields] : t_.Indexes)
                if (AnsiSameText(n, name)) {
                    keys_ = fields;
                    found = true;
                }
            if (!found)
                throw EDatabaseError("Index " + name + " nicht gefunden.");
        }
        // Compares the upper-cased text of each key column, treating null or missing columns as
        // empty so they sort first; numbers therefore sort as text, e.g. "10" before "9".
        // stable_sort keeps the previous order among rows with equal keys.
        std::stable_sort(t_.Rows.begin(), t_.Rows.end(), [this](const auto& a, const auto& b) {
            auto text = [](const std::vector<Variant>& row, int k) {
                const auto i = static_cast<size_t>(k);
                return i < row.size() && !row[i].IsNull() ? AnsiUpperCase(row[i].AsString()) : std::string();
            };
            for (int k : keys_) {
                std::string x = text(a, k), y = text(b, k);
                if (x != y)
                    return x < y;
            }
            return false;
        });
        CancelRange();
    }
    int FieldCount() const override { return static_cast<int>(t_.Fields.size()); }
    const TDataField& Field(int i) const override { return t_.Fields.at(static_cast<size_t>(i)); }
    std::string DataSetName() const override { return name_; }
    // Past the end, and for a column beyond a short row, the value is null.
    Variant Value(int i) const override {
        if (Eof())
            return Variant();
        const auto& row = t_.Rows[visible_[cur_]];
        return static_cast<size_t>(i) < row.size() ? row[static_cast<size_t>(i)] : Variant();
    }
    void First() override { cur_ = 0; }
    void Next() override {
        if (cur_ < visible_.size())
            ++cur_;
    }
    bool Eof() const override { return cur_ >= visible_.size(); }
    int RecordCount() const override { return static_cast<int>(visible_.size()); }
    // Searches only rows inside the current range, in index order, stopping at the first match; on
    // a miss the cursor stays where it was.
    bool FindKey(const std::vector<Variant>& key) override {
        for (size_t i = 0; i < visible_.size(); ++i)
            if (Matches(t_.Rows[visible_[i]], key)) {
                cur_ = i;
                return true;
            }
        return false;
    }
    // Only the low bound is used: rows whose leading key columns equal it become visible, so a
    // range acts as a prefix match, and an empty low bound shows every row.
    void SetRange(const std::vector<Variant>& low, const std::vector<Variant>&) override {
        visible_.clear();
        for (size_t i = 0; i < t_.Rows.size(); ++i)
            if (Matches(t_.Rows[i], low))
                visible_.push_back(i);
        cur_ = 0;
    }
    void CancelRange() override {
        visible_.clear();
        for (size_t i = 0; i < t_.Rows.size(); ++i)
            visible_.push_back(i);
        cur_ = 0;
    }

private:
    // Key part k is compared with index column keys_[k]; parts beyond the index fall back to
    // column k, and a row too short for a part never matches.
    bool Matches(const std::vector<Variant>& row, const std::vector<Variant>& key) const {
        for (size_t k = 0; k < key.size(); ++k) {
            size_t f = k < keys_.size() ? static_cast<size_t>(keys_[k]) : k;
            if (f >= row.size() || !KeyEqual(row[f], key[k]))
                return false;
        }
        return true;
    }
    std::string name_;
    TMemTable t_;
    std::vector<int> keys_;
    std::vector<size_t> visible_;
    size_t cur_ = 0;
};

// --- target schema (the columns the address steps touch, with the target's widths)

const char* const kSchema[] = {
    "ADRESSEN|LFDNR:I NR:T8! ART:T1! LFDNRZWEITADRESSE:I SUCHBEGRIFF:T40 ANREDE:T25 TITEL:T20 VORNAME:T30 "
    "NAME:T40 NAME2:T50 NAME3:T50 STRASSE:T40 PLZ:T9 ORT:T40 TELEFON1:T30 TELEFON2:T30 TELEFON3:T30 FAX:T30 "
    "TELEFONMATCHCODE:T85 EMAIL:T70 BRIEFANREDE:T45 GRUPPE:T80 GEBURTSTAG:D BANKEINZUG:T1 MAHNSPERRE:T1 "
    "AUFTRAGSSPERRE:T1 SERIENBRIEFSPERRE:T1 SERIENEMAILSPERRE:T1 UMSATZ:N VERTRETERLFDNR:I ZAHLWEISE:T25 "
    "ZAHLBEDINGUNGEN:M ZAHLUNGIN:I BEMERKUNG:M GEAENDERTAM:D GEAENDERTVON:T3 ANGELEGTAM:D "
    "ANGELEGTVON:T3|NR,ART",
    "ANSPRECH|LFDNR:I ART:T1 ADRESSENLFDNR:I! NAME:T40 VORNAME:T30 ANREDE:T25 TITEL:T20 ABTEILUNG:T40 "
    "POS:T30 "
    "TELEFON1:T30 TELEFON2:T30 FAX:T30 TELEFONMATCHCODE:T64 EMAIL:T60 BRIEFANREDE:T45 GEBURTSTAG:D "
    "FREIFELD1:T30 "
    "SERIENBRIEFSPERRE:T1 SERIENEMAILSPERRE:T1 BEMERKUNG:M ANGELEGTAM:D ANGELEGTVON:T3 GEAENDERTAM:D "
    "GEAENDERTVON:T3|",
    "GRUPPEN|LFDNR:I KURZBEZ:T25! SORTIERUNG:T25 BEZEICHNUNG:T60 ANZAHL:I BEMERKUNG:M ANGELEGTAM:D "
    "ANGELEGTVON:T3 "
    "GEAENDERTAM:D GEAENDERTVON:T3|",
    "GRZUORD|LFDNR:I KUNDENLFDNR:I! GRUPPELFDNR:I! ZUORDNUNGSDATUM:D ANGELEGTAM:D ANGELEGTVON:T3 "
    "GEAENDERTAM:D "
    "GEAENDERTVON:T3|KUNDENLFDNR,GRUPPELFDNR",
    "KUNLIEF|LFDNR:I KUNDENLFDNR:I! LFDNRZWEITADRESSE:I!|LFDNRZWEITADRESSE,KUNDENLFDNR",
    "KONTAKTE|LFDNR:I ART:T1 ADRESSENLFDNR:I NAME:T60 PRIORITAET:I ERLEDIGT:T1 DATUM:D MITARBEITER:T3 "
    "KONTAKTMIT:T20 KONTAKTART:T20 ANLASS:T40 BEMERKUNG:M ANGELEGTAM:D ANGELEGTVON:T3 GEAENDERTAM:D "
    "GEAENDERTVON:T3|",
    "ZAHLWEISE|LFDNR:I ZAHLWEISE:T25!|ZAHLWEISE",
    "ARTGRUP|LFDNR:I GRUPPE:T32! BEZEICHNUNG:T60 ERLOESKTO:T6|",
    "ARTIKEL|LFDNR:I ARTIKELNR:T20! BEZEICHNUNG:T55 GRUPPELFDNR:I EKPREIS:N VK1:N BESTAND:N "
    "BESTANDFUEHREN:T1 "
    "LETZTEBESTELLUNGLFDNR:I LIEFERANTLFDNR:I UMSATZFUEHREN:T1 PASSIVERARTIKEL:T1 STUECKLISTE:T1 "
    "HAUPTARTIKELUEBERNEHMEN:T1 STUECKLISTEUEBERNEHMEN:T1 HAUPTARTIKELPREISEUEBERN:T1 "
    "STUECKLISTEPREISEUEBERN:T1 LAGERLFDNR:I SERIENNRAKTIV:T1 SHOPARTIKEL:T1 SKONTIERBAR:T1 GEAENDERTAM:D "
    "GEAENDERTVON:T3 ANGELEGTAM:D ANGELEGTVON:T3|ARTIKELNR",
    "ARTIKELPREISE|LFDNR:I KUNLFRLFDNR:I! ARTIKELLFDNR:I! ABMEN:N! PREIS:N RABATT:N ARTIKELSPERRE:T1 "
    "GEAENDERTAM:D GEAENDERTVON:T3|",
    "ARTSTLST|LFDNR:I OARTIKELLFDNR:I! SORTIERUNG:T20 ARTIKELLFDNR:I! MENGE:N|",
    "LAGER|LFDNR:I LAGER:T30! BEMERKUNG:M GEAENDERTAM:D GEAENDERTVON:T3|LAGER",
    "ARTBUCH|LFDNR:I LAGERLFDNR:I ARTIKELLFDNR:I BUCHUNGSART:T4 BUCHUNGSDATUM:D BESTANDNEU:N "
    "BESTANDLAGERNEU:N ANGELEGTAM:D ANGELEGTVON:T3 BEMERKUNG:T70|",
    "AUFTRAG|LFDNR:I AUFTRAGNR:T12! ART:T1! URSPRUNGLFDNR:I FORTGEFUEHRTLFDNR:I KUNDENLFDNR:I KUNDENNR:T8 "
    "LFDNRZWEITADRESSE:I VORNAME:T30 NAME:T40 NAME2:T50 NAME3:T50 STRASSE:T40 LAND:T3 PLZ:T9 ORT:T30 "
    "VERTRETERLFDNR:I AUFTRAGART:I SAMMELRECHNUNG:T1 ERLEDIGT:T1 DATUM:D WOCHE:I MONAT:I JAHR:I QUARTAL:I "
    "ENDBETRAG:N ENDBETRAGSKONTIERBAR:N GEBUCHT:T1 OPANGELEGT:T1 ALSBEZAHLTGEBUCHT:T1 PROVISIONFEST:T1 "
    "PROVISIONBEZAHLT:T1 ATRTYP1:T1 ATRTYP2:T1 ATRTYP3:T1 ATRTYP4:T1 ATRTYP5:T1 ATRTYP6:T1|AUFTRAGNR,ART",
    "ATRPOS|LFDNR:I ART:T4 AUFTRAGLFDNR:I! POS:I! WOCHE:I MONAT:I JAHR:I QUARTAL:I ARTIKELLFDNR:I "
    "ARTIKELNR:T20 BEZEICHNUNG:T55 POSITIONBUCHEN:T1 POSITIONANZEIGEN:T1 PREISANZEIGEN:T1 MENGE:N EPREIS:N|",
    "SETUP|LFDNR:I BENUTZERKUERZEL:T3! SCHLUESSEL:T50! WERT:T100|SCHLUESSEL,BENUTZERKUERZEL",
    "MAHNPARA|LFDNR:I NR:I! MAHNTITEL:T60 MAHNTEXT:M MAHNGEBUEHR:N MAHNZINSEN:N ZAHLFRIST:I MINDESTBETRAG:N|",
    // Open items, payments, journal and tax rates: the columns their steps set, and a few copied ones.
    "OFFPOS|LFDNR:I AUFTRAGLFDNR:I KUNDENLFDNR:I ART:T1 OFFENERBETRAG:N DATUM:D WOCHE:I MONAT:I JAHR:I "
    "QUARTAL:I MAHNSTUFE:I MAHNDATUM1:D MAHNDATUM2:D MAHNDATUM3:D MAHNDATUM4:D MAHNDATUM5:D "
    "UNEINBRINGLICH:T1 "
    "GEAENDERTVON:T3 GEAENDERTAM:D|",
    "UMSATZ|LFDNR:I AUFTRAGLFDNR:I KUNDENLFDNR:I ART:T4 ZAHLNR:I ZAHLBETRAG:N ZAHLDATUM:D ZAHLMONAT:I "
    "ZAHLWOCHE:I ZAHLQUARTAL:I ZAHLJAHR:I ANGELEGTVON:T3 ANGELEGTAM:D|",
    "FIBU|LFDNR:I DATUM:D AUFTRAGLFDNR:I BELEG:T10 NETTO:N ANGELEGTAM:D ANGELEGTVON:T3 GEAENDERTAM:D "
    "GEAENDERTVON:T3|",
    "FIBUARCHIV|LFDNR:I DATUM:D AUFTRAGLFDNR:I BELEG:T10 NETTO:N ANGELEGTAM:D ANGELEGTVON:T3 GEAENDERTAM:D "
    "GEAENDERTVON:T3|",
    "STSATZ|LFDNR:I STEUERSATZ:T2! BEZEICHNUNG:T80 STEUER:N GEAENDERTAM:D GEAENDERTVON:T3|STEUERSATZ",
};

// Attaches SQLite's latest message for the connection to the context text.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw EDatabaseError(what + ": " + sqlite3_errmsg(db));
}

// Binds by the variant's own kind: booleans as integers, decimals and date-times as doubles,
// everything else as text bytes that SQLite copies because of SQLITE_TRANSIENT. Parameter
// positions start at 1.
void Bind(sqlite3_stmt* st, int i, const Variant& v) {
    switch (v.Kind()) {
    case VariantKind::Null:
        sqlite3_bind_null(st, i);
        break;
    case VariantKind::Boolean:
    case VariantKind::Integer:
        sqlite3_bind_int64(st, i, v.AsInteger());
        break;
    case VariantKind::Float:
    case VariantKind::Decimal:
    case VariantKind::DateTime:
        sqlite3_bind_double(st, i, v.AsFloat());
        break;
    default:
        sqlite3_bind_text(st, i, v.Bytes().data(), static_cast<int>(v.Bytes().size()), SQLITE_TRANSIENT);
    }
}

// Reads a column by its stored type; only a column declared DateTime turns a stored number back
// into a date-time variant. For text, sqlite3_column_text is called before sqlite3_column_bytes so
// the length matches the converted text.
Variant Column(sqlite3_stmt* st, int i, TDataKind kind) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return Variant();
    case SQLITE_INTEGER:
        if (kind == TDataKind::DateTime)
            return Variant::FromDateTime(static_cast<double>(sqlite3_column_int64(st, i)));
        return Variant(static_cast<int64_t>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        if (kind == TDataKind::DateTime)
            return Variant::FromDateTime(sqlite3_column_double(st, i));
        return Variant(sqlite3_column_double(st, i));
    default:
        return Variant(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                   static_cast<size_t>(sqlite3_column_bytes(st, i))));
    }
}

// Coerces a value set on a buffered row to the column's declared kind, so the buffer and later
// binds carry that kind; nulls pass unchanged, and Date and DateTime both become date-times.
Variant Convert(const Variant& v, TDataKind kind) {
    if (v.IsNull())
        return v;
    switch (kind) {
    case TDataKind::Integer:
        return Variant(v.AsInteger());
    case TDataKind::Float:
    case TDataKind::Decimal:
        return Variant(v.AsFloat());
    case TDataKind::DateTime:
    case TDataKind::Date:
        return Variant::FromDateTime(v.AsDateTime());
    default:
        return Variant(v.AsString());
    }
}

// Firebird's "SELECT FIRST n ..." in SQLite's words: "SELECT ... LIMIT n".
std::string WithLimit(const std::string& sql) {
    // Rewrites only a leading "SELECT FIRST n ", e.g. "SELECT FIRST 1 LFDNR FROM ADRESSEN" becomes
    // "SELECT LFDNR FROM ADRESSEN LIMIT 1"; other SQL passes as it is.
    static const std::string kFirst = "SELECT FIRST ";
    if (sql.compare(0, kFirst.size(), kFirst) != 0)
        return sql;
    const std::size_t end = sql.find(' ', kFirst.size());
    return "SELECT " + sql.substr(end + 1) + " LIMIT " + sql.substr(kFirst.size(), end - kFirst.size());
}

// Owns one prepared statement for its lifetime and cannot be copied, so the statement is finalised
// once. A failed prepare throws with the SQL as the caller wrote it, before the LIMIT rewrite.
struct Stmt {
    sqlite3_stmt* st = nullptr;
    Stmt(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, WithLimit(sql).c_str(), -1, &st, nullptr) != SQLITE_OK)
            Fail(db, sql);
    }
    ~Stmt() { sqlite3_finalize(st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
};

// Takes the first word after the first FROM in the upper-cased SQL as the table name, e.g. "select
// NR from Adressen where ..." gives ADRESSEN; result columns use it to find their declared kinds.
std::string TableOf(const std::string& sql) {
    std::string up = AnsiUpperCase(sql);
    auto p = up.find("FROM");
    std::istringstream in(up.substr(p + 4));
    std::string t;
    in >> t;
    return t;
}

// Buffered dataset over one SQLite table or query result: rows_ holds fetched and posted rows with
// a status, edit_ the row being edited or appended, and order_ the row position of each Post since
// the last ApplyUpdates.
class TSqliteDataSet : public ITargetDataSet {
public:
    TSqliteDataSet(sqlite3* db, std::string table, std::vector<TDataField> fields)
        : db_(db), table_(std::move(table)), fields_(std::move(fields)) {}
    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    const TDataField& Field(int i) const override { return fields_.at(static_cast<size_t>(i)); }
    std::string DataSetName() const override { return table_; }
    int RecordCount() const override { return static_cast<int>(rows_.size()); }
    void First() override { cur_ = 0; }
    void Next() override {
        if (cur_ < rows_.size())
            ++cur_;
    }
    bool Eof() const override { return cur_ >= rows_.size(); }
    // Starts a new row with every column null; nothing reaches rows_ until Post.
    void Append() override {
        edit_.assign(fields_.size(), Variant());
        state_ = 2;
    }
    // Copies the current row into the edit buffer; at the end there is no row to edit, so it
    // throws.
    void Edit() override {
        if (Eof())
            throw EDatabaseError("Kein Datensatz");
        edit_ = rows_[cur_].values;
        state_ = 1;
    }
    // An appended row is added with status 2 and becomes current; an edited row takes the buffer
    // and is marked modified unless it is still an unsaved insert, which then stays an insert with
    // the newer values. Each post records the row in order_, and Post without Append or Edit does
    // nothing.
    void Post() override {
        if (state_ == 2) {
            rows_.push_back({edit_, 2});
            cur_ = rows_.size() - 1;
        } else if (state_ == 1) {
            rows_[cur_].values = edit_;
            if (rows_[cur_].status == 0)
                rows_[cur_].status = 1;
        }
        if (state_ != 0)
            order_.push_back(cur_);
        state_ = 0;
    }
    void Cancel() override { state_ = 0; }
    // While editing, reads come from the buffer, so the caller sees its own unposted values.
    Variant Value(int i) const override {
        if (state_ != 0)
            return edit_.at(static_cast<size_t>(i));
        return Eof() ? Variant() : rows_[cur_].values.at(static_cast<size_t>(i));
    }
    void SetValue(int i, const Variant& v) override {
        if (state_ == 0)
            throw EDatabaseError("Datensatz nicht im Bearbeitungsmodus");
        edit_.at(static_cast<size_t>(i)) = Convert(v, fields_[static_cast<size_t>(i)].Kind);
    }
    // Writes each posted row once, in the order of its first post, e.g. posts to rows 3, 1, 3 give
    // a statement for row 3 then row 1. Inserts list every column, so a null LFDNR lets SQLite
    // choose the key of its INTEGER PRIMARY KEY column; updates set every column and match on the
    // row's LFDNR.
    std::vector<TApplyError> ApplyUpdates() override {
        std::vector<TApplyError> errors;
        std::vector<size_t> order;
        for (size_t r : order_)
            if (std::find(order.begin(), order.end(), r) == order.end())
                order.push_back(r);
        for (size_t pos = 0; pos < order.size(); ++pos) {
            Row& row = rows_[order[pos]];
            std::string sql;
            if (row.status == 2) {
                sql = "INSERT INTO " + table_ + " (";
                for (size_t i = 0; i < fields_.size(); ++i)
                    sql += (i ? "," : "") + fields_[i].Name;
                sql += ") VALUES (";
                for (size_t i = 0; i < fields_.size(); ++i)
                    sql += i ? ",?" : "?";
                sql += ")";
            } else {
                sql = "UPDATE " + table_ + " SET ";
                for (size_t i = 0; i < fields_.size(); ++i)
                    sql += (i ? "," : "") + fields_[i].Name + "=?";
                sql += " WHERE LFDNR=?";
            }
            Stmt st(db_, sql);
            for (size_t i = 0; i < fields_.size(); ++i)
                Bind(st.st, static_cast<int>(i + 1), row.values[i]);
            // The LFDNR value is bound once more as the extra WHERE parameter after all SET
            // parameters.
            if (row.status != 2)
                for (size_t i = 0; i < fields_.size(); ++i)
                    if (AnsiSameText(fields_[i].Name, "LFDNR"))
                        Bind(st.st, static_cast<int>(fields_.size() + 1), row.values[i]);
            // A failing row is reported with its position in the applied order and SQLite's
            // message, and the loop goes on with the next row; every row is reset to unchanged
            // either way.
            if (sqlite3_step(st.st) != SQLITE_DONE)
                errors.push_back({pos, sqlite3_errmsg(db_)});
            row.status = 0;
        }
        order_.clear();
        return errors;
    }
    // Counts distinct rows posted since the last ApplyUpdates, the number of statements it would
    // run.
    std::size_t PendingCount() const override {
        std::vector<size_t> order;
        for (size_t r : order_)
            if (std::find(order.begin(), order.end(), r) == order.end())
                order.push_back(r);
        return order.size();
    }
    void EmptyBuffer() override {
        rows_.clear();
        order_.clear();
        cur_ = 0;
    }
    // Reads every remaining row of the statement, taking result column i as field i, so the field
    // list must follow the SELECT's column order.
    void Load(sqlite3_stmt* st) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row row;
            for (size_t i = 0; i < fields_.size(); ++i)
                row.values.push_back(Column(st, static_cast<int>(i), fields_[i].Kind));
            rows_.push_back(std::move(row));
        }
        cur_ = 0;
    }

private:
    struct Row {
        std::vector<Variant> values;
        int status = 0; // 0 unchanged, 1 modified, 2 inserted
    };
    sqlite3* db_;
    std::string table_;
    std::vector<TDataField> fields_;
    std::vector<Row> rows_;
    std::vector<size_t> order_;
    std::vector<Variant> edit_;
    size_t cur_ = 0;
    int state_ = 0; // 0 browse, 1 edit, 2 insert
};

// Keeps one prepared statement for repeated lookups; each call resets it, drops old bindings and
// returns the first column of the first row, or nothing when no row comes back. The value is read
// without a declared kind, so a stored date-time comes back as a plain number.
class TSqliteQuery : public ITargetQuery {
public:
    TSqliteQuery(sqlite3* db, const std::string& sql) : st_(db, sql) {}
    std::optional<Variant> FirstValue(const std::vector<Variant>& params) override {
        sqlite3_reset(st_.st);
        sqlite3_clear_bindings(st_.st);
        for (size_t i = 0; i < params.size(); ++i)
            Bind(st_.st, static_cast<int>(i + 1), params[i]);
        if (sqlite3_step(st_.st) != SQLITE_ROW)
            return std::nullopt;
        return Column(st_.st, 0, TDataKind::Other);
    }

private:
    Stmt st_;
};

class TSqliteStatement : public ITargetStatement {
public:
    TSqliteStatement(sqlite3* db, const std::string& sql) : db_(db), st_(db, sql) {}
    // Resets and rebinds like the query, throws on any result other than done, and returns the
    // rows changed by this statement.
    unsigned Execute(const std::vector<Variant>& params) override {
        sqlite3_reset(st_.st);
        sqlite3_clear_bindings(st_.st);
        for (size_t i = 0; i < params.size(); ++i)
            Bind(st_.st, static_cast<int>(i + 1), params[i]);
        if (sqlite3_step(st_.st) != SQLITE_DONE)
            Fail(db_, "execute");
        return static_cast<unsigned>(sqlite3_changes(db_));
    }

private:
    sqlite3* db_;
    Stmt st_;
};

} // namespace

// The first keyFields fields make up the primary index that TMemSource uses when no index name is
// set.
TMemTable MakeTable(const std::vector<std::string>& fields, int keyFields,
                    std::vector<std::vector<Variant>> rows) {
    TMemTable t;
    for (const std::string& f : fields)
        t.Fields.push_back(ParseField(f));
    t.KeyFields = keyFields;
    t.Rows = std::move(rows);
    return t;
}

// Builds the old single-row setup table: one column for each distinct old field name from the
// number ranges and the setup catalogue, plus the active flag and five numbered dunning titles,
// texts and fees, each holding the text "1". With no key fields, a lookup with an empty key
// matches the row.
TMemTable SetupTable() {
    std::vector<std::string> fields;
    // Duplicates are dropped by exact spelling, so the first occurrence fixes the column order.
    auto add = [&](const std::string& f) {
        if (std::find(fields.begin(), fields.end(), f) == fields.end())
            fields.push_back(f);
    };
    for (const TNumberRange& r : NumberRanges())
        add(r.OldField);
    for (const TSetupEntry& e : SetupCatalogue())
        if (e.OldField)
            add(e.OldField);
    add("Bu_Aktiv");
    for (const char* base : {"Mahntitel", "Mahntext", "MahnGebuehr"})
        for (int n = 1; n <= 5; ++n)
            add(base + std::to_string(n));
    return MakeTable(fields, 0, {std::vector<Variant>(fields.size(), Variant("1"))});
}

// Puts empty article, price, bill-of-material, order and purchase-order source tables into the
// folder, so steps reading them find the files and their columns but no rows.
void PutEmptyArticlesAndOrders(TMemFolder& f) {
    f.Put("ArtGrup.db", MakeTable({"Gruppe", "Bezeichnung"}, 1, {}));
    f.Put("Artikel.db",
          MakeTable({"Artikelnr", "Bezeichnung", "Gruppe", "LieferantNr", "LetzteBestellungNr"}, 1, {}));
    TMemTable prices = MakeTable({"Kundennr", "Artikelnr", "VKabMen:N", "VK:N"}, 2, {});
    // The named price index sorts and searches by the article number column alone.
    prices.Indexes["KunPreisArt"] = {1};
    f.Put("KunPreis.db", prices);
    f.Put("Artstlst.db", MakeTable({"OArtikelNr", "ArtikelNr", "Menge:N"}, 2, {}));
    const std::vector<std::string> header = {"Auftragnr",      "Datum:D",  "UrsprungNr",
                                             "FortgefuehrtNr", "Kundennr", "Vertreternr"};
    // Orders differ from purchase orders only by the extra second-address column; both share the
    // positions layout.
    auto orders = header;
    orders.push_back("NrZweitAdresse");
    const std::vector<std::string> positions = {"Auftragnr", "Pos:I", "Artikelnr", "Bezeichnung"};
    f.Put("Auftrag.db", MakeTable(orders, 1, {}));
    f.Put("AtrPos.db", MakeTable(positions, 2, {}));
    f.Put("Bestell.db", MakeTable(header, 1, {}));
    f.Put("BestPos.db", MakeTable(positions, 2, {}));
}

// Finds the file by name without case, ignoring the first argument; the source gets its own copy
// of the table, so sorting or ranges never change the folder. A missing file throws EFileError.
std::unique_ptr<ISourceTable> TMemFolder::Open(const std::string&, const std::string& fileName) {
    for (auto& [name, table] : Tables)
        if (AnsiSameText(name, fileName))
            return std::make_unique<TMemSource>(name, table);
    throw EFileError("Die Datei wurde nicht gefunden.");
}

// Creates every table of kSchema in a private in-memory database. Each entry reads
// "TABLE|columns|unique columns", a column being NAME:KIND with a trailing ! for NOT NULL. LFDNR
// becomes the INTEGER PRIMARY KEY and other columns get no declared type, so SQLite stores values
// in the class they were bound with; a sized text gets a CHECK on its byte length, e.g. "NR:T8!"
// gives "NR NOT NULL CHECK (length(CAST(NR AS BLOB)) <= 8)".
TSqliteTarget::TSqliteTarget() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK)
        throw EDatabaseError("sqlite");
    for (const char* def : kSchema) {
        std::string s = def;
        auto bar1 = s.find('|'), bar2 = s.find('|', bar1 + 1);
        std::string table = s.substr(0, bar1);
        std::istringstream cols(s.substr(bar1 + 1, bar2 - bar1 - 1));
        std::string unique = s.substr(bar2 + 1);
        std::string sql = "CREATE TABLE " + table + " (";
        std::string col;
        bool first = true;
        while (cols >> col) {
            bool notNull = col.back() == '!';
            if (notNull)
                col.pop_back();
            TDataField f = ParseField(col);
            // schema_ keeps the parsed fields under the table name as written in kSchema, which
            // Columns looks up in upper case.
            schema_[table].push_back(f);
            sql += (first ? "" : ", ") + f.Name;
            first = false;
            if (f.Name == "LFDNR")
                sql += " INTEGER PRIMARY KEY";
            if (notNull)
                sql += " NOT NULL";
            if (f.Kind == TDataKind::Text && f.Size > 0)
                sql += " CHECK (length(CAST(" + f.Name + " AS BLOB)) <= " + std::to_string(f.Size) + ")";
        }
        // An empty third part means no UNIQUE constraint besides the key.
        if (!unique.empty())
            sql += ", UNIQUE (" + unique + ")";
        sql += ")";
        ExecuteDirect(sql);
    }
}

TSqliteTarget::~TSqliteTarget() {
    sqlite3_close(db_);
}

// An unknown table throws from map::at.
const std::vector<TDataField>& TSqliteTarget::Columns(const std::string& table) const {
    return schema_.at(AnsiUpperCase(table));
}

// With fetchRows false the dataset starts empty, which is enough for appending; otherwise it holds
// all rows ordered by LFDNR, with fields in CREATE TABLE order, which is the order SELECT *
// returns.
std::unique_ptr<ITargetDataSet> TSqliteTarget::OpenTable(const std::string& table, bool fetchRows) {
    auto ds = std::make_unique<TSqliteDataSet>(db_, AnsiUpperCase(table), Columns(table));
    if (fetchRows) {
        Stmt st(db_, "SELECT * FROM " + table + " ORDER BY LFDNR");
        ds->Load(st.st);
    }
    return ds;
}

// Runs the query at once and buffers its whole result. Each result column takes the declared field
// of the same name in the table after FROM, so its kind and size apply; a column not in that
// table, such as an expression, keeps a default field carrying only its name.
std::unique_ptr<ITargetDataSet> TSqliteTarget::OpenQuery(const std::string& sql,
                                                         const std::vector<Variant>& params) {
    // Every prepare path counts here and keeps the SQL, so tests can check how many statements
    // were prepared and which.
    ++QueriesPrepared;
    PreparedSql.push_back(sql);
    std::string table = TableOf(sql);
    Stmt st(db_, sql);
    for (size_t i = 0; i < params.size(); ++i)
        Bind(st.st, static_cast<int>(i + 1), params[i]);
    std::vector<TDataField> fields;
    for (int i = 0; i < sqlite3_column_count(st.st); ++i) {
        TDataField f;
        f.Name = sqlite3_column_name(st.st, i);
        for (const TDataField& c : Columns(table))
            if (AnsiSameText(c.Name, f.Name))
                f = c;
        fields.push_back(f);
    }
    auto ds = std::make_unique<TSqliteDataSet>(db_, table, fields);
    ds->Load(st.st);
    return ds;
}

std::unique_ptr<ITargetQuery> TSqliteTarget::PrepareQuery(const std::string& sql) {
    ++QueriesPrepared;
    PreparedSql.push_back(sql);
    return std::make_unique<TSqliteQuery>(db_, sql);
}

std::unique_ptr<ITargetStatement> TSqliteTarget::PrepareStatement(const std::string& sql) {
    ++QueriesPrepared;
    PreparedSql.push_back(sql);
    return std::make_unique<TSqliteStatement>(db_, sql);
}

// Runs SQL without results, possibly several statements; SQLite's error text is copied into the
// exception before being freed.
void TSqliteTarget::ExecuteDirect(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw EDatabaseError(m);
    }
}

// Reads every row of ad-hoc SQL for assertions, without declared kinds, so date-times come back as
// numbers.
std::vector<std::vector<Variant>> TSqliteTarget::Rows(const std::string& sql) {
    Stmt st(db_, sql);
    std::vector<std::vector<Variant>> rows;
    while (sqlite3_step(st.st) == SQLITE_ROW) {
        std::vector<Variant> row;
        for (int i = 0; i < sqlite3_column_count(st.st); ++i)
            row.push_back(Column(st.st, i, TDataKind::Other));
        rows.push_back(std::move(row));
    }
    return rows;
}

long long TSqliteTarget::Count(const std::string& table) {
    return Rows("SELECT COUNT(*) FROM " + table).at(0).at(0).AsInteger();
}

std::string TSqliteTarget::Text(const std::string& sql) {
    auto rows = Rows(sql);
    if (rows.empty())
        return "<none>";
    return rows[0][0].IsNull() ? "<null>" : rows[0][0].AsString();
}

// Records every question asked and answers from the script by name, falling back to the question's
// default.
TMsgAnswer TScriptedPrompts::Ask(const TQuestion& q) {
    Asked.push_back(q.Name);
    auto it = Answers.find(q.Name);
    return it == Answers.end() ? q.Default : it->second;
}

// Records title and text joined by "|" for later comparison.
void TScriptedPrompts::ShowInformation(const std::string& title, const std::string& text) {
    Shown.push_back(title + "|" + text);
}

// Starting a counter makes its panel current and sets it to 0; the total panel, when named, shows
// the total. An empty name leaves that panel alone.
void TRecordingProgress::StartCounter(const std::string& counterPanel, const std::string& totalPanel,
                                      long long total) {
    if (!counterPanel.empty()) {
        Current = counterPanel;
        Panels[counterPanel] = 0;
    }
    if (!totalPanel.empty())
        Panels[totalPanel] = total;
}

// An empty panel name steps the current counter; a panel never started begins at 0 before the
// step.
void TRecordingProgress::StepCounter(const std::string& panel) {
    ++Panels[panel.empty() ? Current : panel];
}

} // namespace zbpv::test
