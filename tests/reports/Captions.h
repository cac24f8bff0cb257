#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QStringList>
#include <QWidget>
#include <utility>

// The controls of `window` whose caption (a button's text, a frame's title) is not the one given, as
// "name: caption"; missing controls as "name: <missing>". Empty when every caption is as given.
inline QStringList wrongCaptions(QWidget *window, const QList<std::pair<QString, QString>> &captions)
{
    QStringList wrong;
    for (const auto &[name, caption] : captions) {
        QString actual = QStringLiteral("<missing>");
        if (auto *button = window->findChild<QAbstractButton *>(name))
            actual = button->text();
        else if (auto *frame = window->findChild<QGroupBox *>(name))
            actual = frame->title();
        if (actual != caption)
            wrong << name + QStringLiteral(": ") + actual;
    }
    return wrong;
}
