#include "DeviceLineDisplay.h"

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

int DeviceLineDisplay::initLineDisplay()
{
    return m_frame.run("InitLineDisplay", {.model = Model::WithLineDisplay}, [&] {
        m_state.set(Key::displayText, QString());
        QFile f(displayFile());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("\n");
        return int(ResultCode::Ok);
    });
}

int DeviceLineDisplay::stringToLineDisplay(const QString &line)
{
    return m_frame.run(
        "StringToLineDisplay", {.model = Model::WithLineDisplay, .displayUnlocked = true}, [&] {
            if (line.size() > DisplayCharacters)
                return fail(ResultCode::BadParameter, tr(u"не более 40 символов", u"at most 40 characters"));
            m_state.set(Key::displayText, line);
            QFile f(displayFile());
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write((line.left(20) + u'\n' + line.mid(20) + u'\n').toUtf8());
            return int(ResultCode::Ok);
        });
}

int DeviceLineDisplay::stringToLineDisplayDirect(const QString &data)
{
    return m_frame.run(
        "StringToLineDisplayDirect", {.model = Model::WithLineDisplay, .displayUnlocked = true}, [&] {
            if (data.size() > DisplayCharacters)
                return fail(ResultCode::BadParameter, tr(u"не более 40 символов", u"at most 40 characters"));
            QFile f(displayFile());
            if (f.open(QIODevice::WriteOnly | QIODevice::Append))
                f.write((QStringLiteral("[") + QString::fromLatin1(data.toUtf8().toHex(' ')) +
                         QStringLiteral("]\n"))
                            .toUtf8());
            return int(ResultCode::Ok);
        });
}
