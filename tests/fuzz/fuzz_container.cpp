// Feeds arbitrary bytes to the container reader: it must end in success or a library error, and the
// entries it accepts must lie within the data part it produced. An input whose first byte is odd is
// instead split into a data part and an index part, written as a password-protected container and
// read back, so the keystream and the index checks see arbitrary parts behind a valid verifier.
#include "recordfile/RDBCompress.h"
#include "recordfile/RDBContainer.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkEntries(const rdb::TContainerInfo &info, const QByteArray &dataPart)
{
    for (const rdb::TIndexEntry &entry : info.Entries) {
        if (qint64(entry.Index.Position) + entry.Index.StoredSize > dataPart.size())
            std::abort();
        if (!entry.Index.IsCompressed())
            continue;
        try {
            rdb::ExpandBytes(dataPart.mid(entry.Index.Position, entry.Index.StoredSize));
        } catch (const ERDBIndexError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto answer = [](TPassword &password) { password = "pw"; };
    try {
        if (size >= 3 && (data[0] & 1) != 0) {
            const qsizetype split = qMin<qsizetype>((data[1] | (data[2] << 8)), bytes.size() - 3);
            const QByteArray dataPart = bytes.mid(3, split);
            const QByteArray indexPart = bytes.mid(3 + split);
            const QByteArray container =
                rdb::WriteContainerBytes(dataPart, indexPart, "pw", QStringLiteral("fuzz"));
            TPassword held;
            QByteArray readData;
            QByteArray readIndex;
            const rdb::TContainerInfo info = rdb::ReadContainerBytes(container, &readData, &readIndex, held,
                                                                     answer, QStringLiteral("fuzz"));
            if (readData != dataPart || readIndex != indexPart || !info.PasswordProtected)
                std::abort();
            checkEntries(info, readData);
            return 0;
        }
        TPassword held;
        QByteArray dataPart;
        const rdb::TContainerInfo info =
            rdb::ReadContainerBytes(bytes, &dataPart, nullptr, held, answer, QStringLiteral("fuzz"));
        checkEntries(info, dataPart);
    } catch (const ERDBError &) {
    }
    return 0;
}
