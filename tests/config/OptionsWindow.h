#pragma once

#include "FormOptions.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <memory>

// Working the settings window in tests.
namespace OptionsWindow {

inline QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// The page (0..7) that holds the control.
inline int pageOf(QWidget *window, const QString &control)
{
    auto *w = window->findChild<QWidget *>(control);
    for (int i = 0; w && i < 8; ++i)
        if (window->findChild<QWidget *>(QStringLiteral("picOptions_%1").arg(i))->isAncestorOf(w))
            return i;
    return -1;
}

// Shows page `index` as a click on its tab does.
inline void selectPage(QWidget *window, int index)
{
    window->findChild<QTabBar *>(QStringLiteral("tbsOptions"))->setCurrentIndex(index);
}

// Brings the control's page forward (so that it can be clicked).
inline void showPageOf(QWidget *window, const QString &control)
{
    selectPage(window, pageOf(window, control));
}

// Whether the control is enabled once its page is shown.
inline bool enabledOnPage(QWidget *window, const QString &control)
{
    auto *w = window->findChild<QWidget *>(control);
    const int page = pageOf(window, control);
    return w && page >= 0 &&
           w->isEnabledTo(window->findChild<QWidget *>(QStringLiteral("picOptions_%1").arg(page)));
}

// Clicks a control on whatever page it stands.
inline CommandOutcome click(WindowFixture &f, QWidget *window, const QString &control)
{
    showPageOf(window, control);
    return f.click(window, control);
}

inline bool ticked(QWidget *window, const QString &box)
{
    auto *b = window->findChild<QAbstractButton *>(box);
    return b && b->isChecked();
}

// The chosen button of an option-button group, -1 for none, -2 when the group is missing.
inline int chosen(QWidget *window, const QString &group)
{
    auto *g = window->findChild<QButtonGroup *>(group);
    return g ? g->checkedId() : -2;
}

inline int upDownValue(QWidget *window, const QString &upDown)
{
    auto *u = window->findChild<QSpinBox *>(upDown);
    return u ? u->value() : -1000;
}

// A registrar whose options are all 0 except those given (device option number -> value).
inline void scriptOptions(RecordingDriver &driver, const QList<std::pair<int, int>> &options)
{
    for (const auto &[n, v] : options)
        driver.setResultFor(QStringLiteral("GetDeviceOpt"), qint16(n), v);
}

// The check boxes Apply writes, with their option numbers.
inline const QList<std::pair<int, QString>> kAppliedBoxes = {
    {3, QStringLiteral("CheckPrintTaxesInBill")},
    {4, QStringLiteral("CheckPrintNDSInBill")},
    {5, QStringLiteral("CheckPrintTaxRatesInBill")},
    {6, QStringLiteral("CheckPrintTaxesInReport")},
    {8, QStringLiteral("CheckPrintQuantity")},
    {9, QStringLiteral("CheckPrintSectionNum")},
    {10, QStringLiteral("CheckFullCutCheck")},
    {11, QStringLiteral("CheckCenterHeader")},
    {12, QStringLiteral("CheckHeightTotal")},
    {13, QStringLiteral("CheckBoldTotal")},
    {14, QStringLiteral("CheckAsteriskTotal")},
    {15, QStringLiteral("CheckCheckCashBeforeChange")},
    {16, QStringLiteral("CheckPermitZeroTotalBill")},
    {17, QStringLiteral("CheckMinuteBeep")},
    {18, QStringLiteral("CheckDisableSaleWithOpenDrawer")},
    {19, QStringLiteral("CheckUseBothPrinters")},
    {20, QStringLiteral("CheckAlwaysOpenDrawer")},
    {21, QStringLiteral("CheckGeneralQuantity")},
    {24, QStringLiteral("CheckPrintEKLZ")},
    {25, QStringLiteral("CheckPrintDelimiter")},
    {26, QStringLiteral("CheckPrintSessionDateTime")},
    {27, QStringLiteral("CheckAlwaysTakeOffZReport")},
    {28, QStringLiteral("CheckCountStorno")},
    {29, QStringLiteral("CheckTotalSum")},
    {30, QStringLiteral("CheckLockDrawer")},
    {31, QStringLiteral("CheckPrintZeroSumTax1")},
    {32, QStringLiteral("CheckPrintZeroSumTax2")},
    {33, QStringLiteral("CheckPrintZeroSumTax3")},
    {34, QStringLiteral("CheckPrintZeroSumTax4")},
    {35, QStringLiteral("CheckExecuteS1")},
    {36, QStringLiteral("CheckPrintLineBetweenSales")},
    {42, QStringLiteral("CheckPrintTaxYield")},
    {45, QStringLiteral("CheckStartSessionNotNullMoney")},
    {47, QStringLiteral("ClockOnCheck")},
};

inline QString setOpt(int n, int v)
{
    return QStringLiteral("SetDeviceOpt(%1:short, %2:short)").arg(n).arg(v);
}

// Opens the window on the fixture's registrar and forgets the reads.
inline std::unique_ptr<FormOptions> opened(WindowFixture &f)
{
    auto w = std::make_unique<FormOptions>(f.context);
    w->show();
    f.driver->clearCalls();
    return w;
}

// Enables "Применить" without changing anything: a box ticked and unticked.
inline void touch(WindowFixture &f, QWidget *w)
{
    click(f, w, QStringLiteral("CheckMinuteBeep"));
    click(f, w, QStringLiteral("CheckMinuteBeep"));
}

inline bool applyEnabled(QWidget *w)
{
    return WindowFixture::isEnabled(w, QStringLiteral("CmdApply"));
}

} // namespace OptionsWindow
