/*
 * Checks that a window opened from another window is window-modal to that window alone. For each
 * parent built on a WindowFixture, the test clicks the opening control. A 10 ms timer, whose ticks
 * run inside the child's modal loop, then inspects the active modal widget. It clicks the call
 * journal's pause button and the parent's opener through the window system, then rejects the child
 * so that the opening call returns. The program's message boxes and file dialogs are checked the
 * same way, and cleanup requires that no window is left open after each case.
 */
#include "CallJournal.h"
#include "CallLogWindow.h"
#include "FormPurchase.h"
#include "FormSale.h"
#include "FormTaxes.h"
#include "FormVoidItem.h"
#include "MainForm.h"
#include "ModalHelper.h"
#include "Prompts.h"
#include "TestPrompts.h"
#include "WindowFixture.h"
#include "WindowHelpers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

using namespace Qt::StringLiterals;

// What a child window needs from its test: the parent to open it from, shown.
using MakeParent = std::function<QWidget *(WindowFixture &)>;
// Registers the factory type so a QTest data column can carry it.
Q_DECLARE_METATYPE(MakeParent)

namespace {

// A click through the window system, as a person's: a window blocked by a modal one does not get it.
void clickAsAPerson(QWidget *button)
{
    // The event goes to the window's QWindow at the button's centre in window coordinates. It
    // therefore passes through the window system's modal blocking, unlike QAbstractButton::click,
    // which reaches the widget directly.
    QWidget *window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(window, button->rect().center()));
}

} // namespace

