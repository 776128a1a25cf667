/*
 * Implements the field layer of TRDBItem. On every move, and after cancel and delete, the current
 * item's bytes are split into the field list; on post, StoreFields packs the fields back.
 * m_itemStream carries the packed bytes between StoreFields and the base calls that store them.
 * Each navigation override moves first through the base class and then calls the virtual
 * FetchFields, so a descendant's override sees the new current item.
 */
#include "recordfile/RDBItem.h"

#include "recordfile/RDBFormat.h"

#include <utility>

using namespace rdb;

TRDBItem::TRDBItem(QObject *parent) : TRDB(parent) {}

TRDBItem::~TRDBItem() = default;

void TRDBItem::AddField(const QString &name, quint8 typeCode)
{
    NamedField field;
    field.name = name;
    field.info.TypeCode = typeCode;
    m_fields.push_back(std::move(field));
}

QString TRDBItem::FieldName(qint32 index) const
{
    if (index < 0 || index >= FieldCount())
        throw EListError::outOfBounds(index);
    return m_fields[size_t(index)].name;
}

const TFieldInfo &TRDBItem::Field(qint32 index) const
{
    if (index < 0 || index >= FieldCount())
        throw EListError::outOfBounds(index);
    return m_fields[size_t(index)].info;
}

TFieldInfo &TRDBItem::Field(qint32 index)
{
    if (index < 0 || index >= FieldCount())
        throw EListError::outOfBounds(index);
    return m_fields[size_t(index)].info;
}

void TRDBItem::ClearFields()
{
    // Names and type codes stay; only the bytes are emptied.
    for (NamedField &field : m_fields)
        field.info.Stream.clear();
}

void TRDBItem::FetchFields()
{
    // Without items the fields keep whatever they held, which is why DoDelete clears them itself.
    if (ItemCount() <= 0)
        return;
    m_itemStream.clear();
    GetItem(m_itemStream);
    // The item is moved out, leaving m_itemStream empty between calls.
    const QByteArray item = std::exchange(m_itemStream, QByteArray());
    qint64 position = 0;
    for (NamedField &field : m_fields) {
        field.info.Stream.clear();
        if (item.size() - position < 4)
            throw EReadError();
        const qint32 length = format::readLE32(item.constData() + position);
        position += 4;
        // A zero or negative length gives an empty field and consumes no bytes. For example, 03 00
        // 00 00 "abc" 00 00 00 00 yields "abc" and then an empty field.
        if (length <= 0)
            continue;
        // A length is never trusted: only the bytes that are there are taken.
        const qint64 available = qMin<qint64>(length, item.size() - position);
        field.info.Stream = item.mid(position, available);
        position += available;
        if (available < length)
            throw EReadError();
    }
}

void TRDBItem::StoreFields()
{
    // The packed bytes are built before OnKey is checked, so m_itemStream is overwritten even when
    // the call then throws.
    m_itemStream.clear();
    for (const NamedField &field : m_fields) {
        format::putLE32(m_itemStream, qint32(field.info.Stream.size()));
        m_itemStream.append(field.info.Stream);
    }
    if (!OnKey)
        throw ERDBKeyError(QString::fromLatin1(kMsgNoOnKey));
    TKey key;
    OnKey(*this, key);
    if (FindKey(key)) {
        ChangeItem(m_itemStream);
        return;
    }
    // The edited item is renamed: the old one goes without the Before/After delete events and
    // without reloading the fields being stored, and only once the new one is written.
    if (Inserting())
        AddItem(m_itemStream, key);
    else
        RenameCurrentItem(m_itemStream, key);
}

void TRDBItem::DoInsert()
{
    TRDB::DoInsert();
    ClearFields();
}

void TRDBItem::DoEdit() { TRDB::DoEdit(); }

void TRDBItem::DoPost()
{
    if (!FileAssigned() || !(Editing() || Inserting()))
        return;
    // StoreFields runs before the base post, so its Inserting() test sees the state as it was on
    // entry.
    StoreFields();
    TRDB::DoPost();
}

void TRDBItem::DoCancel()
{
    TRDB::DoCancel();
    // Reloading from the stored item discards field bytes changed during the edit.
    if (FileAssigned())
        FetchFields();
}

void TRDBItem::DoDelete()
{
    if (!FileAssigned())
        return;
    TRDB::DoDelete();
    // After the last item is gone FetchFields would do nothing, so the fields are emptied
    // directly.
    if (ItemCount() == 0)
        ClearFields();
    else
        FetchFields();
}

void TRDBItem::First()
{
    if (!FileAssigned())
        return;
    TRDB::First();
    FetchFields();
}

void TRDBItem::Last()
{
    if (!FileAssigned())
        return;
    TRDB::Last();
    FetchFields();
}

void TRDBItem::Next()
{
    if (!FileAssigned())
        return;
    TRDB::Next();
    FetchFields();
}

void TRDBItem::Prior()
{
    if (!FileAssigned())
        return;
    TRDB::Prior();
    FetchFields();
}

void TRDBItem::Refresh()
{
    if (FileAssigned())
        FetchFields();
}
