/*
 * Wraps one statement prepared through the Firebird object API, from preparation to execution and
 * cursors. Prepare has the attachment compile the SQL. Describe then rebuilds the input message so
 * that every text parameter travels as VARYING, and records the column layouts and zeroed message
 * buffers. Execute and OpenCursor bind the caller's values into inBuf_ (Bind), run the statement
 * in the connection's work transaction, and Decode turns outBuf_ into TDbValue rows. A generation
 * token shared with the connection tells whether the handles still belong to the current
 * attachment. EnsurePrepared prepares again from the saved SQL when they do not, and Unprepare and
 * CloseCursor only call the server while they do.
 */
#include "dbaccess/fb_statement.h"

#include <cstring>
#include <limits>

namespace zbpv {

using namespace Firebird;

namespace {

// Text parameters travel with room to spare, so that a value too long for its column meets the
// server's own truncation error instead of being cut here.
constexpr unsigned kTextParamLength = 32765;

// Metadata lengths are in bytes, so dividing by the widest byte count of the character set gives
// the declared character count. For example, a UTF8 VARCHAR(10) reports Length 40 and gets Size
// 10. Character sets not listed count one byte per character.
unsigned BytesPerChar(unsigned charset) {
    switch (charset) {
    case 3: // UNICODE_FSS
        return 3;
    case 4: // UTF8
        return 4;
    case 5: // SJIS_0208
    case 6: // EUCJ_0208
        return 2;
    default:
        return 1;
    }
}

// Integer storage with a negative scale is a fixed-point NUMERIC/DECIMAL whatever its width, so
// all three widths map to ftFMTBcd. Blob subtype 1 maps to a memo and every other subtype to a
// binary blob.
TFieldType TypeOf(unsigned sqlType, unsigned subType, int scale) {
    switch (sqlType) {
    case SQL_VARYING:
        return TFieldType::ftString;
    case SQL_TEXT:
        return TFieldType::ftFixedChar;
    case SQL_SHORT:
        return scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftSmallint;
    case SQL_LONG:
        return scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftInteger;
    case SQL_INT64:
        return scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return TFieldType::ftFloat;
    case SQL_TIMESTAMP:
        return TFieldType::ftTimeStamp;
    case SQL_TYPE_DATE:
        return TFieldType::ftDate;
    case SQL_TYPE_TIME:
        return TFieldType::ftTime;
    case SQL_BLOB:
        return subType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
    case SQL_BOOLEAN:
        return TFieldType::ftBoolean;
    default:
        return TFieldType::ftUnknown;
    }
}

// All getters of one column write into the same status, which is checked once after them. A name
// pointer the metadata returns as null becomes an empty string. For ftFMTBcd, Size holds the
// decimal places and Precision the digit count of the storage width. For example, SQL_LONG with
// scale -2 gives Size 2 and Precision 9.
std::vector<FbColumn> ReadColumns(IMessageMetadata* meta, fb::Status& st) {
    std::vector<FbColumn> cols;
    unsigned n = meta->getCount(&st);
    st.Check();
    cols.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        FbColumn& c = cols[i];
        c.SqlType = meta->getType(&st, i);
        c.SubType = static_cast<unsigned>(meta->getSubType(&st, i));
        c.Length = meta->getLength(&st, i);
        c.Scale = meta->getScale(&st, i);
        c.CharSet = meta->getCharSet(&st, i);
        c.Offset = meta->getOffset(&st, i);
        c.NullOffset = meta->getNullOffset(&st, i);
        const char* alias = meta->getAlias(&st, i);
        const char* relation = meta->getRelation(&st, i);
        const char* field = meta->getField(&st, i);
        bool nullable = meta->isNullable(&st, i);
        st.Check();
        c.Def.Name = alias ? alias : "";
        c.Def.Relation = relation ? relation : "";
        c.Def.Origin = field ? field : "";
        c.Def.DataType = TypeOf(c.SqlType, c.SubType, c.Scale);
        c.Def.Required = !nullable;
        switch (c.Def.DataType) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
            c.Def.Size = static_cast<int>(c.Length / BytesPerChar(c.CharSet));
            break;
        case TFieldType::ftFMTBcd:
            c.Def.Size = -c.Scale;
            c.Def.Precision = c.SqlType == SQL_SHORT ? 4 : c.SqlType == SQL_LONG ? 9 : 18;
            break;
        default:
            break;
        }
    }
    return cols;
}

