/*
 * Builds table files from field definitions and rows: a .DB data file, a .MB blob file when blob
 * fields exist, a .PX primary index when there is a key, and a .X/.Y pair for each secondary
 * index. In buffered mode, Append keeps encoded records and blob values in memory; Write then
 * sorts by key, places blobs, packs blocks, writes every file, and builds the index trees through
 * WriteIndexFile. In streaming mode, BeginStream writes a placeholder header, StreamRecord writes
 * each block once it is complete, and EndStream rewrites the header and builds the primary index
 * from the first keys it collected. The code page, fields, key and indexes must be set before any
 * record. Values are encoded so that bytewise order matches value order, which key sorting and the
 * duplicate check rely on.
 */
#include "tests/support/paradox_writer.h"

#include "dbaccess/paradox/px_codepage.h"
#include "dbaccess/paradox/px_crypt.h"
#include "support/ansi.h"
#include "support/datetime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <stdexcept>

namespace zbpv {

namespace {

// Time fields store the time of day as a count of these milliseconds, and Timestamp fields the
// whole instant.
constexpr double kMsPerDay = 86400000.0;
constexpr int64_t kDateDelta = 693594; // day 1 = 1 January of year 1

// Writes the low 8 × bytes bits of a two's-complement value big-endian with the sign bit flipped,
// so unsigned byte order matches signed order. With 2 bytes, -1 (0xFFFF) becomes 7F FF and 1
// becomes 80 01, which memcmp orders correctly.
void PutBigFlipped(uint8_t* out, uint64_t twos, int bytes) {
    const uint64_t sign = uint64_t{1} << (8 * bytes - 1);
    uint64_t v = twos ^ sign;
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

void PutInt(uint8_t* out, int64_t v, int bytes, const std::string& field) {
    // For 2 bytes max is 32767, so PutInt accepts -32767 to 32767.
    const int64_t max = (int64_t{1} << (8 * bytes - 1)) - 1;
    if (v > max || v < -max) // the most negative value would read as empty
        throw std::invalid_argument("value out of range for field " + field);
    PutBigFlipped(out, static_cast<uint64_t>(v), bytes);
}

// Makes the eight big-endian bytes of a double sort like the number. Non-negative values get the
// sign bit set and so rise above every negative. Negative values have every bit inverted, so a
// larger magnitude gives smaller bytes. 0.0 becomes 80 00 … 00, and -0.0 becomes 7F FF … FF.
void PutDouble(uint8_t* out, double d) {
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    if (v & 0x8000000000000000ull)
        v = ~v;
    else
        v |= 0x8000000000000000ull;
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

void PutShortWord(uint8_t* out, int v) {
    // The int is widened to 64 bits first so negatives keep their sign bits. Unlike PutInt there
    // is no range check, and only the low 16 bits are kept.
    PutBigFlipped(out, static_cast<uint64_t>(static_cast<int64_t>(v)), 2);
}

// Decimal digits of `v` with exactly `scale` decimal places: integer part, fraction, sign.
void DecimalDigits(const Variant& v, int scale, bool& negative, std::string& intPart, std::string& frac) {
    std::string text;
    // The digits come from the Decimal's integer value. The magnitude is zero-padded so that at
    // least one digit precedes the scale: value 5 with scale 3 becomes "0005", giving intPart "0"
    // and frac "005".
    if (v.Kind() == VariantKind::Decimal) {
        // The scale is capped at 18; the resize of frac below pads back to `scale` with zeros, so
        // 20 places get two zeros appended.
        const Decimal d = v.AsDecimal(std::min(scale, 18));
        negative = d.value < 0;
        std::string digits =
            std::to_string(d.value < 0 ? -static_cast<uint64_t>(d.value) : static_cast<uint64_t>(d.value));
        if (static_cast<int>(digits.size()) <= d.scale)
            digits.insert(0, static_cast<size_t>(d.scale - static_cast<int>(digits.size()) + 1), '0');
        intPart = digits.substr(0, digits.size() - static_cast<size_t>(d.scale));
        frac = digits.substr(digits.size() - static_cast<size_t>(d.scale));
    } else {
        const double x = v.AsFloat();
        char buf[128];
        // The value is printed unsigned and rounded to `scale` places, and its sign is kept
        // separately. For example, -7.5 with scale 2 prints "7.50", giving intPart "7", frac "50"
        // and negative true.
        std::snprintf(buf, sizeof buf, "%.*f", scale, std::fabs(x));
        negative = x < 0;
        const std::string s = buf;
        const auto dot = s.find('.');
        intPart = s.substr(0, dot);
        frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    }
    frac.resize(static_cast<size_t>(scale), '0');
    // Leading zeros are stripped but one digit always stays, so zero's intPart is "0".
    while (intPart.size() > 1 && intPart[0] == '0')
        intPart.erase(0, 1);
}

struct BlockInfo {
    size_t first; // index of the first record in the block
    size_t count;
};

// Records into chained blocks numbered from 1; every block filled.
std::vector<uint8_t> PackBlocks(const std::vector<uint8_t>& recs, size_t recSize, size_t blockSize,
                                std::vector<BlockInfo>& info) {
    // Each block has a 6-byte head before its records. With 2048-byte blocks and 20-byte records,
    // (2048 − 6) / 20 = 102 records fit a block, so 250 records take 3 blocks holding 102, 102 and
    // 46. Zero records give zero blocks and an empty result.
    const size_t n = recSize ? recs.size() / recSize : 0;
    const size_t perBlock = (blockSize - 6) / recSize;
    const size_t blocks = (n + perBlock - 1) / perBlock;
    std::vector<uint8_t> out(blocks * blockSize, 0);
    for (size_t b = 0; b < blocks; ++b) {
        uint8_t* blk = out.data() + b * blockSize;
        const size_t first = b * perBlock;
        const size_t cnt = std::min(perBlock, n - first);
        // The head holds the next block's 1-based number (0 for the last), the previous block's
        // number (b, which is 0 for the first block) and the offset of the block's last record.
        // For the third block above, that offset is 45 × 20 = 900.
        px::PutLe16(blk, b + 1 < blocks ? static_cast<uint32_t>(b + 2) : 0);
        px::PutLe16(blk + 2, static_cast<uint32_t>(b));
        px::PutLe16(blk + 4, static_cast<uint32_t>((cnt - 1) * recSize));
        std::memcpy(blk + 6, recs.data() + first * recSize, cnt * recSize);
        info.push_back({first, cnt});
    }
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& head, const std::vector<uint8_t>& body) {
    // trunc replaces any existing file. The one stream check after both writes catches a failure
    // of either, including a failed open.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    f.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

// The .MB file as it is built: its first block, then sub-allocated blocks for short values and blocks
// of their own for long ones. `data` holds what is not written yet, from file offset `base` on.
struct BlobFile {
    std::vector<uint8_t> data;
    size_t base = 0;
    bool subAllocate = true;                           // short values share blocks
    // subEntries starts at 64, read as "block full", so the first short value opens a
    // sub-allocated block. subFree is the byte offset inside that block where the next value goes.
    size_t subBlock = 0, subEntries = 64, subFree = 0; // current sub-allocated block
    // The file offset just past everything built so far. `data` starts with one whole block and
    // grows only by whole blocks, so this offset is always a block multiple and block offsets keep
    // their low bits zero.
    size_t Size() const { return base + data.size(); }
};

BlobFile NewBlobFile() {
    // The first block of the blob file is a header block. Starting with exactly one block keeps
    // every later block offset aligned.
    BlobFile f;
    f.data.assign(px::kMbBlock, 0);
    uint8_t* mb = f.data.data();
    px::PutLe16(mb + 1, 1);
    px::PutLe16(mb + 0x0B, 0x1000);
    px::PutLe16(mb + 0x0D, 0x1000);
    mb[0x10] = 0x10;
    px::PutLe16(mb + 0x11, 0x40);
    px::PutLe16(mb + 0x13, 0x800);
    return f;
}

// Stores a blob value: its leader in the record at `p`, the rest (when longer) in the blob file, and
// the pointer behind the leader.
void PlaceBlob(BlobFile& mbFile, const std::string& blob, uint8_t* p, size_t leader) {
    // The leading part of the value is copied into the record whatever its length; a shorter value
    // leaves the rest of the leader zero.
    std::memcpy(p, blob.data(), std::min(leader, blob.size()));
    uint8_t* tail = p + leader;
    // An empty value leaves the whole field zero, the same as null.
    if (blob.empty())
        return;
    // The 10 bytes after the leader hold a 4-byte location, the 4-byte total length and a 2-byte
    // field set to 1.
    px::PutLe32(tail + 4, static_cast<uint32_t>(blob.size()));
    px::PutLe16(tail + 8, 1);
    // Here the location stays zero; a 10-byte leader holds a 10-byte text entirely.
    if (blob.size() <= leader)
        return; // wholly in the record
    std::vector<uint8_t>& mb = mbFile.data;
    // 12 + 64 × 5 = 332 bytes, rounded up to the next 16-byte paragraph, gives 336.
    constexpr size_t kSubData = 336; // after the 12-byte head and 64 five-byte entries
    // Values are stored in 16-byte paragraphs, so a 40-byte value takes 3.
    const size_t paras = (blob.size() + 15) / 16;
    if (blob.size() <= 2048 && mbFile.subAllocate) {
        // A new sub-allocated block is opened when all 64 entries of the current one are used, or
        // when the value's paragraphs would run past the block's end.
        if (mbFile.subEntries == 64 || mbFile.subFree + paras * 16 > px::kMbBlock) {
            mbFile.subBlock = mbFile.Size(); // offsets are the file's; `data` starts at `base`
            // Locations are 32-bit file offsets, so the file must stay below this bound.
            if (mbFile.subBlock + px::kMbBlock > 0xFFFFFF00u)
                throw std::invalid_argument("blob file larger than 4 GB");
            mb.resize(mb.size() + px::kMbBlock, 0);
            // The block is addressed relative to `data`, which begins at file offset `base` once
            // streaming has flushed earlier bytes.
            mb[mbFile.subBlock - mbFile.base] = 3;
            px::PutLe16(mb.data() + (mbFile.subBlock - mbFile.base) + 1, 1);
            mbFile.subEntries = 0;
            mbFile.subFree = kSubData;
        }
        uint8_t* block = mb.data() + (mbFile.subBlock - mbFile.base);
        uint8_t* e = block + 12 + mbFile.subEntries * 5;
        // An entry holds the value's first paragraph in the block, its paragraph count, a field
        // set to 1, and the bytes used in its last paragraph. For the 40-byte value that last
        // count is 40 − 2 × 16 = 8.
        e[0] = static_cast<uint8_t>(mbFile.subFree / 16);
        e[1] = static_cast<uint8_t>(paras);
        px::PutLe16(e + 2, 1);
        e[4] = static_cast<uint8_t>(blob.size() - (paras - 1) * 16);
        std::memcpy(block + mbFile.subFree, blob.data(), blob.size());
        // The location joins the block's file offset with the entry index 0 to 63, which fits in
        // the offset's zero low bits.
        px::PutLe32(tail, static_cast<uint32_t>(mbFile.subBlock | mbFile.subEntries));
        ++mbFile.subEntries;
        mbFile.subFree += paras * 16;
    } else {
        const size_t at = mb.size();
        // Longer values get blocks of their own: a 9-byte head (type 2, block count, length, a
        // field set to 1) followed by the value. That needs ceil((9 + length) / block size)
        // blocks.
        const size_t units = (9 + blob.size() + px::kMbBlock - 1) / px::kMbBlock;
        if (mbFile.base + at + units * px::kMbBlock > 0xFFFFFF00u)
            throw std::invalid_argument("blob file larger than 4 GB");
        mb.resize(at + units * px::kMbBlock, 0);
        mb[at] = 2;
        px::PutLe16(mb.data() + at + 1, static_cast<uint32_t>(units));
        px::PutLe32(mb.data() + at + 3, static_cast<uint32_t>(blob.size()));
        px::PutLe16(mb.data() + at + 7, 1);
        std::memcpy(mb.data() + at + 9, blob.data(), blob.size());
        // A low byte of 0xFF sets this location apart from every sub-allocated one, whose low byte
        // is an entry index 0 to 63.
        px::PutLe32(tail, static_cast<uint32_t>((mbFile.base + at) | 0xFF));
    }
}

std::string Join(const std::string& folder, const std::string& name) {
    // An empty folder yields the bare file name, which is a relative path.
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

uint8_t VersionId(int version) {
    // Maps the accepted version numbers 30, 35, 40, 50 and 70 to the id byte written into headers;
    // any other number throws.
    switch (version) {
    case 30:
        return 3;
    case 35:
        return 4;
    case 40:
        return 9;
    case 50:
        return 11;
    case 70:
        return 12;
    default:
        throw std::invalid_argument("unknown Paradox version " + std::to_string(version));
    }
}

} // namespace

// What streaming keeps between records: the block being filled, the keys of the blocks written for
// the primary index, and the blobs not yet written.
struct TParadoxWriter::Stream {
    std::string dbPath, pxPath;
    std::ofstream db, mb;
    // keySize is the byte length of the leading key fields, 0 without a key. perBlock is computed
    // as in PackBlocks.
    size_t blockSize = 0, recSize = 0, perBlock = 0, keySize = 0;
    // The password check value, or 0 without a password; 0 turns all scrambling off.
    uint32_t check = 0;
    std::vector<uint8_t> block; // the block being filled
    size_t inBlock = 0;         // its records
    bool blockFull = false;     // written once the next record comes (its chain pointer needs it)
    size_t blocks = 0;          // blocks written
    // firstKeys collects the key of each block's first record for the primary index. lastKey
    // enforces ascending order.
    std::vector<uint8_t> firstKeys, lastKey;
    // Records per written block, in block order.
    std::vector<size_t> counts;
    BlobFile blobs;
    // The highest AutoInc value seen, written into the final header.
    uint32_t autoInc = 0;
    // The placeholder header's size, which the final header must match.
    size_t headerBytes = 0;

    void WriteBlock(bool last) {
        uint8_t* blk = block.data();
        // The head is the same as in PackBlocks. Scrambling uses the block's 1-based number and
        // happens after the head is set, so the head is scrambled too.
        px::PutLe16(blk, last ? 0 : static_cast<uint32_t>(blocks + 2));
        px::PutLe16(blk + 2, static_cast<uint32_t>(blocks));
        px::PutLe16(blk + 4, static_cast<uint32_t>((inBlock - 1) * recSize));
        counts.push_back(inBlock);
        if (check)
            PxScrambleDataBlock(blk, blockSize, check, static_cast<uint32_t>(blocks + 1));
        db.write(reinterpret_cast<const char*>(blk), static_cast<std::streamsize>(blockSize));
        if (!db)
            throw std::runtime_error("cannot write " + dbPath);
        ++blocks;
        // Block numbers in heads and headers are 16-bit.
        if (blocks > 65535)
            throw std::invalid_argument("table too large for 16-bit block numbers; use larger blocks");
        // The buffer is cleared so that the next block's unused tail is zero.
        std::fill(block.begin(), block.end(), 0);
        inBlock = 0;
        blockFull = false;
    }
    // Writes what of the blob file is final: all of it at the end, else all before a block of short
    // values that is still being filled.
    void WriteBlobs(bool all) {
        size_t end = blobs.data.size();
        // A sub-allocated block that still has free entries and is still in memory may receive
        // more values, so writing stops at its start and it stays in `data`. A full block, or one
        // already written, holds nothing back.
        if (!all && blobs.subEntries < 64 && blobs.subBlock >= blobs.base)
            end = blobs.subBlock - blobs.base;
        if (end == 0)
            return;
        if (check)
            PxScrambleBlobFile(blobs.data.data(), end, check);
        mb.write(reinterpret_cast<const char*>(blobs.data.data()), static_cast<std::streamsize>(end));
        if (!mb)
            throw std::runtime_error("cannot write the blob file of " + dbPath);
        // The written bytes leave `data` and `base` grows by the same amount, so Size() still
        // gives the file offset of the end.
        blobs.base += end;
        blobs.data.erase(blobs.data.begin(), blobs.data.begin() + static_cast<std::ptrdiff_t>(end));
    }
};

TParadoxWriter::TParadoxWriter(std::string fileName) : fileName_(std::move(fileName)) {
    // "Orders" becomes "Orders.DB". A name containing any dot is kept as given, and the companion
    // files take the text before its last dot as their stem.
    if (fileName_.find('.') == std::string::npos)
        fileName_ += ".DB";
}

TParadoxWriter& TParadoxWriter::AddField(std::string name, PxFieldType type, int size) {
    // Records already encoded use the current layout, so fields cannot change once one exists.
    // Streaming increments count_ too.
    if (count_)
        throw std::logic_error("fields must be defined before records are appended");
    if (name.empty() || name.size() > 25)
        throw std::invalid_argument("field name must have 1 to 25 characters: " + name);
    if (fields_.size() == 255)
        throw std::invalid_argument("at most 255 fields");
    int declared = 0;
    switch (type) {
    case PxFieldType::Alpha:
    case PxFieldType::Bytes:
        if (size < 1 || size > 255)
            throw std::invalid_argument("size 1..255 needed for field " + name);
        declared = size;
        break;
    case PxFieldType::BCD:
        if (size < 0 || size > 32)
            throw std::invalid_argument("BCD decimal places 0..32 for field " + name);
        declared = size;
        break;
    case PxFieldType::Memo:
    case PxFieldType::FmtMemo:
    case PxFieldType::Blob:
    case PxFieldType::OLE:
    case PxFieldType::Graphic:
        if (size < 0 || size > 240)
            throw std::invalid_argument("blob leader 0..240 for field " + name);
        // Blob fields declare the leader plus the 10 bytes PlaceBlob fills after it.
        declared = size + 10;
        break;
    default:
        // For fixed types the size argument is ignored.
        declared = PxRecordBytes(type, 0); // fixed types declare their byte length
    }
    Field f;
    // Names are stored in the table's code page, so SetCodePage must come before the first field.
    f.name = PxTranslate(PxAnsiToCodePage(codePage_), name);
    f.type = type;
    f.declared = declared;
    f.bytes = PxRecordBytes(type, declared);
    // Fields lie back to back in definition order; each offset is the record size so far.
    f.offset = recordSize_;
    recordSize_ += f.bytes;
    if (PxIsBlobType(type))
        blobFields_.push_back(static_cast<int>(fields_.size()));
    fields_.push_back(std::move(f));
    return *this;
}

TParadoxWriter& TParadoxWriter::SetKeyFields(int count) {
    // The key is always the leading `count` fields; Write sorts and checks duplicates over their
    // bytes.
    if (count < 0 || count > static_cast<int>(fields_.size()))
        throw std::invalid_argument("more key fields than fields");
    for (int i = 0; i < count; ++i)
        if (PxIsBlobType(fields_[static_cast<size_t>(i)].type))
            throw std::invalid_argument("a blob field cannot be a key field");
    keyFields_ = count;
    return *this;
}

TParadoxWriter& TParadoxWriter::AddIndex(std::string name, std::vector<std::string> fieldNames,
                                         bool caseSensitive) {
    Index ix;
    ix.name = std::move(name);
    ix.caseSensitive = caseSensitive;
    const auto& toCp = PxAnsiToCodePage(codePage_);
    for (const auto& fn : fieldNames) {
        const std::string cp = PxTranslate(toCp, fn);
        // Names are compared after translation, matching how AddField stored them.
        auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return f.name == cp; });
        if (it == fields_.end())
            throw std::invalid_argument("index field not defined: " + fn);
        ix.fields.push_back(static_cast<int>(it - fields_.begin()));
    }
    if (ix.fields.empty())
        throw std::invalid_argument("an index needs fields");
    // Write gives a case-sensitive one-field index named like its field number-based file names.
    // The same name on a case-insensitive index is refused here.
    if (!caseSensitive && ix.fields.size() == 1 &&
        fields_[static_cast<size_t>(ix.fields[0])].name == PxTranslate(toCp, ix.name))
        throw std::invalid_argument("an index ignoring case cannot take its field's name: " + ix.name);
    indexes_.push_back(std::move(ix));
    return *this;
}

TParadoxWriter& TParadoxWriter::SetCodePage(int codePage) {
    // Field names already added were translated with the old code page.
    if (!fields_.empty())
        throw std::logic_error("set the code page before the fields");
    codePage_ = codePage;
    return *this;
}

TParadoxWriter& TParadoxWriter::SetPassword(std::string password) {
    password_ = std::move(password);
    return *this;
}

TParadoxWriter& TParadoxWriter::SetBlockSizeKb(int kb) {
    switch (kb) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
    case 16:
    case 32:
        blockKb_ = kb;
        return *this;
    default:
        throw std::invalid_argument("block size must be 1, 2, 3, 4, 8, 16 or 32 KiB");
    }
}

TParadoxWriter& TParadoxWriter::SetVersion(int version) {
    // The call only throws for an unknown version.
    VersionId(version);
    version_ = version;
    return *this;
}

void TParadoxWriter::EncodeValue(const Field& f, const Variant& v, uint8_t* out, std::string* blob) const {
    // Null leaves the bytes that Append zeroed. No integer encoding produces all zeros, since
    // PutInt refuses the one value that would, so a stored 0 stays distinct from null.
    if (v.IsNull())
        return; // all zero
    const auto& toCp = PxAnsiToCodePage(codePage_);
    switch (f.type) {
    case PxFieldType::Alpha: {
        const std::string s = PxTranslate(toCp, v.AsString());
        // The length is checked after translation; shorter text is zero-padded by the zeroed
        // record.
        if (static_cast<int>(s.size()) > f.bytes)
            throw std::invalid_argument("text too long for field " + f.name);
        std::memcpy(out, s.data(), s.size());
        return;
    }
    case PxFieldType::Bytes: {
        const std::string& s =
            v.Kind() == VariantKind::Blob || v.Kind() == VariantKind::Text ? v.Bytes() : v.AsString();
        if (static_cast<int>(s.size()) > f.bytes)
            throw std::invalid_argument("bytes too long for field " + f.name);
        std::memcpy(out, s.data(), s.size());
        return;
    }
    case PxFieldType::Short:
        PutInt(out, v.AsInteger(), 2, f.name);
        return;
    case PxFieldType::Long:
    case PxFieldType::AutoInc:
        PutInt(out, v.AsInteger(), 4, f.name);
        return;
    case PxFieldType::Number:
    case PxFieldType::Currency:
        PutDouble(out, v.AsFloat());
        return;
    case PxFieldType::Logical:
        out[0] = v.AsBoolean() ? 0x81 : 0x80;
        return;
    case PxFieldType::Date: {
        const TDateTime dt = v.AsDateTime();
        // The day count from DateOf, shifted by kDateDelta, is stored as a 4-byte integer.
        PutInt(out, static_cast<int64_t>(DateOf(dt)) + kDateDelta, 4, f.name);
        return;
    }
    case PxFieldType::Time: {
        const TDateTime dt = v.AsDateTime();
        // TimeOf's fraction of a day times kMsPerDay, rounded; half a day gives 43,200,000.
        PutInt(out, std::llround(TimeOf(dt) * kMsPerDay), 4, f.name);
        return;
    }
    case PxFieldType::Timestamp: {
        const TDateTime dt = v.AsDateTime();
        // Milliseconds since day 1: the shifted day count times 86,400,000 plus the rounded time
        // of day, in the sortable double encoding.
        PutDouble(out, (DateOf(dt) + kDateDelta) * kMsPerDay + std::round(TimeOf(dt) * kMsPerDay));
        return;
    }
    case PxFieldType::BCD: {
        bool negative = false;
        std::string ip, fp;
        DecimalDigits(v, f.declared, negative, ip, fp);
        // The 32 digits are zero padding, the integer part and exactly `declared` fraction digits.
        // For -12.5 with 2 places that is 28 zeros, "12" and "50". An integer part longer than 32
        // − declared digits makes the string exceed 32, and the next check throws.
        const std::string digits =
            std::string(static_cast<size_t>(32 - f.declared) - std::min<size_t>(ip.size(), 32 - f.declared),
                        '0') +
            ip + fp;
        if (digits.size() != 32)
            throw std::invalid_argument("number too large for BCD field " + f.name);
        bool zero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
        // A value whose digits are all zero is stored as positive, so -0.001 with 2 places equals
        // 0.
        negative = negative && !zero;
        // The first byte carries the sign and the number of places: 0x82 for a positive value with
        // 2 places, 0x02 for a negative one.
        out[0] = static_cast<uint8_t>((negative ? 0x00 : 0x80) | (f.declared & 0x3F));
        for (int i = 0; i < 32; ++i) {
            int d = digits[static_cast<size_t>(i)] - '0';
            // Negative digits are stored as 15 minus the digit, so larger magnitudes give smaller
            // bytes.
            if (negative)
                d = 0x0F - d;
            uint8_t& b = out[1 + i / 2];
            // Two digits go in each of bytes 1 to 16, the even-indexed digit in the high nibble;
            // the bytes start at zero, so masking keeps the other nibble.
            b = static_cast<uint8_t>(i % 2 == 0 ? (b & 0x0F) | (d << 4) : (b & 0xF0) | d);
        }
        return;
    }
    case PxFieldType::Memo:
    case PxFieldType::FmtMemo:
        *blob = v.Kind() == VariantKind::Blob ? v.Bytes() : PxTranslate(toCp, v.AsString());
        return;
    case PxFieldType::Blob:
    case PxFieldType::OLE:
        *blob = v.Kind() == VariantKind::Blob || v.Kind() == VariantKind::Text ? v.Bytes() : v.AsString();
        return;
    case PxFieldType::Graphic: {
        // The engine stores 8 bytes before the picture; readers skip them without looking at them.
        const std::string picture =
            v.Kind() == VariantKind::Blob || v.Kind() == VariantKind::Text ? v.Bytes() : v.AsString();
        std::string prefix(8, '\0');
        // The first 4 of the 8 bytes hold the picture's length; the other 4 stay zero.
        px::PutLe32(reinterpret_cast<uint8_t*>(prefix.data()), static_cast<uint32_t>(picture.size()));
        *blob = prefix + picture;
        return;
    }
    }
}

void TParadoxWriter::Append(const std::vector<Variant>& values) {
    if (fields_.empty())
        throw std::logic_error("no fields defined");
    if (values.size() > fields_.size())
        throw std::invalid_argument("more values than fields");
    // In streaming mode the record is encoded into a local buffer and handed on at once; nothing
    // is kept for Write.
    if (stream_) {
        std::vector<uint8_t> rec(static_cast<size_t>(recordSize_), 0);
        std::vector<std::string> blobs(blobFields_.size());
        size_t blobIndex = 0;
        // Fields beyond the given values stay null.
        for (size_t i = 0; i < fields_.size() && i < values.size(); ++i) {
            const Field& f = fields_[i];
            std::string* blob = PxIsBlobType(f.type) ? &blobs[blobIndex++] : nullptr;
            EncodeValue(f, values[i], rec.data() + f.offset, blob);
        }
        StreamRecord(rec.data(), blobs);
        // count_ grows only after the record is streamed, so a value that fails to encode adds
        // nothing.
        ++count_;
        return;
    }
    // For buffered rows, room for the record and one blob string per blob field is added first and
    // then filled in place; blobs_ holds blobFields_.size() strings per record, record after
    // record.
    records_.resize(records_.size() + static_cast<size_t>(recordSize_), 0);
    blobs_.resize(blobs_.size() + blobFields_.size());
    uint8_t* rec = records_.data() + count_ * static_cast<size_t>(recordSize_);
    std::string* blobs = blobs_.data() + count_ * blobFields_.size();
    size_t blobIndex = 0;
    try {
        // Every field is visited so that blobIndex keeps in step with the blob fields even past
        // the last given value.
        for (size_t i = 0; i < fields_.size(); ++i) {
            const Field& f = fields_[i];
            std::string* blob = PxIsBlobType(f.type) ? &blobs[blobIndex++] : nullptr;
            if (i < values.size())
                EncodeValue(f, values[i], rec + f.offset, blob);
        }
    } catch (...) {
        // A failing value removes the half-built record and its blob slots, so the writer is as it
        // was before the call.
        records_.resize(count_ * static_cast<size_t>(recordSize_));
        blobs_.resize(count_ * blobFields_.size());
        throw;
    }
    ++count_;
}

// Builds a header in this order: the fixed part; the extended part for file types with a data
// header; a type byte and a size byte per field; zeroed room for run-time pointers; the name slot;
// and, with withNames, the field names. Data-header files with names also get field numbers, a
// sort order and, for secondary data files, the index label.
std::vector<uint8_t> TParadoxWriter::HeaderBytes(uint8_t fileType, const std::vector<Field>& fields,
                                                 bool withNames, int recordSize, int keyFields,
                                                 const std::string& nameSlot, uint32_t records,
                                                 uint16_t blocks, uint16_t indexRoot, uint8_t levels,
                                                 const std::vector<int>& fieldNumbers,
                                                 const std::string& indexLabel) const {
    const uint8_t vid = VersionId(version_);
    const bool dataHeader = px::HasDataHeader(fileType, vid);
    const size_t slot = px::TableNameSlot(vid);
    const size_t n = fields.size();
    // `need` adds up the same parts in the same order as they are written below, so the two must
    // change together.
    size_t need = (dataHeader ? px::kDataHeaderEnd : px::kFixedHeader) + 2 * n + 4 + 4 * n + slot;
    if (withNames) {
        for (const auto& f : fields)
            need += f.name.size() + 1;
        if (dataHeader)
            need += 2 * n + 6 + indexLabel.size() + 1; // field numbers, sort order and index names
    }
    // The header is rounded up to whole 0x800-byte units, so 0x900 bytes needed gives 0x1000.
    const size_t size = (need + 0x7FF) / 0x800 * 0x800;
    std::vector<uint8_t> h(size, 0);
    uint8_t* d = h.data();
    const uint32_t check = password_.empty() ? 0 : PxPasswordCheck(password_);
    px::PutLe16(d + 0x00, static_cast<uint32_t>(recordSize));
    px::PutLe16(d + 0x02, static_cast<uint32_t>(size));
    d[0x04] = fileType;
    d[0x05] = static_cast<uint8_t>(blockKb_);
    px::PutLe32(d + 0x06, records);
    px::PutLe16(d + 0x0A, blocks);
    px::PutLe16(d + 0x0C, blocks);
    px::PutLe16(d + 0x0E, blocks ? 1 : 0);
    px::PutLe16(d + 0x10, blocks);
    px::PutLe16(d + 0x1E, indexRoot);
    d[0x20] = levels;
    px::PutLe16(d + 0x21, static_cast<uint32_t>(n));
    px::PutLe16(d + 0x23, static_cast<uint32_t>(keyFields));
    // Files of version 4 and later keep the key in their data part and a marker in the old place.
    if (!dataHeader)
        px::PutLe32(d + 0x25, check);
    else if (check)
        px::PutLe32(d + 0x25, 0xFF00FF00u);
    d[0x39] = vid;
    px::PutLe16(d + 0x3A, blocks);
    if (fileType == px::kIndexedDb || fileType == px::kNonIndexedDb) {
        // Data files record the highest stored AutoInc value. While streaming it comes from the
        // stream; otherwise every buffered record is scanned, skipping null (all-zero) fields.
        uint32_t autoInc = stream_ ? stream_->autoInc : 0;
        for (size_t i = 0; !stream_ && i < fields_.size(); ++i)
            if (fields_[i].type == PxFieldType::AutoInc)
                for (size_t r = 0; r < count_; ++r) {
                    const uint8_t* p =
                        records_.data() + r * static_cast<size_t>(recordSize_) + fields_[i].offset;
                    if (!px::AllZero(p, 4))
                        autoInc = std::max<uint32_t>(autoInc, static_cast<uint32_t>(px::DecodeInt(p, 4)));
                }
        px::PutLe32(d + 0x49, autoInc);
    }
    px::PutLe16(d + 0x51, static_cast<uint32_t>(size));
    size_t pos = px::kFixedHeader;
    if (dataHeader) {
        px::PutLe16(d + 0x58, vid);
        px::PutLe16(d + 0x5A, vid);
        px::PutLe32(d + 0x5C, check);
        px::PutLe16(d + 0x64, static_cast<uint32_t>(n + 1));
        px::PutLe16(d + 0x68, static_cast<uint32_t>(n));
        px::PutLe16(d + 0x6A, static_cast<uint32_t>(codePage_));
        pos = px::kDataHeaderEnd;
    }
    for (const auto& f : fields) {
        // AddField keeps declared sizes within one byte: at most 255 for text and 250 for blobs.
        d[pos] = static_cast<uint8_t>(f.type);
        d[pos + 1] = static_cast<uint8_t>(f.declared);
        pos += 2;
    }
    pos += 4 + 4 * n; // run-time pointers, zero on disk
    // The name is cut to leave the slot's last byte zero.
    std::memcpy(d + pos, nameSlot.data(), std::min(nameSlot.size(), slot - 1));
    pos += slot;
    if (withNames) {
        for (const auto& f : fields) {
            std::memcpy(d + pos, f.name.data(), f.name.size());
            // Each name is followed by a zero byte, left over from the zeroed buffer.
            pos += f.name.size() + 1;
        }
        if (dataHeader) {
            for (size_t i = 0; i < n; ++i, pos += 2)
                px::PutLe16(d + pos,
                            static_cast<uint32_t>(i < fieldNumbers.size() ? fieldNumbers[i] : i + 1));
            std::memcpy(d + pos, "ascii", 6);
            pos += 6;
            // Only secondary index data files carry the index label.
            if (px::IsSecondaryData(fileType))
                std::memcpy(d + pos, indexLabel.data(), indexLabel.size());
        }
    }
    return h;
}

std::string TParadoxWriter::Write(const std::string& folder) const {
    if (fields_.empty())
        throw std::logic_error("no fields defined");
    if (stream_)
        throw std::logic_error("the table is being streamed");
    const size_t blockSize = static_cast<size_t>(blockKb_) * 1024;
    const size_t recSize = static_cast<size_t>(recordSize_);
    // A record must fit in a block after the block's 6-byte head.
    if (recSize > blockSize - 6)
        throw std::invalid_argument("record larger than a block");
    // Secondary index records carry the primary key, so a table with secondary indexes needs one.
    if (!indexes_.empty() && keyFields_ == 0)
        throw std::invalid_argument("secondary indexes need a primary key");
    const uint32_t check = password_.empty() ? 0 : PxPasswordCheck(password_);
    const std::string stem = fileName_.substr(0, fileName_.find_last_of('.'));
    size_t keySize = 0;
    for (int i = 0; i < keyFields_; ++i)
        keySize += static_cast<size_t>(fields_[static_cast<size_t>(i)].bytes);

    // order lists the records in output order: append order without a key, otherwise key order.
    // Since the encodings sort like their values, memcmp over the leading keySize bytes gives that
    // key order.
    std::vector<size_t> order(count_);
    std::iota(order.begin(), order.end(), 0);
    auto recAt = [&](size_t i) {
        return records_.data() + i * recSize;
    };
    if (keyFields_ > 0) {
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return std::memcmp(recAt(a), recAt(b), keySize) < 0; });
        // After sorting, equal keys are neighbours, so comparing each record with the one before
        // finds any duplicate.
        for (size_t i = 1; i < order.size(); ++i)
            if (std::memcmp(recAt(order[i - 1]), recAt(order[i]), keySize) == 0)
                throw std::invalid_argument("duplicate primary key in " + fileName_);
    }

