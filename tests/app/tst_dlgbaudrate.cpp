/*
 * Tests the baud-rate dialog: its names, captions and seven speeds; its default button and tab
 * order; its accessible names; a layout without clipping or scrolling; and how each way of closing
 * sets bOk, the exec result and Index. Interactive cases use whenModal to act only once the
 * dialog's exec loop is running, so each action ends a real modal showing.
 */
#include "ModalHelper.h"
#include "WindowChecks.h"
#include "WindowHelpers.h"
#include "dlgBaudRate.h"

#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Controls are looked up by objectName.
QListWidget *list(const dlgBaudRate &dlg)
{
    return control<QListWidget>(&dlg, u"lbBaudRate"_s);
}
QPushButton *okButton(const dlgBaudRate &dlg)
{
    return control<QPushButton>(&dlg, u"OKButton"_s);
}
QPushButton *cancelButton(const dlgBaudRate &dlg)
{
    return control<QPushButton>(&dlg, u"CancelButton"_s);
}

} // namespace

class tst_dlgBaudRate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QStandardPaths::setTestModeEnabled(true);
    }

    // Fails the case if any top-level window is still visible.
    void cleanup() { QVERIFY2(visibleTopLevels().isEmpty(), "a window was left open"); }

    void controls()
    {
        dlgBaudRate dlg;
        QCOMPARE(dlg.windowTitle(), u"Скорость обмена"_s);
        QCOMPARE(dlg.objectName(), u"dlgBaudRate"_s);
        QCOMPARE(list(dlg)->objectName(), u"lbBaudRate"_s);
        QCOMPARE(okButton(dlg)->objectName(), u"OKButton"_s);
        QCOMPARE(cancelButton(dlg)->objectName(), u"CancelButton"_s);
        QCOMPARE(okButton(dlg)->text(), u"OK"_s);
        QCOMPARE(cancelButton(dlg)->text(), u"Отмена"_s);
        const QStringList speeds{u"4800"_s,  u"9600"_s,  u"19200"_s, u"38400"_s,
                                 u"57600"_s, u"76800"_s, u"115200"_s};
        QCOMPARE(list(dlg)->count(), int(speeds.size()));
        for (int i = 0; i < speeds.size(); ++i) {
            QCOMPARE(list(dlg)->item(i)->text(), speeds.at(i));
            // Each entry carries its row index as user data; 115200, for example, is row 6 with 6.
            QCOMPARE(list(dlg)->item(i)->data(Qt::UserRole), QVariant(i));
        }
        dlg.show();
        // A newly shown dialog has no speed selected and is not confirmed.
        QVERIFY(list(dlg)->selectedItems().isEmpty());
        QVERIFY(!dlg.bOk);
        dlg.close();
    }

    void buttonsAndTabOrder()
    {
        dlgBaudRate dlg;
        QVERIFY(okButton(dlg)->isDefault());
        QVERIFY(!cancelButton(dlg)->isDefault());
        QCOMPARE(list(dlg)->selectionMode(), QAbstractItemView::SingleSelection);
        // Follows three tab steps from the list.
        QCOMPARE(tabOrderFrom(list(dlg), 3),
                 (QStringList{u"lbBaudRate"_s, u"OKButton"_s, u"CancelButton"_s}));
    }

    void accessibleNames()
    {
        dlgBaudRate dlg;
        dlg.show();
        QCOMPARE(unnamedControls(&dlg), QStringList());
        QCOMPARE(accessibleName(list(dlg)), u"Скорость обмена"_s);
        dlg.close();
    }

    void nothingClipped()
    {
        dlgBaudRate dlg;
        dlg.show();
        QCOMPARE(clippedControls(&dlg), QStringList());
        // Every entry in view without a scroll bar.
        const QListWidget *l = list(dlg);
        // The last entry's bottom within the viewport height means all seven fit without
        // scrolling; the widest text, "115200", must fit in its row.
        QVERIFY(l->visualItemRect(l->item(l->count() - 1)).bottom() <= l->viewport()->height());
        QVERIFY(l->visualItemRect(l->item(6)).width() >= l->fontMetrics().horizontalAdvance(u"115200"_s));
        dlg.close();
    }

    void ending_data()
    {
        // The row passed to setCurrentRow; -1 leaves the list untouched.
        QTest::addColumn<int>("select"); // -1: none
        QTest::addColumn<bool>("currentWithoutSelection");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("index");
        QTest::newRow("OK with 115200") << 6 << false << u"OK"_s << true << 6;
        QTest::newRow("OK with 4800") << 0 << false << u"OK"_s << true << 0;
        // OK with nothing chosen still confirms, with Index -1.
        QTest::newRow("OK with none") << -1 << false << u"OK"_s << true << -1;
        // The focus gives the list a current row without selecting it: still none.
        QTest::newRow("OK with a current row but none selected") << -1 << true << u"OK"_s << true << -1;
        QTest::newRow("Enter confirms") << 2 << false << u"Enter"_s << true << 2;
        QTest::newRow("Отмена") << 3 << false << u"Отмена"_s << false << -1;
        QTest::newRow("close box") << 3 << false << u"close"_s << false << -1;
        QTest::newRow("Escape") << 3 << false << u"Escape"_s << false << -1;
    }
    void ending()
    {
        QFETCH(int, select);
        QFETCH(bool, currentWithoutSelection);
        QFETCH(QString, how);
        QFETCH(bool, ok);
        QFETCH(int, index);
        dlgBaudRate dlg;
        whenModal([&](QWidget *w) {
            QCOMPARE(w, &dlg);
            if (select >= 0)
                list(dlg)->setCurrentRow(select);
            if (currentWithoutSelection)
                list(dlg)->selectionModel()->setCurrentIndex(list(dlg)->model()->index(4, 0),
                                                             QItemSelectionModel::NoUpdate);
            if (how == u"OK"_s)
                okButton(dlg)->click();
            else if (how == u"Enter"_s)
                QTest::keyClick(&dlg, Qt::Key_Return);
            else if (how == u"Отмена"_s)
                cancelButton(dlg)->click();
            else if (how == u"close"_s)
                dlg.close();
            else
                QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        // exec blocks until the action queued by whenModal ends the dialog.
        const int result = dlg.exec();
        QCOMPARE(dlg.bOk, ok);
        QCOMPARE(result, ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // Index is compared only after a confirmation; its value after a cancel is not checked.
        if (ok)
            QCOMPARE(dlg.Index, qint16(index));
        QVERIFY(!dlg.isVisible());
    }

    void confirmationDoesNotOutliveTheShowing()
    {
        dlgBaudRate dlg;
        // The same dialog is shown twice: bOk from the first showing must not carry over to the
        // second.
        whenModal([&](QWidget *) { okButton(dlg)->click(); });
        dlg.exec();
        QVERIFY(dlg.bOk);
        // Shown again and closed with the close box: not confirmed any more.
        whenModal([&](QWidget *) { dlg.close(); });
        dlg.exec();
        QVERIFY(!dlg.bOk);
    }
};

QTEST_MAIN(tst_dlgBaudRate)
#include "tst_dlgbaudrate.moc"
