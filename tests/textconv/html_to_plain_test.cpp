/*
 * Tests HtmlToPlainText, which turns HTML in Windows-1252 into plain text with CRLF line ends.
 * Most cases are written in UTF-8, converted to Windows-1252, run through the conversion, and
 * converted back for comparison. The cases cover line breaks, white space, entities, dropped
 * elements, lists, quotes and tables, a round trip through TextToHtml, documents declaring UTF-8,
 * malformed input and nesting limits. The last test checks that the direct reading of the RTF
 * converter's markup gives the same text as HtmlToPlainTextThroughParser, on fixed cases and on
 * random documents.
 */
#include "textconv/html_to_plain.h"

#include "support/ansi.h"
#include "support/errors.h"
#include "textconv/rtf_to_html.h"
#include "textconv/text_to_html.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zbpv {
namespace {

// Cases are written in UTF-8; the conversion reads and writes Windows-1252.
std::string Plain(std::string_view utf8Html) {
    // Characters outside Windows-1252 are already '?' in the conversion's output, so they come
    // back as '?' here too.
    return AnsiToUtf8(HtmlToPlainText(Utf8ToAnsi(utf8Html)));
}

struct Case {
    const char* html;
    const char* text;
};

// EXPECT_EQ lets every case run after a failure, and the streamed HTML shows which case failed.
void Check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(Plain(c.html), c.text) << c.html;
    }
}

// Paragraphs that are empty or hold only &nbsp; vanish at the start and the end, but one between
// text leaves an empty line. A <br> that ends a paragraph adds no extra line.
TEST(HtmlToPlainText, BlocksAndBreaksEndLines) {
    Check({
        {"<p>Hallo</p><p>Welt</p>", "Hallo\r\nWelt"},
        {"<div>eins<div>zwei</div>drei</div>", "eins\r\nzwei\r\ndrei"},
        {"a<br>b<br><br>c", "a\r\nb\r\n\r\nc"},
        {"<p>a<br></p><p>b</p>", "a\r\nb"},
        {"<h1>Titel</h1>Text<hr>Ende", "Titel\r\nText\r\nEnde"},
        {"<p>&nbsp;</p><p>Hallo</p><p>&nbsp;</p><p>Gru&szlig;</p><p></p>", "Hallo\r\n\r\nGruß"},
    });
}

// Each &nbsp; becomes its own space and never collapses: two of them plus a real space give "a
// b". Inside <pre>, tabs and spacing stay as written and newlines become CRLF.
TEST(HtmlToPlainText, WhiteSpaceCollapsesOutsidePreformattedText) {
    Check({
        {"  Viel \n\n  <b>Platz</b>  hier ", "Viel Platz hier"},
        {"a&nbsp;&nbsp; b", "a   b"},
        {"<pre>a\n  b\tc</pre>", "a\r\n  b\tc"},
        // The line break right after <pre> is layout of the source only.
        {"<p>x</p><pre>\nzeile\n\nzwei</pre>", "x\r\nzeile\r\n\r\nzwei"},
        {"<p>x </p>", "x"},
    });
}

// Characters Windows-1252 lacks, such as U+1F600 and the arrow, become '?'. The soft hyphen, the
// zero-width space and U+FEFF are removed without a trace.
TEST(HtmlToPlainText, EntitiesAreDecodedIntoWindows1252) {
    Check({
        {"&auml;&ouml;&uuml; &amp; &lt;x&gt; &euro; &#8364; &#x201E;Zitat&#8220; &#150;",
         "äöü & <x> € € „Zitat“ –"},
        {"Smiley &#x1F600; und Pfeil &rarr;", "Smiley ? und Pfeil ?"},
        {"un&shy;sicht&#8203;bar&#xFEFF;", "unsichtbar"},
    });
}