    // Records in final order, with the blob pointers of values the record cannot hold.
    std::vector<uint8_t> recs(count_ * recSize);
    BlobFile mbFile = NewBlobFile();
    // Records are copied in final order and their blobs placed then. The blob file therefore fills
    // in output order, and each pointer goes into the copy, not the buffered record.
    for (size_t i = 0; i < count_; ++i) {
        uint8_t* rec = recs.data() + i * recSize;
        std::memcpy(rec, recAt(order[i]), recSize);
        for (size_t k = 0; k < blobFields_.size(); ++k) {
            const Field& f = fields_[static_cast<size_t>(blobFields_[k])];
            PlaceBlob(mbFile, blobs_[order[i] * blobFields_.size() + k], rec + f.offset,
                      static_cast<size_t>(f.bytes - 10));
        }
    }
    std::vector<uint8_t>& mb = mbFile.data;

    std::vector<BlockInfo> info;
    std::vector<uint8_t> body = PackBlocks(recs, recSize, blockSize, info);
    if (info.size() > 65535)
        throw std::invalid_argument("table too large for 16-bit block numbers; use larger blocks");
    // Data blocks of the table and index files are scrambled by their number, the blob file whole.
    auto scrambleBlocks = [&](std::vector<uint8_t>& blocks) {
        // Without a password check is 0 and the loop does nothing. Blocks are numbered from 1, as
        // in their chain.
        for (size_t b = 0; check && b < blocks.size() / blockSize; ++b)
            PxScrambleDataBlock(blocks.data() + b * blockSize, blockSize, check,
                                static_cast<uint32_t>(b + 1));
    };
    scrambleBlocks(body);
    if (check)
        PxScrambleBlobFile(mb.data(), mb.size(), check);
    const std::string dbPath = Join(folder, fileName_);
    // The header goes first, then the blocks; index root and levels are 0 for a data file.
    WriteFile(dbPath,
              HeaderBytes(keyFields_ ? px::kIndexedDb : px::kNonIndexedDb, fields_, true, recordSize_,
                          keyFields_, fileName_, static_cast<uint32_t>(count_),
                          static_cast<uint16_t>(info.size()), 0, 0),
              body);
    // The blob file is written whenever blob fields exist, even if every value fit its leader.
    if (!blobFields_.empty())
        WriteFile(Join(folder, stem + ".MB"), {}, mb);

