// The e-mails: the five old mail tables into EMAILS, each mail in the folder its path resolves to, with
// addresses, headers, codes and bodies converted and its links to customer, contact and task; then a
// second pass that turns the old numbers of related mails into the new keys.
//
// The second pass works from what the first one remembered (a few numbers per mail), so the store is
// read once and never held in memory, and only the four link columns are written back. Mails are
// written some hundred at a time (in batches over a server); what hangs on a mail (its links, its
// entry in the map of old numbers) follows once the mail is in the table, and a mail the database
// refuses goes to the run report while the others are written.

#include "dbaccess/dataset_helpers.h"
#include "dbaccess/statement_batch.h"
#include "mailimport/address_list.h"
#include "mailimport/buffered_insert.h"
#include "mailimport/mail_codes.h"
#include "mailimport/mail_import.h"
#include "mailimport/target_statement.h"
#include "support/ansi.h"
#include "support/errors.h"
#include "support/key_text.h"
#include "textconv/html_to_plain.h"
#include "textconv/rtf_to_html.h"
#include "textconv/text_to_html.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace zbpv {

namespace {

// The fields of a mail table the step reads; all but the first three may be missing (older tables
// lack some), which reads as empty.
enum TMailField {
    mfLfdNr,
    mfBenutzer,
    mfOrdner,
    mfLfdNrUrsprung,
    mfLfdNrAntwort,
    mfLfdNrWeiterleitung,
    mfLfdNrUmleitung,
    mfGesendetAm,
    mfDatumAntwort,
    mfDatumWeiterleitung,
    mfDatumUmleitung,
    mfAdressNr,
    mfVon,
    mfAn,
    mfCC,
    mfBCC,
    mfAntwortSendenAn,
    mfBetreff,
    mfGelesen,
    mfSendenAm,
    mfPrioritaet,
    mfVertraulichkeit,
    mfOeffentlich,
    mfKopfzeilen,
    mfText,
    mfFormat,
    mfNachverfolgung,
    mfBestaetigung,
    mfAnlagen,
    mfAngelegtAm,
    mfGeaendertAm,
    mfSendenUeberKto,
    mfSpeichInOrdner,
    mfBemerkung,
    mfMailTyp,
    mfLfdNrAufgabe,
    mfLfdNrKontakt,
    mfCount
};

const char* const kMailFieldNames[mfCount] = {"LfdNr",
                                              "Benutzer",
                                              "Ordner",
                                              "LfdNrUrsprung",
                                              "LfdNrAntwort",
                                              "LfdNrWeiterleitung",
                                              "LfdNrUmleitung",
                                              "GesendetAm",
                                              "DatumAntwort",
                                              "DatumWeiterleitung",
                                              "DatumUmleitung",
                                              "AdressNr",
                                              "Von",
                                              "An",
                                              "CC",
                                              "BCC",
                                              "AntwortSendenAn",
                                              "Betreff",
                                              "Gelesen",
                                              "SendenAm",
                                              "Prioritaet",
                                              "Vertraulichkeit",
                                              "Oeffentlich",
                                              "Kopfzeilen",
                                              "Text",
                                              "Format",
                                              "Nachverfolgung",
                                              "Bestaetigung",
                                              "Anlagen",
                                              "AngelegtAm",
                                              "GeaendertAm",
                                              "SendenUeberKto",
                                              "SpeichInOrdner",
                                              "Bemerkung",
                                              "MailTyp",
                                              "LfdNrAufgabe",
                                              "LfdNrKontakt"};

// The four related-mail fields and their columns, in the order the second pass takes them.
const int kRelatedFields[4] = {mfLfdNrUrsprung, mfLfdNrAntwort, mfLfdNrWeiterleitung, mfLfdNrUmleitung};

// Where a mail whose folder cannot be resolved lies: sent, outbox, inbox, sent archive, inbox archive.
const std::int32_t kDefaultMailFolder[5] = {3, 6, 7, 3, 7};

const std::vector<std::string> kEMailColumns = {"BENUTZERLFDNR",
                                                "ORDNERLFDNR",
                                                "STAMMLFDNR",
                                                "VON",
                                                "ANTWORTADRESSE",
                                                "AN",
                                                "CC",
                                                "BCC",
                                                "SORTAN",
                                                "SORTCC",
                                                "SORTBCC",
                                                "BETREFF",
                                                "PRIORITAET",
                                                "VERTRAULICHKEIT",
                                                "KOPFZEILEN",
                                                "MESSAGEID",
                                                "FORMAT",
                                                "TEXT",
                                                "TEXTALTERN",
                                                "FLAG",
                                                "BESTAETIGUNG",
                                                "SENDENAM",
                                                "GELESEN",
                                                "ANLAGEN",
                                                "ANLAGENFLAG",
                                                "KONTOLFDNR",
                                                "SPEICHERNINORDNER",
                                                "GESENDETAM",
                                                "ANGELEGTAM",
                                                "GEAENDERTAM",
                                                "ANGELEGTVON",
                                                "GEAENDERTVON",
                                                "DATUMANTWORT",
                                                "DATUMWEITERLEITUNG",
                                                "DATUMUMLEITUNG",
                                                "ADRESSENFLAG",
                                                "BEMERKUNG",
                                                "MAILTYP",
                                                "PRIVAT",
                                                "GESPERRT",
                                                "SPAM"};

bool IsMarkerFolder(const std::string& folder) {
    return AnsiSameText(folder, kMailMarkerFolder);
}

bool IsHiddenFolder(const std::string& folder) {
    return folder.size() >= 2 && folder[0] == '\\' && folder[1] == '\\';
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}

// The text without its leading blanks and control characters, as Trim takes them; no copy of a
// body that may be megabytes long.
std::string_view SkipLeadingBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    return s.substr(i);
}

