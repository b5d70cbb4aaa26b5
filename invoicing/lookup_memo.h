#pragma once
// Answers of a key lookup kept for keys whose table no longer changes, so that a number asked for again
// costs no second query: the steps after the address and document steps read ADRESSEN and AUFTRAG
// only.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace zbpv {

class TLookupMemo {
public:
    // The remembered answer (0 for a number that is not there), else `find`'s, which is remembered.
    template <class Lookup> int32_t Find(const std::string& key, Lookup&& find) {
        if (auto it = answers_.find(key); it != answers_.end())
            return it->second;
        const int32_t k = find(key);
        answers_.emplace(key, k);
        return k;
    }
    void Clear() { answers_.clear(); }
    std::size_t Size() const { return answers_.size(); }

private:
    std::unordered_map<std::string, int32_t> answers_;
};

} // namespace zbpv