// Uses the text, SQLSTATE 22003 and isc_arith_except error code of a numeric overflow, so a value
// rejected before sending is reported like one the server would reject.
[[noreturn]] void Overflow() {
    throw EDatabaseError("arithmetic exception, numeric overflow, or string truncation", "22003",
                         isc_arith_except);
}

// The range check runs on the 64-bit value before narrowing. For example, 40000 bound to a
// SQL_SHORT column exceeds 32767 and throws instead of wrapping. The memcpy writes into the
// message buffer without needing aligned storage.
template <typename T> void PutInt(unsigned char* p, std::int64_t v) {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        Overflow();
    T t = static_cast<T>(v);
    std::memcpy(p, &t, sizeof t);
}

} // namespace

// Releasing the statement, metadata and cursor here keeps server handles from outliving the
// object.
FbStatement::~FbStatement() {
    Unprepare();
}

// The cursor is closed first because it belongs to the statement. The metadata objects are
// released before the statement handle. The buffers are kept, but the column lists are emptied, so
// Inputs and Outputs read empty until the next Prepare.
void FbStatement::Unprepare() {
    CloseCursor();
    if (inMeta_) {
        inMeta_->release();
        inMeta_ = nullptr;
    }
    if (outMeta_) {
        outMeta_->release();
        outMeta_ = nullptr;
    }
    if (stmt_) {
        // The status is cleared so an earlier error cannot be mistaken for a failure of free.
        st_.Clear();
        bool live = HandlesLive();
        if (live)
            stmt_->free(&st_);
        // When the attachment is gone, or free failed, only the local interface reference is
        // dropped. No server call is made on handles of a replaced attachment.
        if (!live || st_.Failed())
            stmt_->release();
        // Leaves no error behind for the next call that checks st_.
        st_.Clear();
        stmt_ = nullptr;
    }
    in_.clear();
    out_.clear();
}

void FbStatement::CheckConnection() const {
    // The shared token drops to 0 when the connection no longer exists; HandlesLive reads the same
    // value.
    if (*token_ == 0)
        throw EDatabaseError("Die Verbindung zur Datenbank besteht nicht mehr.");
}

// Everything from an earlier preparation is dropped first, so a failure leaves the object
// unprepared rather than half-described. sql_ is stored before the server call, so EnsurePrepared
// can retry the same text later.
void FbStatement::Prepare(const std::string& sql) {
    Unprepare();
    CheckConnection();
    sql_ = sql;
    IAttachment* att = conn_.Attachment();
    ITransaction* tra = conn_.WorkTransaction();
    st_.Clear();
    IStatement* stmt =
        att->prepare(&st_, tra, static_cast<unsigned>(sql.size()), sql.c_str(),
                     static_cast<unsigned>(conn_.Params.SQLDialect), IStatement::PREPARE_PREFETCH_METADATA);
    st_.Check();
    stmt_ = stmt;
    // Remembers which attachment the handles belong to. HandlesLive compares this against the
    // shared token.
    generation_ = conn_.Generation();
    try {
        Describe();
    } catch (...) {
        // A statement whose messages could not be described is unusable, so it is released before
        // the error goes on.
        Unprepare();
        throw;
    }
}

// Returns at once while the handles are current. After the connection was replaced, it prepares
// the saved SQL again, which also rebuilds columns and buffers.
void FbStatement::EnsurePrepared() {
    CheckConnection();
    if (stmt_ && HandlesLive())
        return;
    if (sql_.empty())
        throw EDatabaseError("Keine SQL-Anweisung angegeben.");
    // Passes a copy, so the argument is not the member that Prepare assigns.
    Prepare(std::string(sql_));
}

