/*
 * Gives tests a throwaway database. TempDir makes a unique directory and deletes it, with its
 * contents, when it is destroyed. FbTempDb creates a database file inside that directory, either
 * from the schema scripts or empty. Tests read results back through one checker connection, which
 * is opened lazily and shared by Exec, QueryInt and QueryText.
 */
#include "tests/support/fb_temp_db.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "dbaccess/fb_statement.h"
#include "dbaccess/sql_script.h"

namespace zbpv::test {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is kept in a mutable string
    // and its buffer is passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "zbpv-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path SourceSchemaFolder() {
    return std::filesystem::path(ZBPV_SOURCE_ROOT) / "schema";
}

bool HaveSchema() {
    return !SchemaScripts(SourceSchemaFolder()).empty();
}

FbTempDb::FbTempDb(Schema schema, bool forcedWrites) : path_((dir_.Path() / "target.fdb").string()) {
    TConnectionParams p = Params();
    p.ForcedWrites = forcedWrites;
    if (schema == Schema::Target) {
        CreateTargetDatabase(p, SourceSchemaFolder());
    } else {
        TKVDBConnection c;
        c.Params = p;
        c.CreateDatabase();
        c.Close();
    }
}

FbTempDb::~FbTempDb() {
    // Resetting here, in the destructor body, runs before any member is destroyed, so the checker
    // connection is closed before the directory holding the database file is removed.
    checker_.reset();
}

TConnectionParams FbTempDb::Params() const {
    TConnectionParams p;
    p.DatabaseName = path_;
    p.UserName = "SYSDBA";
    return p;
}

std::unique_ptr<TKVDBDBXProviderFactory> FbTempDb::NewDbxFactory() const {
    auto f = std::make_unique<TKVDBDBXProviderFactory>();
    f->Connection().Params = Params();
    return f;
}

std::unique_ptr<TKVDBIBOProviderFactory> FbTempDb::NewIboFactory() const {
    auto f = std::make_unique<TKVDBIBOProviderFactory>();
    f->Connection().Params = Params();
    return f;
}

TKVDBConnection& FbTempDb::Checker() {
    if (!checker_) {
        checker_ = std::make_unique<TKVDBConnection>();
        checker_->Params = Params();
        checker_->CommitInterval = std::chrono::milliseconds(0);
    }
    return *checker_;
}

void FbTempDb::Exec(const std::string& sql) {
    Checker().ExecuteOwnTransaction(sql, TTransIsolationLevel::xilREADCOMMITTED);
}

std::int64_t FbTempDb::QueryInt(const std::string& sql) {
    std::string t = QueryText(sql);
    // An empty result, as when the query returns no row, counts as 0; any other text must parse as
    // an integer or std::stoll throws.
    return t.empty() ? 0 : std::stoll(t);
}

std::string FbTempDb::QueryText(const std::string& sql) {
    TKVDBConnection& c = Checker();
    // A fresh transaction each time, so that the check sees what others committed just now.
    c.CommitWork();
    FbStatement q(c);
    q.Prepare(sql);
    std::vector<TDbValue> row;
    q.OpenCursor({});
    std::string out;
    if (q.Fetch(row) && !row.empty())
        out = DbToText(row[0]);
    q.CloseCursor();
    // Committing again after the cursor is closed ends the read transaction, so the checker holds
    // no transaction open between checks.
    c.CommitWork();
    return out;
}

} // namespace zbpv::test