TEST(HtmlToPlainText, ScriptsStylesAndHeadAreDropped) {
    Check({
        {"<html><head><title>T</title><style>p { color: red }</style></head>"
         "<body><script>alert('x')</script><p>Text</p><!-- Kommentar --></body></html>",
         "Text"},
        {"<p>A</p><noscript>kein JS</noscript><iframe src=x>alt</iframe>sichtbar", "A\r\nsichtbar"},
        // Office programs' conditional markers, also inside a comment, and CDATA.
        {"<head><!--[if gte mso 9]><xml><o:x>y</o:x></xml><![endif]--></head><p><![if !supportLists]>"
         "<span>1.&nbsp;</span><![endif]>Punkt<o:p></o:p></p><![CDATA[x]]>",
         "1. Punkt"},
    });
}

TEST(HtmlToPlainText, LinksKeepTheirTextAndImagesTheirAlternative) {
    Check({
        {"Siehe <a href=\"http://www.example.de/\">unsere Seite</a>.", "Siehe unsere Seite."},
        {"<img src=\"logo.png\" alt=\"Logo\"> <img src=\"x.gif\">Firma", "Logo Firma"},
    });
}

TEST(HtmlToPlainText, ListsQuotesAndTables) {
    Check({
        {"<ul><li>a</li><li>b<ul><li>c</li></ul></li></ul><ol start=3><li>x<li>y</ol>",
         "- a\r\n- b\r\n  - c\r\n3. x\r\n4. y"},
        {"<p>Antwort</p><blockquote type=cite><p>Zitat</p>zwei<br><br>drei</blockquote>Ende",
         "Antwort\r\n> Zitat\r\n> zwei\r\n>\r\n> drei\r\nEnde"},
        {"<table><tr><th>Art</th><th>Menge</th></tr><tr><td>Stift</td><td>2</td></tr></table>",
         "Art\tMenge\r\nStift\t2"},
    });
}

TEST(HtmlToPlainText, GivesBackTheTextOfATextBlockPage) {
    // The text has a doubled space, a euro sign and an umlaut, and it must come back byte for byte
    // after TextToHtml, which returns 0 on success.
    const std::string text = Utf8ToAnsi("Sehr geehrte Damen und Herren,\r\n\r\nPreis: 5 €  (netto)\r\nGrüße");
    std::string html;
    ASSERT_EQ(TextToHtml(text, "Velkaro Postiverso 3.0", 10, "Arial", "iso-8859-1", html), 0);
    EXPECT_EQ(HtmlToPlainText(html), text);
}

// The bytes are read as UTF-8 only because of the charset declaration, so ü and ß come out as
// single Windows-1252 bytes.
TEST(HtmlToPlainText, ReadsUtf8BytesOfADocumentThatDeclaresThem) {
    const std::string utf8 = "<meta charset=\"utf-8\"><p>Grüße</p>";
    EXPECT_EQ(HtmlToPlainText(utf8), "Gr\xFC\xDF"
                                     "e");
    // Without the declaration the same bytes are Windows-1252 text.
    EXPECT_EQ(HtmlToPlainText("<p>Gr\xC3\xBC</p>"), "Gr\xC3\xBC");
}

