/*
 * Integration tests of the e-mail import. The fixture writes password-protected old mail tables,
 * one test-chosen row per mail, then runs the import and reads EMAILS, EMAILSZUORD and MAILBAUM
 * back. Each mail's subject is set to its old number, so Col and Key find the imported row for an
 * old number. The cases cover folder mapping with its log notes, customer, contact and task links,
 * and body conversion. They also cover header and address rewriting, and the second pass that
 * resolves reply and forward numbers across tables. The last cases are large runs that cross the
 * writer's flush, in batch mode and row by row.
 */
#include "tests/mailimport_it/fixture.h"

#include "support/ansi.h"
#include "tests/invoicing_it/target_contents.h"

namespace zbpv::test {
namespace {

const char* const kPassword = "Postfach2";

// One row of an old mail table; what a test leaves out is empty.
struct TMailRow {
    // Benutzer defaults to user 1, whom SetUp writes; a field left as an empty Variant is written
    // empty.
    int LfdNr = 0;
    Variant Benutzer = Variant(1);
    std::string Ordner = "Posteingang";
    Variant Betreff;
    Variant Von, An, Kopfzeilen, Text, Format, AdressNr, Prioritaet, Vertraulichkeit;
    Variant Ursprung, Antwort, Weiterleitung, Umleitung;
    Variant SpeichInOrdner, Anlagen, Oeffentlich, Aufgabe, Kontakt;
};

class EMailsTest : public MailImportTest {
protected:
    void SetUp() override {
        MailImportTest::SetUp();
        if (IsSkipped())
            return;
        // Target keys start above 1000, so they cannot clash with the small LFDNR values that the
        // tests insert themselves, such as 10, 11, 12 and 30.
        db_->Exec("SET GENERATOR GEN_LFDNR TO 1000");
        // The source tables are written with kPassword, so the import must be given the same
        // password to open them.
        m_->SourcePassword = kPassword;
        // These five import parts are switched off, so the run touches only users, folders and
        // mails.
        m_->IgnoreAccounts = m_->IgnoreMailRules = m_->IgnoreTask = m_->IgnoreBPlates = m_->IgnoreSalut =
            true;
        // Keeps the total announced for the e-mail counter, so a test can compare it with the rows
        // really written.
        m_->OnMaxProgress = [this](TImportCounter c, int n) {
            if (c == TImportCounter::imcEMail)
                total_ = n;
        };
        WriteUsers({{"EVA", Variant(1)}, {"TOM", Variant(2)}});
    }

    // A protected mail table; without `withUmleitung` it lacks the field LfdNrUmleitung, as older ones do.
    void WriteMails(const std::string& file, const std::vector<TMailRow>& rows, bool withUmleitung = true) {
        // Each field with its value in a row; the layout comes from the names.
        auto valuesOf = [&](const TMailRow& r) {
            // This list fixes both the field order of the table and the order of each row's
            // values, so names and values always line up.
            std::vector<std::pair<std::string_view, Variant>> v = {{"LfdNr", Variant(r.LfdNr)},
                                                                   {"Benutzer", r.Benutzer},
                                                                   {"Ordner", Variant(Utf8ToAnsi(r.Ordner))},
                                                                   {"Betreff", r.Betreff},
                                                                   {"Von", r.Von},
                                                                   {"An", r.An},
                                                                   {"Kopfzeilen", r.Kopfzeilen},
                                                                   {"Text", r.Text},
                                                                   {"Format", r.Format},
                                                                   {"AdressNr", r.AdressNr},
                                                                   {"Prioritaet", r.Prioritaet},
                                                                   {"Vertraulichkeit", r.Vertraulichkeit},
                                                                   {"LfdNrUrsprung", r.Ursprung},
                                                                   {"LfdNrAntwort", r.Antwort},
                                                                   {"LfdNrWeiterleitung", r.Weiterleitung},
                                                                   {"LfdNrUmleitung", r.Umleitung},
                                                                   {"SpeichInOrdner", r.SpeichInOrdner},
                                                                   {"Anlagen", r.Anlagen},
                                                                   {"Oeffentlich", r.Oeffentlich},
                                                                   {"LfdNrAufgabe", r.Aufgabe},
                                                                   {"LfdNrKontakt", r.Kontakt}};
            // Dropping the field from every row, including the empty one that yields the names,
            // keeps the header and the values aligned.
            if (!withUmleitung)
                std::erase_if(v, [](const auto& f) { return f.first == "LfdNrUmleitung"; });
            return v;
        };
        std::vector<std::string_view> fields;
        // An empty row serves only to give the field names in order.
        for (const auto& f : valuesOf(TMailRow{}))
            fields.push_back(f.first);
        TParadoxWriter w = OldTableWriter(file, OldMailLayout(), fields);
        // The key is on the first field, there is a secondary index over Ordner, Benutzer and Von,
        // and the table is protected by the password.
        w.SetKeyFields(1).AddIndex("SortVon", {"Ordner", "Benutzer", "Von"}).SetPassword(kPassword);
        for (const TMailRow& r : rows) {
            std::vector<Variant> values;
            for (auto& f : valuesOf(r))
                values.push_back(std::move(f.second));
            w.Append(values);
        }
        w.Write(mailDir_);
    }

