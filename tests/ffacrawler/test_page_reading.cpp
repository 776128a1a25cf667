// The page readers (form cutting and parsing, the select reader, the link harvest) read hostile
// pages exactly as they always have, and the index of known links answers as a search of the lines.
#include "tests/ffacrawler/PageSamples.h"

#include "ffacrawler/LinkHarvest.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(PageReadingTest, GeneratedPagesAreReadAsBefore)
{
    // Digests of the reading of PageSamples::Page(0..39), recorded with the readers that upper-cased
    // copies of the page, its pieces and its select text.
    static const char *const expected[] = {
        "c6e1ca338b2f2a7b29a6484006eec964cf92e2ab",
        "bd73e3ac883deecc2913b65b99c9380a20ddb91d",
        "8ac0255a55b46c1572d1e70b692a312da5c6df0f",
        "afa23b8e20f3b264dbf915917bae154016f58922",
        "4179830773511cb25b3d50b9baf5ccfd3894203a",
        "6c6e23918f6e1e7fea9a1231dbf581c25202975b",
        "b86ee04722e2b4fc1858d9cf76b94d7bfb32caac",
        "6a9bdad6650ab2a397c3a590057e593e6a1c9c40",
        "7abdb7143048e26bbf5d0f9d3db5257803b80754",
        "29a3408ebd7c334975376b8c94e7d79294001335",
        "96293a6206136b7280a8d8b8286de3c4ef079212",
        "4872d3049bede25b61c17b4d6ef1ca7a54dede60",
        "534c434e8a33acc87d6f51626d8f0237c7eb3aae",
        "d6cc219c779c2efe17b633ad7df239a36eded0df",
        "ecc18f042e28fdcfb0a627697f01667645b9900c",
        "d40a35b140aa110206923021b2779c6cb456bff2",
        "35fb8f7cac3175499336db716cdecac0864fdf6a",
        "0ade92f83e9bd646b4c9b2328dba00702c39586f",
        "61cd27eb10dc0771e09b469006f6b1c6d85e2cd1",
        "f9c857950d673020f354393e49df1719452b3ab1",
        "f0ae0d8796b13b02ed4ce7989fe7b7d207f0041e",
        "407a76a1f8076ffec893d75da6e61cfe5149a6df",
        "963ec1d281091541ebc6153363bea6647b1c44d4",
        "99ddcaafdb2a00baadc32ded7733268c7cf82228",
        "3cdd73577277347cabbb78556792ae9035d4078c",
        "5c8b51813173cf640ef7189f0b6b1bd968878512",
        "16871041588e44cf1ea84c330cc49deeb9f338a9",
        "492d4d02dac87d10d5539c3239a3bc1a37995db2",
        "b9092d16e6be3ee234f13817359d4153f6edd31d",
        "078fd5bbea0db18f77ba5dec61ff10237a16b65d",
        "280f7bc88f98bd587660a38408f9ceaa2822d1e4",
        "e4c3bd2b4c2f2efe824d261b09bf321fb04a69a3",
        "ef09c77aba842ebc0a26817ee479da1a3f2e69d1",
        "5b973918dce682ad02d36b2988d2b89c38d697dc",
        "6f4bdc066a4e8036fc3bc790ff4849a48f748a4a",
        "2361e568f353b0fb177b0fab31357dcf1ef79729",
        "053ed37980e80d2a0b811259be1e75d3c867eb44",
        "9bd36d596b992435c8022d8a6da236d8e4cb155e",
        "19326bfd3bc0864786b73fc94367935c8e1d4b2f",
        "d960dd90ea9bb000e0e4f30f37b1d6d9e4b40cfd",
    };
    // They were recorded before a select named category counted as a category select; the table is
    // that of then, so the digests stand for the reading alone.
    QList<SubmitFormParser::Pattern> patterns = SubmitFormParser::DefaultPatterns();
    patterns.removeIf([](const SubmitFormParser::Pattern &row) { return row.name == u"CATEGORY"; });
    ASSERT_EQ(patterns.size(), SubmitFormParser::DefaultPatterns().size() - 1);
    for (std::uint32_t seed = 0; seed < std::size(expected); ++seed) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(PageSamples::ReadingDigest(PageSamples::Page(seed), patterns), QByteArray(expected[seed]));
    }
}

TEST(PageReadingTest, KnownLinksAnswerAsASearchOfTheLinesThroughAddsAndRemoves)
{
    // Enough removals that the index drops the text of lines no longer held, with lines that share
    // their tails, lines whose tails begin with another's, lines with two "http://" and lines added
    // twice.
    QStringList lines;
    for (int i = 0; i < 3000; ++i) {
        const QString n = QString::number(i);
        switch (i % 5) {
        case 0: lines << "http://s" + n + ".example/links.htm"; break;
        case 1: lines << "x" + n + " http://shared.example/links.htm"; break;
        case 2: lines << "http://a" + n + ".example/ http://b" + n + ".example/ffa.htm"; break;
        case 3: lines << "http://shared.example/links.htm/" + n; break;
        default: lines << lines[i - 4]; break;
        }
    }
    LinkHarvest::KnownLinks known;
    QStringList held;
    const auto check = [&](const QString &link) {
        bool expected = false;
        for (const QString &line : std::as_const(held))
            expected = expected || line.contains(link);
        return known.Contains(link) == expected;
    };
    const QStringList probes = {"http://s4.example/links.htm", "http://s4.example/links", "http://s4.example/links.htmx",
                                "4 http://shared.example/links.htm", "x5 http://shared.example/links.htm",
                                "http://b2.example/ffa.htm", "http://a2.example/ http://b2.example/ffa.htm",
                                "/ http://b2.example/ffa.htm", "http://a2.example/", "http://s2996.example/links.htm",
                                "http://shared.example/links.htm",
                                // Many lines share the part from "http://" on, or the part before it,
                                // and none both.
                                "zz http://shared.example/links.htm", "x1 http://shared.example/links.htm/3",
                                "1 http://shared.example/links.htm", "1 http://shared.example/links.htm/8"};
    for (const QString &line : lines) {
        known.Add(line);
        held << line;
    }
    for (const QString &probe : probes)
        EXPECT_TRUE(check(probe)) << probe.toStdString();
    for (int i = 0; i < 2900; ++i) {
        const QString &line = lines[(i * 7) % lines.size()];
        if (held.removeOne(line))
            known.Remove(line);
        if (i % 97 == 0) {
            for (const QString &probe : probes)
                ASSERT_TRUE(check(probe)) << i << " " << probe.toStdString();
        }
    }
    for (qsizetype i = 0; i < lines.size(); i += 7)
        ASSERT_TRUE(check(lines[i])) << lines[i].toStdString();
    for (const QString &probe : probes)
        EXPECT_TRUE(check(probe)) << probe.toStdString();
    known.Clear();
    held.clear();
    EXPECT_TRUE(check(lines[0]));
}

} // namespace
