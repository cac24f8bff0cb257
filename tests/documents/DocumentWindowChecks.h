#pragma once

#include "ModalHelper.h"
#include "RecordingDriver.h"
#include "WindowChecks.h"
#include "WindowFixture.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <memory>
#include <utility>

// Checks the tests of the document windows share.

// A document window on the fixture's driver, shown, with a registrar that keeps the document open; with
// `earlierStatus`, its status line shows that text first (so that a progress text would be seen).
template <class Window, class... Args>
std::unique_ptr<Window> openDocumentWindow(WindowFixture &f, const QString &earlierStatus, Args &&...args)
{
    f.driver->setResultFor(QStringLiteral("GetDeviceInfo"), qint16(102), 1);
    auto w = std::make_unique<Window>(f.context, std::forward<Args>(args)...);
    w->show();
    if (!earlierStatus.isEmpty())
        WindowFixture::type(w.get(), QStringLiteral("StatusText"), earlierStatus);
    return w;
}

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

// The shown window: every control named for a screen reader, every caption whole.
inline void checkWhole(QWidget *window)
{
    QCOMPARE(unnamedControls(window), QStringList());
    QCOMPARE(clippedControls(window), QStringList());
    QCOMPARE(squeezedCaptions(window), QStringList());
}

// GetDocInfo calls of a counter refresh, in order.
inline QStringList docInfoCalls(std::initializer_list<int> numbers)
{
    QStringList out;
    for (int n : numbers)
        out << QStringLiteral("GetDocInfo(%1:short)").arg(n);
    return out;
}

struct ButtonExpectation
{
    QString name;
    QString caption;
    bool enabled = true;
};
// Each button is there with its caption and enabled state, and Enter in a field does not fire it.
inline void checkButtons(QWidget *window, const QList<ButtonExpectation> &buttons)
{
    for (const ButtonExpectation &expected : buttons) {
        auto *b = window->findChild<QPushButton *>(expected.name);
        QVERIFY2(b, qPrintable(expected.name));
        QCOMPARE(b->text(), expected.caption);
        QCOMPARE(b->isEnabled(), expected.enabled);
        QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(expected.name));
    }
}

struct FieldExpectation
{
    QString name;
    QString text;
    QString label;
    int maxLength = 0; // 0: no limit of its own
    bool readOnly = false;
};
// Each field is there with its text, its label, its maximum length and its read-only flag.
inline void checkFields(QWidget *window, const QList<FieldExpectation> &fields)
{
    const int noLimit = QLineEdit().maxLength();
    for (const FieldExpectation &expected : fields) {
        auto *field = window->findChild<QLineEdit *>(expected.name);
        QVERIFY2(field, qPrintable(expected.name));
        QCOMPARE(field->text(), expected.text);
        QCOMPARE(WindowFixture::labelOf(window, expected.name), expected.label);
        QCOMPARE(field->maxLength(), expected.maxLength ? expected.maxLength : noLimit);
        QCOMPARE(field->isReadOnly(), expected.readOnly);
    }
}

// Escape and Enter in `field` leave the document's window open; its close box closes it; neither
// reaches the driver.
inline void checkEscapeAndCloseBox(QDialog *window, const QString &field, RecordingDriver &driver)
{
    driver.clearCalls();
    auto *edit = window->findChild<QLineEdit *>(field);
    QVERIFY2(edit, qPrintable(field));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    QVERIFY(window->isVisible());
    window->close();
    QVERIFY(!window->isVisible());
    QCOMPARE(driver.calls().size(), 0);
}

// Types `fieldTexts` (name, text, name, text...) and clicks `control`: the command is refused with
// `status`, before any driver call, and the window stays.
inline void checkRefused(WindowFixture &f, QWidget *window, const QStringList &fieldTexts,
                         const QString &control, const QString &status)
{
    for (qsizetype i = 0; i + 1 < fieldTexts.size(); i += 2)
        WindowFixture::type(window, fieldTexts[i], fieldTexts[i + 1]);
    const CommandOutcome out = f.click(window, control);
    QCOMPARE(out.calls, QStringList());
    QCOMPARE(out.status, status);
    QVERIFY(window->isVisible());
}

// After a payment the window reads the registrar's open-document flag (102): 0 closes the window; with
// the driver's payment caching a paid receipt enables its ending. Rows of cashPay, the payment's result
// (0 or `failure`), the flag read, whether the ending is enabled and whether the window closes.
inline void addPaymentRows(int failure)
{
    QTest::addColumn<bool>("cashPay");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("documentOpen");
    QTest::addColumn<bool>("endEnabled");
    QTest::addColumn<bool>("closes");

    QTest::newRow("caching off: paid, still open") << false << 0 << 1 << false << false;
    QTest::newRow("caching off: the registrar ended the receipt") << false << 0 << 0 << false << true;
    QTest::newRow("caching on: paid") << true << 0 << 1 << true << false;
    QTest::newRow("caching on: failed payment") << true << failure << 1 << false << false;
    QTest::newRow("failed payment, then 102 reads 0") << true << failure << 0 << false << true;
    QTest::newRow("caching off: failed payment, then 102 reads 0") << false << failure << 0 << false << true;
}
