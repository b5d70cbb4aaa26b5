/*
 * Builds, for each code page, a pair of 256-byte tables between that code page and Windows-1252,
 * and keeps them for the rest of the process. Each byte is decoded to Unicode through iconv and
 * then mapped with UnicodeToAnsiChar. The three public functions all go through Get, which builds
 * a code page's tables on first use under a mutex. Code page 0, negative numbers and 1252 give
 * identity tables; a code page iconv cannot open also gives identity but is marked unknown.
 */
#include "dbaccess/paradox/px_codepage.h"

#include "support/ansi.h"

#include <iconv.h>

#include <map>
#include <memory>
#include <mutex>

namespace zbpv {

namespace {

// known is false only when iconv has no converter for the code page.
struct Tables {
    PxByteTable toAnsi;
    PxByteTable fromAnsi;
    bool known = true;
};

// Unicode code point of byte `b` in code page `cp` through iconv; -1 when undefined.
long DecodeByte(iconv_t cd, unsigned char b) {
    char in[1] = {static_cast<char>(b)};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    // Resets the converter's state so nothing from the previous byte carries into this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Success means exactly one 4-byte UTF-32 unit was written; a failure or an empty output gives
    // -1.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != sizeof out - 4)
        return -1;
    return static_cast<long>(out[0] | (out[1] << 8) | (out[2] << 16) |
                             (static_cast<unsigned long>(out[3]) << 24));
}

std::unique_ptr<Tables> Build(int cp) {
    auto t = std::make_unique<Tables>();
    for (int i = 0; i < 256; ++i)
        t->toAnsi[i] = t->fromAnsi[i] = static_cast<unsigned char>(i);
    if (cp <= 0 || cp == 1252)
        return t;
    const std::string name = "CP" + std::to_string(cp);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        t->known = false; // bytes pass unchanged
        return t;
    }
    // The reverse table starts all '?' and keeps ASCII as identity; the loop below fills only its
    // upper half.
    for (int i = 0; i < 256; ++i)
        t->fromAnsi[i] = '?';
    for (int i = 0; i < 128; ++i)
        t->fromAnsi[i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 256; ++i) {
        const long u = DecodeByte(cd, static_cast<unsigned char>(i));
        const int a = u < 0 ? -1 : UnicodeToAnsiChar(static_cast<char32_t>(u));
        // A byte that iconv cannot decode, or whose character Windows-1252 lacks, reads as '?'.
        t->toAnsi[i] = a < 0 ? '?' : static_cast<unsigned char>(a);
        // The first code-page byte for an ANSI character wins; ASCII stays ASCII.
        if (a >= 128 && t->fromAnsi[a] == '?')
            t->fromAnsi[a] = static_cast<unsigned char>(i);
    }
    iconv_close(cd);
    return t;
}

const Tables& Get(int cp) {
    static std::mutex mu;
    static std::map<int, std::unique_ptr<Tables>> cache;
    std::lock_guard lock(mu);
    // operator[] inserts an empty slot on first request; building under the lock means each code
    // page is built once, and map nodes never move, so returned references stay valid.
    auto& slot = cache[cp];
    if (!slot)
        slot = Build(cp);
    return *slot;
}

} // namespace

const PxByteTable& PxCodePageToAnsi(int codePage) {
    return Get(codePage).toAnsi;
}
const PxByteTable& PxAnsiToCodePage(int codePage) {
    return Get(codePage).fromAnsi;
}
bool PxCodePageKnown(int codePage) {
    return Get(codePage).known;
}

} // namespace zbpv
