#pragma once
// What the benchmarks of the run's steps share beyond bench/bench_common.h: a run front end that asks
// nothing.

#include "bench/bench_common.h"
#include "invoicing/import_run.h"
#include "invoicing/run_ui.h"

namespace zbpv::bench {

class Quiet : public IRunPrompts, public IRunProgress {
public:
    TMsgAnswer Ask(const TQuestion& q) override { return q.Default; }
    void ShowInformation(const std::string&, const std::string&) override {}
    void StartCounter(const std::string&, const std::string&, long long) override {}
    void StepCounter(const std::string&) override {}
    void ShowTotal(const std::string&, long long) override {}
    void ShowPassLabel(const std::string&) override {}
    void ImportKeyProgress(const std::string&) override {}
    void ProcessMessages() override {}
};

// Every target row the run has written, at the rate since `start`.
inline TPathResult WrittenSince(TImportRun& run, std::chrono::steady_clock::time_point start) {
    long rows = 0;
    for (auto& [table, n] : run.Report().Written())
        rows += n;
    return RateSince(rows, start);
}

} // namespace zbpv::bench
