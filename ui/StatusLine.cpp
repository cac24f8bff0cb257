#include "StatusLine.h"

#include <QLineEdit>

namespace StatusLine {

void show(QLineEdit *statusText, const QString &text)
{
    statusText->setText(text);
    statusText->setToolTip(text);
    statusText->setCursorPosition(0);
    statusText->repaint();
}

void showResult(QLineEdit *statusText, const QString &comment)
{
    show(statusText, QStringLiteral("Статус: ") + comment);
}

void showFailure(QLineEdit *statusText, const QString &description)
{
    show(statusText, QStringLiteral("Ошибка: ") + description);
}

} // namespace StatusLine