// A date of the old table; one that does not convert (or is no real date) leaves its column empty.
TDbValue DateValue(const Variant& v) {
    if (v.IsNull())
        return DbNull();
    try {
        TSQLTimeStamp ts = DateTimeToTimeStamp(v.AsDateTime());
        return IsValidSQLTimeStamp(ts) ? TDbValue(ts) : DbNull();
    } catch (const std::exception&) {
        return DbNull();
    }
}

} // namespace

// One old mail between reading and writing: its field values and what the conversions made of them.
struct TdmMailImport::TEMailRow {
    int Table = 0;
    std::vector<Variant> Values; // by TMailField; null for a missing field
    std::size_t Bytes = 0;       // of the texts, for the bound of the queue
    // Converted on a worker.
    std::optional<std::string> Von, Antwort, An, Cc, Bcc, Headers, MessageId;
    std::string Format;
    TDbValue Body, Alternative;
    std::vector<std::string> Notes; // log lines of conversions that failed
    std::string Text(int field) const {
        const Variant& v = Values[static_cast<size_t>(field)];
        return v.IsNull() ? std::string() : v.AsString();
    }
};

namespace {

// The conversions of one mail; touches nothing but the row, so rows convert on any thread.
void ConvertMailRow(TdmMailImport::TEMailRow& row) {
    row.Von = ConvertAddressList(row.Text(mfVon));
    row.Antwort = ConvertAddressList(row.Text(mfAntwortSendenAn));
    row.An = ConvertAddressList(row.Text(mfAn));
    row.Cc = ConvertAddressList(row.Text(mfCC));
    row.Bcc = ConvertAddressList(row.Text(mfBCC));
    row.Headers = ConvertHeaders(row.Text(mfKopfzeilen));
    if (row.Headers)
        row.MessageId = MessageIdFromHeaders(*row.Headers);

    // The body. A body that cannot be converted is kept as it was, and the log says so.
    const std::string file = MailTableFiles[row.Table];
    const std::string oldNr = row.Text(mfLfdNr);
    row.Format = row.Text(mfFormat);
    // The old text leaves the row here: only the converted body travels on, and a body of megabytes
    // is not copied on its way.
    const Variant body = std::move(row.Values[mfText]);
    row.Values[mfText] = Variant();
    std::string other; // a body that is no text value, as text
    if (!body.IsNull() && body.Kind() != VariantKind::Text)
        other = body.AsString();
    const std::string& text = body.Kind() == VariantKind::Text ? body.Bytes() : other;
    if (!AnsiSameText(row.Format, "RTF")) {
        row.Body = body.IsNull() ? DbNull() : DbText(text);
    } else if (SkipLeadingBlanks(text).empty()) {
        row.Format = "TXT";
        row.Body = DbNull();
    } else if (!StartsWithNoCase(SkipLeadingBlanks(text), "{\\rtf")) {
        // Plain text that only claims to be RTF.
        std::string html;
        if (TextToHtml(text, "Velkaro Postiverso 3.0", 10, "Arial", "iso-8859-1", html) == 0) {
            row.Format = "HTM";
            row.Body = DbText(std::move(html));
        } else {
            row.Body = DbText(text);
        }
    } else {
        try {
            row.Body = DbText(RtfTextToHtml(text));
            row.Format = "HTM";
        } catch (const std::exception& e) {
            row.Body = DbText(text);
            row.Notes.push_back(file + " " + oldNr + ": Text nicht umgewandelt (" + Utf8ToAnsi(e.what()) +
                                ")");
        }
    }
    row.Alternative = DbNull();
    if (row.Table != 1 && AnsiSameText(row.Format, "HTM") && !IsNull(row.Body)) {
        try {
            row.Alternative = DbText(HtmlToPlainText(std::get<std::string>(row.Body)));
        } catch (const std::exception& e) {
            row.Notes.push_back(file + " " + oldNr + ": Alternativtext nicht erzeugt (" +
                                Utf8ToAnsi(e.what()) + ")");
        }
    }
}

constexpr std::size_t kLargeBody = 1u << 20;

// Converts mails on a few threads while the caller reads and writes them in source order.
class TConvertPool {
public:
    explicit TConvertPool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this] { Work(); });
    }
    ~TConvertPool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    TConvertPool(const TConvertPool&) = delete;
    TConvertPool& operator=(const TConvertPool&) = delete;

    std::future<void> Submit(std::shared_ptr<TdmMailImport::TEMailRow> row) {
        std::packaged_task<void()> task([row] { ConvertMailRow(*row); });
        std::future<void> done = task.get_future();
        // A large body's conversion holds several times its size (its HTML, the parser's copy, the
        // text), and memory a thread once held stays with it: large bodies are all converted here.
        if (threads_.empty() || row->Bytes > kLargeBody) {
            task();
            return done;
        }
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(task));
        }
        cv_.notify_one();
        return done;
    }