// The input message is rebuilt from the server's description. TEXT, VARYING and untyped (SQL_NULL)
// parameters all become VARYING, so Bind only ever writes length-prefixed text. Untyped parameters
// always get kTextParamLength, because they carry no length of their own.
void FbStatement::Describe() {
    st_.Clear();
    type_ = stmt_->getType(&st_);
    IMessageMetadata* in = stmt_->getInputMetadata(&st_);
    st_.Check();
    // Text parameters all travel as VARYING; widened unless asked not to (see kTextParamLength).
    IMetadataBuilder* builder = in->getBuilder(&st_);
    unsigned n = in->getCount(&st_);
    // The loop stops at the first failed call; the error is checked after the original metadata is
    // released.
    for (unsigned i = 0; i < n && !st_.Failed(); ++i) {
        unsigned t = in->getType(&st_, i);
        if (t == SQL_TEXT || t == SQL_VARYING || t == SQL_NULL) {
            builder->setType(&st_, i, SQL_VARYING);
            if (WidenTextParams || t == SQL_NULL)
                builder->setLength(&st_, i, kTextParamLength);
        }
    }
    in->release();
    // The builder is released before Check leaves the method, so it is not leaked on failure.
    if (st_.Failed()) {
        builder->release();
        st_.Check();
    }
    inMeta_ = builder->getMetadata(&st_);
    builder->release();
    st_.Check();
    outMeta_ = stmt_->getOutputMetadata(&st_);
    st_.Check();
    // The input columns are read from the rebuilt metadata, not the original, so offsets and
    // lengths match the layout of inBuf_.
    in_ = ReadColumns(inMeta_, st_);
    out_ = ReadColumns(outMeta_, st_);
    // Buffers are sized to the whole message and zero-filled; each column sits at its Offset, and
    // its null indicator at its NullOffset.
    inBuf_.assign(inMeta_->getMessageLength(&st_), 0);
    outBuf_.assign(outMeta_->getMessageLength(&st_), 0);
    st_.Check();
}

bool FbStatement::IsSelect() const {
    // A plain SELECT or SELECT … FOR UPDATE; these are the statements meant for OpenCursor.
    return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
}

namespace {
// These overloads let Bind treat a vector of values and a vector of pointers alike.
const TDbValue& Deref(const TDbValue& v) {
    return v;
}
const TDbValue& Deref(const TDbValue* v) {
    return *v;
}
} // namespace

