/*
 * Checks the two functions behind the creator window: one builds a head block from a tag set and a
 * choice of optional tags, the other splices such a block into a document's lines in place of its
 * head. Both tests are table-driven, with SCOPED_TRACE naming the failing case. The last test
 * feeds a document full of unclosed HTML tags.
 */
#include "metatags/MetaBlock.h"

#include <gtest/gtest.h>

namespace {

// Every field the block can use is filled, so each choice flag shows its own line.
TagSet sampleFields()
{
    TagSet set;
    const char *const values[][2] = {{"title", "My Page"},
                                     {"key1", "a, b"},
                                     {"description", "About it"},
                                     {"author", "Ann Lee"},
                                     {"copyright", "Ann Co"},
                                     {"creator", "Bob"},
                                     {"publisher", "Pub"},
                                     {"distribution", "Global"},
                                     {"rating", "General"},
                                     {"robots", "All"},
                                     {"revisit", "7 Days"},
                                     {"day", "Mon"},
                                     {"date", "1"},
                                     {"month", "Jan"},
                                     {"year", "2001"},
                                     {"charset", "ISO-8859-1"},
                                     {"owner", "me@example.com"},
                                     {"language", "en-US"}};
    for (const auto &v : values)
        set.values.insert(QString::fromLatin1(v[0]), QString::fromLatin1(v[1]));
    return set;
}

// Sets the fourteen flags listed here.
MetaTagChoice everything()
{
    MetaTagChoice c;
    c.language = c.keywords = c.description = c.author = c.copyright = c.creator = c.publisher = true;
    c.distribution = c.rating = c.robots = c.revisit = c.expires = c.charset = c.owner = true;
    return c;
}

QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out.append(QString::fromLatin1(t));
    return out;
}

} // namespace