private:
    void Work() {
        // The writer is the one thread every mail passes through: when the cores are all busy it goes
        // first, and the conversions take what it leaves.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), getpriority(PRIO_PROCESS, 0) + 10);
        pthread_setname_np(pthread_self(), "mail-convert"); // for profilers and debuggers
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (stop_)
                    return; // what is left waits for nobody: the run has ended
                task = std::move(jobs_.front());
                jobs_.pop_front();
            }
            task(); // an error reaches the writer through the future
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::packaged_task<void()>> jobs_;
    bool stop_ = false;
};

// Mails converted ahead of the writer: at most this many, or this many bytes of old text. Deep enough
// that the workers go on converting while the writer waits for a commit to reach the disk.
constexpr std::size_t kQueuedMails = 512;
constexpr std::size_t kQueuedBytes = 16u << 20;

} // namespace

// What the first pass keeps of every imported mail for the second.
struct TdmMailImport::TEMailPass {
    struct TMail {
        std::int32_t Lfdnr;
        std::int32_t OldNr;
        std::int32_t Related[4]; // 0: none
        std::uint8_t Table;
    };
    std::vector<TMail> Mails; // those that name a related mail
    // Old number -> new key, in import order until sorted for the second pass.
    std::vector<std::pair<std::int32_t, std::int32_t>> ByOldNr;
    std::unique_ptr<TBufferedRowInsert> Writer;
    // The mails of the rows waiting in the writer, with the targets of their links.
    struct TPendingMail {
        TMail Mail;
        std::int32_t Customer, Contact, Task; // 0: none
    };
    std::vector<TPendingMail> Pending;
    int Fields[mfCount];
    long long Written = 0;
};

namespace {
// The rows written together: links follow once their mails are in the table.
constexpr std::size_t kFlushMails = 250;
constexpr std::size_t kFlushBytes = 32u << 20;
} // namespace

