#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

// Captions the kit's clipping check does not see, as "objectName/text": a frame narrower than its title,
// a word-wrapped label shorter than its wrapped lines.
inline QStringList squeezedCaptions(QWidget *window)
{
    QStringList squeezed;
    for (QGroupBox *box : window->findChildren<QGroupBox *>())
        if (box->isVisible() && box->width() < box->minimumSizeHint().width())
            squeezed << box->objectName() + QLatin1Char('/') + box->title();
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible() && label->wordWrap() &&
            label->height() < label->heightForWidth(label->width()))
            squeezed << label->objectName() + QLatin1Char('/') + label->text();
    return squeezed;
}
