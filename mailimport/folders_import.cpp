// The mail folders: the eight default folders, the folders the old e-mails lie in, and the resolution
// of an old folder path to a MAILBAUM key that accounts, rules and e-mails use too. The tree is read
// once and kept current in memory, so resolving a path costs no query.

#include "dbaccess/dataset_helpers.h"
#include "mailimport/mail_import.h"
#include "mailimport/target_statement.h"
#include "support/ansi.h"

namespace zbpv {

// Windows-1252 texts.
const TDefaultFolder kDefaultFolders[8] = {
    {-1, 0, "Nachricht nach dem Senden l\xF6schen"},
    {1, 0, "Velkaro E-Mail Center"},
    {2, 1, "Private Ordner"},
    {3, 2, "Gesendet"},
    {4, 2, "Papierkorb"},
    {5, 2,
     "Entw\xFC"
     "rfe"},
    {6, 2, "Postausgang"},
    {7, 2, "Posteingang"},
};

namespace {

std::string FolderKey(std::int32_t parent, std::int32_t owner, const std::string& upperName) {
    std::string k = std::to_string(parent);
    k += '/';
    k += std::to_string(owner);
    k += '/';
    k += upperName;
    return k;
}

const char* DefaultName(std::int32_t lfdnr) {
    for (const TDefaultFolder& d : kDefaultFolders)
        if (d.Lfdnr == lfdnr)
            return d.Name;
    return "";
}

} // namespace

void TdmMailImport::RememberFolder(std::int32_t lfdnr, std::int32_t parent, std::int32_t owner,
                                   const std::string& name) {
    folders_[lfdnr] = TFolder{lfdnr, parent, owner};
    folderByName_.emplace(FolderKey(parent, owner, AnsiUpperCase(name)), lfdnr);
}

void TdmMailImport::LoadFolders() {
    folders_.clear();
    folderByName_.clear();
    TMailStatement q(Connection(),
                     "SELECT LFDNR, VATERLFDNR, BENUTZERLFDNR, BEZEICHNUNG FROM MAILBAUM ORDER BY LFDNR");
    q.ForEachRow({}, [&](const std::vector<TDbValue>& row) {
        auto num = [&](size_t i) {
            return IsNull(row[i]) ? 0 : static_cast<std::int32_t>(DbToInt64(row[i]));
        };
        RememberFolder(num(0), num(1), num(2), IsNull(row[3]) ? std::string() : DbToText(row[3]));
    });
    foldersLoaded_ = true;
}

std::int32_t TdmMailImport::FolderRoot(std::int32_t lfdnr) const {
    std::int32_t cur = lfdnr;
    for (int depth = 0; depth <= 1000; ++depth) {
        auto it = folders_.find(cur);
        if (it == folders_.end() || it->second.Parent == 0)
            return cur;
        cur = it->second.Parent;
    }
    return 0; // a parent chain in a circle has no top
}

void TdmMailImport::EnsureDefaultFolders(bool canonical) {
    if (!foldersLoaded_)
        LoadFolders();
    bool renamed = false;
    if (canonical && folders_.count(1)) {
        try {
            ExecuteTargetSQL("UPDATE MAILBAUM SET VATERLFDNR = NULL WHERE LFDNR = 1");
        } catch (const std::exception&) {
        }
    }
    TMailStatement rename(Connection(),
                          "UPDATE MAILBAUM\r\nSET BEZEICHNUNG = ?,\r\n    BENUTZERLFDNR = NULL\r\n"
                          "WHERE LFDNR = ?");
    TRowInsert insert(Connection(), "MAILBAUM", {"LFDNR", "VATERLFDNR", "BEZEICHNUNG", "STAMMLFDNR"});
    long long inserted = 0;
    for (const TDefaultFolder& d : kDefaultFolders) {
        if (folders_.count(d.Lfdnr)) {
            if (!canonical)
                continue;
            try {
                rename.Exec({DbText(d.Name), DbInt(d.Lfdnr)});
                renamed = true;
            } catch (const std::exception&) {
                // The folder keeps its name; the others are renamed all the same.
            }
            continue;
        }
        // A missing default folder would end the run at the first folder below it (foreign key).
        std::int32_t root = d.Parent == 0 ? d.Lfdnr : FolderRoot(d.Parent);
        insert.Exec({DbInt(d.Lfdnr), d.Parent == 0 ? DbNull() : DbInt(d.Parent), DbText(d.Name),
                     root == 0 ? DbNull() : DbInt(root)});
        RememberFolder(d.Lfdnr, d.Parent, 0, d.Name);
        ++inserted;
    }
    WrittenRows("MAILBAUM", inserted);
    if (renamed)
        LoadFolders();
}

std::int32_t TdmMailImport::InsertFolder(const std::string& name, std::int32_t user, std::int32_t parent) {
    if (!folderInsert_) {
        folderInsert_ = std::make_unique<TRowInsert>(
            Connection(), "MAILBAUM",
            std::vector<std::string>{"VATERLFDNR", "BEZEICHNUNG", "BENUTZERLFDNR", "STAMMLFDNR"}, true);
        ReportCut(*folderInsert_);
        // The default folders carry fixed keys that a young generator would still hand out.
        while (NextLfdnr() <= kDefaultFolders[7].Lfdnr) {
        }
    }
    std::int32_t root = FolderRoot(parent);
    const std::int32_t lfdnr =
        folderInsert_->Exec({DbInt(parent), DbText(name), user == 0 ? DbNull() : DbInt(user),
                             root == 0 ? DbNull() : DbInt(root)});
    RememberFolder(lfdnr, parent, user, name);
    BumpCounter(TImportCounter::imcMailTree);
    WrittenRows("MAILBAUM", 1);
    return lfdnr;
}

std::int32_t TdmMailImport::FindOrCreateFolder(const std::string& name, std::int32_t user, bool create,
                                               std::int32_t parent) {
    if (!foldersLoaded_)
        LoadFolders();
    const std::string upper = AnsiUpperCase(name);
    // The user's own folder first, then a shared one.
    if (auto it = folderByName_.find(FolderKey(parent, user, upper)); it != folderByName_.end())
        return it->second;
    if (user != 0)
        if (auto it = folderByName_.find(FolderKey(parent, 0, upper)); it != folderByName_.end())
            return it->second;
    if (!create)
        return 0;
    return InsertFolder(name, user, parent);
}

std::int32_t TdmMailImport::ResolveFolder(const std::string& path, std::int32_t user, bool create) {
    std::string p = path;
    if (!p.empty() && p.back() == '\\')
        p.pop_back();
    if (p.empty())
        return 0;
    const std::string privat = std::string(DefaultName(2)) + "\\";
    if (p.size() >= privat.size() && AnsiSameText(std::string_view(p).substr(0, privat.size()), privat))
        p.erase(0, privat.size());
    for (std::int32_t d : {3, 4, 6, 5, 7})
        if (AnsiSameText(p, DefaultName(d)))
            return d;
    size_t slash = p.find('\\');
    if (slash == std::string::npos)
        return 0; // a single element that is not a default folder has no place in the tree
    std::int32_t r = ResolveFolder(p.substr(0, slash), user, create);
    std::string_view rest = std::string_view(p).substr(slash + 1);
    while (r > 0 && !rest.empty()) {
        size_t next = rest.find('\\');
        std::string element(rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        // A doubled backslash names no folder.
        if (element.empty())
            continue;
        r = FindOrCreateFolder(element, user, create, r);
    }
    return r;
}

void TdmMailImport::ImportMailTree() {
    KeyProgress("");
    EnsureDefaultFolders(true);
    // The distinct (user, folder) pairs of every mail table, in one pass over each; a row whose user
    // number is empty or not imported has no folder of its own.
    std::unordered_set<std::string> seen;
    for (int t = 0; t < 5; ++t) {
        if (t >= 3 && !ImportMailArchive)
            continue;
        const std::string file = MailTableFiles[t];
        if (!SourceFileExists(pdx_.MailDir(), file))
            continue;
        auto src = OpenSource(pdx_.MailDir(), file);
        TSourceFields f(*src, file);
        const int fUser = f.Required("Benutzer"), fFolder = f.Required("Ordner");
        for (src->First(); !src->Eof(); src->Next()) {
            Variant u = src->Value(fUser);
            if (u.IsNull())
                continue;
            std::int32_t user = LnkUserImport.GetLink(std::to_string(u.AsInteger()));
            if (user == 0)
                continue;
            Variant folder = src->Value(fFolder);
            std::string path = folder.IsNull() ? std::string() : folder.AsString();
            if (path.empty() || AnsiSameText(path, kMailMarkerFolder))
                continue;
            std::string key = std::to_string(user) + '\x01' + path;
            if (!seen.insert(std::move(key)).second)
                continue;
            KeyProgress(path);
            ResolveFolder(path, user, true);
        }
    }
    ExecuteTargetSQL(
        "UPDATE MAILBAUM M\r\nSET M.STAMMLFDNR = (SELECT P.iParentLfdnr FROM PRC_MAILBAUM_STAMM(M.LFDNR) "
        "P)\r\nWHERE M.STAMMLFDNR IS NULL");
    EndStep();
}

} // namespace zbpv