    // An index over a data file whose key is its leading `keyBytes`.
    auto writeIndex = [&](const std::string& path, uint8_t type, const std::vector<Field>& keyDefs,
                          size_t keyBytes, const std::vector<uint8_t>& data, size_t dataRecSize,
                          const std::vector<BlockInfo>& blocks) {
        std::vector<uint8_t> firstKeys(blocks.size() * keyBytes);
        std::vector<size_t> counts;
        for (size_t b = 0; b < blocks.size(); ++b) {
            std::memcpy(firstKeys.data() + b * keyBytes, data.data() + blocks[b].first * dataRecSize,
                        keyBytes);
            counts.push_back(blocks[b].count);
        }
        WriteIndexFile(path, type, keyDefs, keyBytes, firstKeys, counts);
    };

    if (keyFields_ > 0) {
        // The primary index keys on the leading keyFields_ fields of the sorted records.
        std::vector<Field> keyDefs(fields_.begin(), fields_.begin() + keyFields_);
        writeIndex(Join(folder, stem + ".PX"), px::kPrimaryIndex, keyDefs, keySize, recs, recSize, info);
    }

    int groupNo = 0;
    for (const Index& ix : indexes_) {
        // The index table: index fields, primary key fields, and the hint (data block of the record).
        std::vector<Field> xf;
        // Index fields come first, followed by the primary key fields, so entries with equal index
        // values are ordered by key and each names one record.
        std::vector<int> src = ix.fields;
        for (int i = 0; i < keyFields_; ++i)
            src.push_back(i);
        int off = 0;
        for (int fi : src) {
            Field f = fields_[static_cast<size_t>(fi)];
            f.offset = off;
            off += f.bytes;
            xf.push_back(f);
        }
        Field hint{"Hint", PxFieldType::Short, 0, 2, off};
        xf.push_back(hint);
        const size_t xRec = static_cast<size_t>(off + 2);
        size_t xKey = static_cast<size_t>(off);
        std::vector<uint8_t> xrecs(count_ * xRec, 0);
        // perBlock is the data file's, because the hint names the data block. With 102 records a
        // block, sorted record 150 lies in block 150 / 102 + 1 = 2.
        const size_t perBlock = (blockSize - 6) / recSize;
        for (size_t r = 0; r < count_; ++r) {
            uint8_t* x = xrecs.data() + r * xRec;
            for (size_t k = 0; k < src.size(); ++k) {
                const Field& f = fields_[static_cast<size_t>(src[k])];
                std::memcpy(x + xf[k].offset, recs.data() + r * recSize + f.offset,
                            static_cast<size_t>(f.bytes));
            }
            PutShortWord(x + off, static_cast<int>(r / perBlock + 1));
        }
        // The engine's order: an index ignoring case compares the capitals of its text fields first and
        // the primary key after them.
        const auto& toAnsi = PxCodePageToAnsi(codePage_);
        auto compareX = [&](const uint8_t* a, const uint8_t* b) {
            for (size_t k = 0; k < src.size(); ++k) {
                const Field& f = xf[k];
                const uint8_t* pa = a + f.offset;
                const uint8_t* pb = b + f.offset;
                // Case is ignored only for Alpha fields among the index's own fields. Each byte is
                // mapped to ANSI and upper-cased, so "abc" and "ABC" tie and the primary key
                // decides.
                if (!ix.caseSensitive && k < ix.fields.size() && f.type == PxFieldType::Alpha) {
                    for (int i = 0; i < f.bytes; ++i) {
                        const auto ca = static_cast<uint8_t>(AnsiUpperChar(static_cast<char>(toAnsi[pa[i]])));
                        const auto cb = static_cast<uint8_t>(AnsiUpperChar(static_cast<char>(toAnsi[pb[i]])));
                        if (ca != cb)
                            return ca < cb ? -1 : 1;
                    }
                    continue;
                }
                const int c = std::memcmp(pa, pb, static_cast<size_t>(f.bytes));
                if (c != 0)
                    return c;
            }
            return 0;
        };
        std::vector<size_t> xo(count_);
        std::iota(xo.begin(), xo.end(), 0);
        std::stable_sort(xo.begin(), xo.end(), [&](size_t a, size_t b) {
            return compareX(xrecs.data() + a * xRec, xrecs.data() + b * xRec) < 0;
        });
        // sorted holds the index table in index order; its blocks form the .X file, and their
        // first keys form the .Y file.
        std::vector<uint8_t> sorted(count_ * xRec);
        for (size_t r = 0; r < count_; ++r)
            std::memcpy(sorted.data() + r * xRec, xrecs.data() + xo[r] * xRec, xRec);
        // A single index takes its extension from the field's 1-based number in hex, so the third
        // field gives ".X03" and ".Y03". Every other index takes ".XG0", ".XG1", … in the order it
        // was added.
        const bool single = ix.caseSensitive && ix.fields.size() == 1 &&
                            fields_[static_cast<size_t>(ix.fields[0])].name ==
                                PxTranslate(PxAnsiToCodePage(codePage_), ix.name);
        char ext[16];
        if (single)
            std::snprintf(ext, sizeof ext, "%02X", ix.fields[0] + 1);
        else
            std::snprintf(ext, sizeof ext, "G%d", groupNo++);
        std::vector<BlockInfo> xinfo;
        std::vector<uint8_t> xbody = PackBlocks(sorted, xRec, blockSize, xinfo);
        const std::string label = PxTranslate(PxAnsiToCodePage(codePage_), ix.name);
        // A single index carries the table's file name in its name slot, a group index its own
        // name.
        const std::string slot = single ? fileName_ : label;
        // The header names the table's fields by number; a single index field is called "Sec Key" there.
        std::vector<int> numbers;
        for (int fi : src)
            numbers.push_back(fi + 1);
        // The trailing 0 stands for the hint, which is no table field.
        numbers.push_back(0);
        // The rename is made on a copy, so only the header sees it.
        std::vector<Field> named = xf;
        if (ix.fields.size() == 1 && px::HasDataHeader(px::kSecondaryXG, VersionId(version_)))
            named[0].name = "Sec Key";
        scrambleBlocks(xbody);
        WriteFile(Join(folder, stem + ".X" + ext),
                  HeaderBytes(single ? px::kSecondaryX : px::kSecondaryXG, named, true,
                              static_cast<int>(xRec), static_cast<int>(xf.size()) - 1, slot,
                              static_cast<uint32_t>(count_), static_cast<uint16_t>(xinfo.size()), 0, 0,
                              numbers, label),
                  xbody);
        // The .Y file keys on the leading xKey bytes, the index fields and the primary key,
        // without the hint.
        std::vector<Field> ykeys(xf.begin(), xf.end() - 1);
        writeIndex(Join(folder, stem + ".Y" + ext), single ? px::kSecondaryY : px::kSecondaryYG, ykeys, xKey,
                   sorted, xRec, xinfo);
    }
    return dbPath;
}