std::int32_t TdmMailImport::LookupCustomer(const std::string& number) {
    if (!customersLoaded_) {
        customers_.clear();
        customersFolded_.clear();
        customerWidth_ = ColumnWidths(Connection(), "ADRESSEN", {"NR"}).at(0);
        TMailStatement q(Connection(),
                         "SELECT LFDNR, NR\r\n\tFROM ADRESSEN\r\n\tWHERE ART = 'K'\r\n\tORDER BY LFDNR");
        q.ForEachRow({}, [&](const std::vector<TDbValue>& row) {
            if (IsNull(row[1]))
                return;
            const auto lfdnr = static_cast<std::int32_t>(DbToInt64(row[0]));
            const std::string nr = DbToText(row[1]);
            customers_.emplace(nr, lfdnr);
            customersFolded_.emplace(AnsiUpperCase(nr), lfdnr);
        });
        customersLoaded_ = true;
    }
    const std::string key = NormalizeKey(number, customerWidth_);
    if (key.empty())
        return 0;
    if (auto it = customers_.find(key); it != customers_.end())
        return it->second;
    if (HasNoLetterCase(key))
        return 0;
    auto it = customersFolded_.find(AnsiUpperCase(key));
    return it == customersFolded_.end() ? 0 : it->second;
}

void TdmMailImport::ImportEMails() {
    KeyProgress("");
    auto tableUsed = [&](int t) {
        return (t < 3 || ImportMailArchive) && SourceFileExists(pdx_.MailDir(), MailTableFiles[t]);
    };
    // Whether a row is taken: the count and the import ask the same.
    auto taken = [&](const ISourceTable& src, int fUser, int fFolder) {
        Variant u = src.Value(fUser);
        if (u.IsNull() || LnkUserImport.IndexOf(std::to_string(u.AsInteger())) < 0)
            return false;
        Variant f = src.Value(fFolder);
        const std::string folder = f.IsNull() ? std::string() : f.AsString();
        return !IsMarkerFolder(folder) && !IsHiddenFolder(folder);
    };

    if (OnMaxProgress) {
        long long total = 0;
        for (int t = 0; t < 5; ++t) {
            if (!tableUsed(t))
                continue;
            auto src = OpenSource(pdx_.MailDir(), MailTableFiles[t]);
            TSourceFields f(*src, MailTableFiles[t]);
            const int fUser = f.Required("Benutzer"), fFolder = f.Required("Ordner");
            for (src->First(); !src->Eof(); src->Next())
                total += taken(*src, fUser, fFolder) ? 1 : 0;
        }
        MaxProgress(TImportCounter::imcEMail, static_cast<int>(total));
    }

    TEMailPass pass;
    pass.Writer = std::make_unique<TBufferedRowInsert>(Connection(), genLfdNr_, "EMAILS", kEMailColumns);
    pass.Writer->OnCut = [this](const std::string& column, const std::string& full) {
        if (OnTextCut)
            OnTextCut("EMAILS", keyValue_, column, full);
    };
    // A mail's links wait until the mail is written (a flush of the writer).
    struct TDeferLinks {
        TosPvLinker& linker;
        bool was;
        ~TDeferLinks() { linker.SetDeferred(was); }
    } deferLinks{LinkerImpl(), LinkerImpl().Deferred()};
    LinkerImpl().SetDeferred(true);
    // Conversions run ahead on other threads; keys, rows and links are written here, in source order.
    TConvertPool pool(std::min(2u, std::max(1u, std::thread::hardware_concurrency())));
    std::deque<std::pair<std::shared_ptr<TEMailRow>, std::future<void>>> queue;
    std::size_t queuedBytes = 0;
    auto writeFront = [&] {
        auto [row, done] = std::move(queue.front());
        queue.pop_front();
        done.get();
        queuedBytes -= row->Bytes;
        KeyProgress(row->Text(mfLfdNr));
        ImportEMail(*row, pass);
    };
    for (int t = 0; t < 5; ++t) {
        KeyProgress("");
        if (!tableUsed(t))
            continue;
        const std::string file = MailTableFiles[t];
        auto src = OpenSource(pdx_.MailDir(), file);
        TSourceFields f(*src, file);
        for (int i = 0; i < mfCount; ++i)
            pass.Fields[i] = i <= mfOrdner ? f.Required(kMailFieldNames[i]) : f.Optional(kMailFieldNames[i]);
        for (src->First(); !src->Eof(); src->Next()) {
            if (!taken(*src, pass.Fields[mfBenutzer], pass.Fields[mfOrdner]))
                continue;
            auto row = std::make_shared<TEMailRow>();
            row->Table = t;
            row->Values.resize(mfCount);
            for (int i = 0; i < mfCount; ++i)
                if (pass.Fields[i] >= 0) {
                    row->Values[static_cast<size_t>(i)] = src->Value(pass.Fields[i]);
                    if (row->Values[static_cast<size_t>(i)].Kind() == VariantKind::Text)
                        row->Bytes += row->Values[static_cast<size_t>(i)].Bytes().size();
                }
            // A large body's conversion holds several times its size: the mails before it are written
            // first, so that no other conversion and no waiting text shares memory with it.
            if (row->Bytes > kLargeBody) {
                while (!queue.empty())
                    writeFront();
                FlushEMails(pass);
            }
            queuedBytes += row->Bytes;
            queue.emplace_back(row, pool.Submit(row));
            while (queue.size() > kQueuedMails || queuedBytes > kQueuedBytes)
                writeFront();
        }
        while (!queue.empty())
            writeFront();
        FlushEMails(pass);
        if (OnRowsRead)
            OnRowsRead(file, src->RecordCount());
    }
    pass.Writer.reset();
    WrittenRows("EMAILS", pass.Written);
    // The first pass's last count, before the second pass takes the panel over.
    if (OnProgress)
        OnProgress(TImportCounter::imcEMail, Counter(TImportCounter::imcEMail));

    // Mails without a folder of a tree (none, when every folder was resolved at insert).
    ExecuteTargetSQL("UPDATE EMAILS E\r\nSET E.STAMMLFDNR = (SELECT P.iParentLfdnr\r\n"
                     "                    FROM PRC_MAILBAUM_STAMM(E.ORDNERLFDNR) P)\r\n"
                     "WHERE E.STAMMLFDNR IS NULL");
    KeyProgress("");
    Connection().CommitWork();

    LinkEMailsSecondPass(pass);
    KeyProgress("");
    EndStep();
}

