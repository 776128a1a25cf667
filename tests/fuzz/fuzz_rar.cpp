// Feeds an arbitrary file to the RAR component, tested and then extracted into a scratch folder.
// Whatever the headers say, nothing may land outside that folder, no name handed on may climb out
// of it, and the bytes unpacked stay within the component's limit.
#include "workbench/RARArc.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr qint64 kLimit = 1 << 22;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir scratch;
    const QString archiveName = scratch.filePath(QStringLiteral("in.rar"));
    const QString target = scratch.filePath(QStringLiteral("out"));
    {
        QFile file(archiveName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != qint64(size))
            std::abort();
    }
    QDir(target).removeRecursively();
    check(QDir().mkpath(target));

    TRAR rar;
    rar.SetArchiveName(archiveName);
    rar.SetTargetDir(target);
    rar.SetMaxUnpackedBytes(kLimit);
    qint64 written = 0;
    rar.OnProcessData = [&](TRAR *, const char *, int blockSize, qint64 position) {
        check(blockSize > 0 && position <= kLimit);
        written += blockSize;
        return 0;
    };
    const auto checkName = [](TRAR *, const RARHeaderData &header) {
        const QString safe = TRAR::SafeRelativeName(header.FileName);
        check(!safe.startsWith(u'/') && !safe.split(u'/').contains(QStringLiteral("..")));
    };
    rar.OnTesting = checkName;
    rar.OnExtracting = checkName;
    rar.TestArchive();
    rar.ExtractArchive();
    check(written <= kLimit);

    // Everything written lies inside the target folder: the scratch folder holds only it and the input.
    const QStringList top =
        QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    check(top.size() == 2);
    QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        check(!it.fileInfo().isSymLink());
    }
    return 0;
}
