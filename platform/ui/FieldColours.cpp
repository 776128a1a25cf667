/*
 * Gives entry fields lime text on black, either as a style sheet for a selector or by setting
 * palette colours.
 */
#include "platform/ui/FieldColours.h"

#include <QPalette>
#include <QWidget>

QString LimeOnBlackStyle(const QString &selector)
{
    return QStringLiteral("%1:enabled { color: lime; background-color: black; } "
                          "%1:disabled { color: palette(mid); background-color: palette(window); }")
        .arg(selector);
}

void SetLimeOnBlackPalette(QWidget *field)
{
    QPalette palette = field->palette();
    // The disabled group is left alone, so a disabled field keeps the platform's disabled colours.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::black);
        palette.setColor(group, QPalette::Text, QColor(0, 255, 0));
    }
    field->setPalette(palette);
}