void TdmMailImport::ImportEMail(TEMailRow& row, TEMailPass& pass) {
    const int table = row.Table;
    auto value = [&](int field) -> const Variant& {
        return row.Values[static_cast<size_t>(field)];
    };
    auto text = [&](int field) {
        return row.Text(field);
    };
    auto number = [&](int field) -> std::int64_t {
        const Variant& v = value(field);
        if (v.IsNull())
            return 0;
        try {
            return v.AsInteger();
        } catch (const std::exception&) {
            return 0; // a number field holding text names no record
        }
    };
    const std::string file = MailTableFiles[table];
    const std::string oldNr = text(mfLfdNr);
    for (const std::string& note : row.Notes)
        LogNote(note);

    const std::int32_t user = LnkUserImport.GetLink(std::to_string(number(mfBenutzer)));
    const std::string folderPath = text(mfOrdner);
    std::int32_t folder = ResolveFolder(folderPath, user, true);
    if (folder == 0) {
        folder = kDefaultMailFolder[table];
        // An archived mail had no place before: say where it went.
        if (table >= 3)
            LogNote(file + " " + oldNr + ": Ordner \"" + folderPath + "\" nicht gefunden, abgelegt in \"" +
                    (folder == 3 ? "Gesendet" : "Posteingang") + "\"");
    }
    const std::int32_t root = FolderRoot(folder);
    const std::string& format = row.Format;
    auto sortText = [](const std::optional<std::string>& s) {
        return s ? DbText(CutToWidth(*s, 80)) : DbNull();
    };

    TDbValue betreff = DbNull();
    if (!value(mfBetreff).IsNull()) {
        std::string b = TrimKey(text(mfBetreff));
        if (!b.empty())
            b[0] = AnsiUpperChar(b[0]);
        betreff = DbText(b);
    }

    TDbValue flag = DbNull();
    if (!value(mfNachverfolgung).IsNull())
        flag = DbText(FollowUpText(text(mfNachverfolgung)));

    // Blank attachment lists name no attachment.
    const Variant& anlagen = value(mfAnlagen);
    const bool hasAttachments = !anlagen.IsNull() && !Trim(anlagen.AsString()).empty();

    TDbValue account = DbNull();
    if (const std::string kto = text(mfSendenUeberKto); !kto.empty())
        if (std::int32_t k = LnkAccounts.GetLink(kto); k != 0)
            account = DbInt(k);

    TDbValue saveIn = DbNull();
    if (const std::string path = text(mfSpeichInOrdner); !path.empty()) {
        if (std::int32_t s = ResolveFolder(path, user, true); s != 0)
            saveIn = DbInt(s);
        else
            LogNote(file + " " + oldNr + ": Ordner \"" + path + "\" zum Speichern nicht gefunden");
    }

    TDbValue sent = DbNull();
    if (Variant v = value(mfGesendetAm); !v.IsNull()) {
        try {
            if (v.AsDateTime() > 2.0)
                sent = DateValue(v);
        } catch (const std::exception&) {
        }
    }

    const std::int32_t customer = LookupCustomer(text(mfAdressNr));
    const Variant& oeffentlich = value(mfOeffentlich);
    const bool privat = oeffentlich.IsNull() || number(mfOeffentlich) == 0;
    const Variant& bemerkung = value(mfBemerkung);

    std::vector<TDbValue> values;
    values.reserve(kEMailColumns.size());
    for (TDbValue v : {DbInt(user), DbInt(folder), root == 0 ? DbNull() : DbInt(root)})
        values.push_back(std::move(v));
    auto optionalText = [&](std::optional<std::string>& s) {
        values.push_back(s ? DbText(std::move(*s)) : DbNull());
    };
    // The sort columns first: the address lists move on into their own columns.
    TDbValue sortAn = sortText(row.An), sortCc = sortText(row.Cc), sortBcc = sortText(row.Bcc);
    optionalText(row.Von);
    optionalText(row.Antwort);
    optionalText(row.An);
    optionalText(row.Cc);
    optionalText(row.Bcc);
    values.push_back(std::move(sortAn));
    values.push_back(std::move(sortCc));
    values.push_back(std::move(sortBcc));
    values.push_back(std::move(betreff));
    values.push_back(DbText(PriorityCode(text(mfPrioritaet))));
    values.push_back(DbText(ConfidentialityCode(text(mfVertraulichkeit))));
    optionalText(row.Headers);
    optionalText(row.MessageId);
    values.push_back(DbText(format));
    values.push_back(std::move(row.Body));
    values.push_back(std::move(row.Alternative));
    for (TDbValue v : {flag,
                       value(mfBestaetigung).IsNull() ? DbNull() : DbText(text(mfBestaetigung)),
                       DateValue(value(mfSendenAm)),
                       value(mfGelesen).IsNull() ? DbNull() : DbText(text(mfGelesen)),
                       hasAttachments ? DbText(anlagen.AsString()) : DbNull(),
                       DbText(hasAttachments ? "J" : "N"),
                       account,
                       saveIn,
                       sent,
                       DateValue(value(mfAngelegtAm)),
                       DateValue(value(mfGeaendertAm)),
                       DbText("ADM"),
                       DbText("ADM"),
                       DateValue(value(mfDatumAntwort)),
                       DateValue(value(mfDatumWeiterleitung)),
                       DateValue(value(mfDatumUmleitung)),
                       DbText(customer != 0 ? "J" : "N"),
                       bemerkung.IsNull() ? DbNull() : DbText(bemerkung.AsString()),
                       DbInt(number(mfMailTyp)),
                       DbText(privat ? "J" : "N"),
                       DbText("N"),
                       DbText("N")})
        values.push_back(std::move(v));
    pass.Writer->Add(std::move(values));

    TEMailPass::TPendingMail pending{
        {0, static_cast<std::int32_t>(number(mfLfdNr)), {0, 0, 0, 0}, static_cast<std::uint8_t>(table)},
        customer,
        value(mfLfdNrKontakt).IsNull() ? 0 : LnkContacts.GetLink(std::to_string(number(mfLfdNrKontakt))),
        value(mfLfdNrAufgabe).IsNull() ? 0 : LnkTasks.GetLink(std::to_string(number(mfLfdNrAufgabe)))};
    for (int r = 0; r < 4; ++r)
        pending.Mail.Related[r] = static_cast<std::int32_t>(number(kRelatedFields[r]));
    pass.Pending.push_back(pending);
    if (pass.Writer->Pending() >= kFlushMails || pass.Writer->PendingBytes() >= kFlushBytes)
        FlushEMails(pass);
}

