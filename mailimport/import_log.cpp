// The log of e-mail links the import could not resolve, and the check that looks each missing number
// up in the old mail tables and writes the finding behind its entry.
//
// Entries are read by their fields, not by column positions: the archive tables' names are longer than
// the other tables' names, and the name column is wide enough for all of them.

#include "dbaccess/dataset_helpers.h"
#include "dbaccess/paradox/paradox_table.h"
#include "mailimport/mail_import.h"
#include "support/ansi.h"
#include "support/errors.h"
#include "support/format_settings.h"
#include "support/logfile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zbpv {

namespace {

// The name column is 21 characters wide: "MailGesendetArchiv.DB".
constexpr int kFindingIndent = 14;
// Separator that CheckLogfile puts between the header row and the time of the check; the header is
// first cut at any earlier mark, so repeated checks keep only the newest stamp.
const char* const kCheckMark = " | Check vom ";
// Lines of the log that name no missing number (a body kept unconverted, a folder not found).
const char* const kNoteMark = "Hinweis: ";
// Passed to OnInformation once the checked log has been written back.
const char* const kCheckDone = "Die Überprüfung der Logdatei ist abgeschlossen.";

// The column widths 21, 11 and 20 match the entry format in LogUnresolvedLink, whose three-space
// gaps are as wide as the " | " separators here, so entries line up under the header.
std::string HeaderLine() {
    return FormatText("%-21s | %-11s | %-20s | %s",
                      {"Originaltabelle", "Lfdnr", "Verkn\xFCpfung", "Lfdnr der Verkn\xFCpfung"});
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}

// An entry's four fields: table, e-mail number, link field, missing number; `end` is where the last
// one ends (what follows is an earlier finding).
struct TEntry {
    std::vector<std::string> Fields;
    size_t End = 0;
};

// Takes runs of non-space characters until it has four fields or the line ends. Example:
// "MailEingang.DB   42   Kontakt   17              Sorry, ..." gives MailEingang.DB, 42, Kontakt,
// 17, with End just after "17", so an earlier finding is not part of the entry. A short line
// yields fewer than four fields.
TEntry ParseEntry(const std::string& line) {
    TEntry e;
    size_t pos = 0;
    while (e.Fields.size() < 4) {
        size_t b = line.find_first_not_of(' ', pos);
        if (b == std::string::npos)
            break;
        size_t end = line.find(' ', b);
        if (end == std::string::npos)
            end = line.size();
        e.Fields.push_back(line.substr(b, end - b));
        e.End = end;
        pos = end;
    }
    return e;
}

// Trims, then reads decimal or 0x-prefixed hex, and the whole remainder must be consumed: "0x1F"
// gives 31, while "17a" (two of three characters used), "" or an out-of-range value all end in
// EConvertError.
std::int64_t ParseNumber(const std::string& text) {
    std::string t = Trim(text);
    try {
        const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
        const std::string digits = hex ? t.substr(2) : t;
        size_t used = 0;
        std::int64_t v = std::stoll(digits, &used, hex ? 16 : 10);
        if (used == digits.size())
            return v;
    } catch (const std::exception&) {
    }
    throw EConvertError("'" + AnsiToUtf8(t) + "' ist kein gültiger ganzzahliger Wert.");
}

// Reads the whole file as bytes, converts it from UTF-8 to ANSI and splits it into lines; a file
// that cannot be opened raises EFileError.
std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EFileError("Die Datei \"" + file.string() + "\" kann nicht gelesen werden.");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = Utf8ToAnsi(ss.str());
    std::vector<std::string> lines;
    for (std::string_view l : SplitLines(text))
        lines.emplace_back(l);
    return lines;
}

// Converts each line back to UTF-8 with a CRLF ending and replaces the file; a failed flush raises
// EFileError.
void WriteLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += AnsiToUtf8(l) + "\r\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        throw EFileError("Die Datei \"" + file.string() + "\" kann nicht geschrieben werden.");
}

} // namespace

// The log is created on first use. CheckLogfile relies on this layout: with a UserDir line the
// header row is at index 5 (MailDir, UserDir, blank, title, blank), without one at index 4.
void TdmMailImport::OpenLog() {
    if (!log_) {
        log_ = std::make_unique<TosLogfile>(LogfileName);
        log_->Add("MailDir: " + Utf8ToAnsi(pdx_.MailDir()));
        if (!pdx_.UserDir().empty())
            log_->Add("UserDir: " + Utf8ToAnsi(pdx_.UserDir()));
        log_->Add("");
        log_->Add("Folgende E-Mail-Verkn\xFCpfungen konnten nicht gefunden werden.");
        log_->Add("");
        std::string header = HeaderLine();
        log_->Add(header);
        log_->Add(std::string(header.size(), '='));
    }
}

void TdmMailImport::LogUnresolvedLink(const std::string& tableFile, const std::string& lfdnr,
                                      const std::string& field, const std::string& missingNumber) {
    OpenLog();
    log_->AddFmt("%-21s   %11s   %-20s   %11s", {tableFile, lfdnr, field, missingNumber});
}

