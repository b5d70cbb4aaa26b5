/*
 * Tests the log of unresolved e-mail links. LogUnresolvedLink appends fixed-column lines under a
 * header that starts with the mail folder. CheckLogfile, run on a fresh module that knows only the
 * log's name, looks up each linked number in the old mail tables and rewrites the file with a
 * finding per line. The tests pin the layout byte for byte, with CRLF line ends, and cover the
 * outcomes NoLog, Shown and Checked, as well as a failing check that leaves the file untouched.
 */
#include "support/ansi.h"
#include "tests/mailimport_it/fixture.h"

#include <fstream>
#include <sstream>

namespace zbpv::test {
namespace {

class ImportLogTest : public MailImportTest {
protected:
    void TearDown() override {
        // The clock is reset so that a fixed time cannot leak into later tests.
        SetClockForTests({});
        MailImportTest::TearDown();
    }
    std::string FileText() {
        std::ifstream in(m_->LogfileName, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A fresh module for the check, as the wizard makes one: nothing set but the log's name.
    TdmMailImport::TLogCheck Check(std::vector<std::string>* messages = nullptr) {
        TdmMailImport check(opener_);
        check.LogfileName = m_->LogfileName;
        check.OnInformation = [&](const std::string& t) {
            if (messages)
                messages->push_back(t);
        };
        return check.CheckLogfile();
    }
    void WriteLog() {
        m_->LogUnresolvedLink("MailAusgang.DB", "42", "LfdNrAntwort", "1002");
        m_->LogUnresolvedLink("MailGesendetArchiv.DB", "7", "LfdNrWeiterleitung", "1003");
        m_->LogUnresolvedLink("MailEingang.DB", "8", "LfdNrUrsprung", "1004");
    }
};

const std::string kCrLf = "\r\n";
// The header is 82 characters when ü counts as one byte (22 + 2 + 12 + 2 + 23 + 2 + 19). That is
// why the separator below is 82 signs wide.
const std::string kHeader =
    "Originaltabelle       | Lfdnr       | Verknüpfung          | Lfdnr der Verknüpfung";
const std::string kEntries[] = {
    "MailAusgang.DB                   42   LfdNrAntwort                  1002",
    "MailGesendetArchiv.DB             7   LfdNrWeiterleitung            1003",
    "MailEingang.DB                    8   LfdNrUrsprung                 1004",
};

TEST_F(ImportLogTest, TheLogHasItsLayoutToTheByte) {
    WriteLog();
    std::string expected = "MailDir: " + mailDir_ + kCrLf + kCrLf +
                           "Folgende E-Mail-Verknüpfungen konnten nicht gefunden werden." + kCrLf + kCrLf +
                           kHeader + kCrLf + std::string(82, '=') + kCrLf;
    for (const std::string& e : kEntries)
        expected += e + kCrLf;
    EXPECT_EQ(FileText(), expected);
}

TEST_F(ImportLogTest, TheCheckWritesOneFindingPerEntryFromEveryTableThatExists) {
    WriteLog();
    // No "MailGesendet.DB": skipped. The archive is searched although the check's module has no archive flag.
    WriteMailTable("MailAusgang.DB", {{1002, Variant(2), "Postausgang"}});
    WriteMailTable("MailEingangArchiv.DB", {{1003, Variant(1), "Posteingang"}});
    WriteMailTable("MailEingang.DB", {{5, Variant(1), "Posteingang"}});

    SetClockForTests([] { return EncodeDateTime(2007, 3, 4, 10, 30, 0, 0); });
    std::vector<std::string> messages;
    // On success the check reports exactly one message, the closing one.
    ASSERT_EQ(Check(&messages), TdmMailImport::TLogCheck::Checked);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Die Überprüfung der Logdatei ist abgeschlossen.");

    // The second check replaces the findings and the date of the first.
    SetClockForTests([] { return EncodeDateTime(2007, 3, 5, 11, 0, 0, 0); });
    ASSERT_EQ(Check(), TdmMailImport::TLogCheck::Checked);

    // After a check, the header carries the check's time. The separator is then sized to the
    // header's ANSI byte length.
    const std::string header = kHeader + " | Check vom 05.03.2007 11:00:00";
    // Each finding follows its entry after 14 blanks.
    const std::string blanks(14, ' ');
    std::string expected = "MailDir: " + mailDir_ + kCrLf + kCrLf +
                           "Folgende E-Mail-Verknüpfungen konnten nicht gefunden werden." + kCrLf + kCrLf +
                           header + kCrLf + std::string(Utf8ToAnsi(header).size(), '=') + kCrLf;
    expected += kEntries[0] + blanks +
                "Original-Datensatz wurde gefunden. Tabelle: \"MailAusgang.DB \"  Benutzer.Nr: 2" + kCrLf;
    expected += kEntries[1] + blanks +
                "Original-Datensatz wurde gefunden. Tabelle: \"MailEingangArchiv.DB\"  Benutzer.Nr: 1" +
                kCrLf;
    expected += kEntries[2] + blanks +
                "Sorry, not found (möglicherweise ist der Original-Datensatz bereits gelöscht worden)" +
                kCrLf;
    EXPECT_EQ(FileText(), expected);
}

TEST_F(ImportLogTest, AFailedCheckLeavesTheFileAndShowsNoClosingMessage) {
    EXPECT_EQ(Check(), TdmMailImport::TLogCheck::NoLog);

    // "12x" is not a number, so the check throws EConvertError before it writes anything.
    m_->LogUnresolvedLink("MailAusgang.DB", "42", "LfdNrAntwort", "12x");
    WriteMailTable("MailAusgang.DB", {{1002, Variant(2), "Postausgang"}});
    const std::string before = FileText();
    std::vector<std::string> messages;
    EXPECT_THROW(Check(&messages), EConvertError);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(FileText(), before);

    // A log of three lines or fewer is only shown.
    std::ofstream(m_->LogfileName, std::ios::binary | std::ios::trunc) << "MailDir: x\r\n\r\nText\r\n";
    EXPECT_EQ(Check(&messages), TdmMailImport::TLogCheck::Shown);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(FileText(), "MailDir: x\r\n\r\nText\r\n");
}

} // namespace
} // namespace zbpv::test
