#pragma once
// A run front end for tests and benchmarks that shows nothing and answers every question with its
// default. A test derives from it to record what it looks at.

#include "invoicing/run_ui.h"

#include <string>

namespace zbpv::test {

class TQuietRun : public IRunPrompts, public IRunProgress {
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

} // namespace zbpv::test
