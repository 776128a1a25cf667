#pragma once

#include "recordfile/RDB.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace rdbtest {

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Bytes that the block coder can shrink, of the given size.
inline QByteArray patterned(int size, char seed)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char(seed + (i / 7) % 5));
    return bytes;
}

// Names of this process's working folders now in the temporary folder.
inline QStringList workFolders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("tallix-rdb-*")}, QDir::Dirs | QDir::Hidden);
}

// Reads every item of an open database into a map from key to bytes.
inline std::map<QByteArray, QByteArray> contents(TRDB &db)
{
    std::map<QByteArray, QByteArray> items;
    QList<TKey> keys;
    db.ListKeys(keys);
    for (const TKey &key : keys) {
        EXPECT_TRUE(db.FindKey(key));
        QByteArray bytes;
        db.GetItem(bytes);
        items[key] = bytes;
    }
    return items;
}

// Failing writes: the file size limit makes every write past N bytes of any file fail, as a full
// device does. Nothing should be printed while a limit holds: output to a file would fail too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

// Each test gets its own folder, also as the temporary folder, so working folders can be counted even while
// other test processes run.
class RDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedTmp = qgetenv("TMPDIR");
        const QString tmp = m_dir.filePath(QStringLiteral("tmp"));
        QDir().mkpath(tmp);
        qputenv("TMPDIR", QFile::encodeName(tmp));
    }
    void TearDown() override
    {
        if (m_savedTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTmp);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QByteArray m_savedTmp;
};

} // namespace rdbtest