    // The e-mail of an old number (by its subject, which the tests set to the number).
    std::string Col(int oldNr, const std::string& column) {
        // The subject equals the old number, so the lookup hits exactly one row; `column` may be
        // any SQL expression over EMAILS.
        return Text("SELECT " + column + " FROM EMAILS WHERE BETREFF = '" + std::to_string(oldNr) + "'");
    }
    std::int64_t Key(int oldNr) {
        return Int("SELECT LFDNR FROM EMAILS WHERE BETREFF = '" + std::to_string(oldNr) + "'");
    }

    // Stays -1 until OnMaxProgress reports the e-mail total.
    int total_ = -1;
};

TMailRow Numbered(int nr, std::string folder = "Posteingang") {
    TMailRow r;
    r.LfdNr = nr;
    r.Ordner = std::move(folder);
    // Setting the subject to the number is what lets Col and Key find the mail after import.
    r.Betreff = Variant(std::to_string(nr));
    return r;
}

TEST_F(EMailsTest, FoldersPerTableWithArchivesMarkerRowsAndTotals) {
    // The two archive tables are imported only when this is set.
    m_->ImportMailArchive = true;
    // Marker rows, whatever their case, must be skipped and not counted.
    TMailRow marker = Numbered(9, "Neue DS-Nr - Dieser Datensatz darf nicht gelöscht werden!");
    TMailRow markerUpper = Numbered(8, "NEUE DS-NR - DIESER DATENSATZ DARF NICHT GELÖSCHT WERDEN!");
    TMailRow hidden = Numbered(7, "\\\\hidden");
    TMailRow stranger = Numbered(6, "Posteingang");
    stranger.Benutzer = Variant(5); // not imported
    TMailRow saveIn = Numbered(4, "Posteingang\\Kunden");
    saveIn.SpeichInOrdner = Variant("Unbekannt");
    WriteMails("MailEingang.DB",
               {Numbered(1, "Nirgends"), Numbered(2, "Posteingang\\Kunden"),
                Numbered(3, "Private Ordner\\Posteingang"), saveIn, stranger, hidden, markerUpper, marker});
    WriteMails("MailGesendet.DB", {Numbered(11, "Nirgends")});
    WriteMails("MailAusgang.DB", {Numbered(21, "")});
    WriteMails("MailGesendetArchiv.DB", {Numbered(31, "Archiv\\Alt"), Numbered(32, "Gesendet\\2006")});
    WriteMails("MailEingangArchiv.DB", {Numbered(41, "Weg")});
    m_->RunImport();

    // Nine mails: 1 to 4 of the inbox table, one each of the sent and outbox tables, two of the
    // sent archive and one of the inbox archive. The user-5 row, the hidden folder and both
    // markers are left out.
    EXPECT_EQ(total_, 9);
    EXPECT_EQ(m_->Counter(TImportCounter::imcEMail), 9);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILS"), 9);
    // Kunden is created below folder 7, the inbox, and 2006 below folder 3, the sent folder.
    const std::int64_t kunden =
        Int("SELECT LFDNR FROM MAILBAUM WHERE BEZEICHNUNG = 'Kunden' AND VATERLFDNR = 7");
    const std::int64_t y2006 =
        Int("SELECT LFDNR FROM MAILBAUM WHERE BEZEICHNUNG = '2006' AND VATERLFDNR = 3");
    struct Case {
        int nr;
        std::int64_t folder;
    } cases[] = {{1, 7}, {2, kunden}, {3, 7}, {4, kunden}, {11, 3}, {21, 6}, {31, 3}, {32, y2006}, {41, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nr);
        EXPECT_EQ(Col(c.nr, "ORDNERLFDNR"), std::to_string(c.folder));
        EXPECT_EQ(Col(c.nr, "STAMMLFDNR"), "1");
    }
    // An unknown save-in folder leaves SPEICHERNINORDNER empty and is noted in the log instead.
    EXPECT_EQ(Col(4, "SPEICHERNINORDNER"), "");
    const std::string log = ReadLog();
    EXPECT_NE(log.find("Hinweis: MailGesendetArchiv.DB 31: Ordner \"Archiv\\Alt\" nicht gefunden"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Hinweis: MailEingangArchiv.DB 41: Ordner \"Weg\""), std::string::npos);
    EXPECT_NE(log.find("MailEingang.DB 4: Ordner \"Unbekannt\" zum Speichern nicht gefunden"),
              std::string::npos);
    EXPECT_EQ(log.find(" 1: Ordner"), std::string::npos); // the inbox has its default folder
    // The log check passes over the notes.
    EXPECT_EQ(m_->CheckLogfile(), TdmMailImport::TLogCheck::Checked);
}

TEST_F(EMailsTest, CustomerContactAndTaskLinks) {
    // Customer numbers are stored padded to eight characters; address 12 has type L rather than K.
    db_->Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (10, '    1001', 'K')");
    db_->Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (11, 'ab12', 'K')");
    db_->Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (12, '    2002', 'L')");
    db_->Exec("INSERT INTO EVENTDETAILS (LFDNR, EVENTID) VALUES (30, 'E1')");
    TLinkList contacts;
    // The contact link list is handed in from outside and maps 77 to 50, while the module's own
    // task list maps 88 to event 30.
    contacts.PutLink("77", 50);
    m_->SetLnkContacts(&contacts);
    m_->LnkTasks.PutLink("88", 30);
    struct Case {
        const char* adressNr;
        std::int64_t customer;
    } cases[] = {{"1001", 10}, {"  1001", 10}, {"AB12", 11}, {"ab12", 11}, {"2002", 0}, {"999", 0}, {"", 0}};
    std::vector<TMailRow> rows;
    int nr = 1;
    for (const Case& c : cases) {
        TMailRow r = Numbered(nr++);
        r.AdressNr = Variant(c.adressNr);
        rows.push_back(r);
    }
    TMailRow linked = Numbered(nr);
    linked.Kontakt = Variant(77);
    linked.Aufgabe = Variant(88);
    TMailRow unknown = Numbered(nr + 1);
    unknown.Kontakt = Variant(78);
    unknown.Aufgabe = Variant(89);
    rows.push_back(linked);
    rows.push_back(unknown);
    WriteMails("MailEingang.DB", rows);
    m_->RunImport();

    nr = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adressNr);
        const std::string where =
            " FROM EMAILSZUORD WHERE ZIELTYP = 10 AND EMAILSLFDNR = " + std::to_string(Key(nr));
        EXPECT_EQ(Int("SELECT COALESCE(MAX(ZIELLFDNR), 0)" + where), c.customer);
        // ADRESSENFLAG is J exactly when a customer link was made.
        EXPECT_EQ(Col(nr, "ADRESSENFLAG"), c.customer ? "J" : "N");
        ++nr;
    }
    const std::string of = " FROM EMAILSZUORD WHERE EMAILSLFDNR = " + std::to_string(Key(nr));
    // Contact links use target type 50 and task links type 30.
    EXPECT_EQ(Int("SELECT ZIELLFDNR" + of + " AND ZIELTYP = 50"), 50);
    EXPECT_EQ(Int("SELECT ZIELLFDNR" + of + " AND ZIELTYP = 30"), 30);
    // Numbers missing from both link lists produce no link rows at all.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILSZUORD WHERE EMAILSLFDNR = " + std::to_string(Key(nr + 1))), 0);
}

