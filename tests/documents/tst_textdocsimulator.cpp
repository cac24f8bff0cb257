/*
 * Drives the text-document window against the simulated registrar the way a user would. Each test
 * opens the window through the simulator with a document kind, types lines into its text field and
 * presses the print and exit buttons by name. The shared m_sim is started once for the whole run
 * and cleaned up after each test. Tests therefore read the device counters and the tape length
 * before they act, and compare only what changed since then. A status of "Нет ошибок" from a press
 * means the step passed.
 */
#include "FormTextDoc.h"
#include "SimulatedRegistrar.h"

#include <QCheckBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Types the line into the text field, then presses the print button. The string returned is the
// window's status after the click, which callers compare with the no-error text.
QString printLine(QWidget *w, const QString &text)
{
    WindowFixture::type(w, u"TxtText"_s, text);
    return SimulatedRegistrar::press(w, u"CmdText"_s);
}

} // namespace

// Text documents with and without a number on the simulated registrar: opened as the main window opens
// them, printed line by line in their window and ended; the counters and the paper tape show them.
class tst_TextDocSimulator : public QObject
{
    Q_OBJECT

    SimulatedRegistrar m_sim;

    std::unique_ptr<FormTextDoc> open(qint32 kind)
    {
        // The callback sets m_DocumentType to the same kind before the window is used. This is
        // what decides whether the document carries a number.
        return m_sim.openWindow<FormTextDoc>(kind, [kind](FormTextDoc &w) { w.m_DocumentType = kind; });
    }

private slots:
    void initTestCase()
    {
        // The Russian locale is set before the simulator starts, so everything it creates sees it.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        m_sim.start();
    }
    // Ends whatever the last test left open, so each test starts with no document open.
    void cleanup() { m_sim.cleanup(); }

    void textDocument()
    {
        const int otherDocs = m_sim.deviceInfo(DeviceInfo::NonFiscalDocuments);
        const int allDocs = m_sim.deviceInfo(DeviceInfo::AllDocuments);
        // Only tape printed after this mark is searched later, so text from earlier tests cannot
        // match.
        const qsizetype tapeBefore = m_sim.tape().size();

        auto w = open(3);
        QVERIFY(w);
        // A numbered text document (kind 3) leaves all three print-style boxes disabled.
        for (const QString &box : {u"cbDoubleWidth"_s, u"cbDoubleHeight"_s, u"cbUnderline"_s})
            QVERIFY(!WindowFixture::isEnabled(w.get(), box));
        QCOMPARE(printLine(w.get(), u"Первая строка"_s), u"Нет ошибок"_s);
        QCOMPARE(printLine(w.get(), u"Вторая строка"_s), u"Нет ошибок"_s);
        SimulatedRegistrar::press(w.get(), u"CmdExit"_s);
        QVERIFY(!w->isVisible());
        // Exit both hides the window and ends the document on the device.
        QVERIFY(!m_sim.documentOpen());

        // A numbered text document adds one to the non-fiscal count and one to the count of all
        // documents.
        QCOMPARE(m_sim.deviceInfo(DeviceInfo::NonFiscalDocuments), otherDocs + 1);
        QCOMPARE(m_sim.deviceInfo(DeviceInfo::AllDocuments), allDocs + 1);
        const QString paper = m_sim.tape().mid(tapeBefore);
        QVERIFY2(paper.contains(u"ТЕКСТОВЫЙ ДОКУМЕНТ"_s), qPrintable(paper));
        QVERIFY(paper.indexOf(u"Первая строка"_s) >= 0);
        QVERIFY(paper.indexOf(u"Первая строка"_s) < paper.indexOf(u"Вторая строка"_s));
    }