// Every window that opens another one opens it over itself alone: window-modal to it, never
// application-modal, so that the call journal stays usable while it is open, and only its parent waits.
class tst_ChildWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QStandardPaths::setTestModeEnabled(true);
    }
    // Any window a case leaves open fails that case.
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void windowModal_data()
    {
        QTest::addColumn<MakeParent>("make");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("child");
        const MakeParent sale = [](WindowFixture &f) -> QWidget * { return new FormSale(f.context, 1); };
        const MakeParent purchase = [](WindowFixture &f) -> QWidget * {
            return new FormPurchase(f.context, 1);
        };
        const MakeParent annulment = [](WindowFixture &f) -> QWidget * {
            return new FormVoidItem(f.context);
        };
        const MakeParent taxes = [](WindowFixture &f) -> QWidget * { return new FormTaxes(f.context); };
        const MakeParent main = [](WindowFixture &f) -> QWidget * { return new MainForm(f.driver, false); };
        QTest::newRow("sale: status") << sale << u"CmdStatus"_s << u"dlgStatus"_s;
        QTest::newRow("sale: statistics") << sale << u"CmdExtraInfo"_s << u"dlgExtraInfo2"_s;
        QTest::newRow("purchase: status") << purchase << u"CmdStatus"_s << u"dlgStatus"_s;
        QTest::newRow("annulment: statistics") << annulment << u"CmdExtraInfo"_s << u"dlgExtraInfo2"_s;
        QTest::newRow("taxes: chain editor") << taxes << u"CmdEditChain_0"_s << u"dlgEditChain"_s;
        const std::pair<const char16_t *, const char16_t *> mainChildren[] = {
            {u"cmdInfo", u"dlgInfo"},
            {u"CmdStatus", u"dlgStatus"},
            {u"CmdExtraInfo", u"dlgExtraInfo2"},
            {u"CmdExtraDocData", u"FormExtraDocData"},
            {u"CmdSettings", u"FormOptions"},
            {u"CmdTaxes", u"FormTaxes"},
            {u"CmdPaymentMeans", u"dlgPaymentMeans"},
            {u"CmdReports", u"FormReports"},
            {u"CmdEKLZ", u"dlgEKLZ"},
            {u"CmdPrintDocumentCopyMode", u"dlgPrintDocumentMode"},
        };
        // Each row is named after the child class, such as "main window: dlgStatus".
        for (const auto &[button, child] : mainChildren)
            QTest::addRow("main window: %s", qPrintable(QString::fromUtf16(child)))
                << main << QString::fromUtf16(button) << QString::fromUtf16(child);
    }
    void windowModal()
    {
        QFETCH(MakeParent, make);
        QFETCH(QString, control);
        QFETCH(QString, child);
        TestPrompts prompts;
        WindowFixture f(6, 1);
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(102), 1);
        // A QPointer turns null if the parent is destroyed, so the later delete and comparison
        // stay harmless.
        QPointer<QWidget> parent(make(f));
        parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(parent));
        CallLogWindow *journal = CallLogWindow::showProgramJournal();
        QVERIFY(QTest::qWaitForWindowExposed(journal));
        auto *pause = journal->findChild<QPushButton *>(u"cmdPause"_s);
        QVERIFY(pause);
        auto *opener = parent->findChild<QAbstractButton *>(control);
        QVERIFY2(opener && opener->isEnabled(), qPrintable(control));

        QString opened;
        Qt::WindowModality modality = Qt::NonModal;
        QWidget *owner = nullptr;
        bool journalUsable = false;
        bool parentBlocked = false;
        QTimer poll;
        poll.setInterval(10);
        // The tick fires while opener->click() is blocked in the child's modal loop; the parent
        // itself is skipped in case it is the active modal widget.
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || w == parent)
                return;
            poll.stop();
            opened = QString::fromLatin1(w->metaObject()->className());
            modality = w->windowModality();
            // Compared later with the parent: the child's parent widget must belong to the
            // parent's window.
            owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
            // A person clicks the call journal's "Пауза" while the child is open: it answers.
            const bool before = pause->isChecked();
            clickAsAPerson(pause);
            // A real click toggles the pause state only if the journal is not blocked; a second
            // toggle restores it.
            journalUsable = pause->isChecked() != before;
            if (journalUsable)
                pause->click(); // as it was
            // The parent does not answer meanwhile.
            int clicks = 0;
            // If the parent is blocked, the window-system click never reaches the opener and
            // `clicks` stays 0. The connection is removed before the lambda's locals are gone.
            const auto c = connect(opener, &QAbstractButton::clicked, [&clicks] { ++clicks; });
            clickAsAPerson(opener);
            parentBlocked = clicks == 0;
            disconnect(c);
            // Rejecting ends the child's loop, which lets opener->click() return. The cast assumes
            // the child is a QDialog.
            static_cast<QDialog *>(w)->reject();
        });
        poll.start();
        // If no modal child ever appears, the click returns at once, `opened` stays empty, and the
        // comparison below fails.
        opener->click();
        poll.stop();
        QCOMPARE(opened, child);
        QCOMPARE(modality, Qt::WindowModal);
        QCOMPARE(owner, parent.data());
        QVERIFY(journalUsable);
        QVERIFY(parentBlocked);
        journal->close();
        // The parent is deleted here so that cleanup finds no window left open.
        delete parent;
    }

    // The program's message boxes and file dialogs stand over their window alone, too.
    void promptsWindowModal_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"question", "information", "critical", "open", "save"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void promptsWindowModal()
    {
        QFETCH(QString, kind);
        QWidget parent;
        parent.setWindowTitle(u"Окно"_s);
        parent.show();
        CallLogWindow *journal = CallLogWindow::showProgramJournal();
        QVERIFY(QTest::qWaitForWindowExposed(journal));
        auto *pause = journal->findChild<QPushButton *>(u"cmdPause"_s);
        Qt::WindowModality modality = Qt::NonModal;
        bool journalUsable = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible())
                return;
            poll.stop();
            modality = w->windowModality();
            const bool before = pause->isChecked();
            clickAsAPerson(pause);
            journalUsable = pause->isChecked() != before;
            if (journalUsable)
                pause->click();
            static_cast<QDialog *>(w)->reject();
        });
        poll.start();
        // Each prompt blocks in its own modal loop until the timer rejects it.
        Prompts &prompts = Prompts::instance();
        if (kind == u"question"_s)
            prompts.question(&parent, u"Вопрос"_s, u"Да?"_s, QMessageBox::Yes | QMessageBox::No);
        else if (kind == u"information"_s)
            prompts.information(&parent, u"Сведения"_s, u"Готово."_s);
        else if (kind == u"critical"_s)
            prompts.critical(&parent, u"Ошибка"_s, u"Сбой."_s);
        else if (kind == u"open"_s)
            prompts.openFileName(&parent, {u"Открыть"_s, QString(), u"Все (*.*)|*.*"_s, QString(), true});
        else
            prompts.saveFileName(&parent, {u"Сохранить"_s, QString(), u"Все (*.*)|*.*"_s, QString(), false});
        poll.stop();
        QCOMPARE(modality, Qt::WindowModal);
        QVERIFY(journalUsable);
        journal->close();
    }
};

QTEST_MAIN(tst_ChildWindows)
#include "tst_childwindows.moc"