TEST_F(EMailsTest, BodiesAreConvertedAndARejectedOneIsKeptAndLogged) {
    // In order, the seven cases show these outcomes. RTF becomes HTML with a plain-text
    // alternative. Blank RTF becomes TXT with both bodies null. RTF that cannot be converted keeps
    // format RTF and its text, and is logged. RTF text without an RTF header is wrapped in an HTML
    // paragraph with the colon escaped. HTML is cut to its body, with a text alternative only from
    // the inbox table. Plain text passes through unchanged.
    struct Case {
        int nr;
        const char* file;
        const char* format;
        const char* text;
        const char* storedFormat;
        const char* bodyPart; // in TEXT ("" : TEXT is null)
        const char* altPart;  // in TEXTALTERN ("" : null)
    } cases[] = {
        {1, "MailEingang.DB", "RTF", "{\\rtf1\\ansi Guten {\\b Tag}}", "HTM", "<B>Tag</B>", "Guten Tag"},
        {2, "MailEingang.DB", "rtf", "  \r\n", "TXT", "", ""},
        {3, "MailEingang.DB", "RTF", "{\\rtf1 Kaputt \\'zz}", "RTF", "Kaputt \\'zz", ""},
        {4, "MailEingang.DB", "RTF", "Nur Text: 5 EUR", "HTM", "<p class=Normal>Nur Text&#X3a; 5 EUR</p>",
         "Nur Text: 5 EUR"},
        {5, "MailEingang.DB", "HTM", "<html><body><p>Hallo</p></body></html>", "HTM", "<p>Hallo</p>",
         "Hallo"},
        {6, "MailAusgang.DB", "HTM", "<html><body><p>Raus</p></body></html>", "HTM", "Raus", ""},
        {7, "MailEingang.DB", "TXT", "schlicht", "TXT", "schlicht", ""},
    };
    std::vector<TMailRow> inbox, outbox;
    for (const Case& c : cases) {
        // Outbox mails go into the outbox table under its own default folder.
        TMailRow r = Numbered(c.nr, std::string(c.file) == "MailAusgang.DB" ? "Postausgang" : "Posteingang");
        r.Format = Variant(c.format);
        r.Text = Variant(c.text);
        (std::string(c.file) == "MailAusgang.DB" ? outbox : inbox).push_back(r);
    }
    WriteMails("MailEingang.DB", inbox);
    WriteMails("MailAusgang.DB", outbox);
    m_->RunImport();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.nr);
        EXPECT_EQ(Col(c.nr, "FORMAT"), c.storedFormat);
        const std::string body = Col(c.nr, "TEXT"), alt = Col(c.nr, "TEXTALTERN");
        // An empty expected part means the column must be null, not an empty string.
        if (*c.bodyPart)
            EXPECT_NE(body.find(c.bodyPart), std::string::npos) << body;
        else
            EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILS WHERE TEXT IS NULL AND BETREFF = '" +
                          std::to_string(c.nr) + "'"),
                      1);
        if (*c.altPart)
            EXPECT_NE(alt.find(c.altPart), std::string::npos) << alt;
        else
            EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILS WHERE TEXTALTERN IS NULL AND BETREFF = '" +
                          std::to_string(c.nr) + "'"),
                      1);
    }
    // Only the failed RTF conversion is noted in the log.
    EXPECT_NE(ReadLog().find("Hinweis: MailEingang.DB 3: Text nicht umgewandelt"), std::string::npos)
        << ReadLog();
}

