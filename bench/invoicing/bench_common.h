#pragma once
// What the benchmarks of the run's steps share beyond bench/bench_common.h: a run front end that asks
// nothing.

#include "bench/bench_common.h"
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

} // namespace zbpv::bench