// At least as many values as parameters are required; extra values are ignored. For each
// parameter, the null indicator is written first (-1 null, 0 set), then the value at the column's
// offset. The conversion buffer is reused across parameters.
template <typename Values> void FbStatement::Bind(const Values& inputs, ITransaction* tra) {
    if (inputs.size() < in_.size())
        throw EDatabaseError("Es wurden nicht alle Parameter der SQL-Anweisung gesetzt.");
    IUtil* util = fb::Util();
    std::string converted;
    for (size_t i = 0; i < in_.size(); ++i) {
        const FbColumn& c = in_[i];
        const TDbValue& v = Deref(inputs[i]);
        unsigned char* p = inBuf_.data() + c.Offset;
        short* null = reinterpret_cast<short*>(inBuf_.data() + c.NullOffset);
        *null = IsNull(v) ? -1 : 0;
        if (IsNull(v))
            continue;
        // Describe turned every text parameter into VARYING, so no SQL_TEXT case is needed here.
        switch (c.SqlType) {
        case SQL_VARYING: {
            // A string is bound as it is; any other value is first turned into text with DbToText.
            const std::string* text = std::get_if<std::string>(&v);
            if (!text) {
                converted = DbToText(v);
                text = &converted;
            }
            const std::string& s = *text;
            // c.Length is in bytes: the widened kTextParamLength, or the declared length when
            // widening is off. With widening, for example, a 40000-byte string fails here with
            // SQLSTATE 22001, while a 300-byte string for a 200-byte column reaches the server and
            // meets its own truncation error.
            if (s.size() > c.Length)
                throw EDatabaseError("arithmetic exception, numeric overflow, or string truncation\n"
                                     "string right truncation",
                                     "22001", isc_arith_except);
            // A VARYING value is a 2-byte length followed by the bytes.
            unsigned short len = static_cast<unsigned short>(s.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, s.data(), s.size());
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            // For a scaled column, this takes the integer part of DbToScaled at -Scale decimal
            // places: the same raw integer that Decode pairs with the scale. The range check in
            // PutInt then applies to that integer.
            std::int64_t x = c.Scale < 0 ? DbToScaled(v, -c.Scale).value : DbToInt64(v);
            if (c.SqlType == SQL_SHORT)
                PutInt<std::int16_t>(p, x);
            else if (c.SqlType == SQL_LONG)
                PutInt<std::int32_t>(p, x);
            else
                PutInt<std::int64_t>(p, x);
            break;
        }
        case SQL_FLOAT: {
            // Narrowing to float can lose precision; it does not throw.
            float f = static_cast<float>(DbToDouble(v));
            std::memcpy(p, &f, sizeof f);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d = DbToDouble(v);
            std::memcpy(p, &d, sizeof d);
            break;
        }
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME: {
            TSQLTimeStamp ts = DbToTimeStamp(v);
            // A timestamp whose year, month and day are all zero has no date.
            bool hasDate = ts.Year != 0 || ts.Month != 0 || ts.Day != 0;
            // An invalid timestamp throws. A valid one without a date is bound as null for DATE
            // and TIMESTAMP columns, while a TIME column takes its time part.
            if (!IsValidSQLTimeStamp(ts) || (!hasDate && c.SqlType != SQL_TYPE_TIME)) {
                if (!IsValidSQLTimeStamp(ts))
                    throw EConvertError("Ungültiger Zeitstempel.");
                *null = -1; // the blank timestamp has no date a column could hold
                break;
            }
            ISC_DATE date = hasDate ? util->encodeDate(ts.Year, ts.Month, ts.Day) : 0;
            // Fractions are passed unchanged, in tenths of a millisecond; the Paradox reader fills
            // them as milliseconds times 10.
            ISC_TIME time = util->encodeTime(ts.Hour, ts.Minute, ts.Second, ts.Fractions);
            if (c.SqlType == SQL_TIMESTAMP) {
                ISC_TIMESTAMP t{date, time};
                std::memcpy(p, &t, sizeof t);
            } else if (c.SqlType == SQL_TYPE_DATE) {
                std::memcpy(p, &date, sizeof date);
            } else {
                std::memcpy(p, &time, sizeof time);
            }
            break;
        }
        case SQL_BOOLEAN: {
            unsigned char b = DbToBool(v) ? 1 : 0;
            *p = b;
            break;
        }
        case SQL_BLOB: {
            // A text goes as it is: a body of megabytes is not copied first.
            const std::string* bytes = std::get_if<std::string>(&v);
            // The blob is created in the same transaction the statement will run in, and only its
            // id goes into the message.
            ISC_QUAD id = bytes ? WriteBlob(*bytes, tra) : WriteBlob(DbToText(v), tra);
            std::memcpy(p, &id, sizeof id);
            break;
        }
        default:
            // The error names the raw SQL type number of the parameter.
            throw EDatabaseError("Nicht unterstützter Parametertyp " + std::to_string(c.SqlType) + ".");
        }
    }
}

