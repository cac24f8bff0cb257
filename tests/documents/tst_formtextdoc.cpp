/*
 * Qt Test cases for the text-document window (FormTextDoc), run against the fixture's driver. Each
 * test sets that driver's results or failures first, opens the window on a registrar of a chosen
 * major version, clicks controls through WindowFixture::click, and compares the recorded driver
 * calls, progress texts and status line it returns. The document kind is stored in m_DocumentType
 * before show(), and kind and version together decide whether the three style options are read at
 * load. cleanup() requires every test to close the windows it opened.
 */
#include "FormTextDoc.h"
#include "ModalHelper.h"
#include "WindowChecks.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Object names of the three style check boxes, in the order of driver options 13, 14 and 15; the
// styleAtLoad and boxChanges rows pair width with 13, height with 14 and underline with 15.
const QStringList kStyleBoxes = {u"cbDoubleWidth"_s, u"cbDoubleHeight"_s, u"cbUnderline"_s};

QCheckBox *box(QWidget *w, const QString &name)
{
    // findChild searches all descendants of w by object name, so the boxes may sit inside any
    // nested layout widget.
    return w->findChild<QCheckBox *>(name);
}

// The boxes' states as "name+" (checked) or "name-", and "name(off)" when disabled.
QStringList boxStates(QWidget *w)
{
    QStringList out;
    for (const QString &name : kStyleBoxes) {
        QCheckBox *b = box(w, name);
        // For example, a checked box that is disabled gives "cbDoubleWidth+(off)", and an enabled
        // unchecked one gives "cbDoubleWidth-".
        out << name + (b->isChecked() ? u"+"_s : u"-"_s) + (b->isEnabled() ? QString() : u"(off)"_s);
    }
    return out;
}

// A text document window of the given kind on a registrar of the given major version, shown.
std::unique_ptr<FormTextDoc> openText(WindowFixture &f, qint32 kind)
{
    // The registrar version is the one the fixture was built with. Only show() starts the loading
    // the tests observe, because controls() finds no driver call after construction alone.
    auto w = std::make_unique<FormTextDoc>(f.context);
    // The kind must be set before show(), since loading depends on it: kind 3 never reads the
    // style options, while kind 7 on version 4 or later reads them.
    w->m_DocumentType = kind;
    w->show();
    return w;
}

} // namespace

class tst_FormTextDoc : public QObject
{
    Q_OBJECT

private slots:
    // Sets the default locale once for the whole run, before any window is built, so every
    // window's texts follow it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // Runs after each test function and each data row; closeLeftWindows must report no window
    // still open.
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void controls()
    {
        WindowFixture f(6);
        FormTextDoc w(f.context);
        QCOMPARE(w.objectName(), u"FormTextDoc"_s);
        QCOMPARE(w.windowTitle(), u"Текстовый чек"_s);
        // A freshly built window has kind 3, which the data rows call a text document; 7 is the
        // kind without a number.
        QCOMPARE(w.m_DocumentType, 3);
        const QList<std::pair<QString, QString>> buttons = {
            {u"CmdText"_s, u"Печать текстовой строки"_s},
            {u"CmdExit"_s, u"Завершение печати чека"_s},
            {u"CmdGetExtendedError"_s, u"Получить"_s},
        };
        for (const auto &[name, caption] : buttons) {
            auto *b = w.findChild<QPushButton *>(name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->text(), caption);
            QVERIFY(b->isEnabled());
            // Neither default nor auto-default, so Return in a line edit cannot press a button;
            // keysFireNothing checks the same thing from the keyboard.
            QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(name)); // Enter fires nothing
        }
        const QList<std::tuple<QString, QString, bool>> fields = {
            {u"TxtText"_s, u"Текст"_s, false},
            {u"StatusText"_s, u"Статус"_s, true},
            {u"ExtendedErrorText"_s, u"Статус 2"_s, true},
            {u"ExtendedErrorCodeText"_s, u"Код"_s, true},
        };
        for (const auto &[name, label, readOnly] : fields) {
            auto *field = w.findChild<QLineEdit *>(name);
            QVERIFY2(field, qPrintable(name));
            QCOMPARE(field->text(), QString());
            QCOMPARE(WindowFixture::labelOf(&w, name), label);
            QCOMPARE(field->isReadOnly(), readOnly);
        }
        const QStringList captions = {u"Двойная ширина"_s, u"Двойная высота"_s, u"Подчеркивание"_s};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(box(&w, kStyleBoxes[i])->text(), captions[i]);
        QCOMPARE(boxStates(&w), (QStringList{u"cbDoubleWidth-"_s, u"cbDoubleHeight-"_s, u"cbUnderline-"_s}));
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read before the window is shown