// An index over a data file whose key is its leading `keyBytes`: one entry (key of the block's first
// record, block number, record count, 0) per block, levels added until one block holds the root.
void TParadoxWriter::WriteIndexFile(const std::string& path, uint8_t type, const std::vector<Field>& keyDefs,
                                    size_t keyBytes, const std::vector<uint8_t>& firstKeys,
                                    std::vector<size_t> counts) const {
    const size_t blockSize = static_cast<size_t>(blockKb_) * 1024;
    const uint32_t check = password_.empty() ? 0 : PxPasswordCheck(password_);
    const size_t entrySize = keyBytes + 6;
    std::vector<uint8_t> entries;
    const size_t blocks = counts.size();
    for (size_t b = 0; b < blocks; ++b) {
        const size_t at = entries.size();
        entries.resize(at + entrySize, 0);
        std::memcpy(entries.data() + at, firstKeys.data() + b * keyBytes, keyBytes);
        // Entries name the lower blocks by 1-based number.
        PutShortWord(entries.data() + at + keyBytes, static_cast<int>(b + 1));
        PutShortWord(entries.data() + at + keyBytes + 2, static_cast<int>(counts[b]));
        PutShortWord(entries.data() + at + keyBytes + 4, 0);
    }
    std::vector<uint8_t> all;
    uint8_t levels = 0;
    size_t offsetBlocks = 0;
    // Each pass packs one level. For example, 3 leaf blocks take file blocks 1 to 3; the next pass
    // makes block 4 with three entries, giving root 4 and 2 levels.
    do {
        std::vector<BlockInfo> lvl;
        std::vector<uint8_t> packed = PackBlocks(entries, entrySize, blockSize, lvl);
        // Chain pointers are file-wide block numbers.
        for (size_t b = 0; b < lvl.size(); ++b) {
            uint8_t* blk = packed.data() + b * blockSize;
            // PackBlocks numbered the blocks within the level; these become file-wide numbers, and
            // the first block of each level gets previous 0.
            px::PutLe16(blk, b + 1 < lvl.size() ? static_cast<uint32_t>(offsetBlocks + b + 2) : 0);
            px::PutLe16(blk + 2, b ? static_cast<uint32_t>(offsetBlocks + b) : 0);
        }
        all.insert(all.end(), packed.begin(), packed.end());
        ++levels;
        // A level of one block is the root. An empty table gives no block at all, leaving levels 1
        // and root 0.
        if (lvl.size() <= 1) {
            offsetBlocks += lvl.size();
            break;
        }
        std::vector<uint8_t> up;
        std::vector<size_t> upCounts;
        for (size_t b = 0; b < lvl.size(); ++b) {
            const size_t at = up.size();
            up.resize(at + entrySize, 0);
            std::memcpy(up.data() + at, entries.data() + lvl[b].first * entrySize, keyBytes);
            size_t sum = 0;
            for (size_t k = lvl[b].first; k < lvl[b].first + lvl[b].count; ++k)
                sum += counts[k];
            PutShortWord(up.data() + at + keyBytes, static_cast<int>(offsetBlocks + b + 1));
            // An entry's count is capped at 32767 to fit its 16-bit field, while the uncapped sum
            // is carried up to the next level.
            PutShortWord(up.data() + at + keyBytes + 2, static_cast<int>(std::min<size_t>(sum, 32767)));
            PutShortWord(up.data() + at + keyBytes + 4, 0);
            upCounts.push_back(sum);
        }
        offsetBlocks += lvl.size();
        entries = std::move(up);
        counts = std::move(upCounts);
    } while (true);
    for (size_t b = 0; check && b < all.size() / blockSize; ++b)
        PxScrambleDataBlock(all.data() + b * blockSize, blockSize, check, static_cast<uint32_t>(b + 1));
    // The header's record count is the number of lowest-level entries, one per data block. Root
    // and block count are both offsetBlocks, the last block written.
    WriteFile(path,
              HeaderBytes(type, keyDefs, false, static_cast<int>(entrySize), static_cast<int>(keyDefs.size()),
                          "", static_cast<uint32_t>(blocks), static_cast<uint16_t>(offsetBlocks),
                          static_cast<uint16_t>(offsetBlocks), levels),
              all);
}