void TdmMailImport::FlushEMails(TEMailPass& pass) {
    const std::vector<TBufferedRowInsert::TResult> results = pass.Writer->Flush();
    if (results.size() != pass.Pending.size())
        throw Exception("Interner Fehler: " + std::to_string(results.size()) + " geschriebene von " +
                        std::to_string(pass.Pending.size()) + " E-Mails.");
    IosPvLinker& linker = Linker();
    for (std::size_t i = 0; i < results.size(); ++i) {
        TEMailPass::TPendingMail& p = pass.Pending[i];
        const std::string oldKey =
            std::string(MailTableFiles[p.Mail.Table]) + " " + std::to_string(p.Mail.OldNr);
        if (results[i].Key == 0) {
            if (OnRefused)
                OnRefused("EMAILS", oldKey, results[i].Error);
            continue;
        }
        const std::int32_t lfdnr = results[i].Key;
        auto link = [&](std::int32_t target, int kind) {
            if (target == 0)
                return;
            linker.Clear();
            linker.SetSourceLfdnr(lfdnr);
            linker.SetSourceKind(60);
            linker.SetTargetLfdnr(target);
            linker.SetTargetKind(kind);
            linker.SetText("");
            linker.AddLink();
        };
        link(p.Customer, 10);
        link(p.Contact, 50);
        link(p.Task, 30);
        p.Mail.Lfdnr = lfdnr;
        // The second pass needs only the mails that name another one.
        if (std::any_of(std::begin(p.Mail.Related), std::end(p.Mail.Related),
                        [](std::int32_t r) { return r != 0; }))
            pass.Mails.push_back(p.Mail);
        pass.ByOldNr.emplace_back(p.Mail.OldNr, lfdnr);
        ++pass.Written;
        BumpCounter(TImportCounter::imcEMail);
    }
    pass.Pending.clear();
    // The mails are in the table (same transaction): their links' foreign keys hold.
    LinkerImpl().ApplyPendingLinks();
}

