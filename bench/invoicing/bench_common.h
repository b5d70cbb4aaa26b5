#pragma once
// What the benchmarks of the run's steps share beyond bench/bench_common.h.

#include "bench/bench_common.h"
#include "invoicing/import_run.h"

namespace zbpv::bench {

// Every target row the run has written, at the rate since `start`.
inline TPathResult WrittenSince(TImportRun& run, std::chrono::steady_clock::time_point start) {
    long rows = 0;
    for (auto& [table, n] : run.Report().Written())
        rows += n;
    return RateSince(rows, start);
}

} // namespace zbpv::bench