// Expected order: the LANG line before HEAD, the title always present (even when empty), then NAME
// lines, then HTTP-EQUIV lines, the LINK line last inside the head, and comment lines after
// </HEAD>.
TEST(MetaBlockTest, TheBlockHoldsTheChosenLinesInFixedOrder)
{
    TagSet commented = sampleFields();
    commented.comment = {QStringLiteral("first"), QStringLiteral("second")};
    MetaTagChoice expiresOnly;
    expiresOnly.expires = true;
    MetaTagChoice languageAndOwner;
    languageAndOwner.language = languageAndOwner.owner = true;

    const struct
    {
        const char *name;
        TagSet fields;
        MetaTagChoice choice;
        QStringList block;
    } cases[] = {
        {"nothing chosen, empty title", TagSet(), MetaTagChoice(),
         lines({"<HEAD>", "<TITLE></TITLE>", "</HEAD>"})},
        {"expiry date", sampleFields(), expiresOnly,
         lines({"<HEAD>", "<TITLE>My Page</TITLE>",
                "<META HTTP-EQUIV=\"Expires\" CONTENT=\"Mon, 1 Jan 2001 01:00:00 GMT\">", "</HEAD>"})},
        {"language and owner", sampleFields(), languageAndOwner,
         lines({"<HTML LANG=en-US>", "<HEAD>", "<TITLE>My Page</TITLE>",
                "<LINK REV=made href=\"mailto:me@example.com\">", "</HEAD>"})},
        {"two comment lines", commented, MetaTagChoice(),
         lines({"<HEAD>", "<TITLE>My Page</TITLE>", "</HEAD>", "<!--first-->", "<!--second-->"})},
        {"everything", sampleFields(), everything(),
         lines(
             {"<HTML LANG=en-US>", "<HEAD>", "<TITLE>My Page</TITLE>",
              "<META NAME=\"Keywords\" CONTENT=\"a, b\">", "<META NAME=\"Description\" CONTENT=\"About it\">",
              "<META NAME=\"Author\" CONTENT=\"Ann Lee\">", "<META NAME=\"Copyright\" CONTENT=\"Ann Co\">",
              "<META NAME=\"Creator\" CONTENT=\"Bob\">", "<META NAME=\"Publisher\" CONTENT=\"Pub\">",
              "<META NAME=\"Distribution\" CONTENT=\"Global\">", "<META NAME=\"Rating\" CONTENT=\"General\">",
              "<META NAME=\"Robots\" CONTENT=\"All\">", "<META NAME=\"Revisit-After\" CONTENT=\"7 Days\">",
              "<META HTTP-EQUIV=\"Expires\" CONTENT=\"Mon, 1 Jan 2001 01:00:00 GMT\">",
              "<META HTTP-EQUIV=\"Content-type\" CONTENT=\"text/html; charset=ISO-8859-1\">",
              "<LINK REV=made href=\"mailto:me@example.com\">", "</HEAD>"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildMetaBlock(c.fields, c.choice), c.block);
    }
}

// The first HTML tag is rewritten as a bare "<HTML>", keeping any text before it and dropping its
// attributes. Everything from there up to the first </head> after it is replaced by the block. Any
// text after </head> on that line becomes the next line, even when empty. With languageLine set,
// no <HTML> line is emitted, since the block carries its own.
TEST(MetaBlockTest, TheBlockTakesThePlaceOfTheDocumentsHead)
{
    const QStringList block = lines({"<HEAD>", "<TITLE>T</TITLE>", "</HEAD>"});
    const struct
    {
        const char *name;
        QStringList document;
        bool languageLine;
        QStringList result; // empty: nothing replaced
    } cases[] = {
        {"all on one lower-case line", lines({"<html><head><title>x</title></head><body>hi</body></html>"}),
         false, lines({"<HTML>", "<HEAD>", "<TITLE>T</TITLE>", "</HEAD>", "<body>hi</body></html>"})},
        {"closing tag three lines below",
         lines({"<!doctype>", "<Html>", "<head>", "<title>x</title>", "</HEAD>", "<body>"}), false,
         lines({"<!doctype>", "<HTML>", "<HEAD>", "<TITLE>T</TITLE>", "</HEAD>", "", "<body>"})},
        {"text before the HTML tag stays", lines({"  <hTmL lang=fr><head></head>rest"}), false,
         lines({"  <HTML>", "<HEAD>", "<TITLE>T</TITLE>", "</HEAD>", "rest"})},
        {"a block with its own HTML tag", lines({"<html>", "</head>"}), true,
         lines({"<HEAD>", "<TITLE>T</TITLE>", "</HEAD>", ""})},
        {"a closing tag before the HTML tag does not count", lines({"</head><html>", "x", "</head>y"}), false,
         lines({"</head><HTML>", "<HEAD>", "<TITLE>T</TITLE>", "</HEAD>", "y"})},
        {"no closing head tag", lines({"<html>", "<head>", "<body>"}), false, {}},
        {"no HTML tag", lines({"<head>", "</head>"}), false, {}},
        {"several HTML tags, none closed", lines({"<html>", "<head>", "<html>", "<body>"}), false, {}},
        {"empty document", {}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList document = c.document;
        const bool replaced = InjectMetaBlock(document, block, c.languageLine);
        // A false result must leave the document untouched.
        EXPECT_EQ(replaced, !c.result.isEmpty());
        EXPECT_EQ(document, replaced ? c.result : c.document);
    }
}

// 60000 HTML tags with no </head> must be refused and left unchanged. No timer is set, so slowness
// would only show as a long run.
TEST(MetaBlockTest, ADocumentOfManyHtmlTagsWithoutAHeadEndIsLeftAloneQuickly)
{
    QStringList document(60000, QStringLiteral("<html>"));
    const QStringList before = document;
    EXPECT_FALSE(InjectMetaBlock(document, lines({"<HEAD>", "</HEAD>"}), false));
    EXPECT_EQ(document, before);
}