// --- streaming

void TParadoxWriter::BeginStream(const std::string& folder) {
    if (fields_.empty())
        throw std::logic_error("no fields defined");
    // Buffered records and an open stream cannot be combined with a new stream.
    if (count_ || stream_)
        throw std::logic_error("streaming starts before the first record");
    // Secondary indexes need every record in hand to sort, which streaming does not keep.
    if (!indexes_.empty())
        throw std::invalid_argument("a streamed table has no secondary indexes");
    auto st = std::make_shared<Stream>();
    st->blockSize = static_cast<size_t>(blockKb_) * 1024;
    const size_t recSize = static_cast<size_t>(recordSize_);
    if (recSize > st->blockSize - 6)
        throw std::invalid_argument("record larger than a block");
    st->recSize = recSize;
    st->perBlock = (st->blockSize - 6) / recSize;
    st->check = password_.empty() ? 0 : PxPasswordCheck(password_);
    for (int i = 0; i < keyFields_; ++i)
        st->keySize += static_cast<size_t>(fields_[static_cast<size_t>(i)].bytes);
    st->block.assign(st->blockSize, 0);
    const std::string stem = fileName_.substr(0, fileName_.find_last_of('.'));
    st->dbPath = Join(folder, fileName_);
    st->pxPath = Join(folder, stem + ".PX");
    st->db.open(st->dbPath, std::ios::binary | std::ios::trunc);
    // The header's size does not depend on the counts: room for it now, its content at the end.
    const std::vector<uint8_t> head = HeaderBytes(keyFields_ ? px::kIndexedDb : px::kNonIndexedDb, fields_,
                                                  true, recordSize_, keyFields_, fileName_, 0, 0, 0, 0);
    // Kept so that EndStream can check the final header has the same size.
    st->headerBytes = head.size();
    st->db.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    if (!st->db)
        throw std::runtime_error("cannot write " + st->dbPath);
    if (!blobFields_.empty()) {
        st->mb.open(Join(folder, stem + ".MB"), std::ios::binary | std::ios::trunc);
        st->blobs = NewBlobFile();
        // The blob file's header block is written at once; later blocks follow as soon as no more
        // values can enter them.
        st->WriteBlobs(false);
    }
    // stream_ is set only after every step succeeded, so a throw leaves the writer not streaming,
    // though files may already exist.
    stream_ = std::move(st);
}

