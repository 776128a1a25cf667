#pragma once

#include "recordfile/RDB.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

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