        // Switched to kind 7 before showing, so the layout checks run on the window as kind 7
        // shows it; both checks must return empty lists.
        w.m_DocumentType = 7;
        w.show();
        QCOMPARE(unnamedControls(&w), QStringList());
        QCOMPARE(clippedControls(&w), QStringList());
        w.close();
    }

    void styleAtLoad_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("major");
        // Values that GetDriverOpt returns for options 13, 14 and 15 in turn.
        QTest::addColumn<QVariantList>("options"); // driver options 13, 14, 15
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("calls");

        const QVariantList allSet{1, 1, 1};
        const QStringList off = {u"cbDoubleWidth-(off)"_s, u"cbDoubleHeight-(off)"_s, u"cbUnderline-(off)"_s};
        const auto get = [](int n) { return u"GetDriverOpt(%1:short)"_s.arg(n); };
        // These build the call texts the driver records; for example, set(14, 1) gives
        // "SetDriverOpt(14:short, 1:short)".
        const auto set = [](int n, int v) { return u"SetDriverOpt(%1:short, %2:short)"_s.arg(n).arg(v); };

        // Kind 3 reads no option on any version and leaves all three boxes unchecked and disabled,
        // even when every option is set.
        QTest::newRow("text document, version 6") << 3 << 6 << allSet << off << QStringList();
        QTest::newRow("text document, version 4") << 3 << 4 << allSet << off << QStringList();
        // Kind 7 also reads nothing on version 3; options are read only from version 4.
        QTest::newRow("without a number, version 3") << 7 << 3 << allSet << off << QStringList();
        // Each option is read in turn, and only a non-zero value is written back at once as 1
        // before the next read; here only option 14 is, so only the height box is checked.
        QTest::newRow("without a number, version 4, height set")
            << 7 << 4 << QVariantList{0, 1, 0}
            << QStringList{u"cbDoubleWidth-"_s, u"cbDoubleHeight+"_s, u"cbUnderline-"_s}
            << QStringList{get(13), get(14), set(14, 1), get(15)};
        // 2 and -1 count as set just like 1, and each is written back as 1.
        QTest::newRow("without a number, version 6, all set, any non-zero value")
            << 7 << 6 << QVariantList{1, 2, QVariant::fromValue(qint16(-1))}
            << QStringList{u"cbDoubleWidth+"_s, u"cbDoubleHeight+"_s, u"cbUnderline+"_s}
            << QStringList{get(13), set(13, 1), get(14), set(14, 1), get(15), set(15, 1)};
        QTest::newRow("without a number, version 7, none set")
            << 7 << 7 << QVariantList{0, 0, 0}
            << QStringList{u"cbDoubleWidth-"_s, u"cbDoubleHeight-"_s, u"cbUnderline-"_s}
            << QStringList{get(13), get(14), get(15)};
    }
    void styleAtLoad()
    {
        QFETCH(int, kind);
        QFETCH(int, major);
        QFETCH(QVariantList, options);
        QFETCH(QStringList, states);
        QFETCH(QStringList, calls);
        WindowFixture f(major);
        for (int i = 0; i < 3; ++i)
            f.driver->setResultFor(u"GetDriverOpt"_s, qint16(13 + i), options[i]);
        // A non-zero SetDriverOpt result still leaves the status line empty, as checked below.
        f.driver->setResult(u"SetDriverOpt"_s, 8); // the result is not shown
        auto w = openText(f, kind);
        QCOMPARE(boxStates(w.get()), states);
        QCOMPARE(f.driver->described(), calls);
        QCOMPARE(WindowFixture::status(w.get()), QString());
        w->close();
    }

    void boxChanges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("call");
        QTest::newRow("underline off") << u"cbUnderline"_s << u"SetDriverOpt(15:short, 0:short)"_s;
        QTest::newRow("width on") << u"cbDoubleWidth"_s << u"SetDriverOpt(13:short, 1:short)"_s;
        QTest::newRow("height on") << u"cbDoubleHeight"_s << u"SetDriverOpt(14:short, 1:short)"_s;
    }
    void boxChanges()
    {
        QFETCH(QString, name);
        QFETCH(QString, call);
        WindowFixture f(4);
        // Only option 15 reads as 1, so underline starts checked and the other two unchecked. Each
        // click toggles its box: underline goes off and sends 0, while width and height go on and
        // send 1.
        f.driver->setResultFor(u"GetDriverOpt"_s, qint16(15), 1);
        f.driver->setResult(u"SetDriverOpt"_s, 8);
        auto w = openText(f, 7);
        const CommandOutcome out = f.click(w.get(), name);
        // The click makes exactly one write, with no read and no comment request; out.calls holds
        // only the calls made during the click.
        QCOMPARE(out.calls, QStringList{call});
        QCOMPARE(out.status, QString()); // nothing is shown
        w->close();
    }

    void printLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::newRow("printed") << u"Спасибо за покупку"_s << 0;
        // An empty line is still passed to TextLine.
        QTest::newRow("empty line") << QString() << 0;
        QTest::newRow("refused") << u"Строка"_s << 7;
    }
    void printLine()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        WindowFixture f(6);
        f.driver->setResult(u"TextLine"_s, result);
        auto w = openText(f, 3);
        WindowFixture::type(w.get(), u"TxtText"_s, text);
        const CommandOutcome out = f.click(w.get(), u"CmdText"_s);
        // After TextLine, the window asks GetErrorComment about its result and shows that text in
        // the status line, for example "Код 7" for a refusal.
        QCOMPARE(out.calls, (QStringList{u"TextLine(%1:QString)"_s.arg(text),
                                         u"GetErrorComment(%1:int)"_s.arg(result)}));
        // value(0) is empty both when no progress text was recorded and when the first one was
        // empty, so the status was not given any text before the call.
        QCOMPARE(out.progress.value(0), QString()); // no progress text before the call
        QCOMPARE(out.status, u"Код %1"_s.arg(result));
        // The typed line stays in the field after printing.
        QCOMPARE(WindowFixture::text(w.get(), u"TxtText"_s), text);
        QVERIFY(w->isVisible());
        w->close();
    }

    void endDocument_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("ended") << 0;
        QTest::newRow("refused") << 11;
    }
    void endDocument()
    {
        QFETCH(int, result);
        WindowFixture f(6);
        f.driver->setResult(u"EndDocument"_s, result);
        auto w = openText(f, 3);
        // Printing a line first puts "Код 0" in the status line, so the checks below can tell
        // whether EndDocument's outcome replaced it.
        QCOMPARE(f.click(w.get(), u"CmdText"_s).status, u"Код 0"_s);
        const CommandOutcome out = f.click(w.get(), u"CmdExit"_s);
        // A refusal shows the driver's text alone, the window staying open; an accepted ending closes the
        // window without a word.
        if (result == 0) {
            QCOMPARE(out.calls, QStringList{u"EndDocument()"_s});
            QCOMPARE(out.status, u"Код 0"_s);
        } else {
            QCOMPARE(out.calls, (QStringList{u"EndDocument()"_s, u"GetErrorComment(%1:int)"_s.arg(result)}));
            QCOMPARE(out.status, u"Код %1"_s.arg(result));
            // The first progress entry is still the earlier status, so no progress text was
            // written before EndDocument.
            QCOMPARE(out.progress.first(), u"Код 0"_s); // no progress text before the call
        }
        QCOMPARE(w->isVisible(), result != 0);
        if (result == 0)
            QCOMPARE(w->result(), int(QDialog::Accepted));
        w->close();
    }

    void extendedError_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("shown");
        // The code field puts a space before non-negative codes (7 gives " 7") but not before
        // negative ones (-3 gives "-3"). The qint16 and double forms reach GetErrorComment2 as the
        // same int, so 2201.0 becomes 2201.
        QTest::newRow("7") << QVariant(7) << u"7"_s << u" 7"_s;
        QTest::newRow("0") << QVariant(0) << u"0"_s << u" 0"_s;
        QTest::newRow("negative") << QVariant(-3) << u"-3"_s << u"-3"_s;
        QTest::newRow("as a 16-bit value") << QVariant::fromValue(qint16(1101)) << u"1101"_s << u" 1101"_s;
        QTest::newRow("as a double") << QVariant(2201.0) << u"2201"_s << u" 2201"_s;
    }
    void extendedError()
    {
        QFETCH(QVariant, code);
        QFETCH(QString, argument);
        QFETCH(QString, shown);
        WindowFixture f(6);
        f.driver->setResult(u"GetErrorCode2"_s, code);
        auto w = openText(f, 3);
        QCOMPARE(f.click(w.get(), u"CmdText"_s).status, u"Код 0"_s);
        const CommandOutcome out = f.click(w.get(), u"CmdGetExtendedError"_s);
        QCOMPARE(out.calls, (QStringList{u"GetErrorCode2()"_s, u"GetErrorComment2(%1:int)"_s.arg(argument)}));
        QCOMPARE(WindowFixture::text(w.get(), u"ExtendedErrorCodeText"_s), shown);
        QCOMPARE(WindowFixture::text(w.get(), u"ExtendedErrorText"_s), u"Код2 %1"_s.arg(argument));
        QCOMPARE(out.status, u"Код 0"_s); // the status line is not changed
        w->close();
    }

    void closeBoxMakesNoCall()
    {
        WindowFixture f(6);
        // With option 13 set, loading also writes it back; clearCalls drops those load calls, so
        // only calls made by closing would remain.
        f.driver->setResultFor(u"GetDriverOpt"_s, qint16(13), 1);
        auto w = openText(f, 7);
        f.driver->clearCalls();
        w->close();
        QVERIFY(!w->isVisible());
        // The style options keep the values last sent.
        QVERIFY(f.driver->calls().isEmpty());
    }

    void keysFireNothing()
    {
        WindowFixture f(6);
        auto w = openText(f, 3);
        // The window must be active before the key clicks, so the focused field receives them.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto *text = w->findChild<QLineEdit *>(u"TxtText"_s);
        text->setFocus();
        // Enter in the field fires no command; Escape does not leave the document without its window.
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClick(text, Qt::Key_Enter);
        QTest::keyClick(text, Qt::Key_Escape);
        // Escape is sent to the window itself as well; the visibility check after it shows that
        // neither Escape closed it.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(f.driver->calls().isEmpty());
        QVERIFY(w->isVisible());
        w->close();
    }

    void failuresAreShown()
    {
        WindowFixture f(6);
        // The failure message is shown after "Ошибка: ", and operations() lists one GetDriverOpt,
        // so the first failing read ends loading before options 14 and 15.
        f.driver->setFailure(u"GetDriverOpt"_s, u"Нет связи"_s);
        auto w = openText(f, 7);
        QCOMPARE(WindowFixture::status(w.get()), u"Ошибка: Нет связи"_s);
        QCOMPARE(f.driver->operations(), QStringList{u"GetDriverOpt"_s}); // loading stops there
        f.driver->setFailure(u"EndDocument"_s, u"Неверный тип аргумента"_s);
        // A failing EndDocument is reported the same way and leaves the window open.
        QCOMPARE(f.click(w.get(), u"CmdExit"_s).status, u"Ошибка: Неверный тип аргумента"_s);
        QVERIFY(w->isVisible());
        w->close();
    }
};

QTEST_MAIN(tst_FormTextDoc)
#include "tst_formtextdoc.moc"
