/*
 * Sets a status QLineEdit's text, tooltip and text colour, then repaints it at once. A dynamic
 * property on the line edit records whether it shows an error, so the palette changes only when
 * that state flips, and showsError reads the same property back.
 */
#include "StatusLine.h"

#include <QLineEdit>
#include <QPalette>

namespace StatusLine {
namespace {

const char *const kErrorProperty = "tarvikStatusError";

// A red that reads well on the theme's base colour, light or dark.
QColor errorColor(const QPalette &palette)
{
    // A base lightness below 128 counts as a dark theme and gets the lighter red.
    return palette.color(QPalette::Base).lightness() < 128 ? QColor(0xff, 0x7b, 0x72)
                                                           : QColor(0xc0, 0x1c, 0x28);
}

} // namespace

void show(QLineEdit *statusText, const QString &text, Tone tone)
{
    const bool error =
        tone == Tone::Error || (tone == Tone::Auto && text.startsWith(QStringLiteral("Ошибка")));
    // Touching the palette only on a change of state leaves it alone across repeated normal texts.
    if (error != statusText->property(kErrorProperty).toBool()) {
        statusText->setProperty(kErrorProperty, error);
        QPalette palette = statusText->palette();
        // Leaving error falls back to the default palette's text colour, not to any colour the
        // widget had before.
        palette.setColor(QPalette::Text, error ? errorColor(palette) : QPalette().color(QPalette::Text));
        statusText->setPalette(palette);
    }
    statusText->setText(text);
    statusText->setToolTip(text);
    // Position 0 keeps the start of a long text in view.
    statusText->setCursorPosition(0);
    // repaint() draws now, unlike update(), which waits for the event loop.
    statusText->repaint();
}

void showResult(QLineEdit *statusText, const QString &comment, Tone tone)
{
    show(statusText, QStringLiteral("Статус: ") + comment, tone);
}

void showFailure(QLineEdit *statusText, const QString &description)
{
    show(statusText, QStringLiteral("Ошибка: ") + description, Tone::Error);
}

bool showsError(const QLineEdit *statusText)
{
    return statusText->property(kErrorProperty).toBool();
}

} // namespace StatusLine