TEST(HtmlToPlainText, MalformedInputNeverFails) {
    // An empty input gives empty output, and text without markup passes through unchanged.
    EXPECT_EQ(Plain(""), "");
    EXPECT_EQ(Plain("kein HTML"), "kein HTML");
    // Unclosed and stray tags are tolerated, and an unknown entity and a lone '<' stay as literal
    // text.
    EXPECT_EQ(Plain("<p><b>fett<p>x</i></div></td>&bogus; <"), "fett\r\nx&bogus; <");
    // NUL bytes, also where they would make the document look like UTF-16 or UCS-4: ignored, silently.
    testing::internal::CaptureStderr();
    // The explicit lengths keep the embedded NULs. The first string starts with three NULs and the
    // second interleaves them like UTF-16.
    for (std::string_view nuls :
         {std::string_view("\0\0\0<p>x\0y</p>", 14), std::string_view("<\0?\0<p>xy", 10)}) {
        EXPECT_EQ(HtmlToPlainText(nuls), "xy");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // 3000 open elements are not refused. The output must still hold the text and stay shorter
    // than the input, so the list indentation cannot grow with every level.
    std::string deep;
    for (int i = 0; i < 1000; ++i) {
        deep += "<div><ul><li>";
    }
    deep += "tief";
    std::string out = HtmlToPlainText(deep);
    EXPECT_NE(out.find("tief"), std::string::npos);
    EXPECT_LT(out.size(), deep.size());
}

TEST(HtmlToPlainText, RefusesPathologicalNestingInsteadOfStalling) {
    std::string fonts;
    // 50000 open <font> elements must raise EConvertError rather than run on.
    for (int i = 0; i < 50000; ++i) {
        fonts += "<font>";
    }
    EXPECT_THROW(HtmlToPlainText(fonts + "x"), EConvertError);
    // Elements that close themselves, closed ones and script text do not count.
    std::string flat;
    for (int i = 0; i < 10000; ++i) {
        flat += "<p><td><br><span>a</span>";
    }
    flat += "<script>for (i = 0; i < n; i++) { a<b; }</script><!-- <div><div> -->";
    EXPECT_NO_THROW(HtmlToPlainText(flat));
    // With 30 nested quotes, the "> " prefix stops at 16 levels.
    std::string quotes;
    for (int i = 0; i < 30; ++i) {
        quotes += "<blockquote>";
    }
    EXPECT_EQ(HtmlToPlainText(quotes + "tief"), [] {
        std::string prefix;
        for (int i = 0; i < 16; ++i) {
            prefix += "> ";
        }
        return prefix + "tief";
    }());
}

// The markup of the RTF converter is read without the parser; the text must be the parser's, also where
// the parser repairs misnested elements, and anything else must still reach the parser.
TEST(HtmlToPlainText, ReadsTheRtfConvertersMarkupAsTheParserDoes) {
    // Runs both readers and turns a refusal into text with its message, so a refusal and its
    // message must match as well. Returns the direct reader's result so callers can check it.
    auto same = [](const std::string& html) {
        std::string fast, parsed;
        try {
            fast = HtmlToPlainText(html);
        } catch (const EConvertError& e) {
            fast = std::string("refused: ") + e.what();
        }
        try {
            parsed = HtmlToPlainTextThroughParser(html);
        } catch (const EConvertError& e) {
            parsed = std::string("refused: ") + e.what();
        }
        EXPECT_EQ(fast, parsed) << html;
        return fast;
    };
    // This header and the closing tags below match the markup the RTF converter emits.
    const std::string frame =
        "<HTML>\r\n<HEAD>\r\n</HEAD>\r\n<BODY TEXT=\"#000000\" BGCOLOR=\"#FFFFFF\">\r\n";
    const std::string end = "\r\n</BODY>\r\n</HTML>\r\n";
    EXPECT_EQ(same(frame +
                   "<FONT FACE=\"Arial\"><FONT SIZE=-1>Gr&uuml;&szlig;e &amp; &lt;mehr&gt;</FONT></FONT>"
                   "<BR>\r\n<UL><LI type=disc>eins<LI type=disc>zwei</UL><CENTER>Mitte</CENTER>" +
                   end),
              "Gr\xFC\xDF"
              "e & <mehr>\r\n- eins\r\n- zwei\r\nMitte");
    // Repairs: an end tag closes what is open inside its element, or is ignored inside a table cell.
    for (const char* body :
         {"<P>a<FONT>b<P>c</FONT>d", "<B>a<P>b</B>c", "<TABLE><TR><TD>a<TD>b</TR><TR><TD>c",
          "<UL><LI>a<UL><LI>b</UL>c</LI>d", "<TD>a<DIV>b</TD>c</DIV>d", "<A>a<A>b</A>c",
          "<CENTER><B>a<CENTER>b</B>c</CENTER>d", "x</HEAD>y", "<TD><U>a<TD>b</U>c"}) {
        // Each body is checked with the closing frame and without it.
        same(frame + body + end);
        same(frame + body);
    }
    // Not the converter's markup: read by the parser.
    for (const char* body : {"<!-- x -->a", "<SPAN>a</SPAN>", "a &bogus; b", "a\001b", "<BR/>a", "a < b",
                             "</BR>a", "<P CLASS=\"x>y\">a", "<BODY>a", "a</HTML>b"}) {
        same(frame + body + end);
    }
    // A document without the frame must also give the parser's result.
    same(std::string("<P>ohne Rahmen"));
    std::string deep = frame;
    for (int i = 0; i < 5000; ++i) {
        deep += "<FONT SIZE=+1>";
    }
    // 5000 nested <font> elements must be refused by both readers; rfind(..., 0) == 0 checks that
    // the text starts with "refused".
    EXPECT_EQ(same(deep + "x" + end).rfind("refused", 0), 0u);

    // Many documents: the converter's output of random RTF, and random markup of the converter's elements.
    std::mt19937 random(20261213);
    // The index is taken modulo the list size, so any list works.
    auto pick = [&](const auto& list) {
        return list[random() % std::size(list)];
    };
    // Tokens, separated by '|'.
    auto tokens = [](std::string_view all) {
        std::vector<std::string> list;
        for (size_t from = 0;;) {
            const size_t bar = all.find('|', from);
            list.emplace_back(all.substr(from, bar - from));
            if (bar == std::string_view::npos) {
                return list;
            }
            from = bar + 1;
        }
    };
    const std::vector<std::string> rtfWords = tokens(
        "Wort |M\\'fcller |a<b&c |http://x.de/a?b=1 |\\par |\\pard |\\b |\\b0 |\\i |\\ul |\\ulnone |\\qc |"
        "\\qr |\\li720 |\\fi-360 |{\\pntext\\f1 1.\\tab}|{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb \\'b7}}|"
        "{\\*\\pn\\pnlvlbody\\pnstart3\\pndec{\\pntxta .}}|\\trowd |\\cellx2000 |\\intbl |\\cell |\\row |"
        "\\tab |\\bullet |\\emdash |\\f1 |\\fs28 |\\cf1 |\\sub |\\super |\\nosupersub |\\strike |\\caps |"
        "\\v |\\v0 |{\\pict 0123}|\\page |\\line |\\plain |\\s1 |{|}|{\\b |\\~|\\'e4");
    const std::vector<std::string> tags =
        tokens("P|BR|B|I|U|S|SUB|SUP|FONT|A|DIV|TABLE|TR|TD|UL|LI|HR|CENTER");
    const std::vector<std::string> texts = tokens("Wort| |\r\n|&amp;|&nbsp;|&auml;|\xE4|  x  |\t");
    for (int n = 0; n < 300; ++n) {
        std::string rtf =
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}{\\colortbl;\\red255\\green0\\blue0;}"
            "{\\stylesheet{\\s1\\b\\fs32 heading 1;}}";
        // k counts down from random() % 150 to 0, so a document gets 1 to 150 words; the closing
        // brace is added at the call.
        for (int k = static_cast<int>(random() % 150); k >= 0; --k) {
            rtf += pick(rtfWords);
        }
        same(RtfTextToHtml(rtf + "}"));
        std::string html = frame;
        for (int k = static_cast<int>(random() % 60); k >= 0; --k) {
            const std::string& tag = pick(tags);
            // A third of the steps opens a tag, sometimes with type=disc. A third closes a tag,
            // and BR and HR close as </P>. The rest adds text.
            switch (random() % 3) {
            case 0:
                html += "<" + tag + (random() % 4 == 0 ? " type=disc>" : ">");
                break;
            case 1:
                html += tag == "BR" || tag == "HR" ? "</P>" : "</" + tag + ">";
                break;
            default:
                html += pick(texts);
            }
        }
        // Half of the random documents lack the closing frame.
        same(random() % 2 ? html + end : html);
    }
}

} // namespace
} // namespace zbpv