// row gets one entry per output column. A nonzero null indicator yields std::monostate; any other
// value is converted by its SQL type.
void FbStatement::Decode(std::vector<TDbValue>& row) {
    row.resize(out_.size());
    IUtil* util = fb::Util();
    for (size_t i = 0; i < out_.size(); ++i) {
        const FbColumn& c = out_[i];
        const unsigned char* p = outBuf_.data() + c.Offset;
        short null;
        std::memcpy(&null, outBuf_.data() + c.NullOffset, sizeof null);
        if (null) {
            row[i] = std::monostate{};
            continue;
        }
        switch (c.SqlType) {
        case SQL_TEXT: {
            size_t len = c.Length;
            // CHAR values come back padded with blanks to the column's byte length, and those
            // blanks are trimmed. For example, 'ab' in CHAR(5) reads "ab". Character set 1 keeps
            // every byte, because its trailing spaces can be data.
            if (c.CharSet != 1) // OCTETS keeps its bytes
                while (len > 0 && p[len - 1] == ' ')
                    --len;
            row[i] = std::string(reinterpret_cast<const char*>(p), len);
            break;
        }
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, p, 2);
            row[i] = std::string(reinterpret_cast<const char*>(p + 2), len);
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            std::int64_t x;
            // Each width is sign-extended into a 64-bit value before the scale is applied.
            if (c.SqlType == SQL_SHORT) {
                std::int16_t s;
                std::memcpy(&s, p, 2);
                x = s;
            } else if (c.SqlType == SQL_LONG) {
                std::int32_t l;
                std::memcpy(&l, p, 4);
                x = l;
            } else {
                std::memcpy(&x, p, 8);
            }
            // A negative scale becomes a Decimal with a positive scale. For example, 1234 stored
            // with scale -2 yields Decimal{1234, 2}, that is 12.34.
            if (c.Scale < 0)
                row[i] = Decimal{x, -c.Scale};
            else
                row[i] = x;
            break;
        }
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, p, 4);
            row[i] = static_cast<double>(f);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d;
            std::memcpy(&d, p, 8);
            row[i] = d;
            break;
        }
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME: {
            // ts keeps its defaults for the parts the column lacks: a DATE decodes no time fields,
            // a TIME decodes no date fields.
            TSQLTimeStamp ts;
            ISC_DATE date = 0;
            ISC_TIME time = 0;
            if (c.SqlType == SQL_TIMESTAMP) {
                ISC_TIMESTAMP t;
                std::memcpy(&t, p, sizeof t);
                date = t.timestamp_date;
                time = t.timestamp_time;
            } else if (c.SqlType == SQL_TYPE_DATE) {
                std::memcpy(&date, p, sizeof date);
            } else {
                std::memcpy(&time, p, sizeof time);
            }
            if (c.SqlType != SQL_TYPE_TIME) {
                unsigned y, m, d;
                util->decodeDate(date, &y, &m, &d);
                ts.Year = static_cast<int>(y), ts.Month = m, ts.Day = d;
            }
            if (c.SqlType != SQL_TYPE_DATE)
                util->decodeTime(time, &ts.Hour, &ts.Minute, &ts.Second, &ts.Fractions);
            row[i] = ts;
            break;
        }
        case SQL_BOOLEAN:
            row[i] = *p != 0;
            break;
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, p, sizeof id);
            // Blob contents are read in full while the row is decoded, so a row never holds a blob
            // id that could outlive its transaction.
            row[i] = ReadBlob(id);
            break;
        }
        default:
            // Types without a mapping read as null, instead of failing the whole row.
            row[i] = std::monostate{};
            break;
        }
    }
}

// While a cursor is open, its transaction is used, so blobs of fetched rows are read in the
// transaction that produced them. A local status keeps st_ untouched. The blob is read in segments
// of up to 32 KiB.
std::string FbStatement::ReadBlob(ISC_QUAD id) {
    ITransaction* tra = cursorTra_ ? cursorTra_ : conn_.WorkTransaction();
    fb::Status st;
    IBlob* blob = conn_.Attachment()->openBlob(&st, tra, &id, 0, nullptr);
    st.Check();
    std::string out;
    char buf[32768];
    for (;;) {
        unsigned got = 0;
        int rc = blob->getSegment(&st, sizeof buf, buf, &got);
        // RESULT_SEGMENT means the buffer took only part of a segment and more follows. Any other
        // result, the end of the blob or an error, ends the loop.
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
            out.append(buf, got);
            continue;
        }
        break;
    }
    // The blob is released before the error is raised, so the interface is not leaked.
    if (st.Failed()) {
        blob->release();
        st.Check();
    }
    blob->close(&st);
    if (st.Failed())
        blob->release();
    return out;
}

