#pragma once

// Controls of the record-file form binding that Qt has no direct counterpart for: a radio group whose
// buttons are made from a list of captions, and an image control that holds a graphic of a known class
// (bitmap, icon or metafile) in that class's own stream form.

#include <QByteArray>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStringList>

#include <memory>

class QButtonGroup;

// A group box of radio buttons, one per caption of Items, placed on it as child controls.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    explicit TRadioGroup(QWidget *parent = nullptr);
    ~TRadioGroup() override;

    QStringList Items() const { return m_items; }
    // Replaces the buttons; no button is checked afterwards.
    void SetItems(const QStringList &items);
    // The checked button's position, -1 when none.
    int ItemIndex() const;
    // Values below -1 become -1 and values beyond the last button the last button (-1 without buttons).
    void SetItemIndex(int value);

private:
    QStringList m_items;
    QButtonGroup *m_group = nullptr;
};

// A graphic held by a TImage. Its stream form is what a stored image field carries after its tag.
class TGraphic
{
public:
    virtual ~TGraphic();
    // The class name the graphic-format registry knows it by ("TBitmap", "TIcon", "TMetafile").
    virtual QString ClassName() const = 0;
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    virtual void SaveToStream(QByteArray &stream) const = 0;
    // Raises Exception when the bytes are not a graphic of this class.
    virtual void LoadFromStream(const QByteArray &stream) = 0;
    // What the image control shows; null for graphics it cannot draw.
    virtual QPixmap Pixmap() const = 0;
};

// A raster image; stream form: a BMP file. An empty bitmap has an empty stream.
class TBitmap : public TGraphic
{
public:
    TBitmap() = default;
    explicit TBitmap(QImage image);
    QString ClassName() const override { return QStringLiteral("TBitmap"); }
    std::unique_ptr<TGraphic> Clone() const override;
    void SaveToStream(QByteArray &stream) const override;
    void LoadFromStream(const QByteArray &stream) override;
    QPixmap Pixmap() const override;
    const QImage &Image() const { return m_image; }

protected:
    QImage m_image;
};

// An icon; stream form: an ICO file.
class TIcon : public TBitmap
{
public:
    using TBitmap::TBitmap;
    QString ClassName() const override { return QStringLiteral("TIcon"); }
    std::unique_ptr<TGraphic> Clone() const override;
    void SaveToStream(QByteArray &stream) const override;
    void LoadFromStream(const QByteArray &stream) override;
};

// A Windows metafile kept as its bytes; it is stored and loaded but not drawn.
class TMetafile : public TGraphic
{
public:
    TMetafile() = default;
    explicit TMetafile(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    QString ClassName() const override { return QStringLiteral("TMetafile"); }
    std::unique_ptr<TGraphic> Clone() const override;
    void SaveToStream(QByteArray &stream) const override { stream.append(m_bytes); }
    void LoadFromStream(const QByteArray &stream) override { m_bytes = stream; }
    QPixmap Pixmap() const override { return {}; }
    const QByteArray &Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// An image control: shows its picture's graphic, or nothing while the picture is empty.
class TImage : public QLabel
{
    Q_OBJECT

public:
    explicit TImage(QWidget *parent = nullptr);
    ~TImage() override;

    // The picture's graphic; null while the picture is empty.
    const TGraphic *Graphic() const { return m_graphic.get(); }
    // The picture keeps its own copy.
    void SetGraphic(const TGraphic &graphic);
    void ClearPicture();

private:
    std::unique_ptr<TGraphic> m_graphic;
};
