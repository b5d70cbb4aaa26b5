#pragma once
// Password-protected tables. The header keeps a 32-bit key, the check value of the password; the data
// blocks of the table and index files and the whole blob file are scrambled in 256-byte chunks with
// parameters taken from the key's two low bytes, the block number and the chunk's place. Each plain
// byte comes from exactly one stored byte of the same chunk, so any byte range can be unscrambled on its
// own, without the password and without touching the rest of the file.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zbpv {

constexpr size_t kPxChunk = 256;

// The key a table protected by `password` (Windows-1252 bytes, letter case kept) carries; 0 for the
// empty password, which means "not protected". Passwords longer than 255 bytes count by their first 255.
uint32_t PxPasswordCheck(std::string_view password);

// One chunk: `out` (256 bytes, not overlapping `in`) receives the scrambled or the plain form of `in`.
void PxScrambleChunk(const uint8_t* in, uint8_t* out, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
void PxUnscrambleChunk(const uint8_t* in, uint8_t* out, uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// Scrambles data block `blockNumber` (counted from 1; `size` a multiple of 256) of a table or index file
// in place, or the whole blob file (`size` a multiple of 256) in place.
void PxScrambleDataBlock(uint8_t* block, size_t size, uint32_t key, uint32_t blockNumber);
void PxScrambleBlobFile(uint8_t* data, size_t size, uint32_t key);

// Plain bytes of a scrambled file, range by range. Holds a little per-key state; not shared between
// threads.
class PxUnscrambler {
public:
    explicit PxUnscrambler(uint32_t key = 0);
    uint32_t Key() const { return key_; }

    // Plain bytes [from, from + len) of data block `blockNumber`, whose stored bytes `block` has
    // `available` of. False (nothing promised in `out`) when a chunk the range needs is cut off.
    bool DataRange(const uint8_t* block, size_t available, uint32_t blockNumber, size_t from, size_t len,
                   uint8_t* out);
    // Plain bytes [from, from + len) of the blob file `file` of `size` bytes; false when a chunk the range
    // needs is cut off by the end of the file.
    bool BlobRange(const uint8_t* file, size_t size, size_t from, size_t len, uint8_t* out);

private:
    void SetD(uint8_t d);
    bool Range(const uint8_t* base, size_t available, size_t from, size_t len, uint8_t* out, bool chunkC);

    uint32_t key_;
    uint8_t a_, b_, c_; // c_ for the blob file
    int d_ = -1;
    uint8_t src_[kPxChunk];  // stored position of each plain position
    uint8_t mask_[kPxChunk]; // the part of the mask that does not depend on the chunk
    int c_ready_ = -1;       // the chunk parameter `full_` holds the mask for
    uint8_t full_[kPxChunk];
};

// The session's password list: a protected table opens when one of these has its key as check value.
void PxAddPassword(std::string_view password);
void PxRemovePassword(std::string_view password);
void PxClearPasswords();
bool PxHasPasswordFor(uint32_t check);

} // namespace zbpv
