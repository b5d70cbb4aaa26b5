/*
 * Reads Paradox tables read-only, straight from memory-mapped bytes: the .DB file, its .MB blob
 * file and its secondary index files. Open parses the header, picks the code page tables, and
 * walks the block chain to collect a pointer to every record in `primary`. It then builds one
 * TParadoxField per column and applies the chosen index. Navigation moves `pos` within [lo, hi) of
 * `order`, which is either `primary` or a sorted copy for a secondary index. Fields read through
 * Current(), so their values always belong to the current record. Protected tables are unscrambled
 * one record at a time into a few slots, and mapped pages are given back after enough bytes were
 * read.
 */
#include "dbaccess/paradox/paradox_table.h"

#include "dbaccess/paradox/px_codepage.h"
#include "dbaccess/paradox/px_crypt.h"
#include "dbaccess/paradox/px_files.h"
#include "support/ansi.h"
#include "support/format_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <numeric>

namespace zbpv {

namespace {

// Time fields store milliseconds since midnight, and timestamps milliseconds since day zero; 24 ×
// 60 × 60 × 1000 ms make one day.
constexpr double kMsPerDay = 86400000.0;

// Turns Windows-1252 names into UTF-8 for error messages.
std::string U(std::string_view ansi) {
    return AnsiToUtf8(ansi);
}

// A dot only counts when it comes after the last slash. For example, "dir.v1/TAB" has no
// extension, so Open appends ".DB".
bool HasExtension(const std::string& name) {
    const auto slash = name.find_last_of("/\\");
    const auto dot = name.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Cuts at the last dot without regard to slashes, so it is only used on bare file names.
std::string BaseName(const std::string& file) {
    const auto dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// A BCD value: sign bit in the first byte, then 32 decimal digits, complemented for negative numbers;
// the last `scale` digits are decimal places.
struct BcdDigits {
    // Set when the top bit of the first byte is clear; the digits of such a value are stored
    // complemented.
    bool negative = false;
    char digits[32];
};

// Reads 17 bytes: the sign byte, then 16 bytes of two digits each, high nibble first. A negative
// value is complemented nibble by nibble (15 − n). A nibble above 9 is clamped to 9. For example,
// byte 0x12 at p[1] gives the digits 1 and 2.
BcdDigits DecodeBcd(const uint8_t* p) {
    BcdDigits b;
    b.negative = (p[0] & 0x80) == 0;
    for (int i = 0; i < 32; ++i) {
        const uint8_t byte = p[1 + i / 2];
        int nib = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        if (b.negative)
            nib = 0x0F - nib;
        b.digits[i] = static_cast<char>(nib > 9 ? 9 : nib);
    }
    return b;
}

// Exact decimal text "[-]int[.frac]" with `sep` as decimal separator, trailing zeros removed.
std::string BcdToText(const uint8_t* p, int scale, char sep) {
    // The last `scale` digits are decimals. Leading zeros are skipped, though one integer digit
    // always stays, and trailing decimal zeros are dropped. For example, with scale 2, digits
    // ending in …0 0 1 2 5 0 give "12.5". The sign is added only when some digit is nonzero, so a
    // negative zero prints "0".
    const BcdDigits b = DecodeBcd(p);
    const int intDigits = 32 - scale;
    std::string s;
    int i = 0;
    while (i < intDigits - 1 && b.digits[i] == 0)
        ++i;
    for (; i < intDigits; ++i)
        s.push_back(static_cast<char>('0' + b.digits[i]));
    if (s.empty())
        s = "0";
    int last = 31;
    while (last >= intDigits && b.digits[last] == 0)
        --last;
    if (last >= intDigits) {
        s.push_back(sep);
        for (int k = intDigits; k <= last; ++k)
            s.push_back(static_cast<char>('0' + b.digits[k]));
    }
    bool zero = true;
    for (char d : b.digits)
        zero = zero && d == 0;
    if (b.negative && !zero)
        s.insert(s.begin(), '-');
    return s;
}

// Parses the text form with '.' as separator, so the result does not depend on the formatting
// settings. A failed parse leaves 0.
double BcdToDouble(const uint8_t* p, int scale) {
    double v = 0;
    std::from_chars_result r{};
    const std::string s = BcdToText(p, scale, '.');
    r = std::from_chars(s.data(), s.data() + s.size(), v);
    (void)r;
    return v;
}

// Builds the whole 32-digit number as an int64 and refuses, returning false, when the next step
// would exceed INT64_MAX or the scale exceeds 18. The caller then falls back to a double. The
// check keeps v × 10 + digit ≤ INT64_MAX without overflowing.
bool BcdToDecimal(const uint8_t* p, int scale, Decimal& out) {
    if (scale > 18)
        return false;
    const BcdDigits b = DecodeBcd(p);
    int64_t v = 0;
    for (int i = 0; i < 32; ++i) {
        if (v > (INT64_MAX - b.digits[i]) / 10)
            return false;
        v = v * 10 + b.digits[i];
    }
    out.value = b.negative ? -v : v;
    out.scale = scale;
    return true;
}

// Dates and times in the usual German forms are written digit by digit: the general formatter parses
// its format string on every call, which dominated a full table scan.
void Put2(std::string& s, int v) {
    // Writes the last two decimal digits. For example, 7 gives "07" and 123 gives "23".
    s.push_back(static_cast<char>('0' + v / 10 % 10));
    s.push_back(static_cast<char>('0' + v % 10));
}

// Only the day-month-year forms "dd.mm.yyyy" and "dd/mm/yyyy" are written by hand; the first
// always uses '.', the second the configured separator. Other formats, and years outside four
// digits, return false so the caller uses the general formatter.
bool FastDate(const FormatSettings& fs, TDateTime dt, std::string& out) {
    char sep;
    if (fs.shortDateFormat == "dd.mm.yyyy")
        sep = '.';
    else if (fs.shortDateFormat == "dd/mm/yyyy")
        sep = fs.dateSeparator;
    else
        return false;
    const DateParts d = DecodeDate(dt);
    if (d.year < 1000 || d.year > 9999)
        return false;
    Put2(out, d.day);
    out.push_back(sep);
    Put2(out, d.month);
    out.push_back(sep);
    Put2(out, d.year / 100);
    Put2(out, d.year % 100);
    return true;
}

// Only "hh:nn:ss" is handled here; the configured separator is used between the parts.
bool FastTime(const FormatSettings& fs, TDateTime dt, std::string& out) {
    if (fs.longTimeFormat != "hh:nn:ss")
        return false;
    const TimeParts t = DecodeTime(dt);
    Put2(out, t.hour);
    out.push_back(fs.timeSeparator);
    Put2(out, t.minute);
    out.push_back(fs.timeSeparator);
    Put2(out, t.second);
    return true;
}

std::string DateText(TDateTime dt) {
    std::string s;
    if (FastDate(GlobalFormatSettings(), dt, s))
        return s;
    return DateToStr(dt);
}

std::string TimeText(TDateTime dt) {
    std::string s;
    if (FastTime(GlobalFormatSettings(), dt, s))
        return s;
    return TimeToStr(dt);
}

// A value with no time part prints the date alone. Otherwise the date and time are joined by a
// space. When either part needs the general formatter, the whole value goes through DateTimeToStr.
std::string DateTimeText(TDateTime dt) {
    const FormatSettings& fs = GlobalFormatSettings();
    std::string s;
    if (!FastDate(fs, dt, s))
        return DateTimeToStr(dt);
    if (TimeOf(dt) == 0)
        return s;
    s.push_back(' ');
    if (!FastTime(fs, dt, s))
        return DateTimeToStr(dt);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

struct IndexInfo {
    std::string name;        // Windows-1252
    std::vector<int> fields; // table field positions
    bool caseless = false;   // text compares ignoring letter case
};

// Holds all state of one table. Reset returns it to closed but keeps the names the setters gave.
// Record pointers point into the mapped file, so `file` must stay mapped while any list is filled.
struct TParadoxTable::Impl {
    // Set by the setters; Reset leaves them, so a table can be opened again with the same names.
    std::string folder, tableName, indexName;
    bool active = false;
    std::string path, mbPath;
    bool mbFound = false;
    PxMappedFile file, mb;
    px::Header header;
    // Byte tables between the table's code page and Windows-1252, chosen in Open.
    const PxByteTable* toAnsi = nullptr;
    const PxByteTable* fromAnsi = nullptr;
    bool identity = false;        // the code page is Windows-1252 already
    bool unknownCodePage = false; // its text was pure ASCII at open; memos are checked when read
    // Set only when a blob file was found and the table is protected; MbRange then unscrambles
    // what it reads.
    bool mbScrambled = false;

    // A protected table is unscrambled record by record as records are used, so memory stays flat:
    // the record lists point into the stored file, and the plain bytes of the last few records used
    // live in these slots. Two records are used at once at most (a comparison); the least recently
    // used slot is refilled.
    mutable PxUnscrambler crypt, mbCrypt;
    // One unscrambled record. `stored` is its entry in the record lists, and `used` the value of
    // `uses` at its last use, for picking the least recently used slot.
    struct Slot {
        const uint8_t* stored = nullptr;
        uint64_t used = 0;
        std::vector<uint8_t> plain;
    };
    mutable std::array<Slot, 4> slots;
    mutable uint64_t uses = 0;
    std::vector<TParadoxField> fields;
    std::map<std::string, size_t> byName; // upper-case Windows-1252 name -> position
    std::vector<std::string> folderNames;

    // Entries are pointers into the mapped .DB file, one per record, in the order of the block
    // chain.
    std::vector<const uint8_t*> primary; // records in file (primary-key) order
    // Set once RequireKeyed has checked, or restored, key order; true from the start for a table
    // without key.
    bool primarySorted = false;
    // A copy of `primary`, stably sorted by the fields of the chosen secondary index.
    std::vector<const uint8_t*> secondary;
    // The list that navigation, FindKey and SetRange work on: `primary` or `secondary`.
    const std::vector<const uint8_t*>* order = &primary;
    std::vector<int> keyFields; // of the current index
    bool caseless = false;      // the current index ignores letter case
    // Filled by BuildFold; used by CompareText when letter case is ignored.
    std::array<uint8_t, 256> fold{};
    bool indexesLoaded = false;
    std::vector<IndexInfo> indexes;

    // Navigation works within [lo, hi) of *order. pos == hi is Eof, and Current() is null there.
    size_t lo = 0, hi = 0, pos = 0;
    bool bof = true;

    // A pass over a large table would otherwise keep every page of the files it has read in memory:
    // after about this many bytes read, the pages are given back.
    static constexpr size_t kResidentLimit = size_t{8} << 20;
    mutable size_t touched = 0;
    // Counts bytes read. Once the count reaches the limit and the files are large enough, it is
    // reset and both mappings drop their resident pages.
    void Touched(size_t bytes) const {
        touched += bytes;
        if (touched >= kResidentLimit && file.size() + mb.size() > kResidentLimit) {
            touched = 0;
            file.DropPages();
            mb.DropPages();
        }
    }
    // The steps of a binary search mostly meet the same few records; new ones are near the target.
    void Searched() const { Touched(4096); }

    // The plain bytes of the record stored at `stored` (an entry of the record lists).
    const uint8_t* Rec(const uint8_t* stored) const {
        if (!header.encryption)
            return stored;
        Slot* victim = &slots[0];
        for (Slot& s : slots) {
            if (s.stored == stored) {
                s.used = ++uses;
                return s.plain.data();
            }
            if (s.used < victim->used)
                victim = &s;
        }
        const size_t rel = static_cast<size_t>(stored - file.data()) - header.headerSize;
        const size_t block = rel / header.blockSize;
        const size_t start = header.headerSize + block * header.blockSize;
        victim->plain.resize(header.recordSize);
        // Records were checked to lie in whole chunks when the blocks were listed.
        crypt.DataRange(file.data() + start, std::min<size_t>(header.blockSize, file.size() - start),
                        static_cast<uint32_t>(block + 1), rel - block * header.blockSize, header.recordSize,
                        victim->plain.data());
        victim->stored = stored;
        victim->used = ++uses;
        return victim->plain.data();
    }

    // Null outside [lo, hi); fields then read as null or empty.
    const uint8_t* Current() const { return pos >= lo && pos < hi ? Rec((*order)[pos]) : nullptr; }

    // Releases everything opened and shrinks the record lists to free their memory. The navigation
    // state goes back to an empty primary order.
    void Reset() {
        active = false;
        file = PxMappedFile();
        mb = PxMappedFile();
        mbPath.clear();
        mbFound = false;
        mbScrambled = false;
        unknownCodePage = false;
        crypt = mbCrypt = PxUnscrambler();
        for (Slot& s : slots)
            s = Slot();
        uses = 0;
        fields.clear();
        byName.clear();
        primary.clear();
        primary.shrink_to_fit();
        secondary.clear();
        secondary.shrink_to_fit();
        order = &primary;
        keyFields.clear();
        caseless = false;
        indexes.clear();
        indexesLoaded = false;
        primarySorted = false;
        lo = hi = pos = 0;
        touched = 0;
        header = px::Header();
    }

    [[noreturn]] void Corrupt(const std::string& detail) const {
        throw EParadoxError("Die Paradox-Tabelle \"" + path + "\" ist beschädigt oder unvollständig (" +
                            detail + ").");
    }

    // The text ends at the first NUL byte or at the field width; it is translated to Windows-1252
    // unless the code page is Windows-1252 already.
    std::string FieldText(const uint8_t* p, size_t n) const {
        const void* nul = std::memchr(p, 0, n);
        const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : n;
        if (identity)
            return std::string(reinterpret_cast<const char*>(p), len);
        std::string out;
        PxTranslate(*toAnsi, reinterpret_cast<const char*>(p), len, out);
        return out;
    }

    // Bytes of the blob file; `touched` is what the read counts towards giving pages back.
    std::string MbRange(size_t off, size_t len, size_t touched) const {
        if (off > mb.size() || len > mb.size() - off)
            Corrupt("BLOB-Verweis außerhalb der BLOB-Datei");
        Touched(touched);
        if (!mbScrambled)
            return std::string(reinterpret_cast<const char*>(mb.data() + off), len);
        std::string out(len, '\0');
        if (!mbCrypt.BlobRange(mb.data(), mb.size(), off, len, reinterpret_cast<uint8_t*>(out.data())))
            Corrupt("BLOB-Datei abgeschnitten");
        return out;
    }

    // The value of a blob field as the callers see it: a graphic without the 8 bytes the engine puts
    // before the picture.
    std::string BlobBytes(const uint8_t* rec, const px::FieldDef& f) const {
        std::string v = StoredBlob(rec, f);
        if (f.type == PxFieldType::Graphic)
            v.erase(0, std::min<size_t>(v.size(), kGraphicPrefix));
        return v;
    }
    static constexpr size_t kGraphicPrefix = 8;

    [[noreturn]] void UnknownCodePage() const {
        throw EParadoxError("Die Tabelle \"" + path + "\" verwendet die Codepage " +
                            std::to_string(header.codePage) +
                            ", die nicht unterstützt wird; ihre Texte können nicht richtig gelesen werden.");
    }
    static bool Ascii(std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    // Memo text in the core's code page.
    std::string MemoText(const uint8_t* rec, const px::FieldDef& f) const {
        std::string v = BlobBytes(rec, f);
        if (unknownCodePage && !Ascii(v))
            UnknownCodePage();
        return identity ? v : PxTranslate(*toAnsi, v);
    }

    // The whole stored value of a blob field; empty for a null blob.
    std::string StoredBlob(const uint8_t* rec, const px::FieldDef& f) const {
        const uint8_t* p = rec + f.offset;
        const size_t leader = static_cast<size_t>(f.bytes - 10);
        const uint8_t* tail = p + leader;
        const uint32_t offset = px::Le32(tail);
        const uint32_t length = px::Le32(tail + 4);
        if (length == 0)
            return {};
        if (offset == 0) {
            if (length > leader)
                Corrupt("BLOB-Länge größer als der Satzanteil");
            return std::string(reinterpret_cast<const char*>(p), length);
        }
        // The reference points into the blob file, so a missing or empty .MB fails this value
        // only, and names the file and the field.
        if (mb.empty()) {
            const std::string value =
                "der Wert des Feldes \"" + U(PxTranslate(*toAnsi, f.name)) + "\" kann nicht gelesen werden.";
            if (!mbFound)
                throw EParadoxError("Die BLOB-Datei \"" + mbPath + "\" der Tabelle \"" + path + "\" fehlt; " +
                                    value);
            throw EParadoxError("Die BLOB-Datei \"" + mbPath + "\" der Tabelle \"" + path + "\" ist leer; " +
                                value);
        }
        const size_t block = offset & 0xFFFFFF00u;
        const unsigned slot = offset & 0xFFu;
        // Slot 0xFF marks a block of its own: a 9-byte head with kind byte 2 and the length at
        // byte 3, then the value.
        if (slot == 0xFF) {
            const std::string head = MbRange(block, 9, 9);
            if (head[0] != 2 || px::Le32(reinterpret_cast<const uint8_t*>(head.data()) + 3) != length)
                Corrupt("BLOB-Block passt nicht zum Verweis");
            return MbRange(block + 9, length, length);
        }
        if (slot >= 64)
            Corrupt("ungültiger BLOB-Eintrag");
        // Only the block's kind, the value's entry and the value itself are read (and unscrambled); they
        // count as the block's page.
        if (MbRange(block, 1, px::kMbBlock)[0] != 3)
            Corrupt("BLOB-Block passt nicht zum Verweis");
        // Entries of 5 bytes follow a 12-byte block head. Byte 0 times 16 is the data offset, byte
        // 1 the count of 16-byte paragraphs, and byte 4 the bytes used in the last paragraph. For
        // example, an entry 21, 2, …, 5 means offset 336 and 16 + 5 = 21 stored bytes, which must
        // equal the length from the record.
        const std::string entry = MbRange(block + 12 + slot * 5, 5, 0);
        const auto* e = reinterpret_cast<const uint8_t*>(entry.data());
        const size_t dataOff = static_cast<size_t>(e[0]) * 16;
        const size_t paras = e[1];
        const size_t stored = paras == 0 ? 0 : (paras - 1) * 16 + e[4];
        // The data must start after the 64 entries (12 + 320 bytes) and end inside the block.
        if (stored != length || dataOff < 12 + 64 * 5 || dataOff + length > px::kMbBlock)
            Corrupt("BLOB-Eintrag passt nicht zum Verweis");
        return MbRange(block + dataOff, length, 0);
    }

    // Follows the chain of blocks from firstBlock; each block's first two bytes name the next, and
    // 0 ends the chain. Block numbers start at 1. The seen flags stop a chain that loops, and
    // maxBlocks stops one that points past the file.
    void LoadBlocks() {
        const px::Header& h = header;
        const size_t size = file.size();
        // The engine may leave the file ending inside its last block: such a block counts as far as it
        // goes (for a protected table, as far as its whole chunks go).
        const size_t maxBlocks = (size - h.headerSize + h.blockSize - 1) / h.blockSize;
        if (h.firstBlock == 0)
            return;
        std::vector<bool> seen(maxBlocks + 1, false);
        unsigned b = h.firstBlock;
        // Capped by how many records the file could hold, so a large numRecords in the header does
        // not reserve more.
        primary.reserve(std::min<size_t>(h.numRecords, size / h.recordSize + 1));
        while (b != 0) {
            if (b > maxBlocks)
                Corrupt("Block " + std::to_string(b) + " fehlt");
            if (seen[b])
                Corrupt("Blockkette läuft im Kreis");
            seen[b] = true;
            const size_t start = h.headerSize + static_cast<size_t>(b - 1) * h.blockSize;
            size_t available = std::min<size_t>(h.blockSize, size - start);
            // A protected block can only be unscrambled in whole chunks, so a trailing partial
            // chunk is left out.
            if (h.encryption)
                available -= available % kPxChunk;
            const uint8_t* blk = file.data() + start;
            uint8_t head[px::kBlockHeader];
            if (available < px::kBlockHeader)
                Corrupt("Block " + std::to_string(b) + " fehlt");
            if (h.encryption)
                crypt.DataRange(blk, available, b, 0, px::kBlockHeader, head);
            else
                std::memcpy(head, blk, px::kBlockHeader);
            Touched(std::min<size_t>(available, h.encryption ? kPxChunk : h.blockSize));
            // A signed 16-bit value: the offset of the last record in the block, or negative for a
            // block without records. For example, recordSize 30 and offset 60 give 3 records.
            const int add = static_cast<int16_t>(px::Le16(head + 4));
            if (add >= 0) {
                // Every record of the block must lie inside a whole block, and inside the bytes
                // actually present.
                if (add % h.recordSize != 0 || px::kBlockHeader + add + h.recordSize > h.blockSize)
                    Corrupt("Satzanzahl in Block " + std::to_string(b) + " ungültig");
                if (px::kBlockHeader + add + h.recordSize > available)
                    Corrupt("Block " + std::to_string(b) + " ist abgeschnitten, seine letzten Sätze fehlen");
                const int n = add / h.recordSize + 1;
                for (int i = 0; i < n; ++i)
                    primary.push_back(blk + px::kBlockHeader + static_cast<size_t>(i) * h.recordSize);
            }
            b = px::Le16(head);
        }
    }

    // Text of a code page this reader cannot translate is only taken when it is plain ASCII, which
    // reads the same in every code page; anything else would turn into wrong letters unnoticed.
    void RequireAsciiText() const {
        for (const auto& f : header.fields)
            if (!Ascii(f.name))
                UnknownCodePage();
        for (const uint8_t* stored : primary) {
            const uint8_t* r = Rec(stored);
            for (const auto& f : header.fields)
                if (f.type == PxFieldType::Alpha &&
                    !Ascii(FieldText(r + f.offset, static_cast<size_t>(f.bytes))))
                    UnknownCodePage();
            Touched(header.recordSize);
        }
    }

    // Sort weight of a stored text byte in an index that ignores letter case: its Windows-1252 capital.
    void BuildFold() {
        for (int i = 0; i < 256; ++i)
            fold[static_cast<size_t>(i)] =
                static_cast<uint8_t>(AnsiUpperChar(static_cast<char>((*toAnsi)[static_cast<size_t>(i)])));
        fold[0] = 0;
    }

    // Compares byte by byte, or by folded weight when ignoring case. A shorter text that is a
    // prefix of the other sorts first; for example, "AB" comes before "ABC".
    int CompareText(const uint8_t* a, size_t na, const uint8_t* b, size_t nb, bool ignoreCase) const {
        const size_t n = std::min(na, nb);
        for (size_t i = 0; i < n; ++i) {
            const int x = ignoreCase ? fold[a[i]] : a[i];
            const int y = ignoreCase ? fold[b[i]] : b[i];
            if (x != y)
                return x < y ? -1 : 1;
        }
        return na < nb ? -1 : (na > nb ? 1 : 0);
    }

    // Fields `flds` of two records laid out as `defs`; text ignoring letter case when `ignoreCase`.
    int CompareFields(const uint8_t* a, const uint8_t* b, const std::vector<px::FieldDef>& defs,
                      const std::vector<int>& flds, bool ignoreCase) const {
        for (int fi : flds) {
            const auto& f = defs[static_cast<size_t>(fi)];
            const size_t n = static_cast<size_t>(f.bytes);
            const int c = ignoreCase && f.type == PxFieldType::Alpha
                              ? CompareText(a + f.offset, n, b + f.offset, n, true)
                              : std::memcmp(a + f.offset, b + f.offset, n);
            if (c != 0)
                return c < 0 ? -1 : 1;
        }
        return 0;
    }

    // Two entries of the record lists.
    int CompareRaw(const uint8_t* a, const uint8_t* b, const std::vector<int>& flds, bool ignoreCase) const {
        return CompareFields(Rec(a), Rec(b), header.fields, flds, ignoreCase);
    }

    // Stable sort of record-list entries by the fields `flds`. A protected table has the compared
    // fields of every record unscrambled once, instead of twice per comparison.
    void SortRecords(std::vector<const uint8_t*>& v, const std::vector<int>& flds, bool ignoreCase) const {
        if (!header.encryption) {
            std::stable_sort(v.begin(), v.end(), [&](const uint8_t* a, const uint8_t* b) {
                return CompareRaw(a, b, flds, ignoreCase) < 0;
            });
            return;
        }
        std::vector<px::FieldDef> defs;
        std::vector<int> all;
        size_t width = 0;
        for (int fi : flds) {
            px::FieldDef d = header.fields[static_cast<size_t>(fi)];
            d.offset = static_cast<int>(width);
            width += static_cast<size_t>(d.bytes);
            all.push_back(static_cast<int>(defs.size()));
            defs.push_back(std::move(d));
        }
        std::vector<uint8_t> keys(v.size() * width);
        for (size_t i = 0; i < v.size(); ++i) {
            const uint8_t* r = Rec(v[i]);
            for (size_t k = 0; k < flds.size(); ++k)
                std::memcpy(keys.data() + i * width + static_cast<size_t>(defs[k].offset),
                            r + header.fields[static_cast<size_t>(flds[k])].offset,
                            static_cast<size_t>(defs[k].bytes));
        }
        std::vector<size_t> perm(v.size());
        std::iota(perm.begin(), perm.end(), size_t{0});
        std::stable_sort(perm.begin(), perm.end(), [&](size_t a, size_t b) {
            return CompareFields(keys.data() + a * width, keys.data() + b * width, defs, all, ignoreCase) < 0;
        });
        std::vector<const uint8_t*> sorted(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            sorted[i] = v[perm[i]];
        v = std::move(sorted);
    }

    // The headers hold no documented mark of an index that ignores letter case, but the engine keeps the
    // records of the index file in the index's own order. An index counts as ignoring case when that
    // order leaves byte order somewhere while keeping the order without letter case, and never keeps
    // byte order while leaving the other. Neighbours that leave both (an order this reader does not
    // model, such as umlauts beside their base letters) tell nothing. No text field, no evidence or a
    // damaged file keep the byte order.
    bool IndexIgnoresCase(const PxMappedFile& xf, const px::Header& xh, size_t indexFields) const {
        // In an index file, the fields are the index fields, then the primary-key fields, then one
        // last field that is not compared. `keyPart` covers all but that last field. `indexPart`
        // covers the index fields, and `restPart` the primary-key fields after them. For example,
        // neighbours "b" then "C" leave byte order ('b' > 'C') but keep the order without case
        // ('B' < 'C'), which counts as evidence.
        bool text = false;
        for (size_t k = 0; k < indexFields; ++k)
            text = text || xh.fields[k].type == PxFieldType::Alpha;
        if (!text || xh.firstBlock == 0 || xh.recordSize == 0)
            return false;
        std::vector<int> keyPart(xh.fields.size() - 1), indexPart(indexFields), restPart;
        std::iota(keyPart.begin(), keyPart.end(), 0);
        std::iota(indexPart.begin(), indexPart.end(), 0);
        for (size_t k = indexFields; k + 1 < xh.fields.size(); ++k)
            restPart.push_back(static_cast<int>(k));
        // Unlike LoadBlocks, only whole blocks count here; any damage in the chain gives false
        // rather than an error.
        const size_t maxBlocks = (xf.size() - xh.headerSize) / xh.blockSize;
        std::vector<bool> seen(maxBlocks + 1, false);
        std::vector<uint8_t> buf(xh.blockSize), prev(xh.recordSize);
        PxUnscrambler unscramble(xh.encryption);
        bool havePrev = false, evidence = false;
        for (unsigned b = xh.firstBlock; b != 0;) {
            if (b > maxBlocks || seen[b])
                return false;
            seen[b] = true;
            const uint8_t* stored = xf.data() + xh.headerSize + static_cast<size_t>(b - 1) * xh.blockSize;
            if (xh.encryption)
                unscramble.DataRange(stored, xh.blockSize, b, 0, xh.blockSize, buf.data());
            else
                std::memcpy(buf.data(), stored, xh.blockSize);
            const int add = static_cast<int16_t>(px::Le16(buf.data() + 4));
            if (add >= 0) {
                if (add % xh.recordSize != 0 || px::kBlockHeader + add + xh.recordSize > xh.blockSize)
                    return false;
                for (int i = 0, n = add / xh.recordSize + 1; i < n; ++i) {
                    const uint8_t* rec =
                        buf.data() + px::kBlockHeader + static_cast<size_t>(i) * xh.recordSize;
                    if (havePrev) {
                        // `prev` holds a copy of the last record, because `buf` is overwritten by
                        // the next block.
                        const int bytes = CompareFields(prev.data(), rec, xh.fields, keyPart, false);
                        int folded = CompareFields(prev.data(), rec, xh.fields, indexPart, true);
                        if (folded == 0)
                            folded = CompareFields(prev.data(), rec, xh.fields, restPart, false);
                        if (folded > 0 && bytes <= 0)
                            return false; // in byte order but not in the order ignoring case
                        if (bytes > 0 && folded <= 0)
                            evidence = true;
                    }
                    std::memcpy(prev.data(), rec, xh.recordSize);
                    havePrev = true;
                }
            }
            b = px::Le16(buf.data());
        }
        return evidence;
    }

    // The table field behind field `k` of an index file: by the field numbers of its header, by the
    // number in a single-field index's name (.Xnn), or by name; -1 when none fits.
    int IndexField(const px::Header& xh, size_t k, int extNumber) const {
        const auto& xf = xh.fields[k];
        auto fits = [&](int fi) {
            if (fi < 0 || fi >= static_cast<int>(header.fields.size()))
                return false;
            const auto& f = header.fields[static_cast<size_t>(fi)];
            return f.type == xf.type && f.bytes == xf.bytes;
        };
        if (k < xh.fieldNumbers.size() && fits(xh.fieldNumbers[k] - 1))
            return xh.fieldNumbers[k] - 1;
        if (k == 0 && fits(extNumber - 1))
            return extNumber - 1;
        const auto it = byName.find(AnsiUpperCase(PxTranslate(*toAnsi, xf.name)));
        if (it != byName.end() && fits(static_cast<int>(it->second)))
            return static_cast<int>(it->second);
        return -1;
    }

    // Runs once per open. A table without key fields gets no secondary indexes. Candidate files
    // are named like the table (letter case ignored), with a three-character extension starting
    // with X. For example, ORDERS.DB takes ORDERS.X0A as a single-field index on field 10, with
    // the number read as hexadecimal, and ORDERS.XG0 as a group index.
    void LoadIndexes() {
        if (indexesLoaded)
            return;
        indexesLoaded = true;
        if (header.keyFields == 0)
            return;
        const std::string file = path.substr(path.find_last_of('/') + 1);
        const std::string stem = Utf8ToAnsi(BaseName(file));
        for (const auto& n : folderNames) {
            const std::string a = Utf8ToAnsi(n);
            if (a.size() != stem.size() + 4 || !AnsiSameText(a.substr(0, stem.size()), stem) ||
                a[stem.size()] != '.')
                continue;
            const std::string ext = AnsiUpperCase(a.substr(stem.size() + 1));
            if (ext[0] != 'X')
                continue;
            const bool group = ext[1] == 'G';
            int extNumber = 0;
            if (!group) {
                unsigned v = 0;
                const auto r = std::from_chars(ext.data() + 1, ext.data() + 3, v, 16);
                if (r.ec != std::errc() || r.ptr != ext.data() + 3)
                    continue;
                extNumber = static_cast<int>(v);
            }
            try {
                const std::string xpath = PxJoinPath(folder, n);
                PxMappedFile xf(xpath);
                const px::Header xh = px::ParseHeader(xf.data(), xf.size(), xpath);
                if (!px::IsSecondaryData(xh.fileType))
                    continue;
                // The index file's fields minus the primary-key fields and the last field leave
                // the index fields. A single-field file must have exactly one.
                const int nIdx = static_cast<int>(xh.fields.size()) - header.keyFields - 1;
                if (nIdx < 1 || (!group && nIdx != 1))
                    continue;
                IndexInfo info;
                for (int i = 0; i < nIdx; ++i) {
                    const int fi = IndexField(xh, static_cast<size_t>(i), extNumber);
                    if (fi < 0)
                        break;
                    info.fields.push_back(fi);
                }
                // An index with any field that cannot be matched to the table is left out.
                if (static_cast<int>(info.fields.size()) != nIdx)
                    continue;
                if (group) {
                    // The name follows the sort order in the header; files that lack it keep the name
                    // in the name slot.
                    info.name = PxTranslate(*toAnsi, xh.indexLabel);
                    const std::string slot = PxTranslate(*toAnsi, xh.tableName);
                    if (info.name.empty() && !AnsiSameText(slot, Utf8ToAnsi(file)))
                        info.name = slot;
                    // Only a single-field index that heeds letter case is kept as .Xnn; the others
                    // may ignore it.
                    info.caseless = IndexIgnoresCase(xf, xh, static_cast<size_t>(nIdx));
                }
                // An index still without a name takes the name of its first field.
                if (info.name.empty())
                    info.name = fields[static_cast<size_t>(info.fields[0])].FieldName();
                indexes.push_back(std::move(info));
            } catch (const EParadoxError&) {
                // An unreadable index file only makes its index unavailable.
            }
        }
    }

    // Sign of (record's field value - key value).
    int CompareField(const uint8_t* rec, int fi, const Variant& key) const {
        const auto& f = header.fields[static_cast<size_t>(fi)];
        const uint8_t* p = rec + f.offset;
        const bool recNull = px::AllZero(p, static_cast<size_t>(f.bytes));
        if (key.IsNull())
            return recNull ? 0 : 1;
        if (recNull && f.type != PxFieldType::Alpha)
            return -1;
        auto cmp = [](auto x, auto y) {
            return x < y ? -1 : (x > y ? 1 : 0);
        };
        switch (f.type) {
        case PxFieldType::Alpha: {
            size_t len = 0;
            while (len < static_cast<size_t>(f.bytes) && p[len])
                ++len;
            const std::string k = PxTranslate(*fromAnsi, key.AsString());
            return CompareText(p, len, reinterpret_cast<const uint8_t*>(k.data()), k.size(), caseless);
        }
        case PxFieldType::Short:
        case PxFieldType::Long:
        case PxFieldType::AutoInc:
            return cmp(px::DecodeInt(p, f.bytes), key.AsInteger());
        case PxFieldType::Logical:
            return cmp(static_cast<int>(p[0] & 0x7F), key.AsBoolean() ? 1 : 0);
        case PxFieldType::Date:
            return cmp(px::DecodeInt(p, 4), static_cast<int64_t>(DateOf(key.AsDateTime())) + px::kDateDelta);
        case PxFieldType::Time:
            return cmp(px::DecodeInt(p, 4), std::llround(TimeOf(key.AsDateTime()) * kMsPerDay));
        case PxFieldType::Timestamp: {
            const double t = key.AsDateTime();
            const double ms = (DateOf(t) + px::kDateDelta) * kMsPerDay + std::round(TimeOf(t) * kMsPerDay);
            return cmp(px::DecodeDouble(p), ms);
        }
        case PxFieldType::Number:
        case PxFieldType::Currency:
            return cmp(px::DecodeDouble(p), key.AsFloat());
        case PxFieldType::BCD:
            return cmp(BcdToDouble(p, f.declared), key.AsFloat());
        default:
            return 0;
        }
    }

    // An entry of the record lists against key values.
    int CompareKey(const uint8_t* stored, const std::vector<Variant>& key) const {
        const uint8_t* rec = Rec(stored);
        for (size_t i = 0; i < key.size(); ++i) {
            const int c = CompareField(rec, keyFields[i], key[i]);
            if (c != 0)
                return c;
        }
        return 0;
    }

    void RequireKeyed(const std::vector<Variant>& values) {
        if (!active)
            throw EParadoxError("Die Tabelle ist nicht geöffnet.");
        if (keyFields.empty())
            throw EParadoxError("Die Tabelle \"" + path +
                                "\" hat keinen Primärschlüssel; Schlüsselzugriff ist nicht möglich.");
        if (values.size() > keyFields.size())
            throw EParadoxError("Zu viele Schlüsselwerte für den Index der Tabelle \"" + path + "\".");
        // Checks the primary order once per open by comparing neighbours in byte order, and sorts
        // it only when a pair is out of order.
        if (order == &primary && !primarySorted) {
            // Engines keep the blocks of a keyed table in key order; a file that is not is sorted here
            // so that searching stays correct.
            bool sorted = true;
            for (size_t i = 1; i < primary.size() && sorted; ++i) {
                sorted = CompareRaw(primary[i - 1], primary[i], keyFields, false) <= 0;
                Touched(static_cast<size_t>(header.recordSize));
            }
            if (!sorted)
                SortRecords(primary, keyFields, false);
            primarySorted = true;
            Touched(file.size());
        }
    }

    // The binary search covers the whole list, not just [lo, hi). It relies on the list being
    // sorted by the current key fields, which RequireKeyed ensures for `primary` and ApplyIndex
    // for `secondary`.
    size_t LowerBound(const std::vector<Variant>& key) const {
        Searched();
        const auto& o = *order;
        return static_cast<size_t>(
            std::partition_point(o.begin(), o.end(),
                                 [&](const uint8_t* r) { return CompareKey(r, key) < 0; }) -
            o.begin());
    }
    // The first entry past all entries equal to the key, so [LowerBound, UpperBound) holds all
    // matches.
    size_t UpperBound(const std::vector<Variant>& key) const {
        Searched();
        const auto& o = *order;
        return static_cast<size_t>(
            std::partition_point(o.begin(), o.end(),
                                 [&](const uint8_t* r) { return CompareKey(r, key) <= 0; }) -
            o.begin());
    }

    // Without an index name, the first header.keyFields fields form the primary key. Otherwise an
    // index is found by its name, or, for a single-field index, by its field's name. The last
    // match wins. Any range is dropped, and the position returns to before the first record.
    void ApplyIndex() {
        secondary.clear();
        order = &primary;
        keyFields.clear();
        caseless = false;
        if (indexName.empty()) {
            for (int i = 0; i < header.keyFields; ++i)
                keyFields.push_back(i);
        } else {
            LoadIndexes();
            const IndexInfo* found = nullptr;
            for (const auto& ix : indexes)
                if (AnsiSameText(ix.name, indexName))
                    found = &ix;
            if (!found)
                for (const auto& ix : indexes)
                    if (ix.fields.size() == 1 &&
                        AnsiSameText(fields[static_cast<size_t>(ix.fields[0])].FieldName(), indexName))
                        found = &ix;
            if (!found)
                throw EParadoxError("Der Index \"" + U(indexName) + "\" der Tabelle \"" + path +
                                    "\" wurde nicht gefunden.");
            keyFields = found->fields;
            caseless = found->caseless;
            // Ties keep the primary order, as the index file lists the primary key after the fields.
            secondary = primary;
            SortRecords(secondary, keyFields, caseless);
            order = &secondary;
            Touched(file.size());
        }
        lo = 0;
        hi = order->size();
        pos = 0;
        bof = true;
    }
};

// ---------------------------------------------------------------------------------------------------

const uint8_t* TParadoxField::Raw() const {
    // Null when there is no current record, which makes every accessor report null or empty.
    const uint8_t* rec = table_->d_->Current();
    return rec ? rec + table_->d_->header.fields[index_].offset : nullptr;
}

bool TParadoxField::IsNull() const {
    const uint8_t* p = Raw();
    if (!p)
        return true;
    const auto& f = table_->d_->header.fields[index_];
    // A blob is null when its length, 6 bytes before the field's end, is zero. Any other field is
    // null when all its bytes are zero.
    if (PxIsBlobType(type_))
        return px::Le32(p + f.bytes - 6) == 0;
    return px::AllZero(p, static_cast<size_t>(f.bytes));
}

// Returns untranslated stored bytes. For blobs the graphic prefix is removed, Alpha stops at the
// first NUL, and every other type gives its full stored width.
std::string TParadoxField::AsBytes() const {
    const uint8_t* p = Raw();
    if (!p)
        return {};
    const auto& t = *table_->d_;
    const auto& f = t.header.fields[index_];
    if (PxIsBlobType(type_))
        return t.BlobBytes(t.Current(), f);
    if (type_ == PxFieldType::Alpha) {
        size_t len = 0;
        while (len < static_cast<size_t>(f.bytes) && p[len])
            ++len;
        return std::string(reinterpret_cast<const char*>(p), len);
    }
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(f.bytes));
}

// Text and blob types are handled before the zero check, since they decide their own emptiness.
// For every other type, an all-zero field is null and reads as empty. BCD uses the configured
// decimal separator, and dates use the fast forms where the formats allow.
std::string TParadoxField::AsString() const {
    const uint8_t* p = Raw();
    if (!p)
        return {};
    const auto& t = *table_->d_;
    const auto& f = t.header.fields[index_];
    switch (type_) {
    case PxFieldType::Alpha:
        return t.FieldText(p, static_cast<size_t>(f.bytes));
    case PxFieldType::Memo:
    case PxFieldType::FmtMemo:
        return t.MemoText(t.Current(), f);
    case PxFieldType::Blob:
    case PxFieldType::OLE:
    case PxFieldType::Graphic:
        return t.BlobBytes(t.Current(), f);
    case PxFieldType::Bytes:
        return AsBytes();
    default:
        break;
    }
    if (px::AllZero(p, static_cast<size_t>(f.bytes)))
        return {};
    switch (type_) {
    case PxFieldType::Short:
    case PxFieldType::Long:
    case PxFieldType::AutoInc: {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, px::DecodeInt(p, f.bytes));
        return std::string(buf, r.ptr);
    }
    case PxFieldType::Number:
    case PxFieldType::Currency:
        return FloatToStr(px::DecodeDouble(p));
    case PxFieldType::BCD:
        return BcdToText(p, f.declared, GlobalFormatSettings().decimalSeparator);
    case PxFieldType::Logical:
        // The low 7 bits decide; the top bit is not part of the value.
        return (p[0] & 0x7F) ? "True" : "False";
    case PxFieldType::Date:
        return DateText(AsDateTime());
    case PxFieldType::Time:
        return TimeText(AsDateTime());
    case PxFieldType::Timestamp:
        return DateTimeText(AsDateTime());
    default:
        return {};
    }
}

// Blob and Bytes fields become blob variants of their stored bytes. BCD becomes an exact Decimal
// when it fits in 64 bits with a scale of at most 18, and a double otherwise.
Variant TParadoxField::AsVariant() const {
    const uint8_t* p = Raw();
    if (!p || IsNull())
        return Variant();
    const auto& f = table_->d_->header.fields[index_];
    switch (type_) {
    case PxFieldType::Alpha:
    case PxFieldType::Memo:
    case PxFieldType::FmtMemo:
        return Variant(AsString());
    case PxFieldType::Blob:
    case PxFieldType::OLE:
    case PxFieldType::Graphic:
    case PxFieldType::Bytes:
        return Variant::FromBlob(AsBytes());
    case PxFieldType::Short:
    case PxFieldType::Long:
    case PxFieldType::AutoInc:
        return Variant(px::DecodeInt(p, f.bytes));
    case PxFieldType::Number:
    case PxFieldType::Currency:
        return Variant(px::DecodeDouble(p));
    case PxFieldType::BCD: {
        Decimal d;
        if (BcdToDecimal(p, f.declared, d))
            return Variant(d);
        return Variant(BcdToDouble(p, f.declared));
    }
    case PxFieldType::Logical:
        return Variant((p[0] & 0x7F) != 0);
    case PxFieldType::Date:
    case PxFieldType::Time:
    case PxFieldType::Timestamp:
        return Variant::FromDateTime(AsDateTime());
    }
    return Variant();
}

// A null field reads 0. Integer types are decoded directly, and all others go through the Variant
// conversion.
int64_t TParadoxField::AsInteger() const {
    const uint8_t* p = Raw();
    if (!p || IsNull())
        return 0;
    const auto& f = table_->d_->header.fields[index_];
    switch (type_) {
    case PxFieldType::Short:
    case PxFieldType::Long:
    case PxFieldType::AutoInc:
        return px::DecodeInt(p, f.bytes);
    default:
        return AsVariant().AsInteger();
    }
}

// Date and time fields return the TDateTime value as a number.
double TParadoxField::AsFloat() const {
    const uint8_t* p = Raw();
    if (!p || IsNull())
        return 0;
    const auto& f = table_->d_->header.fields[index_];
    switch (type_) {
    case PxFieldType::Number:
    case PxFieldType::Currency:
        return px::DecodeDouble(p);
    case PxFieldType::Short:
    case PxFieldType::Long:
    case PxFieldType::AutoInc:
        return static_cast<double>(px::DecodeInt(p, f.bytes));
    case PxFieldType::BCD:
        return BcdToDouble(p, f.declared);
    case PxFieldType::Date:
    case PxFieldType::Time:
    case PxFieldType::Timestamp:
        return AsDateTime();
    default:
        return AsVariant().AsFloat();
    }
}

bool TParadoxField::AsBoolean() const {
    const uint8_t* p = Raw();
    if (!p || IsNull())
        return false;
    if (type_ == PxFieldType::Logical)
        return (p[0] & 0x7F) != 0;
    return AsVariant().AsBoolean();
}

// A timestamp is split into whole days with floor and a remainder. For example, 1.5 × 86400000 ms
// gives day 1 and time 0.5, before kDateDelta is taken off the day. Values that are not finite, or
// larger than 1e15 ms, throw.
TDateTime TParadoxField::AsDateTime() const {
    const uint8_t* p = Raw();
    if (!p || IsNull())
        return 0;
    switch (type_) {
    case PxFieldType::Date:
        return static_cast<double>(px::DecodeInt(p, 4) - px::kDateDelta);
    case PxFieldType::Time:
        return static_cast<double>(px::DecodeInt(p, 4)) / kMsPerDay;
    case PxFieldType::Timestamp: {
        const double ms = px::DecodeDouble(p);
        if (!std::isfinite(ms) || std::fabs(ms) > 1e15)
            throw EConvertError("Ungültiger Zeitstempel im Feld \"" + U(name_) + "\"");
        const double days = std::floor(ms / kMsPerDay);
        const double rest = ms - days * kMsPerDay;
        return CombineDateTime(days - px::kDateDelta, rest / kMsPerDay);
    }
    default:
        return AsVariant().AsDateTime();
    }
}

// A Time field leaves the date parts at their defaults. Fractions are tenths of a millisecond, so
// 250 ms give 2500.
TSQLTimeStamp TParadoxField::AsSQLTimeStamp() const {
    TSQLTimeStamp ts;
    if (IsNull())
        return ts;
    const TDateTime dt = AsDateTime();
    if (type_ != PxFieldType::Time) {
        const DateParts d = DecodeDate(dt);
        ts.Year = d.year;
        ts.Month = static_cast<unsigned>(d.month);
        ts.Day = static_cast<unsigned>(d.day);
    }
    const TimeParts t = DecodeTime(dt);
    ts.Hour = static_cast<unsigned>(t.hour);
    ts.Minute = static_cast<unsigned>(t.minute);
    ts.Second = static_cast<unsigned>(t.second);
    ts.Fractions = static_cast<unsigned>(t.msec) * 10;
    return ts;
}

// ---------------------------------------------------------------------------------------------------

TParadoxTable::TParadoxTable() : d_(std::make_unique<Impl>()) {}

TParadoxTable::TParadoxTable(std::string databaseName, std::string tableName) : TParadoxTable() {
    d_->folder = std::move(databaseName);
    d_->tableName = std::move(tableName);
}

TParadoxTable::~TParadoxTable() = default;

void TParadoxTable::SetDatabaseName(std::string folder) {
    Close();
    d_->folder = std::move(folder);
}
const std::string& TParadoxTable::DatabaseName() const {
    return d_->folder;
}

void TParadoxTable::SetTableName(std::string name) {
    Close();
    d_->tableName = std::move(name);
}
const std::string& TParadoxTable::TableName() const {
    return d_->tableName;
}

// On an open table the index is applied at once. If that fails, the previous index is applied
// again before the error goes on.
void TParadoxTable::SetIndexName(std::string name) {
    if (!d_->active) {
        d_->indexName = std::move(name);
        return;
    }
    const std::string old = d_->indexName;
    d_->indexName = std::move(name);
    try {
        d_->ApplyIndex();
    } catch (...) {
        d_->indexName = old;
        d_->ApplyIndex();
        throw;
    }
}
const std::string& TParadoxTable::IndexName() const {
    return d_->indexName;
}

// Empty for a closed table; loads the index list on first use.
std::vector<std::string> TParadoxTable::IndexNames() const {
    std::vector<std::string> names;
    if (!d_->active)
        return names;
    d_->LoadIndexes();
    for (const auto& ix : d_->indexes)
        names.push_back(ix.name);
    return names;
}

bool TParadoxTable::Active() const {
    return d_->active;
}
const std::string& TParadoxTable::FilePath() const {
    return d_->path;
}

// Does nothing when already open. Any failure resets the table before the error goes on. AfterOpen
// runs only after a successful open, outside that handler.
void TParadoxTable::Open() {
    if (d_->active)
        return;
    Impl& t = *d_;
    t.Reset();
    try {
        if (t.tableName.empty())
            throw EParadoxError("Es wurde kein Tabellenname angegeben.");
        t.folderNames = PxListFolder(t.folder);
        std::string want = t.tableName;
        if (!HasExtension(want))
            want += ".DB";
        const std::string onDisk = PxMatchName(t.folderNames, want);
        t.path = PxJoinPath(t.folder, onDisk.empty() ? want : onDisk);
        if (onDisk.empty())
            throw EParadoxError("Die Tabelle \"" + t.path + "\" existiert nicht.");
        t.file = PxMappedFile(t.path);
        t.header = px::ParseHeader(t.file.data(), t.file.size(), t.path);
        const px::Header& h = t.header;
        if (h.fileType != px::kIndexedDb && h.fileType != px::kNonIndexedDb)
            throw EParadoxError("Die Datei \"" + t.path + "\" ist keine Paradox-Tabelle.");
        if (h.encryption && !PxHasPasswordFor(h.encryption))
            throw EParadoxError("Die Tabelle \"" + t.path +
                                "\" ist durch ein Kennwort geschützt; das Kennwort fehlt oder ist falsch.");
        // A code page of 0 in the header is read as 437.
        const int cp = h.codePage ? h.codePage : 437;
        t.toAnsi = &PxCodePageToAnsi(cp);
        t.fromAnsi = &PxAnsiToCodePage(cp);
        t.unknownCodePage = !PxCodePageKnown(cp);
        t.BuildFold();
        // Identity holds only when the table maps every byte to itself.
        t.identity = true;
        for (int i = 0; i < 256 && t.identity; ++i)
            t.identity = (*t.toAnsi)[static_cast<size_t>(i)] == i;
        if (h.fileType == px::kIndexedDb && h.keyFields == 0)
            t.Corrupt("Tabelle mit Schlüssel ohne Schlüsselfelder");
        t.crypt = t.mbCrypt = PxUnscrambler(h.encryption);
        // The records are listed before the ASCII check, because that check reads every record.
        t.LoadBlocks();
        if (t.unknownCodePage)
            t.RequireAsciiText();
        // A table without key has no order to check, so it counts as sorted.
        t.primarySorted = h.fileType != px::kIndexedDb;

        bool hasBlobs = false;
        for (size_t i = 0; i < h.fields.size(); ++i) {
            const auto& f = h.fields[i];
            std::string name = PxTranslate(*t.toAnsi, f.name);
            int size = 0;
            // Alpha, Bytes and BCD report their declared size. A blob reports its declared size
            // minus the 10-byte reference, which is the part stored inside the record.
            if (f.type == PxFieldType::Alpha || f.type == PxFieldType::Bytes || f.type == PxFieldType::BCD)
                size = f.declared;
            else if (PxIsBlobType(f.type))
                size = f.declared - 10;
            hasBlobs = hasBlobs || PxIsBlobType(f.type);
            // emplace keeps the first of two fields whose names match when upper-cased.
            t.byName.emplace(AnsiUpperCase(name), i);
            t.fields.push_back(TParadoxField(this, i, std::move(name), f.type, size));
        }
        if (hasBlobs) {
            // A missing blob file fails only the values stored in it, when they are read.
            const std::string mbName = PxMatchName(t.folderNames, BaseName(onDisk) + ".MB");
            t.mbFound = !mbName.empty();
            t.mbPath = PxJoinPath(t.folder, t.mbFound ? mbName : BaseName(onDisk) + ".MB");
            if (t.mbFound) {
                t.mb = PxMappedFile(t.mbPath);
                t.mbScrambled = h.encryption != 0;
            }
        }
        // Set before ApplyIndex, which starts navigation on the new records.
        t.active = true;
        t.ApplyIndex();
    } catch (...) {
        t.Reset();
        throw;
    }
    if (AfterOpen)
        AfterOpen(*this);
}

void TParadoxTable::Close() {
    if (d_->active)
        d_->Reset();
}

void TParadoxTable::First() {
    d_->pos = d_->lo;
    d_->bof = true;
}
// Stops at hi, which is Eof. Each step counts one record towards giving pages back.
void TParadoxTable::Next() {
    if (d_->pos < d_->hi)
        ++d_->pos;
    d_->Touched(static_cast<size_t>(d_->header.recordSize));
    d_->bof = false;
}
// At the start of the range, the position stays and Bof becomes true.
void TParadoxTable::Prior() {
    if (d_->pos > d_->lo) {
        --d_->pos;
    } else {
        d_->bof = true;
    }
}
// In an empty range, the position is lo and Bof is true.
void TParadoxTable::Last() {
    d_->pos = d_->hi > d_->lo ? d_->hi - 1 : d_->lo;
    d_->bof = d_->hi == d_->lo;
}
bool TParadoxTable::Eof() const {
    return !d_->active || d_->pos >= d_->hi;
}
bool TParadoxTable::Bof() const {
    return !d_->active || d_->bof || d_->hi == d_->lo;
}
int TParadoxTable::RecordCount() const {
    return d_->active ? static_cast<int>(d_->hi - d_->lo) : 0;
}
// Numbered from 1 within the current range; 0 at Eof.
int TParadoxTable::RecNo() const {
    return d_->active && d_->pos < d_->hi ? static_cast<int>(d_->pos - d_->lo + 1) : 0;
}

int TParadoxTable::FieldCount() const {
    return static_cast<int>(d_->fields.size());
}

TParadoxField& TParadoxTable::Fields(int index) {
    if (index < 0 || index >= FieldCount())
        throw EParadoxError("Feldindex " + std::to_string(index) + " außerhalb des gültigen Bereichs.");
    return d_->fields[static_cast<size_t>(index)];
}

// Case-insensitive through the upper-cased Windows-1252 names, so `name` must be in Windows-1252.
TParadoxField* TParadoxTable::FindField(std::string_view name) {
    const auto it = d_->byName.find(AnsiUpperCase(name));
    return it == d_->byName.end() ? nullptr : &d_->fields[it->second];
}

TParadoxField& TParadoxTable::FieldByName(std::string_view name) {
    if (TParadoxField* f = FindField(name))
        return *f;
    throw EParadoxError("Feld \"" + U(name) + "\" nicht gefunden (Tabelle \"" + U(d_->tableName) + "\").");
}

// Counts the fields of the current index, or of the primary key; 0 while closed.
int TParadoxTable::KeyFieldCount() const {
    return static_cast<int>(d_->keyFields.size());
}

bool TParadoxTable::FindKey(const std::vector<Variant>& values) {
    Impl& t = *d_;
    t.RequireKeyed(values);
    // The search covers the whole list and then moves up to lo, so a match outside the range
    // counts as not found. On a miss the position does not change.
    const size_t at = std::max(t.LowerBound(values), t.lo);
    if (at < t.hi && t.CompareKey((*t.order)[at], values) == 0) {
        t.pos = at;
        t.bof = false;
        return true;
    }
    return false;
}

// Both bounds may be partial keys. hi never falls below lo, so a reversed range is empty. For
// example, on an integer key, low {5} and high {7} cover every record from 5 through 7.
void TParadoxTable::SetRange(const std::vector<Variant>& low, const std::vector<Variant>& high) {
    Impl& t = *d_;
    t.RequireKeyed(low);
    t.RequireKeyed(high);
    t.lo = t.LowerBound(low);
    t.hi = std::max(t.lo, t.UpperBound(high));
    t.pos = t.lo;
    t.bof = true;
}

// Like ApplyIndex without changing the order, it returns to the whole list before the first
// record.
void TParadoxTable::CancelRange() {
    Impl& t = *d_;
    if (!t.active)
        return;
    t.lo = 0;
    t.hi = t.order->size();
    t.pos = 0;
    t.bof = true;
}

bool TParadoxTable::Keyed() const {
    return d_->active && d_->header.fileType == px::kIndexedDb;
}
int TParadoxTable::FileVersion() const {
    return d_->active ? px::VersionNumber(d_->header.versionId) : 0;
}
int TParadoxTable::CodePage() const {
    return d_->active ? d_->header.codePage : 0;
}
int TParadoxTable::BlockSize() const {
    return d_->active ? static_cast<int>(d_->header.blockSize) : 0;
}
bool TParadoxTable::Encrypted() const {
    return d_->active && d_->header.encryption != 0;
}

void ParadoxAddPassword(std::string_view password) {
    PxAddPassword(password);
}
void ParadoxRemovePassword(std::string_view password) {
    PxRemovePassword(password);
}
void ParadoxClearPasswords() {
    PxClearPasswords();
}

// Lists the .DB files of the folder, limited to `only` when it is not empty. A table counts as
// locked when it is protected, its check value differs from that of `password`, and no added
// password opens it. Files whose headers cannot be read are left out, and the names are returned
// sorted.
std::vector<std::string> ParadoxTablesLockedAgainst(const std::string& folder, std::string_view password,
                                                    const std::vector<std::string>& only) {
    const uint32_t given = PxPasswordCheck(password);
    std::vector<std::string> locked;
    const std::vector<std::string> names = PxListFolder(folder);
    for (const std::string& name : names) {
        const std::string ansi = Utf8ToAnsi(name);
        if (ansi.size() < 4 || !AnsiSameText(ansi.substr(ansi.size() - 3), ".DB"))
            continue;
        if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& o) {
                return AnsiSameText(Utf8ToAnsi(o), ansi);
            }))
            continue;
        try {
            PxMappedFile f(PxJoinPath(folder, name));
            const px::Header h = px::ParseHeader(f.data(), f.size(), name);
            if ((h.fileType == px::kIndexedDb || h.fileType == px::kNonIndexedDb) && h.encryption &&
                h.encryption != given && !PxHasPasswordFor(h.encryption))
                locked.push_back(name);
        } catch (const EParadoxError&) {
        }
    }
    std::sort(locked.begin(), locked.end());
    return locked;
}

} // namespace zbpv
