/*
 * Implements the program's own control classes that the adapters bind: a radio group whose button
 * ids are the item positions, and a picture label that holds a TGraphic. TBitmap and TIcon turn
 * their QImage into bytes of one image format and back, and report a failure as an Exception,
 * which the guarded image load turns into a cleared picture.
 */
#include "recordfile/ui/RDBControls.h"

#include "platform/Exception.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

// The layout made here installs itself on the box and is what layout() returns in SetItems.
TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    new QVBoxLayout(this);
}

TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::SetItems(const QStringList &items)
{
    for (QAbstractButton *button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        // Each button's id is its position in items, so checkedId gives the item index directly,
        // or -1 when none is checked.
        m_group->addButton(button, i);
        layout()->addWidget(button);
    }
}

int TRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TRadioGroup::SetItemIndex(int value)
{
    // Clamps to -1..count-1. With three buttons, 5 selects the last one and -7 unchecks all; with
    // no buttons every value becomes -1.
    const int index = qBound(-1, value, int(m_group->buttons().size()) - 1);
    if (index < 0) {
        // An exclusive group keeps one button checked; unchecking needs it lifted for a moment.
        if (QAbstractButton *checked = m_group->checkedButton()) {
            m_group->setExclusive(false);
            checked->setChecked(false);
            m_group->setExclusive(true);
        }
        return;
    }
    m_group->button(index)->setChecked(true);
}

TGraphic::~TGraphic() = default;

namespace {

QByteArray writeImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    // A null image writes no bytes, and readImage turns empty bytes back into a null image without
    // error.
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        throw Exception(QStringLiteral("Cannot write the image: %1").arg(writer.errorString()));
    return bytes;
}

QImage readImage(const QByteArray &bytes, const char *format, const char *invalidMessage)
{
    if (bytes.isEmpty())
        return {};
    QImage image;
    if (!image.loadFromData(bytes, format))
        throw Exception(QString::fromLatin1(invalidMessage));
    return image;
}

} // namespace

TBitmap::TBitmap(QImage image) : m_image(std::move(image)) {}

std::unique_ptr<TGraphic> TBitmap::Clone() const { return std::make_unique<TBitmap>(*this); }

void TBitmap::SaveToStream(QByteArray &stream) const { stream.append(writeImage(m_image, "bmp")); }

void TBitmap::LoadFromStream(const QByteArray &stream)
{
    m_image = readImage(stream, "bmp", "Bitmap image is not valid");
}

QPixmap TBitmap::Pixmap() const { return QPixmap::fromImage(m_image); }

std::unique_ptr<TGraphic> TIcon::Clone() const { return std::make_unique<TIcon>(*this); }

void TIcon::SaveToStream(QByteArray &stream) const { stream.append(writeImage(m_image, "ico")); }

void TIcon::LoadFromStream(const QByteArray &stream)
{
    m_image = readImage(stream, "ico", "Icon image is not valid");
}

std::unique_ptr<TGraphic> TMetafile::Clone() const { return std::make_unique<TMetafile>(*this); }

TImage::TImage(QWidget *parent) : QLabel(parent) {}

TImage::~TImage() = default;

void TImage::SetGraphic(const TGraphic &graphic)
{
    // The graphic is cloned first, and the pixmap is taken from the copy the label keeps.
    m_graphic = graphic.Clone();
    setPixmap(m_graphic->Pixmap());
}

void TImage::ClearPicture()
{
    // With no graphic held, saveImage stores an empty field.
    m_graphic.reset();
    clear();
}