void TParadoxWriter::StreamRecord(const uint8_t* rec, std::vector<std::string>& blobs) {
    Stream& st = *stream_;
    if (st.keySize) {
        // Order must be strictly ascending, so a key equal to the previous one is refused and no
        // duplicate reaches the file.
        if (!st.lastKey.empty() && std::memcmp(st.lastKey.data(), rec, st.keySize) >= 0)
            throw std::invalid_argument("records of a streamed table must come in ascending key order");
        st.lastKey.assign(rec, rec + st.keySize);
    }
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].type == PxFieldType::AutoInc && !px::AllZero(rec + fields_[i].offset, 4))
            st.autoInc = std::max<uint32_t>(st.autoInc,
                                            static_cast<uint32_t>(px::DecodeInt(rec + fields_[i].offset, 4)));
    // The held-back full block is written now that a next block is known to exist.
    if (st.blockFull)
        st.WriteBlock(false);
    const size_t recSize = static_cast<size_t>(recordSize_);
    // The record is copied into the block after its 6-byte head; its blobs are placed afterwards,
    // so their pointers land in the block copy.
    uint8_t* at = st.block.data() + 6 + st.inBlock * recSize;
    std::memcpy(at, rec, recSize);
    for (size_t k = 0; k < blobFields_.size(); ++k) {
        const Field& f = fields_[static_cast<size_t>(blobFields_[k])];
        PlaceBlob(st.blobs, blobs[k], at + f.offset, static_cast<size_t>(f.bytes - 10));
    }
    // The finished part of the blob file is flushed after each record, leaving only the current
    // sub-allocated block in memory.
    st.WriteBlobs(false);
    // The first key of each block is kept for the primary index; with no key keySize is 0 and
    // nothing is added.
    if (st.inBlock == 0)
        st.firstKeys.insert(st.firstKeys.end(), rec, rec + st.keySize);
    if (++st.inBlock == st.perBlock)
        st.blockFull = true;
}

