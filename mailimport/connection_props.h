#pragma once
// The two settings objects of the mail import: where the old mail-office tables are, and where the
// target database is and how to log in.

#include "support/errors.h"

#include <atomic>
#include <functional>
#include <string>

namespace zbpv {

// A source folder that must exist does not.
class EosDirNotFound : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EosDirNotFound"; }
};

class TConnectionProp {
public:
    TConnectionProp() = default;
    virtual ~TConnectionProp() = default;
    TConnectionProp(const TConnectionProp&) = delete;
    TConnectionProp& operator=(const TConnectionProp&) = delete;

    // Called by Change with the object itself, unless an update is under way.
    std::function<void(TConnectionProp&)> OnChange;
    // Between BeginUpdate and EndUpdate setters notify nobody; EndUpdate does not notify either, so a
    // caller that set several values applies them itself afterwards.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { --updateCount_; }
    int UpdateCount() const { return updateCount_; }

protected:
    void Change();

private:
    std::atomic<int> updateCount_{0};
};

// The target database. There is no built-in login: user and password come from the program's
// configuration through the wizard, and an empty one leaves the choice to the client library. The
// database's forced-writes setting is never touched.
class TFbdConnectionProp : public TConnectionProp {
public:
    const std::string& CharSet() const { return charSet_; }
    int Protocol() const { return protocol_; }
    int SQLDialect() const { return sqlDialect_; }
    const std::string& Server() const { return server_; }
    const std::string& DatabaseName() const { return databaseName_; }
    const std::string& Username() const { return username_; }
    const std::string& Password() const { return password_; }

    void SetCharSet(const std::string& v) { Set(charSet_, v); }
    void SetProtocol(int v);
    // Must lie in -32768..32767 (EConvertError otherwise).
    void SetSQLDialect(int v);
    void SetServer(const std::string& v) { Set(server_, v); }
    void SetDatabaseName(const std::string& v) { Set(databaseName_, v); }
    void SetUsername(const std::string& v) { Set(username_, v); }
    void SetPassword(const std::string& v) { Set(password_, v); }

    // "server:path", or the path alone (embedded engine) without a server.
    std::string ConnectionPath() const;

private:
    void Set(std::string& field, const std::string& v) {
        field = v;
        Change();
    }
    std::string charSet_ = "ISO8859_1";
    int protocol_ = 2;
    int sqlDialect_ = 3;
    std::string server_, databaseName_, username_, password_;
};

// The old installation's folders: data (users, salutations, tasks), mail data (accounts, mail
// tables, text blocks, rules) and the user folder (only the log check reads it). A value is stored
// trimmed of blanks and control bytes and without one trailing backslash or slash.
class TPdxConnectionProp : public TConnectionProp {
public:
    const std::string& DataDir() const { return dataDir_; }
    const std::string& MailDir() const { return mailDir_; }
    const std::string& UserDir() const { return userDir_; }
    // Data and mail folder must exist: EosDirNotFound "Das Verzeichnis "…" konnte nicht gefunden
    // werden." otherwise. The user folder may be missing.
    void SetDataDir(const std::string& v) { Set(dataDir_, v, true); }
    void SetMailDir(const std::string& v) { Set(mailDir_, v, true); }
    void SetUserDir(const std::string& v) { Set(userDir_, v, false); }

private:
    void Set(std::string& field, const std::string& v, bool mustExist);
    std::string dataDir_, mailDir_, userDir_;
};

} // namespace zbpv
