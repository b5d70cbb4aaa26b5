#pragma once

#include <cstddef>
#include <string>

namespace zbpv {

// A row the database refused while pending rows were applied.
struct TApplyError {
    std::size_t Position = 0; // among the rows pending at that apply, in posting order
    std::string Message;
};

} // namespace zbpv
