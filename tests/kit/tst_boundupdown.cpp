/*
 * Tests BoundUpDown, which ties a QLineEdit to an UpDown spin control so that text typed into the
 * field sets the spin's value, and the spin's arrows write the field. A typed number inside the
 * accepted range becomes the value, rounded if it has a fraction, while the field keeps the text
 * as typed. A number outside the range, or text that cannot be read, leaves the value as it was
 * and rewrites the field with it.
 */
#include "BoundUpDown.h"
#include "UpDown.h"

#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_BoundUpDown : public QObject
{
    Q_OBJECT

private slots:
    void typing_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("acceptMax"); // -1: the spin control's own maximum
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");     // the spin control's value afterwards (it was 5)
        QTest::addColumn<QString>("field"); // the field's text afterwards

        QTest::newRow("in range") << 1 << 9999 << -1 << u"12"_s << 12 << u"12"_s;
        // Half rounds to even, so 12.5 gives 12, while 12.6 gives 13.
        QTest::newRow("rounded half to even") << 1 << 9999 << -1 << u"12.5"_s << 12 << u"12.5"_s;
        QTest::newRow("rounded up") << 1 << 9999 << -1 << u"12.6"_s << 13 << u"12.6"_s;
        QTest::newRow("leading number only") << 1 << 9999 << -1 << u"7abc"_s << 7 << u"7abc"_s;
        // 0 is below the minimum of 1, so the value stays 5 and the field is rewritten to "5".
        QTest::newRow("zero falls back") << 1 << 9999 << -1 << u"0"_s << 5 << u"5"_s;
        QTest::newRow("cleared falls back") << 1 << 9999 << -1 << QString() << 5 << u"5"_s;
        QTest::newRow("above range falls back") << 1 << 9999 << -1 << u"10000"_s << 5 << u"5"_s;
        QTest::newRow("beyond 32 bits falls back") << 1 << 9999 << -1 << u"99999999999"_s << 5 << u"5"_s;
        // Reading stops at the comma, so "3,9" gives 3 rather than 4.
        QTest::newRow("comma is no decimal separator") << 1 << 9999 << -1 << u"3,9"_s << 3 << u"3,9"_s;
        // With a minimum of 0, an empty field or non-numeric text reads as 0 and is accepted.
        QTest::newRow("cleared, zero allowed") << 0 << 122 << -1 << QString() << 0 << u"0"_s;
        QTest::newRow("text, zero allowed") << 0 << 122 << -1 << u"abc"_s << 0 << u"0"_s;
        // 255 fits the spin's range of 0 to 255 but not the bound's accepted maximum of 254, so it
        // falls back.
        QTest::newRow("narrower accepted range") << 0 << 255 << 254 << u"255"_s << 5 << u"5"_s;
        QTest::newRow("narrower range, inside") << 0 << 255 << 254 << u"254"_s << 254 << u"254"_s;
    }
    void typing()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, acceptMax);
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, field);

        QLineEdit edit;
        UpDown upDown;
        upDown.setRange(min, max);
        upDown.setValue(5);
        // acceptMax of -1 takes the two-argument constructor, which accepts the spin's own range;
        // otherwise the accepted range is min to acceptMax.
        auto *bound =
            acceptMax < 0 ? new BoundUpDown(&edit, &upDown) : new BoundUpDown(&edit, &upDown, min, acceptMax);
        // The field shows the starting value 5 before anything is typed.
        bound->showValue();
        QCOMPARE(edit.text(), u"5"_s);
        edit.setText(typed); // the whole text at once, as when pasted
        QCOMPARE(upDown.value(), value);
        QCOMPARE(edit.text(), field);
    }

    // Typed key by key, each keystroke is a change: the last number that fitted is what falls back.
    void typingKeyByKey()
    {
        QLineEdit edit;
        UpDown upDown;
        upDown.setRange(1, 9999);
        upDown.setValue(5);
        BoundUpDown bound(&edit, &upDown);
        bound.showValue();
        edit.clear(); // falls back to 5
        QCOMPARE(edit.text(), u"5"_s);
        edit.selectAll();
        // "1", "10", "100" and "1000" each fit in 1 to 9999; the fifth key makes "10000", which
        // falls back to the last fitting value, 1000.
        QTest::keyClicks(&edit, u"10000"_s);
        QCOMPARE(upDown.value(), 1000);
        QCOMPARE(edit.text(), u"1000"_s);
    }

    void arrowsWriteTheField_data()
    {
        QTest::addColumn<int>("display");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits") << int(BoundUpDown::Display::Digits) << u"6"_s;
        QTest::newRow("leading blank") << int(BoundUpDown::Display::LeadingBlank) << u" 6"_s;
    }
    void arrowsWriteTheField()
    {
        QFETCH(int, display);
        QFETCH(QString, shown);
        QLineEdit edit;
        UpDown upDown;
        upDown.setRange(1, 24);
        upDown.setValue(5);
        // The display mode sets how the field shows the value: Digits writes "6" and LeadingBlank
        // writes " 6".
        BoundUpDown bound(&edit, &upDown, BoundUpDown::Display(display));
        upDown.stepUp();
        QCOMPARE(upDown.value(), 6);
        QCOMPARE(edit.text(), shown);
        upDown.setValue(24);
        upDown.stepUp(); // at the maximum: stays
        QCOMPARE(upDown.value(), 24);
    }
};

QTEST_MAIN(tst_BoundUpDown)
#include "tst_boundupdown.moc"
