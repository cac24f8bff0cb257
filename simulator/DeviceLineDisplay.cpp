/*
 * Models the customer display as a text file in the store's data directory. initLineDisplay and
 * stringToLineDisplay rewrite the file, and stringToLineDisplayDirect appends to it. Each
 * operation runs inside the command frame, which checks the model and, for the two text
 * operations, that the display is unlocked. Every file write goes through show, and any failure
 * there becomes a NoLink result.
 */
#include "DeviceLineDisplay.h"

#include "TarvikDevice.h"

#include "PrivateFiles.h"

#include <QFile>

using Model = Requires::Model;

namespace {
// Text for the display must fit its two lines of 20.
constexpr qsizetype DisplayCharacters = 40;
} // namespace

QString DeviceLineDisplay::displayFile() const
{
    return m_state.store().directory() + QStringLiteral("/display.txt");
}

int DeviceLineDisplay::show(QIODevice::OpenMode mode, const QByteArray &text)
{
    QFile f(displayFile());
    QString why;
    // Opening, a short write and a failed flush all count as a lost link. The reason comes from
    // PrivateFiles when it set one, otherwise from QFile.
    if (!PrivateFiles::open(f, mode, &why) || f.write(text) != text.size() || !f.flush()) {
        if (why.isEmpty())
            why = f.errorString();
        return fail(ResultCode::NoLink, tr(u"дисплей покупателя ", u"customer display ") + displayFile() +
                                            QStringLiteral(": ") + why);
    }
    return ResultCode::Ok;
}

int DeviceLineDisplay::initLineDisplay()
{
    return m_frame.run("InitLineDisplay", {.model = Model::WithLineDisplay}, [&] {
        m_values.set(Key::displayText, QString());
        // Truncating leaves the file holding only the blank display.
        return show(QIODevice::WriteOnly | QIODevice::Truncate, "\n");
    });
}

int DeviceLineDisplay::stringToLineDisplay(const QString &line)
{
    return m_frame.run(
        "StringToLineDisplay", {.model = Model::WithLineDisplay, .displayUnlocked = true}, [&] {
            // The limit counts UTF-16 units, not bytes, so 40 Cyrillic letters pass.
            if (line.size() > DisplayCharacters)
                return fail(ResultCode::BadParameter, tr(u"не более 40 символов", u"at most 40 characters"));
            m_values.set(Key::displayText, line);
            // The text is split at 20: a 25-character line shows 20 on the first line and 5 on the
            // second.
            return show(QIODevice::WriteOnly | QIODevice::Truncate,
                        (line.left(20) + u'\n' + line.mid(20) + u'\n').toUtf8());
        });
}

int DeviceLineDisplay::stringToLineDisplayDirect(const QString &data)
{
    return m_frame.run(
        "StringToLineDisplayDirect", {.model = Model::WithLineDisplay, .displayUnlocked = true}, [&] {
            if (data.size() > DisplayCharacters)
                return fail(ResultCode::BadParameter, tr(u"не более 40 символов", u"at most 40 characters"));
            // Raw data is not kept as the display text. It is appended as the hex of its UTF-8
            // bytes, so "AB" adds the line [41 42].
            return show(
                QIODevice::WriteOnly | QIODevice::Append,
                (QStringLiteral("[") + QString::fromLatin1(data.toUtf8().toHex(' ')) + QStringLiteral("]\n"))
                    .toUtf8());
        });
}

DriverCommands DeviceLineDisplay::commands()
{
    static const DriverCommand rows[] = {
        {"InitLineDisplay", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.lineDisplay().initLineDisplay()); }},
        {"StringToLineDisplay", "s",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.lineDisplay().stringToLineDisplay(a.s(0)));
         }},
        {"StringToLineDisplayDirect", "s",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.lineDisplay().stringToLineDisplayDirect(a.s(0)));
         }},
    };
    return rows;
}
