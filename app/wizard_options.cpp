/*
 * Reads and writes the wizard's ini file. LoadOptions turns the "Main" switches into a
 * LoadedOptions and fills each box's history, and SaveOptions writes the cache switch and rewrites
 * each history section. SourcePassword finds the old tables' password. History entries are stored
 * in Windows-1252 and converted to and from UTF-8 here, and every call opens the file anew through
 * TosIniFile.
 */
#include "app/wizard_options.h"

#include "app/ini_file.h"
#include "mailimport/passwords.h"
#include "support/ansi.h"

#include <cstdio>
#include <cstdlib>

namespace zbpv {

namespace {

// Two uppercase hex digits: 0 gives "00" and 14 gives "0E". The buffer holds the two digits and
// the terminator.
std::string HistoryKey(int i) {
    char key[4];
    std::snprintf(key, sizeof key, "%.2X", i);
    return key;
}

// The plain entry wins, and the encoded one is decoded only when the plain entry is empty.
std::string SourcePasswordOf(TosIniFile& ini) {
    std::string password = ini.ReadString("Main", "SourcePasswordPlain", "");
    if (password.empty())
        password = DecodePassword(ini.ReadString("Main", "SourcePassword", ""));
    return password;
}

} // namespace

std::string WizardOptionsFile::SourcePassword() const {
    TosIniFile ini(file_);
    std::string password = SourcePasswordOf(ini);
    // The environment value is taken as UTF-8 and converted, and it is used only when the file
    // gives no password.
    if (const char* pw = std::getenv("ZBPV_SOURCE_PASSWORD"); password.empty() && pw)
        password = Utf8ToAnsi(pw);
    return password;
}

WizardOptionsFile::WizardOptionsFile(const AppFolders& folders, std::string_view programName)
    : file_(folders.WritableFile(std::string(programName) + ".ini")), folders_(folders),
      program_(programName) {}

LoadedOptions WizardOptionsFile::LoadOptions(WizardBoxes& boxes, bool useCache) const {
    TosIniFile ini(file_);
    LoadedOptions result;
    if (ini.ReadBool("Main", "DebugPvImport", false)) {
        result.pvLogfileName = folders_.WritableFile("PvImport.log").string();
    }
    if (ini.ReadBool("Main", "Debug", false)) {
        result.debugLog = folders_.WritableFile(program_ + ".log");
    }
    result.useCache = ini.ReadBool("Main", "UseCache", useCache);
    result.dbUser = AnsiToUtf8(ini.ReadString("Main", "DBUser", ""));
    result.dbPassword = AnsiToUtf8(ini.ReadString("Main", "DBPassword", ""));
    result.sourcePassword = SourcePasswordOf(ini);
    // Added before the history, so "localhost" is the first entry of the server list.
    boxes[WizardBox::DBServer].AddItem("localhost");
    for (WizardBox box : AllWizardBoxes) {
        std::string section = HistorySection(box);
        for (int i = 0; i < MaxHistory; ++i) {
            std::string key = HistoryKey(i);
            // Reading stops at the first missing key. An existing key with an empty value is
            // skipped, and the keys after it are still read.
            if (!ini.ValueExists(section, key)) {
                break;
            }
            if (std::string value = ini.ReadString(section, key, ""); !value.empty()) {
                boxes[box].AddItem(AnsiToUtf8(value));
            }
        }
    }
    return result;
}

void WizardOptionsFile::SaveOptions(WizardBoxes& boxes, bool useCache) const {
    TosIniFile ini(file_);
    ini.WriteBool("Main", "UseCache", useCache);
    for (WizardBox box : AllWizardBoxes) {
        HistoryCombo& combo = boxes[box];
        // The current text is moved to the top before writing, so it is stored under "00". Erasing
        // first drops keys beyond the new count.
        combo.MoveTextToTop();
        std::string section = HistorySection(box);
        ini.EraseSection(section);
        int count = std::min<int>(MaxHistory, static_cast<int>(combo.items.size()));
        for (int i = 0; i < count; ++i) {
            ini.WriteString(section, HistoryKey(i), Utf8ToAnsi(combo.items[i]));
        }
    }
}

} // namespace zbpv
