#pragma once

// TRDBItem: a TRDB whose items have inner structure, an ordered list of named fields, each a byte
// string of its own. Posting packs the fields into one item and stores it under the key that OnKey
// names; navigating, cancelling, deleting and refreshing unpack the current item into the fields again;
// inserting clears them. Descendants (TRDBView) override ClearFields, FetchFields and StoreFields, which
// these steps always call virtually.
//
// Stored item: for each field in list order, its length as a 32-bit little-endian signed integer and
// then its bytes. No field count, no names, no terminator.

#include "platform/Exception.h"
#include "recordfile/RDB.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// A stream ran out of bytes before a read was satisfied: "Stream read error".
class EReadError : public Exception
{
public:
    EReadError() : Exception(QStringLiteral("Stream read error")) {}
};

// Answers the key under which the fields are stored; Key starts empty.
using TKeyEvent = std::function<void(TRDB &Sender, TKey &Key)>;

// One field: its bytes and the one-byte type code it was added with (the view records the codes in
// its layout; the item level does nothing else with them).
struct TFieldInfo
{
    QByteArray Stream;
    quint8 TypeCode = 0;
};

class TRDBItem : public TRDB
{
    Q_OBJECT

public:
    explicit TRDBItem(QObject *parent = nullptr);
    ~TRDBItem() override;

    // Appends a field with empty bytes; names need not be unique.
    void AddField(const QString &name, quint8 typeCode);
    qint32 FieldCount() const { return qint32(m_fields.size()); }
    // Field accessors; an index outside the list raises EListError.
    QString FieldName(qint32 index) const;
    const TFieldInfo &Field(qint32 index) const;
    TFieldInfo &Field(qint32 index);

    // Empties every field.
    virtual void ClearFields();
    // Unpacks the current item into the fields; nothing while there are no items. An item shorter than
    // its lengths promise raises EReadError: earlier fields hold their new bytes, the failing one what
    // was there of it, later ones keep their old bytes. Bytes after the last field are ignored.
    virtual void FetchFields();
    // Packs the fields and stores them under OnKey's key: replaces the item of that key when there is
    // one; otherwise adds it, first removing the current item unless inserting (so an edited item
    // posted under a new key is renamed). Without OnKey raises ERDBKeyError and stores nothing.
    virtual void StoreFields();

    void DoInsert() override;
    void DoEdit() override;
    void DoPost() override;
    void DoCancel() override;
    void DoDelete() override;
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    void Refresh() override;

    // Kept with the component; nothing reads them.
    QString DateTimeFormatStr() const { return m_dateTimeFormatStr; }
    void SetDateTimeFormatStr(const QString &value) { m_dateTimeFormatStr = value; }
    QString RealFormatStr() const { return m_realFormatStr; }
    void SetRealFormatStr(const QString &value) { m_realFormatStr = value; }

    TKeyEvent OnKey;

protected:
    // Forgets every field (descendants rebuild the list from their controls).
    void RemoveAllFields() { m_fields.clear(); }

private:
    struct NamedField
    {
        QString name;
        TFieldInfo info;
    };

    std::vector<NamedField> m_fields;
    QByteArray m_itemStream;
    QString m_dateTimeFormatStr = QStringLiteral("c");
    QString m_realFormatStr;
};
