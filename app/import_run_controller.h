#pragma once
// The run behind "Import starten" and zbpv-import: the invoicing run on the wizard's provider, its
// questions through the wizard's prompts and its counters on page 3.

#include "app/run_controller.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace zbpv {

class ImportRunController : public RunController {
public:
    // Where the table of rows read and written goes after a run (the command line); none by default.
    std::ostream* Summary = nullptr;
    // Shows a file in its associated viewer (the checked mail-import log); none by default.
    std::function<void(const std::string&)> OpenFile;

    void RunImport(RunEnvironment& env) override;
    void RunBillOfMaterials(RunEnvironment& env) override;
    void CheckPvLog(const std::string& logfileName, const std::string& sourcePassword,
                    UserPrompts& prompts) override;

private:
    void Run(RunEnvironment& env, bool billOfMaterials);
};

} // namespace zbpv
