#pragma once
// Step 16 of "Import starten": the mail-office run on the wizard's resolved target, and the log check
// of page 3 (also zbpv-import --check-log).

#include <functional>
#include <string>

namespace zbpv {

class TImportRun;
class WizardModel;
class ImportCounters;
class UserPrompts;
class ISourceOpener;

// Creates the mail module, hands it the folders, the target connection of the wizard (its login from
// the program's configuration), the contact keys and the archive answer, runs it and frees it. Its
// counters go to page 3, its tables and refused links into the run report.
void RunMailImport(TImportRun& run, WizardModel& wizard, ImportCounters& counters, ISourceOpener& sources);

enum class TMailLogCheck { NoLog, Shown, Checked };

// The log check over `logfileName` (empty: the import's default log). `openFile` shows the file.
TMailLogCheck RunMailLogCheck(const std::string& logfileName, const std::string& sourcePassword,
                              UserPrompts& prompts, const std::function<void(const std::string&)>& openFile,
                              std::string* checkedFile = nullptr);

} // namespace zbpv
