#include "textconv/html_to_plain.h"

#include "support/ansi.h"
#include "support/errors.h"
#include "textconv/rtf_to_html.h"
#include "textconv/text_to_html.h"

#include <random>

#include <gtest/gtest.h>

namespace zbpv {
namespace {

// Cases are written in UTF-8; the conversion reads and writes Windows-1252.
std::string Plain(std::string_view utf8Html) {
    return AnsiToUtf8(HtmlToPlainText(Utf8ToAnsi(utf8Html)));
}

struct Case {
    const char* html;
    const char* text;
};

void Check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(Plain(c.html), c.text) << c.html;
    }
}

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

TEST(HtmlToPlainText, WhiteSpaceCollapsesOutsidePreformattedText) {
    Check({
        {"  Viel \n\n  <b>Platz</b>  hier ", "Viel Platz hier"},
        {"a&nbsp;&nbsp; b", "a   b"},
        {"<pre>a\n  b\tc</pre>", "a\r\n  b\tc"},
        {"<p>x </p>", "x"},
    });
}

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
    const std::string text = Utf8ToAnsi("Sehr geehrte Damen und Herren,\r\n\r\nPreis: 5 €  (netto)\r\nGrüße");
    std::string html;
    ASSERT_EQ(TextToHtml(text, "Velkaro Postiverso 3.0", 10, "Arial", "iso-8859-1", html), 0);
    EXPECT_EQ(HtmlToPlainText(html), text);
}

TEST(HtmlToPlainText, ReadsUtf8BytesOfADocumentThatDeclaresThem) {
    const std::string utf8 = "<meta charset=\"utf-8\"><p>Grüße</p>";
    EXPECT_EQ(HtmlToPlainText(utf8), "Gr\xFC\xDF"
                                     "e");
    // Without the declaration the same bytes are Windows-1252 text.
    EXPECT_EQ(HtmlToPlainText("<p>Gr\xC3\xBC</p>"), "Gr\xC3\xBC");
}

TEST(HtmlToPlainText, MalformedInputNeverFails) {
    EXPECT_EQ(Plain(""), "");
    EXPECT_EQ(Plain("kein HTML"), "kein HTML");
    EXPECT_EQ(Plain("<p><b>fett<p>x</i></div></td>&bogus; <"), "fett\r\nx&bogus; <");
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

// Simple documents are read without the parser; whatever the document, both ways give the same text.
// Handwritten boundaries first (each just inside or just outside what the quick reading takes), then
// mails as the RTF converter writes them, then random mixtures of well-formed and broken pieces.
TEST(HtmlToPlainText, QuickReadingAndParserAgree) {
    std::vector<std::string> docs = {
        "<p>a<p>b",
        "<b><p>x</b></p>",
        "<p>x</div>",
        "<div><p>a</div>b",
        "<a href=x>1<a>2</a></a>",
        "x &amp; y &T; AT&T &amp &#150; &#8364; &#x41;&#65; &euro;&Auml;&szlig;&hellip; & z",
        "<style>a</style/>b</style>c",
        "<title>x</title>y<style type=\"text/css\">p > b { }</style>z",
        "<html><head><meta charset=utf-8><title>t</title></head>\n<body "
        "bgcolor=#fff>Hi<br/>there</body></html>\n"
        "<!-- end -->",
        "<html><body>x</body>y</html>",
        "<html>text<body>x</body></html>",
        "<head></head><body>x</body>",
        "<html><head><link rel=x></head><meta><body>x",
        "<!DOCTYPE html><html><body><p>x</p></body></html>",
        "<!-- a --!> b --> c",
        "<!---->x<!-->y<!--->z",
        "a < b <? c",
        "<br/><p/>x</p>",
        "<font size=-1 face='Arial'>x</font><font face=\"A\"b>y</font>",
        "<a href=foo/>link</a> weiter",
        "<div>a<span>b</span>c</div>d",
        "<p>\xE4 \xF6\xA0x\xAD</p>",
        "<b>unclosed <i>end",
        "</p>x",
        "</br>x",
        "<p>eins</p >\r\n<p\n>zwei</p\t>",
        "<b attr='unclosed>x</b>",
        "text\x01more",
        "<pre>\n a\r\n b</pre>",
        "<ul><li>eins<li>zwei</ul>",
    };
    for (const char* rtf :
         {"{\\rtf1\\ansi Guten {\\b Tag}\\par zweite Zeile\\par}",
          "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 M\\'fcller \\tab x\\line y}"})
        docs.push_back(RtfTextToHtml(rtf));
    const std::vector<std::string> pieces = {"<p>",
                                             "</p>",
                                             "<div>",
                                             "</div>",
                                             "<b>",
                                             "</b>",
                                             "<i>",
                                             "</i>",
                                             "<font face=\"Arial\">",
                                             "</font>",
                                             "<br>",
                                             "<br/>",
                                             "Wort ",
                                             "  ",
                                             "\n",
                                             "\r\n",
                                             "&amp;",
                                             "&uuml;",
                                             "&nbsp;",
                                             "&#8364;",
                                             "&#150;",
                                             "&T",
                                             "<!-- c -->",
                                             "<a href=x>",
                                             "</a>",
                                             "<span>",
                                             "</span>",
                                             "x<y",
                                             "<style>s</style>",
                                             "<title>t</title>",
                                             "<ul>",
                                             "<li>",
                                             "</body>",
                                             "<body>",
                                             "<html>",
                                             "<head>",
                                             "</head>",
                                             "<pre>",
                                             "</pre>",
                                             "\xE4",
                                             "<td>",
                                             "<meta x=1>",
                                             "<img alt=Bild>",
                                             "</html>",
                                             "<blockquote>",
                                             "</blockquote>",
                                             "\xA0"};
    std::mt19937 rnd(4711);
    for (int d = 0; d < 3000; ++d) {
        std::string doc;
        const bool framed = d % 3 == 0;
        if (framed)
            doc = "<html><head><title>x</title></head><body>";
        const int n = static_cast<int>(rnd() % 12);
        std::vector<std::string> open;
        for (int i = 0; i < n; ++i) {
            // Mostly well nested, so that many documents stay simple.
            if (d % 2 == 0) {
                const int k = static_cast<int>(rnd() % 6);
                if (k == 0 && !open.empty()) {
                    doc += "</" + open.back() + ">";
                    open.pop_back();
                } else if (k == 1) {
                    const char* tags[] = {"p", "div", "b", "font", "span", "i"};
                    open.push_back(tags[rnd() % 6]);
                    doc += "<" + open.back() + ">";
                } else {
                    doc += pieces[rnd() % 13 + 10];
                }
            } else {
                doc += pieces[rnd() % pieces.size()];
            }
        }
        if (framed)
            doc += "</body></html>";
        docs.push_back(doc);
    }
    for (const std::string& doc : docs)
        EXPECT_EQ(HtmlToPlainText(doc), HtmlToPlainTextParsed(doc)) << doc;
}

} // namespace
} // namespace zbpv
