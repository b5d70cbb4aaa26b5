/*
 * Builds the run's closing report. Write turns the refused rows and cut texts gathered in a
 * TRunReport into a log file named after the current time, and RefusedRowsNotice and ReportNotice
 * turn the counts and that file's path into the German closing message. Add keeps the per-table
 * counters of read, written and dropped rows. FormatThousands renders the counts shown in those
 * messages.
 */
#include "invoicing/run_report.h"

#include "support/ansi.h"
#include "support/datetime.h"
#include "support/errors.h"
#include "support/format_settings.h"

#include <fstream>
#include <system_error>

namespace zbpv {

std::filesystem::path TRunReport::Write(const std::filesystem::path& logFolder) const {
    // With nothing to list, no file is created and the empty path is returned; ReportNotice then
    // leaves out any line naming a file.
    if (refused_.empty() && cuts_.empty())
        return {};
    std::error_code ec;
    // The error code is ignored here: a folder that cannot be created shows up when the ofstream
    // fails to open, which throws EFileError.
    std::filesystem::create_directories(logFolder, ec);
    TDateTime now = Now();
    std::string name =
        "Abgewiesen " + FormatDateTime("yyyy-mm-dd hhnnss", now, FormatSettings::German()) + ".log";
    std::filesystem::path path = logFolder / name;
    // A report from the same second is not overwritten: "name.log" becomes "name (2).log", then
    // "(3)" and so on; substr drops the four characters of ".log".
    for (int n = 2; std::filesystem::exists(path); ++n)
        path = logFolder / (name.substr(0, name.size() - 4) + " (" + std::to_string(n) + ").log");
    // Binary mode writes "\n" exactly as given, with no line-end translation.
    std::ofstream out(path, std::ios::binary);
    if (!out)
        throw EFileError("Die Datei \"" + path.string() + "\" konnte nicht angelegt werden.");
    out << "Von der Datenbank abgewiesene Datensätze: " << refused_.size() << "\n";
    out << "Import vom " << FormatDateTime("dd.mm.yyyy hh:nn:ss", now, FormatSettings::German()) << "\n\n";
    for (const TRefusedRow& r : refused_)
        out << "Tabelle: " << r.table << "\tSchlüssel: " << AnsiToUtf8(r.oldKey) << "\tMeldung: " << r.message
            << "\n";
    if (!cuts_.empty()) {
        out << "\nAuf die Spaltenbreite gekürzte Texte: " << cuts_.size() << "\n\n";
        for (const TCutText& c : cuts_)
            out << "Tabelle: " << c.table << "\tSchlüssel: " << AnsiToUtf8(c.oldKey)
                << "\tSpalte: " << c.column << "\tvollständiger Text: " << AnsiToUtf8(c.text) << "\n";
    }
    // close flushes the buffer, so checking the stream afterwards also catches a failed final
    // write.
    out.close();
    if (!out)
        throw EFileError("Die Datei \"" + path.string() + "\" konnte nicht geschrieben werden.");
    return path;
}

// A linear search keeps first-use order and merges repeated names: AddRead("X", 3) followed by
// AddRead("X", 2) leaves a single entry X = 5.
void TRunReport::Add(std::vector<std::pair<std::string, long long>>& list, const std::string& name,
                     long long n) {
    for (auto& [k, v] : list)
        if (k == name) {
            v += n;
            return;
        }
    list.emplace_back(name, n);
}

std::string RefusedRowsNotice(std::size_t count, const std::filesystem::path& reportPath) {
    if (count == 0)
        return {};
    // Exactly 1 takes the singular sentence; 1234, for example, gives "1.234 Datensätze …".
    std::string text = count == 1
                           ? "1 Datensatz wurde von der Datenbank abgewiesen und nicht übernommen."
                           : FormatThousands(static_cast<long long>(count)) +
                                 " Datensätze wurden von der Datenbank abgewiesen und nicht übernommen.";
    if (!reportPath.empty())
        text += "\r\nSie sind aufgeführt in:\r\n" + reportPath.string();
    return text;
}

std::string ReportNotice(const TRunReport& report, const std::filesystem::path& reportPath) {
    // The path is passed only when rows were refused, so the refused sentence names the file; when
    // texts were only cut, the cut paragraph names it instead.
    std::string text = RefusedRowsNotice(report.RefusedCount(), report.RefusedCount() ? reportPath : "");
    const std::size_t cuts = report.Cuts().size();
    if (cuts == 0)
        return text;
    if (!text.empty())
        text += "\r\n";
    text += cuts == 1 ? std::string("1 Text war länger als seine Spalte und wurde gekürzt.")
                      : FormatThousands(static_cast<long long>(cuts)) +
                            " Texte waren länger als ihre Spalte und wurden gekürzt.";
    // When the refused paragraph has already named the file, the cut paragraph only points back to
    // it.
    if (!reportPath.empty())
        text += "\r\n" + std::string(report.RefusedCount()
                                         ? "Die vollständigen Texte stehen ebenfalls dort."
                                         : "Die vollständigen Texte stehen in:\r\n" + reportPath.string());
    return text;
}

std::string FormatThousands(long long n, char thousandSeparator) {
    bool negative = n < 0;
    // The magnitude is taken in unsigned arithmetic because -n would overflow for the smallest
    // long long, whereas 0ULL - n yields 9223372036854775808.
    unsigned long long u =
        negative ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    std::string digits = std::to_string(u);
    std::string out;
    // lead is the number of digits before the first separator. For "1234567" (7 digits, lead 1),
    // separators go before i = 1 and i = 4, giving "1.234.567". For "123456" (lead 0), one goes
    // before i = 3 only, giving "123.456".
    int lead = static_cast<int>(digits.size() % 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator of '\0' turns grouping off.
        if (i > 0 && (i + 3 - static_cast<size_t>(lead)) % 3 == 0 && thousandSeparator)
            out += thousandSeparator;
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

} // namespace zbpv
