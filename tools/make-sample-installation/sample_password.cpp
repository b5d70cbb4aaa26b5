/*
 * Applies the sample table password to table writers and stores it, encoded, in the two programs'
 * ini files.
 */
#include "tools/make-sample-installation/sample_password.h"

#include "app/ini_file.h"
#include "mailimport/passwords.h"
#include "tests/support/paradox_writer.h"

namespace zbpv {

void ProtectSampleMailTable(TParadoxWriter& writer) {
    writer.SetPassword(kSampleSourcePassword);
}

void WriteSampleSourcePassword(const std::filesystem::path& programFolder) {
    // Creates the folder first so the ini files can be written even into a fresh directory.
    std::filesystem::create_directories(programFolder);
    for (const char* program : {"zbpv-wizard", "zbpv-import"}) {
        TosIniFile ini(programFolder / (std::string(program) + ".ini"));
        ini.WriteString("Main", "SourcePassword", EncodePassword(kSampleSourcePassword));
    }
}

} // namespace zbpv
