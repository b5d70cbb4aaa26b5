/*
 * Exact lookups go through map_. A complete map also keeps each key that has letters, upper-cased,
 * with its lowest LFDNR, so that FindIgnoringCase answers without the database.
 */
#include "invoicing/keys.h"

#include "support/ansi.h"

namespace zbpv {

int32_t TKeyMap::Find(const std::string& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? 0 : it->second;
}

void TKeyMap::Add(const std::string& key, int32_t lfdnr) {
    map_.insert_or_assign(key, lfdnr);
    if (complete_ && !HasNoLetterCase(key)) {
        auto [it, added] = folded_.try_emplace(AnsiUpperCase(key), lfdnr);
        if (!added && lfdnr < it->second)
            it->second = lfdnr;
    }
}

void TKeyMap::SetComplete() {
    // Entries added before completion have no upper-cased twins, so both maps start again empty.
    map_.clear();
    folded_.clear();
    complete_ = true;
}

int32_t TKeyMap::FindIgnoringCase(const std::string& key) const {
    if (int32_t k = Find(key))
        return k;
    if (HasNoLetterCase(key))
        return 0;
    auto it = folded_.find(AnsiUpperCase(key));
    return it == folded_.end() ? 0 : it->second;
}

} // namespace zbpv