TEST_F(EMailsTest, HeadersAddressesSubjectAndCodes) {
    TMailRow r = Numbered(1);
    // The leading spaces and the \xA0 character are dropped and the first letter is upper-cased,
    // giving Angebot.
    r.Betreff = Variant("  \xA0 angebot");
    // Old headers are Name=Value lines. They must become Name: Value with folded continuation
    // lines kept, and the Message-Id is taken out without its brackets.
    r.Kopfzeilen = Variant("Message-Id=<abc.123@example.com>\r\nReceived=from a\r\n\tby b\r\nX-Prio=1");
    // The display name must move into parentheses after the address, ß in the local part must
    // become ss, and the domain must be stored in its punycode form.
    r.Von = Variant(Utf8ToAnsi("\"Groß, Hans\" <hans.groß@bücher.example>"));
    // Empty <> entries must be dropped, a display name must become a parenthesised suffix, and the
    // group team: must be flattened into its members, all joined by a semicolon and a space.
    r.An = Variant("a@example.com; <>; Eva <eva@example.com>\r\nteam: x@example.com, y@example.com;");
    r.Prioritaet = Variant("a");
    r.Vertraulichkeit = Variant("d");
    r.Anlagen = Variant("   ");
    r.Oeffentlich = Variant(1);
    TMailRow plain = Numbered(2);
    plain.Prioritaet = Variant("B");
    plain.Vertraulichkeit = Variant("A");
    plain.Kopfzeilen = Variant("Message-Id=<>");
    plain.Anlagen = Variant("rechnung.pdf");
    WriteMails("MailEingang.DB", {r, plain});
    m_->RunImport();

    // Keys follow source order, so MIN(LFDNR) is mail 1, whose stored subject must read Angebot.
    EXPECT_EQ(Text("SELECT BETREFF FROM EMAILS WHERE LFDNR = " +
                   std::to_string(Int("SELECT MIN(LFDNR) FROM EMAILS"))),
              "Angebot");
    const std::string where = " FROM EMAILS WHERE BETREFF = 'Angebot'";
    EXPECT_EQ(Text("SELECT KOPFZEILEN" + where),
              "Message-Id: <abc.123@example.com>\r\nReceived: from a\r\n\tby b\r\nX-Prio: 1");
    EXPECT_EQ(Text("SELECT MESSAGEID" + where), "abc.123@example.com");
    EXPECT_EQ(Text("SELECT VON" + where), "hans.gross@xn--bcher-kva.example (Gro\xDF, Hans)");
    EXPECT_EQ(Text("SELECT AN" + where),
              "a@example.com; eva@example.com (Eva); x@example.com; y@example.com");
    EXPECT_EQ(Text("SELECT SORTAN" + where),
              "a@example.com; eva@example.com (Eva); x@example.com; y@example.com");
    // Priority a gives 1 and confidentiality d gives 3. Oeffentlich 1 gives PRIVAT N, and an
    // attachment field of only blanks gives flag N and a null ANLAGEN.
    EXPECT_EQ(Text("SELECT PRIORITAET || VERTRAULICHKEIT || PRIVAT || ANLAGENFLAG || COALESCE(ANLAGEN, '-')" +
                   where),
              "13NN-");
    // In the second mail, B gives 2 and A gives 0. An empty Oeffentlich gives PRIVAT J, a named
    // attachment gives flag J, and an empty Message-Id gives null.
    EXPECT_EQ(Col(2, "PRIORITAET || VERTRAULICHKEIT || PRIVAT || ANLAGENFLAG || COALESCE(MESSAGEID, '-')"),
              "20JJ-");
}