// The kNoteMark prefix makes CheckLogfile skip the line.
void TdmMailImport::LogNote(const std::string& text) {
    OpenLog();
    log_->Add(kNoteMark + text);
}

// Returns NoLog while another check is running or when there is no log file; TBusy lowers the
// counter again on every exit, including exceptions.
TdmMailImport::TLogCheck TdmMailImport::CheckLogfile() {
    const std::filesystem::path file = LogfileName;
    std::error_code ec;
    if (logCheckBusy_ > 0 || !std::filesystem::is_regular_file(file, ec))
        return TLogCheck::NoLog;
    ++logCheckBusy_;
    struct TBusy {
        std::atomic<int>& n;
        ~TBusy() { --n; }
    } busy{logCheckBusy_};
    if (!SourcePassword.empty())
        ParadoxAddPassword(SourcePassword);

    std::vector<std::string> lines = ReadLines(file);
    // With three lines or fewer there are no entries to check, so the file is only shown.
    if (lines.size() <= 3) {
        if (OnOpenFile)
            OnOpenFile(file.string());
        return TLogCheck::Shown;
    }
    size_t h;
    std::string mailDir, userDir;
    if (StartsWithText(lines[0], "MailDir:")) {
        mailDir = Trim(lines[0].substr(8));
        h = 3;
    } else {
        mailDir = lines[0];
        h = 2;
    }
    mailDir = mailDir.empty() ? pdx_.MailDir() : AnsiToUtf8(mailDir);
    if (StartsWithText(lines[1], "UserDir:")) {
        userDir = Trim(lines[1].substr(8));
        h += 2;
    } else {
        userDir = lines[1];
        h += 1;
    }
    userDir = userDir.empty() ? pdx_.UserDir() : AnsiToUtf8(userDir);
    // Without an underline row after the header there are no entries, so the file is shown
    // unchecked.
    if (h + 1 >= lines.size()) {
        if (OnOpenFile)
            OnOpenFile(file.string());
        return TLogCheck::Shown;
    }

    // Every table whose file is there is searched, archives and the trash included.
    struct TSearch {
        std::string Folder, File;
        std::unique_ptr<ISourceTable> Table;
        int UserField = -1;
    };
    std::vector<TSearch> tables;
    auto add = [&](const std::string& folder, const char* name) {
        if (!folder.empty() && SourceFileExists(folder, name))
            tables.push_back({folder, name, nullptr, -1});
    };
    // The order of these calls is the search order; the first table holding the number supplies
    // the finding.
    add(mailDir, "MailGesendet.DB");
    add(mailDir, "MailEingang.DB");
    add(mailDir, "MailAusgang.DB");
    add(userDir, "MailTrash.DB");
    add(mailDir, "MailGesendetArchiv.DB");
    add(mailDir, "MailEingangArchiv.DB");

    std::string header = lines[h];
    if (size_t mark = header.find(kCheckMark); mark != std::string::npos)
        header.resize(mark);
    header += kCheckMark + Utf8ToAnsi(DateTimeToStr(Now()));
    lines[h] = header;
    lines[h + 1] = std::string(header.size(), '=');

    // Entries start two rows below the header. An incomplete entry or a bad number throws before
    // WriteLines, so the file stays unchanged.
    for (size_t i = h + 2; i < lines.size(); ++i) {
        if (Trim(lines[i]).empty() || StartsWithText(lines[i], kNoteMark))
            continue;
        TEntry e = ParseEntry(lines[i]);
        if (e.Fields.size() < 4)
            throw EConvertError("Der Eintrag \"" + AnsiToUtf8(lines[i]) +
                                "\" der Logdatei ist unvollständig.");
        const std::int64_t number = ParseNumber(e.Fields[3]);
        std::string finding =
            "Sorry, not found (m\xF6glicherweise ist der Original-Datensatz bereits gel\xF6scht worden)";
        for (TSearch& t : tables) {
            // Each table is opened on the first entry that reaches it and stays open for the rest
            // of the loop; a table without a Benutzer field throws here.
            if (!t.Table) {
                t.Table = OpenSource(t.Folder, t.File);
                t.UserField = TSourceFields(*t.Table, t.File).Required("Benutzer");
            }
            if (t.Table->FindKey({Variant(number)})) {
                Variant user = t.Table->Value(t.UserField);
                finding = FormatText("Original-Datensatz wurde gefunden. Tabelle: \"%-15s\"  Benutzer.Nr: %s",
                                     {t.File, user.IsNull() ? std::string() : user.AsString()});
                break;
            }
        }
        // Cuts the line after the fourth field, which drops any earlier finding, then appends the
        // new one after a 14-space indent.
        lines[i] = lines[i].substr(0, e.End) + std::string(kFindingIndent, ' ') + finding;
    }
    tables.clear();
    WriteLines(file, lines);
    if (OnInformation)
        OnInformation(kCheckDone);
    if (OnOpenFile)
        OnOpenFile(file.string());
    return TLogCheck::Checked;
}

} // namespace zbpv