    void withoutNumberInPrintStyles()
    {
        // The double height chosen before stays with the driver; the window shows it and sends it back.
        QCOMPARE(m_sim.driver->call(u"SetDriverOpt"_s, qint16(14), qint16(1)), 0);
        const int allDocs = m_sim.deviceInfo(DeviceInfo::AllDocuments);
        const qsizetype tapeBefore = m_sim.tape().size();

        // Kind 7 is a document without a number. It enables the style boxes, and the double height
        // set above shows as checked.
        auto w = open(7);
        QVERIFY(w);
        auto *height = w->findChild<QCheckBox *>(u"cbDoubleHeight"_s);
        QVERIFY(height->isEnabled() && height->isChecked());
        QVERIFY(!w->findChild<QCheckBox *>(u"cbUnderline"_s)->isChecked());
        QCOMPARE(printLine(w.get(), u"Высокая"_s), u"Нет ошибок"_s);
        // Clearing double height and setting underline apply to the next line printed.
        SimulatedRegistrar::press(w.get(), u"cbDoubleHeight"_s);
        SimulatedRegistrar::press(w.get(), u"cbUnderline"_s);
        QCOMPARE(printLine(w.get(), u"Подчеркнутая"_s), u"Нет ошибок"_s);
        SimulatedRegistrar::press(w.get(), u"CmdExit"_s);
        QVERIFY(!w->isVisible());
        QVERIFY(!m_sim.documentOpen());

        // The window leaves the style as it was last sent.
        QCOMPARE(m_sim.driver->value(u"GetDriverOpt"_s, qint16(14)).toInt(), 0);
        // The underline box left option 15 at 1. It is reset to 0 so later tests do not print
        // underlined.
        QCOMPARE(m_sim.driver->value(u"GetDriverOpt"_s, qint16(15)).toInt(), 1);
        QCOMPARE(m_sim.driver->call(u"SetDriverOpt"_s, qint16(15), qint16(0)), 0);

        // A document without a number is not counted.
        QCOMPARE(m_sim.deviceInfo(DeviceInfo::AllDocuments), allDocs);
        const QStringList paper = m_sim.tape().mid(tapeBefore).split(u'\n');
        // A double-height line is printed padded to 42 characters and followed by a marker. The
        // split on newlines lets the whole tape line be matched.
        QVERIFY2(paper.contains(u"Высокая"_s.leftJustified(42) + u" [ВЫС]"_s), qPrintable(paper.join(u'\n')));
        const qsizetype underlined = paper.indexOf(u"Подчеркнутая"_s);
        QVERIFY(underlined >= 0);
        // An underlined line is followed on the tape by a line of underscores as long as its text,
        // e.g. 12 for "Подчеркнутая".
        QCOMPARE(paper.value(underlined + 1), QString(u"Подчеркнутая"_s.size(), u'_'));
    }

    void refusedLineAndItsExtendedError()
    {
        auto w = open(3);
        QVERIFY(w);
        // A line wider than the paper is refused with the device's text alone.
        const QString status = printLine(w.get(), QString(60, u'Ш'));
        // The refusal must be a real error text: not empty, not the no-error message, and not
        // prefixed with a status caption.
        QVERIFY2(!status.isEmpty() && status != u"Нет ошибок"_s && !status.startsWith(u"Статус"_s),
                 qPrintable(status));
        SimulatedRegistrar::press(w.get(), u"CmdGetExtendedError"_s);
        // The extended code is shown with a leading space.
        QCOMPARE(WindowFixture::text(w.get(), u"ExtendedErrorCodeText"_s), u" 701"_s);
        QVERIFY(!WindowFixture::text(w.get(), u"ExtendedErrorText"_s).isEmpty());
        // Asking for the extended error does not replace the status left by the refused line.
        QCOMPARE(WindowFixture::status(w.get()), status);
        SimulatedRegistrar::press(w.get(), u"CmdExit"_s);
        QVERIFY(!w->isVisible());
        QVERIFY(!m_sim.documentOpen());
    }
};

QTEST_MAIN(tst_TextDocSimulator)
#include "tst_textdocsimulator.moc"