std::string TParadoxWriter::EndStream() {
    if (!stream_)
        throw std::logic_error("no table is being streamed");
    // The stream is moved out first, so a throw below leaves the writer not streaming.
    std::shared_ptr<Stream> st = std::move(stream_);
    // A partial block, or a full one still held back, is written as the last block; with no
    // records no block is written.
    if (st->inBlock)
        st->WriteBlock(true);
    // The header with the counts; `stream_` is gone, so it takes the auto-increment value kept here.
    stream_ = st;
    const std::vector<uint8_t> head =
        HeaderBytes(keyFields_ ? px::kIndexedDb : px::kNonIndexedDb, fields_, true, recordSize_, keyFields_,
                    fileName_, static_cast<uint32_t>(count_), static_cast<uint16_t>(st->blocks), 0, 0);
    stream_.reset();
    if (head.size() != st->headerBytes)
        throw std::logic_error("header size changed while streaming");
    // The placeholder header is overwritten in place; the size check above ensures the blocks
    // after it stay untouched.
    st->db.seekp(0);
    st->db.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    st->db.close();
    if (!st->db)
        throw std::runtime_error("cannot write " + st->dbPath);
    if (st->mb.is_open()) {
        // The remaining blob bytes, including the last sub-allocated block, go out now.
        st->WriteBlobs(true);
        st->mb.close();
        if (!st->mb)
            throw std::runtime_error("cannot write the blob file of " + st->dbPath);
    }
    if (keyFields_ > 0) {
        std::vector<Field> keyDefs(fields_.begin(), fields_.begin() + keyFields_);
        // The primary index is built from the first keys and counts collected per block, the same
        // input Write takes from PackBlocks.
        WriteIndexFile(st->pxPath, px::kPrimaryIndex, keyDefs, st->keySize, st->firstKeys, st->counts);
    }
    // count_ returns to 0, so the writer accepts new fields or another stream; no records stay
    // buffered.
    count_ = 0;
    return st->dbPath;
}

} // namespace zbpv
