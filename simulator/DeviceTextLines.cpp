/*
 * Implements the driver's text commands: printing a line in an open document, plus two lists of
 * extra lines kept as newline-joined text in the scalar values. The first list (extraStart) holds
 * at most 20 lines of up to 80 characters and is only appended to, with its line count stored
 * beside it. The second (extraEnd) holds at most 10 lines addressed by number. Each command runs
 * its body through m_frame.run under its model or document requirements, and commands() maps
 * command names and argument signatures to these methods.
 */
#include "DeviceTextLines.h"

#include "DriverState.h"
#include "TarvikDevice.h"

using Model = Requires::Model;

int DeviceTextLines::textLine(const QString &line)
{
    return m_frame.run(
        "TextLine", {.document = Requires::Document::Open},
        [&] {
            const int kind = m_document.type();
            // Types 3 and 7 accept text on any version; every other document type needs major
            // version 5 or later.
            if (kind != 3 && kind != 7 && majorVersion() < 5)
                return fail(ResultCode::NotSupported, tr(u"текст в чеке", u"text in a receipt"));
            if (line.size() > PaperTape::Width)
                return fail(ResultCode::BadParameter,
                            tr(u"строка длиннее 48 символов", u"line longer than 48 characters"));
            return int(ResultCode::Ok);
        },
        {.notInError = true, .printer = Requires::Printer::Ready},
        [&] {
            const DriverState &options = driverState();
            TapeLines printed;
            // Only type 7 applies styling, taken from driver options 13, 14 and 15 (wide, high,
            // underlined); other types print the line plain.
            if (m_document.type() == 7) {
                const bool wide = options.driverOption(13) != 0, high = options.driverOption(14) != 0;
                const bool underlined = options.driverOption(15) != 0;
                printed.add(PaperTape::styled(line, wide, high, underlined),
                            PrintLines::styled(line, wide, high, underlined));
            } else {
                printed.add(line, PrintLine::text(line)); // plain, whatever it ends with
            }
            m_document.printLines(printed);
            return int(ResultCode::Ok);
        });
}

int DeviceTextLines::addExtraString(const QString &line)
{
    return m_frame.run("AddExtraString", {.model = Model::Version4}, [&] {
        if (line.size() > 80)
            return fail(ResultCode::BadParameter,
                        tr(u"строка длиннее 80 символов", u"line longer than 80 characters"));
        const QString current = m_values.get(Key::extraStart);
        // The count is stored separately because an empty first line would leave the text empty
        // and indistinguishable from no lines.
        const int count = static_cast<int>(m_values.get(Key::extraStartLines));
        if (count >= 20)
            return fail(ResultCode::BadParameter, tr(u"не более 20 строк", u"at most 20 lines"));
        // The first line replaces the text, so there is no leading break. For example, count 2
        // with "a\nb" plus "c" gives "a\nb\nc" and count 3.
        m_values.set(Key::extraStart, count == 0 ? line : current + u'\n' + line);
        m_values.set(Key::extraStartLines, count + 1);
        return int(ResultCode::Ok);
    });
}

int DeviceTextLines::clearExtraStrings()
{
    return m_frame.run("ClearExtraStrings", {.model = Model::Version4}, [&] {
        m_values.set(Key::extraStart, QString());
        m_values.set(Key::extraStartLines, 0);
        return int(ResultCode::Ok);
    });
}

int DeviceTextLines::addExtraString2(const QString &line, const QString &number)
{
    return m_frame.run("AddExtraString2", {.model = Model::Version6}, [&] {
        if (line.size() > PaperTape::Width)
            return fail(ResultCode::BadParameter,
                        tr(u"строка длиннее 48 символов", u"line longer than 48 characters"));
        const QString end = m_values.get(Key::extraEnd);
        // Empty text means no lines, not one empty line.
        QStringList lines = end.isEmpty() ? QStringList() : end.split(u'\n');
        qint64 n = 0;
        if (number.trimmed().isEmpty()) {
            // With no number given, the line is appended after the last one: with 3 stored, n
            // becomes 4.
            n = lines.size() + 1;
        } else if (!parseWhole(number, &n) || n < 1 || n > 10) {
            return fail(ResultCode::BadParameter,
                        tr(u"номер строки 1..10 или пусто", u"line number 1..10 or empty"));
        }
        // Only an append to a list that already has 10 lines gets here, with n = 11.
        if (n > 10)
            return fail(ResultCode::BadParameter, tr(u"не более 10 строк", u"at most 10 lines"));
        // Gaps are filled with " " so each line keeps its number. For example, an empty list and
        // number "3" give " ", " ", line.
        while (lines.size() < n)
            lines << QStringLiteral(" ");
        // An empty line is stored as " " so that a sole empty line does not turn the text empty
        // and read back as no lines.
        lines[n - 1] = line.isEmpty() ? QStringLiteral(" ") : line;
        m_values.set(Key::extraEnd, lines.join(u'\n'));
        return int(ResultCode::Ok);
    });
}

int DeviceTextLines::clearExtraStrings2()
{
    return m_frame.run("ClearExtraStrings2", {.model = Model::Version6}, [&] {
        m_values.set(Key::extraEnd, QString());
        return int(ResultCode::Ok);
    });
}

DriverCommands DeviceTextLines::commands()
{
    // Each row holds a command name, one "s" per string argument the handler reads, and a handler
    // that calls the device's text-line method.
    static const DriverCommand rows[] = {
        {"TextLine", "s",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.textLines().textLine(a.s(0))); }},
        {"AddExtraString", "s",
         [](TarvikDevice &d, DriverArgs &a) { return resultCode(d.textLines().addExtraString(a.s(0))); }},
        {"AddExtraString2", "ss",
         [](TarvikDevice &d, DriverArgs &a) {
             return resultCode(d.textLines().addExtraString2(a.s(0), a.s(1)));
         }},
        {"ClearExtraStrings", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.textLines().clearExtraStrings()); }},
        {"ClearExtraStrings2", "",
         [](TarvikDevice &d, DriverArgs &) { return resultCode(d.textLines().clearExtraStrings2()); }},
    };
    return rows;
}