TEST_F(EMailsTest, SecondPassResolvesAcrossTablesAndLogsWhatIsMissing) {
    m_->ImportMailArchive = true;
    TMailRow question = Numbered(1);
    question.Antwort = Variant(12);      // forward: a reply in the sent table
    question.Weiterleitung = Variant(0); // none
    TMailRow stranger = Numbered(2);
    stranger.Benutzer = Variant(5); // not imported
    TMailRow reply = Numbered(12, "Gesendet");
    reply.Ursprung = Variant(1);
    reply.Antwort = Variant(2);        // a mail of a user not imported
    reply.Weiterleitung = Variant(31); // in the archive
    TMailRow archived = Numbered(31, "Gesendet");
    archived.Umleitung = Variant(12); // the archive table has no such field: never read
    WriteMails("MailEingang.DB", {question, stranger});
    WriteMails("MailGesendet.DB", {reply});
    WriteMails("MailGesendetArchiv.DB", {archived}, false);
    m_->RunImport();

    // Numbers are resolved after every table is written, so a link into a later table, here 12 in
    // the sent table, is found.
    EXPECT_EQ(Col(1, "LFDNRANTWORT"), std::to_string(Key(12)));
    // A zero number means no link, and the column stays null.
    EXPECT_EQ(Col(1, "COALESCE(LFDNRWEITERLEITUNG, 0)"), "0");
    EXPECT_EQ(Col(12, "LFDNRURSPRUNG"), std::to_string(Key(1)));
    // A link to a mail that was not imported stays null and becomes a log entry.
    EXPECT_EQ(Col(12, "COALESCE(LFDNRANTWORT, 0)"), "0");
    EXPECT_EQ(Col(12, "LFDNRWEITERLEITUNG"), std::to_string(Key(31)));
    // The archive table lacks LfdNrUmleitung, so the value set on mail 31 was never read.
    EXPECT_EQ(Col(31, "COALESCE(LFDNRUMLEITUNG, 0)"), "0");
    // Every number looked up counts, found or not.
    EXPECT_EQ(m_->Counter(TImportCounter::imcEMail2), 4);
    const std::string log = ReadLog();
    // The entry lays out the padded table name, the old number, the padded field name and the
    // missing number, as the log check reads them.
    const std::string entry =
        "MailGesendet.DB" + std::string(18, ' ') + "12   LfdNrAntwort" + std::string(21, ' ') + "2";
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    // The log's header block takes six line ends and this single entry the seventh.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7) << log; // one entry
}

