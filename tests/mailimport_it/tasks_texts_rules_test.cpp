/*
 * Tests the smaller import steps one at a time: salutations, text blocks, tasks, mail rules, and
 * what happens when target tables are missing. SetUp switches every optional step off and writes
 * two old users, EVA with number 1 and TOM with number 2. Each test writes one old table, switches
 * its step on, runs the import, and then checks target rows, counters and the log. All source
 * tables are protected with kPassword, which the module opens through SourcePassword.
 */
#include "tests/mailimport_it/fixture.h"

#include "support/ansi.h"
#include "support/datetime.h"

namespace zbpv::test {
namespace {

const char* const kPassword = "Postfach2";
// N is a null Variant, written wherever a cell should stay empty.
const Variant N;

// Users EVA (1) and TOM (2); each test switches on the step it looks at.
class SmallStepsTest : public MailImportTest {
protected:
    // The generator is set so that new keys are predictable. Each test clears exactly one Ignore
    // flag.
    void SetUp() override {
        MailImportTest::SetUp();
        if (IsSkipped())
            return;
        db_->Exec("SET GENERATOR GEN_LFDNR TO 1000");
        m_->SourcePassword = kPassword;
        m_->IgnoreTree = m_->IgnoreAccounts = m_->IgnoreMailRules = m_->IgnoreTask = m_->IgnoreMails =
            m_->IgnoreBPlates = m_->IgnoreSalut = true;
        WriteUsers({{"EVA", Variant(1)}, {"TOM", Variant(2)}});
    }
};

TEST_F(SmallStepsTest, SalutationsSkipWhatTheKeyWouldRefuse) {
    db_->Exec("INSERT INTO BRANREDE (LFDNR, ANREDE, BRIEFANREDE) VALUES (1, 'Frau', 'Sehr geehrte Frau')");
    TParadoxWriter w = OldTableWriter("BrAnrede.DB", OldSalutationsLayout());
    w.SetPassword(kPassword);
    // The exact repeat of "Herr", the variant with a trailing blank and the existing "Frau" are
    // all skipped. The empty entry is only logged. Three rows are added: "Herr", "Firma" and
    // "Familie".
    for (const char* a : {"Herr", "Frau", "Herr", "Herr ", "", "Firma", "Familie"})
        w.Append({Variant(a), Variant(std::string("Sehr geehrte ") + a)});
    w.Write(dataDir_);
    m_->IgnoreSalut = false;
    m_->RunImport();
    EXPECT_EQ(Text("SELECT LIST(ANREDE, ',') FROM (SELECT ANREDE FROM BRANREDE ORDER BY LFDNR)"),
              "Frau,Herr,Firma,Familie");
    // The existing "Frau" keeps its letter salutation.
    EXPECT_EQ(Text("SELECT BRIEFANREDE FROM BRANREDE WHERE ANREDE = 'Frau'"), "Sehr geehrte Frau");
    EXPECT_EQ(m_->Counter(TImportCounter::imcSalut), 3);
    EXPECT_NE(ReadLog().find("Hinweis: BrAnrede.DB: Anrede ohne Text nicht übernommen"), std::string::npos);
}

TEST_F(SmallStepsTest, TextBlocksInThreeFormsAndBlankNames) {
    TParadoxWriter w = OldTableWriter("Texte.DB", OldTextBlocksLayout());
    w.SetPassword(kPassword);
    auto row = [&](const char* name, Variant formatted, Variant user = Variant(1),
                   Variant oeffentlich = Variant(1)) {
        w.Append({Variant(name), Variant("Briefe"), Variant("Betreff"), formatted, Variant("roh"), N,
                  Variant::FromDateTime(EncodeDate(2007, 3, 1)), Variant("EVA"), user, oeffentlich,
                  Variant("N")});
    };
    // The RTF with leading blanks and an upper-case tag is converted, so bold text becomes a <B>
    // element.
    row("rtf", Variant("  {\\RTF1\\ansi Hallo {\\b Welt}}"));
    row("html", Variant("<p>x</p><html><body>Hi</body></html>"));
    row("plain", Variant(Utf8ToAnsi("zwei W\xC3\xB6rter\r\n\r\nPreis: 5 \xE2\x82\xAC")), Variant(1), N);
    // RTF that cannot be parsed is stored unchanged.
    row("kaputt", Variant("{\\rtf1 \\'zz}"));
    row("leer", Variant("   "));
    // Of seven rows, five are imported. The nameless row is dropped, and so is the one owned by
    // user 7, who was not imported.
    row("", Variant("ohne Namen"));
    row("fremd", Variant("x"), Variant(7));
    w.Write(mailDir_);
    m_->IgnoreBPlates = false;
    m_->RunImport();

    EXPECT_EQ(Int("SELECT COUNT(*) FROM TEXTE"), 5);
    auto formatted = [&](const std::string& name) {
        return Text("SELECT TEXTFORMATIERT FROM TEXTE WHERE BEZEICHNUNG = '" + name + "'");
    };
    EXPECT_NE(formatted("rtf").find("<B>Welt</B>"), std::string::npos) << formatted("rtf");
    EXPECT_EQ(formatted("html"), "<p>x</p><html><body>Hi</body></html>");
    const std::string plain = formatted("plain");
    // Plain text becomes one Normal paragraph per line, with an empty line as &nbsp;. Characters
    // outside letters and digits become hexadecimal references, such as the colon as &#X3a;.
    EXPECT_NE(plain.find("<p class=Normal>zwei W&#Xf6;rter</p>\r\n<p class=Normal>&nbsp;</p>\r\n"
                         "<p class=Normal>Preis&#X3a; 5 &#X80;</p>"),
              std::string::npos)
        << plain;
    EXPECT_EQ(formatted("kaputt"), "{\\rtf1 \\'zz}");
    EXPECT_EQ(Int("SELECT COUNT(*) FROM TEXTE WHERE BEZEICHNUNG = 'leer' AND TEXTFORMATIERT IS NULL"), 1);
    // A null public flag makes the text private ("J"). The public rtf row gets "N" and a use count
    // of 0.
    EXPECT_EQ(Text("SELECT PRIVAT FROM TEXTE WHERE BEZEICHNUNG = 'plain'"), "J");
    EXPECT_EQ(Text("SELECT PRIVAT || VERWENDET || TEXTUNFORMATIERT FROM TEXTE WHERE BEZEICHNUNG = 'rtf'"),
              "N0roh");
}

TEST_F(SmallStepsTest, TasksWithOwnersTimesAndLinks) {
    // The address number is stored padded to eight places, and the task row's customer "17" must
    // still find it.
    db_->Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (10, '      17', 'K')");
    TLinkList contacts;
    contacts.PutLink("5", 55);
    m_->SetLnkContacts(&contacts);
    TParadoxWriter w =
        OldTableWriter("Aufgaben.DB", OldTasksLayout(),
                       {"LfdNr", "Nr", "Name", "Datum", "Zeit", "Prioritaet", "Dauer", "Status", "Betreff",
                        "Mitarbeiter", "Privat", "LfdNrKontakt", "AngelegtVon", "Bemerkung", "AP"});
    w.SetKeyFields(1).SetPassword(kPassword);
    const Variant day = Variant::FromDateTime(EncodeDate(2007, 6, 1));
    auto row = [&](int nr, Variant kunde, Variant zeit, const char* owner, const char* creator,
                   Variant status, Variant kontakt = N) {
        w.Append({Variant(nr), kunde, Variant("Name"), day, zeit, Variant("c"), Variant(30), status,
                  Variant("Aufgabe " + std::to_string(nr)), Variant(owner), Variant("j"), kontakt,
                  Variant(creator), Variant("Notiz"), Variant("Herr Maier")});
    };
    row(1, Variant("17"), Variant("9:05"), "TOM", "EVA", N, Variant(5));
    row(2, N, N, "", "EVA", Variant("e"));
    // Rows 3 to 5 are dropped because the owner or the creator matches no imported user exactly.
    // Row 2's empty owner is allowed.
    row(3, N, N, "tom", "EVA", N); // owner differs in letter case: not an imported user
    row(4, N, N, "XYZ", "EVA", N);
    row(5, N, N, "TOM", "eva", N);
    w.Write(dataDir_);
    m_->IgnoreTask = false;
    m_->RunImport();

    EXPECT_EQ(Int("SELECT COUNT(*) FROM EVENTDETAILS"), 2);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM EVENTITEMS I JOIN EVENTDETAILS D ON D.EVENTID = I.EVENTID"), 2);
    // Each event gets a 36-character id.
    EXPECT_EQ(Int("SELECT MIN(CHAR_LENGTH(EVENTID)) FROM EVENTDETAILS"), 36);
    const std::string one = " FROM EVENTDETAILS WHERE SUBJECT = 'Aufgabe 1'";
    // For task 1: start 09:05:00, owner TOM, creator EVA, null status as "nb", priority "c" as 3,
    // "j" as private T, kind 1.
    EXPECT_EQ(
        Text("SELECT STARTTIME || OWNEDBY || CREATEDBY || STATUS || PRIORITY || PRIVATE || EVENTKIND" + one),
        "09:05:00TOMEVAnb3T1");
    // 9:05 is 9 × 60 + 5 = 545 minutes after midnight on the task's day.
    EXPECT_EQ(Text("SELECT DATEDIFF(MINUTE FROM TIMESTAMP '2007-06-01 00:00' TO STARTDATETIME)" + one),
              "545");
    const std::string two = " FROM EVENTDETAILS WHERE SUBJECT = 'Aufgabe 2'";
    EXPECT_EQ(Text("SELECT COALESCE(STARTTIME, '-') || COALESCE(OWNEDBY, '-') || STATUS" + two), "--e");
    // Without a time, the start falls at midnight of the task's day.
    EXPECT_EQ(Text("SELECT CAST(STARTDATETIME AS VARCHAR(30))" + two), "2007-06-01 00:00:00.0000");
    const std::string links = "SELECT LIST(ZIELTYP || ':' || ZIELLFDNR) FROM (SELECT ZIELTYP, ZIELLFDNR FROM "
                              "AUFGABENZUORD WHERE AUFGABENLFDNR = (SELECT LFDNR" +
                              one + ") ORDER BY ZIELTYP)";
    // Task 1 is linked to address 10 (type 10) and to the contact that old number 5 maps to, 55
    // (type 50).
    EXPECT_EQ(Text(links), "10:10,50:55");
    EXPECT_NE(m_->LnkTasks.GetLink("1"), 0);
    EXPECT_EQ(m_->Counter(TImportCounter::imcTask), 2);
}

TEST_F(SmallStepsTest, MailRulesPerUserEveryActionAndUnresolvableFolders) {
    TParadoxWriter w = OldTableWriter("MailRegeln.DB", OldMailRulesLayout());
    w.SetPassword(kPassword);
    struct Rule {
        const char* feld;
        const char* wert;
        int user;
        const char* aktion1;
        const char* aktion2;
        // expected: user's position, action, argument, key, value, header flag
        int pos, action;
        const char* argument;
        int key;
        const char* value;
        const char* header;
    } rules[] = {
        {"Betreff", "Rechnung", 1, "MOVE_TO", "Posteingang\\Rechnungen", 1, 1, "<folder>", 5, "Rechnung",
         "J"},
        {"Prioritaet", "C", 2, "delete", "weg", 1, 3, "", 6, "3", "J"},
        {"Vertraulichkeit", "d", 9, "DELETE", "", 0, 0, "", 0, "", ""}, // user not imported: skipped
        {"Text", "Angebot", 1, "DO_TRASH", "x", 2, 2, "", 256, "Angebot", "N"},
        {"Quatsch", "q", 1, "PUBLISH", "", 3, 4, "", 0, "q", "J"},
        {"Von", "a@b", 1, "NOT_PUBLISH", "arg", 4, 5, "arg", 1, "a@b", "J"},
        {"An", "c@d", 2, "AUTORESPOND", "Danke", 2, 6, "Danke", 2, "c@d", "J"},
        {"Anlagen", "*.exe", 2, "MK_FOLLOW", "3", 3, 7, "3", 257, "*.exe", "N"},
        {"CC", "e@f", 2, "SONSTWAS", "frei", 4, 0, "frei", 3, "e@f", "J"},
        {"BCC", "g@h", 1, "MOVE_TO", "Nirgendwo", 5, 0, "", 4, "g@h", "J"},
    };
    for (const Rule& r : rules)
        w.Append({Variant(r.feld), Variant(r.wert), Variant(r.user), Variant(r.aktion1), Variant(r.aktion2)});
    w.Write(mailDir_);
    m_->IgnoreMailRules = false;
    m_->RunImport();

    const std::string folder = std::to_string(
        Int("SELECT LFDNR FROM MAILBAUM WHERE BEZEICHNUNG = 'Rechnungen' AND VATERLFDNR = 7 AND "
            "BENUTZERLFDNR IS NOT NULL"));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILREGELN"), 9);
    // n counts imported rules only, matching the numbering in the rules' names.
    int n = 0;
    for (const Rule& r : rules) {
        if (r.pos == 0)
            continue;
        ++n;
        SCOPED_TRACE(r.feld);
        const std::string rule =
            "(SELECT LFDNR FROM MAILREGELN WHERE BEZEICHNUNG = 'Mailregel " + std::to_string(n) + "')";
        EXPECT_EQ(Text("SELECT B.KUERZEL FROM MAILREGELN R JOIN BENUTZER B ON B.LFDNR = R.BENUTZERLFDNR "
                       "WHERE R.LFDNR = " +
                       rule),
                  r.user == 1 ? "EVA" : "TOM");
        EXPECT_EQ(Text("SELECT POS || ';' || AKTION1 || ';' || HEADERFLAG || AUSSPRUNG FROM MAILREGELN WHERE "
                       "LFDNR = " +
                       rule),
                  std::to_string(r.pos) + ";" + std::to_string(r.action) + ";" + r.header + "J");
        EXPECT_EQ(Text("SELECT AKTION2 FROM MAILREGELN WHERE LFDNR = " + rule),
                  std::string(r.argument) == "<folder>" ? folder : r.argument);
        // Each rule gets one filter row at position 1, joined with "U". Its value is taken from
        // the old value, so priority "C" becomes "3".
        EXPECT_EQ(Text("SELECT SCHLUESSEL || ';' || WERT || ';' || POS || VERKNUEPFUNG FROM MAILREGELFLT "
                       "WHERE REGELLFDNR = " +
                       rule),
                  std::to_string(r.key) + ";" + r.value + ";1U");
    }
}

TEST_F(SmallStepsTest, MissingTargetTablesAreReportedAndTheRunGoesOn) {
    // The rule filters, the text blocks and the salutations lose their target tables, while
    // MAILREGELN stays.
    db_->Exec("DROP TABLE MAILREGELFLT");
    db_->Exec("DROP TABLE TEXTEZUORD");
    db_->Exec("DROP TABLE TEXTE");
    db_->Exec("DROP TABLE BRANREDE");
    TParadoxWriter rules = OldTableWriter("MailRegeln.DB", OldMailRulesLayout());
    rules.SetPassword(kPassword);
    rules.Append({Variant("Von"), Variant("x"), Variant(1), Variant("DELETE"), N});
    rules.Write(mailDir_);
    m_->IgnoreMailRules = m_->IgnoreBPlates = m_->IgnoreSalut = false;
    std::vector<std::string> keys;
    m_->OnKeyProgress = [&](const std::string& k) {
        keys.push_back(k);
    };
    // The run must finish without throwing although three steps meet missing tables.
    m_->RunImport();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Zieltabelle nicht gefunden!"), 2);
    // No rule row is written when its filter table is missing.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM MAILREGELN"), 0);
}

} // namespace
} // namespace zbpv::test
