#pragma once
// The in-memory key maps of the run.

#include "support/key_text.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace zbpv {

// Old key text -> new LFDNR. An entry is added only after its row was written. The map answers exact
// matches; a key that differs in letter case goes to the database, which decides between exact and
// case-insensitive matches, so the cache option never changes a result. A complete map (its table
// was emptied and refilled by this run, every written row is in it) answers that question itself.
class TKeyMap {
public:
    void Reserve(std::size_t n) { map_.reserve(n); }
    void Add(const std::string& key, int32_t lfdnr);
    // 0 when absent.
    int32_t Find(const std::string& key) const;
    bool Contains(const std::string& key) const { return map_.count(key) != 0; }
    std::size_t Size() const { return map_.size(); }

    // From now on every row of the table passes through Add (call right after emptying the table).
    void SetComplete();
    bool Complete() const { return complete_; }
    // Complete maps: what the database lookup would answer: the exact match, else, for a key with
    // letters, the lowest key whose number equals it ignoring case; 0 when there is none.
    int32_t FindIgnoringCase(const std::string& key) const;

private:
    std::unordered_map<std::string, int32_t> map_;
    // Upper-cased keys that have letters -> lowest LFDNR (complete maps only).
    std::unordered_map<std::string, int32_t> folded_;
    bool complete_ = false;
};

} // namespace zbpv