TEST_F(EMailsTest, ManyMailsKeepSourceOrderAndEveryLinkBeyondTheConversionQueue) {
    db_->Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (10, '    1001', 'K')");
    std::vector<TMailRow> rows;
    // 150 mails alternate RTF and HTML bodies, and each is linked to customer number 1001.
    for (int nr = 1; nr <= 150; ++nr) {
        TMailRow r = Numbered(nr);
        r.AdressNr = Variant("1001");
        r.Format = Variant(nr % 2 ? "RTF" : "HTM");
        r.Text = Variant(nr % 2 ? "{\\rtf1 Mail " + std::to_string(nr) + "}"
                                : "<p>Mail " + std::to_string(nr) + "</p>");
        rows.push_back(r);
    }
    WriteMails("MailEingang.DB", rows);
    m_->RunImport();
    // Each of the 150 mails got its customer link.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILSZUORD WHERE ZIELTYP = 10 AND ZIELLFDNR = 10"), 150);
    // Keys are drawn in source order, and each mail has its own body.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILS A JOIN EMAILS B ON B.LFDNR > A.LFDNR "
                  "WHERE CAST(B.BETREFF AS INTEGER) < CAST(A.BETREFF AS INTEGER)"),
              0);
    // Each text alternative must equal Mail plus the mail's own number, which shows that no body
    // was swapped between mails.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILS WHERE TEXTALTERN = 'Mail ' || BETREFF"), 150);
}

