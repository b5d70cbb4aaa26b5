#pragma once
// The catalogue of user rights that every imported user receives, and the rights locked by default.

#include <cstdint>
#include <span>

namespace zbpv {

struct TUserRight {
    std::int32_t Ident;
    // 0 none (never written), 1 invoicing, 16 mail office, 17 both.
    int Program;
};

// All 216 rights in ascending IDENT. The group of a right is IDENT div 4096.
std::span<const TUserRight> UserRightsCatalogue();
// The group captions, indexed by group.
const char* UserRightGroupCaption(int group);
// Rights written with SPERRE "J".
bool UserRightLockedByDefault(std::int32_t ident);

} // namespace zbpv