// The blob is written in slices of 32768 bytes. For example, 70000 bytes go as 32768, 32768 and
// 4464. An empty string writes no segment and still yields an id.
ISC_QUAD FbStatement::WriteBlob(const std::string& bytes, ITransaction* tra) {
    fb::Status st;
    ISC_QUAD id{};
    IBlob* blob = conn_.Attachment()->createBlob(&st, tra, &id, 0, nullptr);
    st.Check();
    for (size_t pos = 0; pos < bytes.size() && !st.Failed(); pos += 32768) {
        size_t n = std::min<size_t>(32768, bytes.size() - pos);
        blob->putSegment(&st, static_cast<unsigned>(n), bytes.data() + pos);
    }
    if (st.Failed()) {
        // Cancelling uses its own status so the original write error is the one Check reports.
        fb::Status cancel;
        blob->cancel(&cancel);
        if (cancel.Failed())
            blob->release();
        st.Check();
    }
    blob->close(&st);
    if (st.Failed()) {
        blob->release();
        st.Check();
    }
    return id;
}

// Any open cursor is closed first. Parameters are bound in the work transaction, so blobs and the
// statement share it. Only INSERT, UPDATE and DELETE report affected rows; every other statement
// returns 0.
template <typename Values> unsigned FbStatement::Run(const Values& inputs, std::vector<TDbValue>* row) {
    EnsurePrepared();
    CloseCursor();
    ITransaction* tra = conn_.WorkTransaction();
    Bind(inputs, tra);
    st_.Clear();
    stmt_->execute(&st_, tra, inMeta_, inBuf_.data(), outMeta_, outBuf_.data());
    st_.Check();
    unsigned affected = 0;
    if (type_ == isc_info_sql_stmt_insert || type_ == isc_info_sql_stmt_update ||
        type_ == isc_info_sql_stmt_delete) {
        ISC_UINT64 n = stmt_->getAffectedRecords(&st_);
        st_.Check();
        // The 64-bit count is narrowed to unsigned.
        affected = static_cast<unsigned>(n);
    }
    // Output values, from EXECUTE PROCEDURE or RETURNING, are decoded only when the caller passed
    // a row and the statement has outputs.
    if (row && !out_.empty())
        Decode(*row);
    return affected;
}

unsigned FbStatement::Execute(const std::vector<TDbValue>& inputs, std::vector<TDbValue>* row) {
    return Run(inputs, row);
}

unsigned FbStatement::Execute(const std::vector<const TDbValue*>& inputs, std::vector<TDbValue>* row) {
    return Run(inputs, row);
}

// Unlike Run, no output buffer goes to openCursor; Fetch supplies outBuf_ for each row. The
// transaction is remembered for ReadBlob and CloseCursor, and the connection is told it now has an
// open cursor.
void FbStatement::OpenCursor(const std::vector<TDbValue>& inputs) {
    EnsurePrepared();
    CloseCursor();
    ITransaction* tra = conn_.WorkTransaction();
    Bind(inputs, tra);
    st_.Clear();
    cursor_ = stmt_->openCursor(&st_, tra, inMeta_, inBuf_.data(), outMeta_, 0);
    st_.Check();
    cursorTra_ = tra;
    conn_.CursorOpened(tra);
}

// Returns false without a cursor, and when fetchNext reports anything but a row. The cursor stays
// open at the end until CloseCursor.
bool FbStatement::Fetch(std::vector<TDbValue>& row) {
    if (!cursor_)
        return false;
    st_.Clear();
    int rc = cursor_->fetchNext(&st_, outBuf_.data());
    st_.Check();
    if (rc != IStatus::RESULT_OK)
        return false;
    Decode(row);
    return true;
}

// While the handles are live, the cursor is closed on the server and the connection is told about
// its transaction. Otherwise only the local reference is dropped, and the connection is not told.
void FbStatement::CloseCursor() {
    if (!cursor_)
        return;
    fb::Status st;
    if (HandlesLive()) {
        cursor_->close(&st);
        if (st.Failed())
            cursor_->release();
        conn_.CursorClosed(cursorTra_);
    } else {
        cursor_->release();
    }
    cursor_ = nullptr;
    cursorTra_ = nullptr;
}

} // namespace zbpv