// 260 mails cross the writer's flush after 250 rows: the mails on both sides of it keep their links,
// one mail the database refuses goes to the report (its links with it) while the rest are written,
// and a run that writes in batches leaves the same rows as one that writes row by row.
TEST_F(EMailsTest, MailsAroundABufferFlushBatchedOrRowByRow) {
    std::vector<TMailRow> rows;
    for (int nr = 1; nr <= 260; ++nr) {
        TMailRow r = Numbered(nr);
        // Mails 100, 250 and 251 carry all three links; 250 and 251 sit on either side of the
        // flush after row 250.
        if (nr == 100 || nr == 250 || nr == 251) {
            r.AdressNr = Variant("1001");
            r.Kontakt = Variant(77);
            r.Aufgabe = Variant(88);
        }
        // Formats cycle by number modulo 3: 0 gives RTF, 1 gives HTM and 2 gives TXT.
        r.Format = Variant(nr % 3 == 0 ? "RTF" : nr % 3 == 1 ? "HTM" : "TXT");
        r.Text = Variant(nr % 3 == 0   ? "{\\rtf1 Mail {\\b " + std::to_string(nr) + "}}"
                         : nr % 3 == 1 ? "<p>Mail " + std::to_string(nr) + "</p>"
                                       : "Mail " + std::to_string(nr));
        if (nr == 7 || nr == 251) // longer than a batch carries inside its message
            r.Text = Variant(std::string(40000, 'x'));
        // Each mail answers the one before, so refusing one mail breaks exactly one reply link,
        // the one pointing at it.
        if (nr > 1)
            r.Antwort = Variant(nr - 1);
        rows.push_back(r);
    }
    WriteMails("MailEingang.DB", rows);
    // Taken once, one minute before both runs, and handed with each run's connection to Contents.
    const TDateTime start = Now() - 1.0 / 24 / 60;

    std::map<std::string, std::vector<std::string>> contents[2];
    for (int batched = 0; batched < 2; ++batched) {
        SCOPED_TRACE(batched ? "batched" : "row by row");
        // A fresh target database for each mode, so both runs start from the same state.
        db_ = std::make_unique<FbTempDb>(FbTempDb::Schema::Target);
        db_->Exec("SET GENERATOR GEN_LFDNR TO 1000");
        db_->Exec("INSERT INTO ADRESSEN (LFDNR, NR, ART) VALUES (10, '    1001', 'K')");
        db_->Exec("INSERT INTO EVENTDETAILS (LFDNR, EVENTID) VALUES (30, 'E1')");
        // The trigger makes the database refuse mail 100 by raising E_ABGELEHNT.
        db_->Exec("CREATE EXCEPTION E_ABGELEHNT 'abgelehnt'");
        db_->Exec("CREATE TRIGGER T_ABLEHNEN FOR EMAILS BEFORE INSERT AS BEGIN IF (NEW.BETREFF = '100') "
                  "THEN EXCEPTION E_ABGELEHNT; END");
        m_ = NewModule();
        m_->SourcePassword = kPassword;
        m_->IgnoreAccounts = m_->IgnoreMailRules = m_->IgnoreTask = m_->IgnoreBPlates = m_->IgnoreSalut =
            true;
        // The batch mode is the only difference between the two runs.
        m_->Connection().BatchMode = batched ? TBatchMode::Always : TBatchMode::Never;
        TLinkList contacts;
        contacts.PutLink("77", 50);
        m_->SetLnkContacts(&contacts);
        m_->LnkTasks.PutLink("88", 30);
        std::vector<std::string> refused;
        // The message is dropped when it holds the trigger's text, so any other error would show
        // up in the comparison below.
        m_->OnRefused = [&](const std::string& table, const std::string& key, const std::string& message) {
            refused.push_back(table + " " + key +
                              (message.find("abgelehnt") != std::string::npos ? "" : message));
        };
        m_->RunImport();

        // Exactly one refusal: mail 100 of the inbox table.
        EXPECT_EQ(refused, std::vector<std::string>{"EMAILS MailEingang.DB 100"});
        // 259 rows: every mail except the refused one.
        EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILS"), 259);
        EXPECT_EQ(m_->Counter(TImportCounter::imcEMail), 259);
        for (int nr : {250, 251}) {
            SCOPED_TRACE(nr);
            EXPECT_EQ(
                Text("SELECT LIST(ZIELTYP || ':' || ZIELLFDNR, ' ') FROM (SELECT ZIELTYP, ZIELLFDNR FROM "
                     "EMAILSZUORD WHERE EMAILSLFDNR = " +
                     std::to_string(Key(nr)) + " ORDER BY ZIELTYP)"),
                "10:10 30:30 50:50");
        }
        // Six link rows: three each for 250 and 251; the links of the refused mail 100 went with
        // it.
        EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILSZUORD"), 6);
        // The 40000-character body of mail 251 is stored whole.
        EXPECT_EQ(Col(251, "CHAR_LENGTH(TEXT)"), "40000");
        // Keys ascend in source order; the reply chain skips only the refused mail.
        EXPECT_EQ(Int("SELECT COUNT(*) FROM EMAILS A JOIN EMAILS B ON B.LFDNR > A.LFDNR "
                      "WHERE CAST(B.BETREFF AS INTEGER) < CAST(A.BETREFF AS INTEGER)"),
                  0);
        // Mail 101 answered the refused mail 100, so its link is null, while 102 still links to
        // 101.
        EXPECT_EQ(Col(101, "COALESCE(LFDNRANTWORT, 0)"), "0");
        EXPECT_EQ(Col(102, "LFDNRANTWORT"), std::to_string(Key(101)));
        auto factory = db_->NewDbxFactory();
        contents[batched] = Contents(factory->Connection(), start);
    }
    // Both modes must leave the same EMAILS and EMAILSZUORD rows.
    EXPECT_EQ(contents[0]["EMAILS"].size(), 259u);
    for (const char* table : {"EMAILS", "EMAILSZUORD"})
        EXPECT_EQ(contents[0][table], contents[1][table]) << table;
}

} // namespace
} // namespace zbpv::test
