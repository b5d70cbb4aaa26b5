#include "textconv/html_to_plain.h"

#include "support/ansi.h"
#include "support/errors.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zbpv {

namespace {

// Deeper list nesting is not indented further, so the output stays bounded by the input.
constexpr int kMaxListIndent = 8;
// Deeper quotes get no further "> " for the same reason.
constexpr size_t kMaxQuotePrefixes = 16;
// No mail nests this deep; such a document is broken or made to harm, and is refused.
constexpr int kMaxNesting = 4000;

// What the conversion needs to know of an element.
enum class Tag : unsigned char {
    Other,
    Dropped, // with all it holds
    Block,
    BlockKeepingWhiteSpace,
    Br,
    Img,
    Blockquote,
    List,
    OrderedList,
    Li,
    Tr,
    Cell,
};

// The parser names HTML elements in lower case.
Tag TagOf(std::string_view name) {
    static const std::unordered_map<std::string_view, Tag> tags = [] {
        std::unordered_map<std::string_view, Tag> m;
        for (std::string_view n :
             {"head", "title", "script", "style", "noscript", "template", "iframe", "frameset", "frame",
              "noframes", "object", "embed", "applet", "select", "datalist", "map"})
            m.emplace(n, Tag::Dropped);
        for (std::string_view n :
             {"html", "body", "address", "article",  "aside",      "caption", "center", "dd",   "details",
              "div",  "dl",   "dt",      "fieldset", "figcaption", "figure",  "footer", "form", "h1",
              "h2",   "h3",   "h4",      "h5",       "h6",         "header",  "hgroup", "hr",   "legend",
              "main", "nav",  "p",       "section",  "summary",    "table"})
            m.emplace(n, Tag::Block);
        for (std::string_view n : {"pre", "listing", "xmp", "plaintext", "textarea"})
            m.emplace(n, Tag::BlockKeepingWhiteSpace);
        m.emplace("br", Tag::Br);
        m.emplace("img", Tag::Img);
        m.emplace("blockquote", Tag::Blockquote);
        for (std::string_view n : {"ul", "menu", "dir"})
            m.emplace(n, Tag::List);
        m.emplace("ol", Tag::OrderedList);
        m.emplace("li", Tag::Li);
        m.emplace("tr", Tag::Tr);
        m.emplace("td", Tag::Cell);
        m.emplace("th", Tag::Cell);
        return m;
    }();
    auto it = tags.find(name);
    return it == tags.end() ? Tag::Other : it->second;
}

bool IsBlock(Tag tag) {
    switch (tag) {
    case Tag::Block:
    case Tag::BlockKeepingWhiteSpace:
    case Tag::Blockquote:
    case Tag::List:
    case Tag::OrderedList:
    case Tag::Li:
    case Tag::Tr:
        return true;
    default:
        return false;
    }
}

bool IsCollapsible(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Collects the text line by line (UTF-8 until the end).
class PlainTextWriter {
public:
    // Text of a text node.
    void Text(std::string_view utf8) {
        for (size_t i = 0; i < utf8.size(); ++i) {
            char c = utf8[i];
            if (keepWhiteSpace_ > 0) {
                if (c == '\n') {
                    EndLine(true);
                } else if (c != '\r') {
                    Put(std::string_view(&utf8[i], 1));
                }
                continue;
            }
            if (IsCollapsible(c)) {
                pendingBlank_ = hasContent_;
                continue;
            }
            // A run of visible ASCII characters goes in one piece.
            size_t end = i;
            while (end < utf8.size() && utf8[end] > ' ' && utf8[end] < 0x7F) {
                ++end;
            }
            if (end > i + 1) {
                if (pendingBlank_) {
                    Put(" ");
                }
                Put(utf8.substr(i, end - i));
                i = end - 1;
                continue;
            }
            size_t len = SequenceLength(static_cast<unsigned char>(c));
            if (i + len > utf8.size()) {
                len = utf8.size() - i;
            }
            std::string_view ch = utf8.substr(i, len);
            i += len - 1;
            if (IsInvisible(ch)) {
                continue;
            }
            if (pendingBlank_) {
                Put(" ");
            }
            if (ch == "\xC2\xA0") {
                Put(" ");
            } else if (ch.size() == 2 && ch[0] == '\xC2' && static_cast<unsigned char>(ch[1]) < 0xA0) {
                // A numeric reference into the C1 controls means the Windows-1252 character there.
                Put(AnsiToUtf8(ch.substr(1)));
            } else {
                Put(ch);
            }
        }
    }

    // A literal piece that does not collapse (cell separators).
    void Literal(std::string_view s) { Put(s); }

    // A block boundary: ends the current line if it holds anything.
    void Block() {
        if (hasContent_) {
            EndLine(false);
        }
    }

    // <br>: always ends a line.
    void Break() { EndLine(true); }

    void PushPrefix(std::string_view p) {
        if (prefixes_.size() < kMaxQuotePrefixes) {
            prefixes_.emplace_back(p);
        }
        ++prefixDepth_;
    }
    void PopPrefix() {
        if (prefixDepth_ > 0 && prefixDepth_-- <= kMaxQuotePrefixes) {
            prefixes_.pop_back();
        }
    }
    void SetMarker(std::string marker) { marker_ = std::move(marker); }
    void KeepWhiteSpace(int delta) { keepWhiteSpace_ += delta; }

    std::string Finish() {
        Block();
        size_t first = 0;
        while (first < lines_.size() && lines_[first].empty()) {
            ++first;
        }
        size_t last = lines_.size();
        while (last > first && lines_[last - 1].empty()) {
            --last;
        }
        std::string out;
        for (size_t i = first; i < last; ++i) {
            if (i > first) {
                out += "\r\n";
            }
            out += lines_[i];
        }
        return Utf8ToAnsi(out);
    }

private:
    static size_t SequenceLength(unsigned char lead) {
        if (lead >= 0xF0) {
            return 4;
        }
        if (lead >= 0xE0) {
            return 3;
        }
        if (lead >= 0xC0) {
            return 2;
        }
        return 1;
    }

    static bool IsInvisible(std::string_view ch) {
        return ch == "\xC2\xAD" /* soft hyphen */ || ch == "\xE2\x80\x8B" || ch == "\xE2\x80\x8C" ||
               ch == "\xE2\x80\x8D" /* zero-width (non-)joiners */ ||
               ch == "\xE2\x81\xA0" /* word joiner */ || ch == "\xEF\xBB\xBF" /* byte order mark */;
    }

    void Put(std::string_view s) {
        if (!hasContent_) {
            for (const std::string& p : prefixes_) {
                line_ += p;
            }
            line_ += marker_;
            marker_.clear();
        }
        line_ += s;
        hasContent_ = true;
        pendingBlank_ = false;
    }

    void EndLine(bool force) {
        if (!hasContent_) {
            if (!force) {
                return;
            }
            for (const std::string& p : prefixes_) {
                line_ += p;
            }
        }
        while (!line_.empty() && (line_.back() == ' ' || line_.back() == '\t')) {
            line_.pop_back();
        }
        lines_.push_back(std::move(line_));
        line_.clear();
        hasContent_ = false;
        pendingBlank_ = false;
    }

    std::vector<std::string> lines_;
    std::string line_;
    std::vector<std::string> prefixes_;
    size_t prefixDepth_ = 0;
    std::string marker_;
    bool hasContent_ = false;
    bool pendingBlank_ = false;
    int keepWhiteSpace_ = 0;
};

struct ListState {
    bool ordered = false;
    long long next = 1;
};

void IgnoreMessage(void*, const char*, ...) {}

// Turns the parser's events into text. The parser reports every element it opens, also those a
// malformed document leaves open or opens implicitly, with a matching end.
class Converter {
public:
    std::string Run(const std::string& utf8) {
        if (utf8.empty()) {
            return {};
        }
        if (utf8.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
            throw EConvertError("Der HTML-Text ist zu lang, um in Text umgewandelt zu werden.");
        }
        static std::once_flag initialized;
        std::call_once(initialized, [] { xmlInitParser(); });
        // Whatever the parser finds wrong stays silent: it must not reach the user's console. The
        // setting is the thread's own.
        xmlSetGenericErrorFunc(nullptr, IgnoreMessage);

        htmlSAXHandler sax{};
        sax.startElement = [](void* self, const xmlChar* name, const xmlChar** attributes) {
            static_cast<Converter*>(self)->Start(reinterpret_cast<const char*>(name),
                                                 reinterpret_cast<const char**>(attributes));
        };
        sax.endElement = [](void* self, const xmlChar* name) {
            static_cast<Converter*>(self)->End(reinterpret_cast<const char*>(name));
        };
        sax.characters = [](void* self, const xmlChar* text, int length) {
            static_cast<Converter*>(self)->Characters(
                std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
        };
        sax.ignorableWhitespace = sax.characters;
        sax.cdataBlock = sax.characters; // script and style contents, dropped with their element

        struct ContextDeleter {
            void operator()(htmlParserCtxt* c) const { htmlFreeParserCtxt(c); }
        };
        std::unique_ptr<htmlParserCtxt, ContextDeleter> context(
            htmlCreateMemoryParserCtxt(utf8.data(), static_cast<int>(utf8.size())));
        if (!context || !context->sax) {
            throw EConvertError("Der HTML-Text kann nicht gelesen werden (kein Speicher).");
        }
        *context->sax = sax;
        context->userData = this;
        // The bytes are UTF-8 whatever the document declares; deep documents are read to the end.
        htmlCtxtUseOptions(context.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                              HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
        xmlSwitchEncoding(context.get(), XML_CHAR_ENCODING_UTF8);
        htmlParseDocument(context.get());
        return writer_.Finish();
    }

    std::string Finish() { return writer_.Finish(); }

    // The parser's events; also fed by the reader of simple markup below, which knows its tags.
    void Start(const char* name, const char** attributes) { Start(TagOf(name), attributes); }
    void End(const char* name) { End(TagOf(name)); }

    void Start(Tag tag, const char** attributes) {
        skipNewline_ = false;
        if (dropped_ > 0) {
            ++dropped_;
            return;
        }
        if (tag == Tag::Dropped) {
            dropped_ = 1;
            return;
        }
        if (IsBlock(tag)) {
            writer_.Block();
        }
        switch (tag) {
        case Tag::Br:
            writer_.Break();
            break;
        case Tag::Img:
            if (const char* alt = Attribute(attributes, "alt")) {
                writer_.Text(alt);
            }
            break;
        case Tag::Blockquote:
            writer_.PushPrefix("> ");
            break;
        case Tag::List:
        case Tag::OrderedList: {
            ListState list;
            list.ordered = tag == Tag::OrderedList;
            if (const char* start = Attribute(attributes, "start")) {
                list.next = ParseStart(start);
            }
            lists_.push_back(list);
            break;
        }
        case Tag::Li:
            writer_.SetMarker(ListMarker());
            break;
        case Tag::Tr:
            cells_.push_back(0);
            break;
        case Tag::Cell:
            if (!cells_.empty() && cells_.back()++ > 0) {
                writer_.Literal("\t");
            }
            break;
        case Tag::BlockKeepingWhiteSpace:
            writer_.KeepWhiteSpace(1);
            skipNewline_ = true;
            break;
        default:
            break;
        }
    }

    void End(Tag tag) {
        skipNewline_ = false;
        if (dropped_ > 0) {
            --dropped_;
            return;
        }
        switch (tag) {
        case Tag::Blockquote:
            writer_.Block();
            writer_.PopPrefix();
            break;
        case Tag::List:
        case Tag::OrderedList:
            if (!lists_.empty()) {
                lists_.pop_back();
            }
            break;
        case Tag::Li:
            writer_.SetMarker({});
            break;
        case Tag::Tr:
            if (!cells_.empty()) {
                cells_.pop_back();
            }
            break;
        case Tag::BlockKeepingWhiteSpace:
            writer_.KeepWhiteSpace(-1);
            break;
        default:
            break;
        }
        if (IsBlock(tag)) {
            writer_.Block();
        }
    }

    void Characters(std::string_view utf8) {
        // A line break right after <pre> only lays out the source.
        if (std::exchange(skipNewline_, false)) {
            if (utf8.starts_with("\r\n")) {
                utf8.remove_prefix(2);
            } else if (utf8.starts_with("\n")) {
                utf8.remove_prefix(1);
            }
        }
        if (dropped_ == 0) {
            writer_.Text(utf8);
        }
    }

private:
    static const char* Attribute(const char** attributes, std::string_view name) {
        for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
            if (name == a[0]) {
                return a[1] != nullptr ? a[1] : "";
            }
        }
        return nullptr;
    }

    std::string ListMarker() {
        if (lists_.empty()) {
            return "- ";
        }
        int depth = static_cast<int>(lists_.size()) - 1;
        std::string marker(static_cast<size_t>(std::min(depth, kMaxListIndent)) * 2, ' ');
        ListState& list = lists_.back();
        if (list.ordered) {
            marker += std::to_string(list.next) + ". ";
            if (list.next < 1000000000) {
                ++list.next;
            }
        } else {
            marker += "- ";
        }
        return marker;
    }

    static long long ParseStart(const char* text) {
        long long n = 0;
        bool negative = false;
        const char* p = text;
        while (*p == ' ') {
            ++p;
        }
        if (*p == '-') {
            negative = true;
            ++p;
        }
        if (*p < '0' || *p > '9') {
            return 1;
        }
        while (*p >= '0' && *p <= '9' && n < 1000000000) {
            n = n * 10 + (*p++ - '0');
        }
        return negative ? -n : n;
    }

    PlainTextWriter writer_;
    std::vector<ListState> lists_;
    std::vector<int> cells_;
    int dropped_ = 0; // depth inside an element dropped with its contents
    bool skipNewline_ = false;
};

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` holds `lower` (lower-case ASCII) at `pos`, ignoring letter case. The words looked for
// are ASCII, so this matches what comparing the lower-cased document would, without copying it.
bool MatchesNoCase(std::string_view text, size_t pos, std::string_view lower) {
    if (pos > text.size() || text.size() - pos < lower.size()) {
        return false;
    }
    for (size_t i = 0; i < lower.size(); ++i) {
        if (LowerAscii(text[pos + i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

size_t FindNoCase(std::string_view text, std::string_view lower, size_t from) {
    // The first letter is looked for in both cases with memchr, which is far quicker than a loop.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0])));
    size_t nextLower = text.find(lower[0], from);
    size_t nextUpper = upper == lower[0] ? std::string_view::npos : text.find(upper, from);
    for (;;) {
        const size_t pos = std::min(nextLower, nextUpper);
        if (pos == std::string_view::npos) {
            return pos;
        }
        if (MatchesNoCase(text, pos, lower)) {
            return pos;
        }
        if (pos == nextLower) {
            nextLower = text.find(lower[0], pos + 1);
        } else {
            nextUpper = text.find(upper, pos + 1);
        }
    }
}

// The RTF converter writes simple markup: a fixed frame, a handful of elements, a few entities. Such a
// document is read here directly, far quicker than through the parser, and gives the parser's
// events: its repair of misnested markup is reproduced for these elements (which open element a start
// tag closes, which end tags it ignores). Anything else sends the document to the parser.
namespace simple {

enum Element : unsigned char {
    eHtml,
    eHead,
    eBody,
    eP,
    eBr,
    eB,
    eI,
    eU,
    eS,
    eSub,
    eSup,
    eFont,
    eA,
    eDiv,
    eCenter,
    eTable,
    eTr,
    eTd,
    eUl,
    eLi,
    eHr,
    eCount
};

constexpr std::uint32_t Bits(std::initializer_list<Element> elements) {
    std::uint32_t bits = 0;
    for (Element e : elements) {
        bits |= 1u << e;
    }
    return bits;
}

struct ElementInfo {
    std::string_view name; // in lower case, as the parser names it
    Tag tag;
    // An end tag is ignored while an element of a higher priority is open inside its element.
    int endPriority;
    bool isVoid;
    bool nests; // counts for the nesting estimate
    // What the element's start tag closes while it is the innermost open element (again and again).
    std::uint32_t closes;
};

constexpr std::array<ElementInfo, eCount> kElements = {{
    {"html", Tag::Block, 220, false, true, 0},
    {"head", Tag::Dropped, 200, false, true, 0},
    {"body", Tag::Block, 200, false, true, 0},
    {"p", Tag::Block, 100, false, false, Bits({eP, eB, eI, eU, eS})},
    {"br", Tag::Br, 100, true, false, 0},
    {"b", Tag::Other, 100, false, true, 0},
    {"i", Tag::Other, 100, false, true, 0},
    {"u", Tag::Other, 100, false, true, 0},
    {"s", Tag::Other, 100, false, true, 0},
    {"sub", Tag::Other, 100, false, true, 0},
    {"sup", Tag::Other, 100, false, true, 0},
    {"font", Tag::Other, 100, false, true, 0},
    {"a", Tag::Other, 100, false, true, Bits({eA})},
    {"div", Tag::Block, 150, false, true, Bits({eP})},
    {"center", Tag::Block, 100, false, true, Bits({eP, eB, eI, eFont})},
    {"table", Tag::Block, 190, false, true, Bits({eP, eA})},
    {"tr", Tag::Tr, 170, false, false, Bits({eP, eTr, eTd})},
    {"td", Tag::Cell, 160, false, false, Bits({eP, eB, eI, eU, eFont, eA, eTd})},
    {"ul", Tag::List, 100, false, true, Bits({eP})},
    {"li", Tag::Li, 100, false, false, Bits({eP, eLi})},
    {"hr", Tag::Block, 100, true, false, Bits({eP})},
}};

// The entities the RTF converter writes, in UTF-8.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kEntities = {{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"nbsp", "\xC2\xA0"},
    {"auml", "\xC3\xA4"},
    {"ouml", "\xC3\xB6"},
    {"uuml", "\xC3\xBC"},
    {"Auml", "\xC3\x84"},
    {"Ouml", "\xC3\x96"},
    {"Uuml", "\xC3\x9C"},
    {"szlig", "\xC3\x9F"},
    {"middot", "\xC2\xB7"},
}};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters a name may go on with in the parser's eyes, beyond letters and digits.
bool IsOtherNameChar(char c) {
    return c == ':' || c == '-' || c == '_' || c == '.';
}

// Unquoted attribute values of the converter ("disc", "-1", "right") and a margin around them.
bool IsPlainValueChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '#' || c == '%' || c == '+' || c == '-' || c == '.' ||
           c == ',' || c == '/' || c == ':' || c == '_';
}

class Reader {
public:
    Reader(std::string_view html, Converter& out) : s_(html), out_(out) {}

    // False when the document is not simple markup; the events given so far are then to be discarded.
    bool Read() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '<') {
                if (!Tag()) {
                    return false;
                }
            } else if (c == '&') {
                if (!Entity()) {
                    return false;
                }
            } else if (!Text()) {
                return false;
            }
        }
        if (phase_ < Phase::InBody) {
            return false;
        }
        while (!open_.empty()) {
            Close();
        }
        return true;
    }

private:
    enum class Phase { BeforeHtml, InHtml, InHead, AfterHead, InBody, AfterBody, AfterHtml };

    // Where a tag may stand, and where the document is after it: only the frame's tags move on.
    struct TFrameStep {
        Phase before, after;
    };
    static TFrameStep StartStep(int e) {
        switch (e) {
        case eHtml:
            return {Phase::BeforeHtml, Phase::InHtml};
        case eHead:
            return {Phase::InHtml, Phase::InHead};
        case eBody:
            return {Phase::AfterHead, Phase::InBody};
        default:
            return {Phase::InBody, Phase::InBody};
        }
    }
    static TFrameStep EndStep(int e) {
        switch (e) {
        case eHtml:
            return {Phase::AfterBody, Phase::AfterHtml};
        case eHead:
            return {Phase::InHead, Phase::AfterHead};
        case eBody:
            return {Phase::InBody, Phase::AfterBody};
        default:
            return {Phase::InBody, Phase::InBody};
        }
    }

    bool Text() {
        const size_t start = i_;
        bool blank = true;
        for (; i_ < s_.size(); ++i_) {
            const char c = s_[i_];
            if (c == '<' || c == '&') {
                break;
            }
            if (static_cast<unsigned char>(c) < 0x20 && !IsBlank(c)) {
                return false; // control characters: the parser's business
            }
            blank = blank && IsBlank(c);
        }
        // Outside the body only blanks are simple (the parser would invent elements for other text).
        if (phase_ != Phase::InBody && !blank) {
            return false;
        }
        if (phase_ != Phase::BeforeHtml) {
            out_.Characters(s_.substr(start, i_ - start));
        }
        return true;
    }

    bool Entity() {
        if (phase_ != Phase::InBody) {
            return false;
        }
        const size_t semicolon = s_.find(';', i_ + 1);
        if (semicolon == std::string_view::npos || semicolon - i_ > 8) {
            return false;
        }
        const std::string_view name = s_.substr(i_ + 1, semicolon - i_ - 1);
        for (const auto& [entity, text] : kEntities) {
            if (name == entity) {
                out_.Characters(text);
                i_ = semicolon + 1;
                return true;
            }
        }
        return false;
    }

    // Reads a tag name at i_, in lower case; empty when there is none the parser would read alike.
    std::string_view Name() {
        size_t n = 0;
        while (i_ < s_.size() && (IsLetter(s_[i_]) || (n > 0 && IsDigit(s_[i_])))) {
            if (n == sizeof name_) {
                return {};
            }
            name_[n++] = LowerAscii(s_[i_++]);
        }
        if (i_ < s_.size() && IsOtherNameChar(s_[i_])) {
            return {};
        }
        return {name_, n};
    }

    static int Lookup(std::string_view name) {
        for (size_t e = 0; e < kElements.size(); ++e) {
            if (kElements[e].name == name) {
                return static_cast<int>(e);
            }
        }
        return -1;
    }

    void SkipBlanks() {
        while (i_ < s_.size() && IsBlank(s_[i_])) {
            ++i_;
        }
    }

    // Skips the attributes of a start tag and its closing '>'.
    bool Attributes() {
        for (;;) {
            const size_t before = i_;
            SkipBlanks();
            if (i_ >= s_.size()) {
                return false;
            }
            if (s_[i_] == '>') {
                ++i_;
                return true;
            }
            if (i_ == before || Name().empty()) {
                return false;
            }
            SkipBlanks();
            if (i_ < s_.size() && s_[i_] == '=') {
                ++i_;
                SkipBlanks();
                if (i_ >= s_.size()) {
                    return false;
                }
                const char quote = s_[i_];
                if (quote == '"' || quote == '\'') {
                    const size_t end = s_.find(quote, i_ + 1);
                    if (end == std::string_view::npos ||
                        s_.substr(i_ + 1, end - i_ - 1).find_first_of("<>") != std::string_view::npos) {
                        return false;
                    }
                    i_ = end + 1;
                } else {
                    const size_t start = i_;
                    while (i_ < s_.size() && IsPlainValueChar(s_[i_])) {
                        ++i_;
                    }
                    if (i_ == start) {
                        return false;
                    }
                }
                if (i_ < s_.size() && !IsBlank(s_[i_]) && s_[i_] != '>') {
                    return false;
                }
            }
        }
    }

    void Open(int e) {
        const ElementInfo& info = kElements[static_cast<size_t>(e)];
        out_.Start(info.tag, nullptr);
        if (info.isVoid) {
            out_.End(info.tag);
        } else {
            open_.push_back(e);
        }
    }

    void Close() {
        out_.End(kElements[static_cast<size_t>(open_.back())].tag);
        open_.pop_back();
    }

    bool StartTag() {
        const int e = Lookup(Name());
        if (e < 0 || !Attributes()) {
            return false;
        }
        // The nesting estimate as EstimateNesting makes it; a document beyond the bound goes the long way
        // and is refused there.
        if (kElements[static_cast<size_t>(e)].nests && ++depth_ > kMaxNesting) {
            return false;
        }
        const TFrameStep step = StartStep(e);
        if (phase_ != step.before) {
            return false;
        }
        const std::uint32_t closes = kElements[static_cast<size_t>(e)].closes;
        while (!open_.empty() && (closes & (1u << open_.back())) != 0) {
            Close();
        }
        Open(e);
        phase_ = step.after;
        return true;
    }

    bool EndTag() {
        depth_ = std::max(depth_ - 1, 0);
        const int e = Lookup(Name());
        SkipBlanks();
        if (e < 0 || i_ >= s_.size() || s_[i_] != '>' || kElements[static_cast<size_t>(e)].isVoid) {
            return false;
        }
        ++i_;
        const TFrameStep step = EndStep(e);
        if (phase_ != step.before) {
            return false;
        }
        // The innermost open element of that name, unless something of a higher priority lies inside it.
        const int priority = kElements[static_cast<size_t>(e)].endPriority;
        size_t k = open_.size();
        while (k > 0 && open_[k - 1] != e) {
            if (kElements[static_cast<size_t>(open_[k - 1])].endPriority > priority) {
                return true; // ignored
            }
            --k;
        }
        if (k == 0) {
            return true; // nothing to end: ignored
        }
        while (open_.size() >= k) {
            Close();
        }
        phase_ = step.after;
        return true;
    }

    bool Tag() {
        ++i_;
        if (i_ < s_.size() && s_[i_] == '/') {
            ++i_;
            return EndTag();
        }
        return StartTag();
    }

    std::string_view s_;
    Converter& out_;
    size_t i_ = 0;
    Phase phase_ = Phase::BeforeHtml;
    std::vector<int> open_;
    int depth_ = 0;
    char name_[8];
};

} // namespace simple

// Whether the document says its bytes are UTF-8 (a meta charset of "utf-8").
bool DeclaresUtf8(std::string_view html) {
    for (size_t pos = FindNoCase(html, "charset", 0); pos != std::string_view::npos;
         pos = FindNoCase(html, "charset", pos + 7)) {
        size_t p = pos + 7;
        while (p < html.size() && (html[p] == ' ' || html[p] == '=' || html[p] == '"' || html[p] == '\'')) {
            ++p;
        }
        if (MatchesNoCase(html, p, "utf-8") || MatchesNoCase(html, p, "utf8")) {
            return true;
        }
    }
    return false;
}

// Elements that never nest: void ones and those the next sibling closes implicitly.
bool NeverNests(std::string_view name) {
    static constexpr std::array<std::string_view, 29> names = {
        "area",  "base",   "br",       "col",   "embed", "hr",    "img",     "input",    "link",    "meta",
        "param", "source", "track",    "wbr",   "p",     "li",    "dt",      "dd",       "tr",      "td",
        "th",    "option", "optgroup", "thead", "tbody", "tfoot", "caption", "colgroup", "basefont"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Upper estimate of how deep the elements of a document nest, from a quick scan of its tags (start
// tags minus end tags; comments and script and style contents skipped).
int EstimateNesting(std::string_view html) {
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        ++i;
        if (html.compare(i, 3, "!--") == 0) {
            size_t end = html.find("-->", i + 3);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        if (i < html.size() && html[i] == '/') {
            depth = std::max(depth - 1, 0);
            continue;
        }
        size_t start = i;
        while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i]))) {
            ++i;
        }
        if (i == start || !std::isalpha(static_cast<unsigned char>(html[start]))) {
            continue;
        }
        // Every name looked for is short: a longer one is some other element.
        char lowered[12];
        const size_t length = std::min(i - start, sizeof lowered);
        for (size_t k = 0; k < length; ++k) {
            lowered[k] = LowerAscii(html[start + k]);
        }
        const std::string_view name(lowered, i - start <= sizeof lowered ? length : 0);
        if (name == "script" || name == "style") {
            size_t end = FindNoCase(html, name == "script" ? "</script" : "</style", i);
            i = end == std::string_view::npos ? html.size() : end;
            continue;
        }
        if (!NeverNests(name)) {
            deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

// Removes "<![...]>" sections outside comments: the conditional markers office programs write into
// mails ("<![if !supportLists]>", "<![endif]>") and CDATA, which a browser takes for comments up to
// the next ">" and the parser would show as text.
void DropMarkedSections(std::string& html) {
    size_t from = html.find("<![");
    if (from == std::string::npos) {
        return;
    }
    from = 0;
    size_t to = 0;
    auto keep = [&](size_t end) {
        while (from < end) {
            html[to++] = html[from++];
        }
    };
    while (from < html.size()) {
        const size_t open = html.find("<!", from);
        if (open == std::string::npos) {
            keep(html.size());
        } else if (html.compare(open, 4, "<!--") == 0) {
            const size_t end = html.find("-->", open + 4);
            keep(end == std::string::npos ? html.size() : end + 3);
        } else if (html.compare(open, 3, "<![") == 0) {
            keep(open);
            const size_t end = html.find('>', open + 3);
            from = end == std::string::npos ? html.size() : end + 1;
        } else {
            keep(open + 2);
        }
    }
    html.resize(to);
}

} // namespace

namespace {

std::string Convert(std::string_view html, bool simpleMarkup) {
    // The core holds Windows-1252; a body that declares UTF-8 may still carry UTF-8 bytes, which the
    // lenient conversion reads either way.
    std::string utf8 = DeclaresUtf8(html) ? AnsiToUtf8(Utf8ToAnsi(html)) : AnsiToUtf8(html);
    // Simple markup holds no NUL bytes, no "<![" and does not nest too deep: it needs none of what follows.
    if (simpleMarkup) {
        Converter converter;
        if (simple::Reader(utf8, converter).Read()) {
            return converter.Finish();
        }
    }
    if (int depth = EstimateNesting(html); depth > kMaxNesting) {
        throw EConvertError("Der HTML-Text ist zu tief verschachtelt (" + std::to_string(depth) +
                            " Ebenen) und kann nicht in Text umgewandelt werden.");
    }
    // NUL bytes are no text (a browser ignores them); at the start they would make the parser take the
    // document for UTF-16 or UCS-4.
    if (utf8.find('\0') != std::string::npos) {
        std::erase(utf8, '\0');
    }
    DropMarkedSections(utf8);
    return Converter().Run(utf8);
}

} // namespace

std::string HtmlToPlainText(std::string_view html) {
    return Convert(html, true);
}

std::string HtmlToPlainTextThroughParser(std::string_view html) {
    return Convert(html, false);
}

} // namespace zbpv