void TdmMailImport::LinkEMailsSecondPass(TEMailPass& pass) {
    // The first mail imported under an old number answers for it, whichever table it came from.
    std::stable_sort(pass.ByOldNr.begin(), pass.ByOldNr.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto find = [&](std::int32_t oldNr) -> std::int32_t {
        auto it = std::lower_bound(pass.ByOldNr.begin(), pass.ByOldNr.end(), oldNr,
                                   [](const auto& e, std::int32_t v) { return e.first < v; });
        return it != pass.ByOldNr.end() && it->first == oldNr ? it->second : 0;
    };
    // Over a server the updates travel several at a time.
    TStatementBatch update(Connection(),
                           "UPDATE EMAILS\r\nSET LFDNRURSPRUNG = ?,\r\n    LFDNRANTWORT = ?,\r\n"
                           "    LFDNRWEITERLEITUNG = ?,\r\n    LFDNRUMLEITUNG = ?\r\nWHERE LFDNR = ?");
    for (const TEMailPass::TMail& m : pass.Mails) {
        bool any = false;
        std::vector<TDbValue> values(5);
        for (int r = 0; r < 4; ++r) {
            if (m.Related[r] == 0)
                continue;
            KeyProgress(std::to_string(m.Lfdnr));
            if (std::int32_t target = find(m.Related[r]); target != 0) {
                values[static_cast<size_t>(r)] = DbInt(target);
                any = true;
            } else {
                LogUnresolvedLink(MailTableFiles[m.Table], std::to_string(m.OldNr),
                                  kMailFieldNames[kRelatedFields[r]], std::to_string(m.Related[r]));
            }
            BumpCounter(TImportCounter::imcEMail2);
        }
        if (any) {
            values[4] = DbInt(m.Lfdnr);
            update.Add(std::move(values));
        }
    }
    update.Flush();
    pass.Mails.clear();
    pass.Mails.shrink_to_fit();
    pass.ByOldNr.clear();
    pass.ByOldNr.shrink_to_fit();
}

} // namespace zbpv
