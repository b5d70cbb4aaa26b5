/*
 * Sets up the shared fixture for the mail-import integration tests: a temporary folder with a data
 * folder and a mail folder, a fresh target database, and a module wired to all three. Tests write
 * old Paradox tables with WriteUsers, WriteMailTable or the support writers, then call the module
 * and check the target through Int and Text or the log through ReadLog. The database must exist
 * before NewModule runs, because NewModule copies its connection parameters. Calling NewModule
 * again gives a module with fresh flags over the same folders and database.
 */
#pragma once
// A fresh target database, an old installation in a temporary folder written with the Paradox test
// writer, and a mail module connected to both.

#include "dbaccess/paradox/paradox_table.h"
#include "invoicing/paradox_source.h"
#include "mailimport/mail_import.h"
#include "tests/support/fb_temp_db.h"
#include "tests/support/old_mail_tables.h"
#include "tests/support/paradox_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zbpv::test {

// One row of the old user table. Only these four columns vary; WriteUsers fills the rest with
// fixed values. Nr is the number that a mail row's Benutzer column refers to.
struct TOldUser {
    std::string Kuerzel;
    Variant Nr;
    std::string Name = "Muster";
    int Oeffentlich = 1;
};

// One row of an old mail table. Benutzer is a Variant so that a row can carry no user number at
// all. Ordner is a backslash-separated folder path.
struct TOldMail {
    int LfdNr;
    Variant Benutzer;
    std::string Ordner;
};

class MailImportTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp at once, so db_ and m_ stay null; derived fixtures must check
    // IsSkipped before using them.
    void SetUp() override {
        if (!HaveSchema())
            GTEST_SKIP() << "no schema scripts";
        // The program folder (the log's default place) inside the test's folder.
        ::setenv("ZBPV_HOME", (dir_.Path() / "home").c_str(), 1);
        db_ = std::make_unique<FbTempDb>(FbTempDb::Schema::Target);
        dataDir_ = (dir_.Path() / "Daten").string();
        mailDir_ = (dir_.Path() / "MailDaten").string();
        std::filesystem::create_directories(dataDir_);
        std::filesystem::create_directories(mailDir_);
        m_ = NewModule();
    }

    void TearDown() override { ::unsetenv("ZBPV_HOME"); }

    // The log goes into the test's folder. The source folders are set on the Paradox side, and the
    // target parameters are set on the Firebird side.
    std::unique_ptr<TdmMailImport> NewModule() {
        auto m = std::make_unique<TdmMailImport>(opener_);
        m->LogfileName = (dir_.Path() / "Log.txt").string();
        m->PdxConnectionProp().SetDataDir(dataDir_);
        m->PdxConnectionProp().SetMailDir(mailDir_);
        TConnectionParams p = db_->Params();
        TFbdConnectionProp& fbd = m->FbdConnectionProp();
        // The four settings are grouped into one update. The module's connection only sees them
        // once ApplyConnection runs, as run_test checks.
        fbd.BeginUpdate();
        fbd.SetServer(p.ServerName);
        fbd.SetDatabaseName(p.DatabaseName);
        fbd.SetUsername(p.UserName);
        fbd.SetPassword(p.Password);
        fbd.EndUpdate();
        m->ApplyConnection(fbd);
        return m;
    }

    // Each user becomes one twelve-column row. The table goes to the data folder, while mail
    // tables go to the mail folder.
    void WriteUsers(const std::vector<TOldUser>& users) {
        TParadoxWriter w = test::OldUsersWriter();
        for (const TOldUser& u : users)
            w.Append({Variant(u.Kuerzel), u.Nr, Variant(u.Name), Variant("Eva"), Variant("Vertrieb"),
                      Variant("0711 1"), Variant(""), Variant("eva@example.com"), Variant("J"), Variant("N"),
                      Variant("geheim"), Variant(u.Oeffentlich)});
        w.Write(dataDir_);
    }

    void WriteMailTable(const std::string& file, const std::vector<TOldMail>& mails,
                        const std::string& folder = {}) {
        // Only the four named fields are written. LfdNr is the key, and every row gets the same
        // subject.
        TParadoxWriter w = OldTableWriter(file, OldMailLayout(), {"LfdNr", "Benutzer", "Ordner", "Betreff"});
        w.SetKeyFields(1);
        for (const TOldMail& mail : mails)
            w.Append({Variant(mail.LfdNr), mail.Benutzer, Variant(mail.Ordner), Variant("Betreff")});
        // An empty folder argument selects the mail folder; tests pass another folder to place a
        // table elsewhere.
        w.Write(folder.empty() ? mailDir_ : folder);
    }

    // Runs `body` with the module's connection open.
    template <class F> void Connected(F body) {
        m_->Connect();
        body();
        m_->Connection().CommitWork();
        m_->Disconnect();
    }

    // The import log as written (UTF-8).
    std::string ReadLog() {
        std::ifstream in(dir_.Path() / "Log.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // These query through the fixture's own connection to the database, not the module's, so they
    // see only committed work.
    std::int64_t Int(const std::string& sql) { return db_->QueryInt(sql); }
    std::string Text(const std::string& sql) { return db_->QueryText(sql); }

    // Declared first, so it is destroyed last, after the module and the database that live inside
    // it.
    TempDir dir_;
    std::unique_ptr<FbTempDb> db_;
    std::string dataDir_, mailDir_;
    TParadoxOpener opener_;
    std::unique_ptr<TdmMailImport> m_;
};

} // namespace zbpv::test
