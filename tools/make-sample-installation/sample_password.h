#pragma once
// The password of the sample installation's old mail-office tables: real installations have every one
// of them protected, so the sample does too.

#include <filesystem>
#include <string>

namespace zbpv {

class TParadoxWriter;

// Plain text (ASCII, so it reads the same in every code page).
inline constexpr const char* kSampleSourcePassword = "Postfach2";

// Protects a mail-office table of the sample installation with the sample password.
void ProtectSampleMailTable(TParadoxWriter& writer);

// Puts the sample password in its encoded digit form as "Main"/"SourcePassword" into the options files of
// the desktop wizard and of zbpv-import in `programFolder` (other entries stay), so that runs over the
// sample need no password given.
void WriteSampleSourcePassword(const std::filesystem::path& programFolder);

} // namespace zbpv
