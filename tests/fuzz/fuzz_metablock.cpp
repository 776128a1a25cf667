// Feeds an arbitrary document to the META block injection and an arbitrary file to the tag-set
// reader. The injection must keep every bit of the document outside the replaced head, and a
// tag-set file, however damaged, must read into a bounded set.
#include "metatags/MetaBlock.h"
#include "metatags/TagSetFile.h"
#include "platform/Ansi.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void inject(const QString &text, quint8 flags)
{
    QStringList document = MemoLines::Split(text);
    TagSet set;
    const QStringList keys = TagSetFile::Keys();
    for (qsizetype i = 0; i < keys.size() && i < document.size(); ++i)
        set.values.insert(keys[i], document[i].left(40));
    set.comment = document.mid(0, flags & 3);
    MetaTagChoice choice;
    choice.language = (flags & 4) != 0;
    choice.keywords = choice.author = choice.charset = (flags & 8) != 0;
    choice.expires = choice.owner = (flags & 16) != 0;
    const QStringList block = BuildMetaBlock(set, choice);

    // The part of the document the block replaces, found on the joined text.
    const QString joined = document.join(u'\n');
    const QString upper = Ansi::AsciiUpper(joined);
    const qsizetype open = upper.indexOf(QStringLiteral("<HTML"));
    const qsizetype close = open < 0 ? -1 : upper.indexOf(QStringLiteral("</HEAD>"), open);

    const QStringList before = document;
    const bool injected = InjectMetaBlock(document, block, choice.language);
    check(injected == (close >= 0));
    if (!injected) {
        check(document == before);
        return;
    }
    const QString result = document.join(u'\n');
    check(result.startsWith(joined.left(open)));
    check(result.endsWith(joined.mid(close + 7)));
    check(result.contains(QStringLiteral("<HEAD>")));
}

void readTagSet(const QByteArray &bytes)
{
    static QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("tags.ini"));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    const TagSet set = TagSetFile::Read(fileName, QStringLiteral("set"));
    check(set.comment.size() <= bytes.size() + 1);
    check(set.values.size() == TagSetFile::Keys().size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    inject(Ansi::toUnicode(bytes), data[0]);
    readTagSet(bytes);
    return 0;
}
