/*
 * Holds the settings window's option controls as one constant table, in the order they are read.
 * The table yields the order in which Apply writes them. Small constexpr helpers fill each row,
 * fixing its kind and source: device check boxes, three-button choices, up-downs and the
 * version-six rows. One literal row takes its value from the driver rather than the device. rows()
 * hands out the table itself. applyOrder() gives row indices sorted by the apply column, leaving
 * out rows whose apply is 0. paperTypes() gives the value behind each paper-type button.
 */
#include "OptionTable.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Kind = OptionRow::Kind;
using Source = OptionRow::Source;
using Needs = OptionRow::Needs;
// Short name for the flag that most rows carry.
constexpr int Shift = OptionRow::BetweenShifts;

// A device check box: no bound field, no buttons, and an unread value of 0. Rows without a `needs`
// argument can always be changed.
constexpr OptionRow check(qint16 number, const char16_t *box, int apply, int flags = 0,
                          Needs needs = Needs::Any)
{
    return {number, Kind::Check, Source::Device, box, nullptr, 0, apply, flags, needs, 0};
}

constexpr OptionRow choice(qint16 number, const char16_t *group, int apply, int flags = 0)
{
    // Every choice built here has three option buttons, control_0..control_2.
    return {number, Kind::Choice, Source::Device, group, nullptr, 3, apply, flags, Needs::Any, 0};
}

constexpr OptionRow upDown(qint16 number, const char16_t *field, const char16_t *upDown, int apply, int flags,
                           Needs needs = Needs::Any)
{
    // The up-down is the row's control and the text field is its bound field.
    return {number, Kind::UpDown, Source::Device, upDown, field, 0, apply, flags, needs, 0};
}

constexpr OptionRow versionSix(qint16 number, Kind kind, const char16_t *control, int apply, int flags,
                               qint16 unread)
{
    // A paper-type row gets five buttons, one for each entry of kPaperTypes; other kinds get none.
    // `unread` is the value the row takes when the registrar is not asked.
    return {number, kind,  Source::VersionSix, control, nullptr, kind == Kind::PaperType ? 5 : 0,
            apply,  flags, Needs::Any,         unread};
}

// Read in this order when the window opens; Apply writes in the order of the third column:
// the check boxes 17..45, the up-downs 37..39, the groups 22..44, the check boxes 4..16, the paper
// type, the clock and the code page.
constexpr OptionRow kRows[] = {
    check(3, u"CheckPrintTaxesInBill", 29, Shift),
    check(5, u"CheckPrintTaxRatesInBill", 31, Shift),
    check(6, u"CheckPrintTaxesInReport", 30),
    check(4, u"CheckPrintNDSInBill", 28, Shift),
    check(10, u"CheckFullCutCheck", 32, 0, Needs::FullCut),
    check(9, u"CheckPrintSectionNum", 33, Shift),
    check(8, u"CheckPrintQuantity", 34, Shift),
    check(11, u"CheckCenterHeader", 35, Shift),
    check(12, u"CheckHeightTotal", 36, Shift),
    check(13, u"CheckBoldTotal", 37, Shift),
    check(14, u"CheckAsteriskTotal", 38, Shift),
    check(15, u"CheckCheckCashBeforeChange", 39),
    check(16, u"CheckPermitZeroTotalBill", 40),
    check(17, u"CheckMinuteBeep", 1),
    check(18, u"CheckDisableSaleWithOpenDrawer", 2),
    check(19, u"CheckUseBothPrinters", 3),
    check(20, u"CheckAlwaysOpenDrawer", 4),
    check(21, u"CheckGeneralQuantity", 5, Shift),
    choice(22, u"OptionDateFormat", 24, Shift),
    choice(23, u"OptionRounding", 25, Shift),
    choice(43, u"OptionRoundupTaxYield", 26),
    choice(44, u"OptionRoundUpTax", 27),
    check(24, u"CheckPrintEKLZ", 6),
    check(25, u"CheckPrintDelimiter", 7, Shift),
    check(26, u"CheckPrintSessionDateTime", 8, Shift),
    check(27, u"CheckAlwaysTakeOffZReport", 9, Shift),
    check(28, u"CheckCountStorno", 10, Shift),
    check(29, u"CheckTotalSum", 11, Shift),
    check(30, u"CheckLockDrawer", 12, 0, Needs::OwnVersion3),
    check(31, u"CheckPrintZeroSumTax1", 13, Shift),
    check(32, u"CheckPrintZeroSumTax2", 14, Shift),
    check(33, u"CheckPrintZeroSumTax3", 15, Shift),
    check(34, u"CheckPrintZeroSumTax4", 16, Shift),
    check(35, u"CheckExecuteS1", 17, 0, Needs::OwnVersion3),
    check(36, u"CheckPrintLineBetweenSales", 18, 0, Needs::OwnVersion3),
    upDown(37, u"TxtSessionTimeLimit", u"udSessionTimeLimit", 21, Shift),
    upDown(38, u"TxtStartBarCodeHeight", u"udStartBarCodeHeight", 22, 0, Needs::BarCodeHeights),
    upDown(39, u"TxtEndBarCodeHeight", u"udEndBarCodeHeight", 23, 0, Needs::BarCodeHeights),
    check(42, u"CheckPrintTaxYield", 19),
    check(45, u"CheckStartSessionNotNullMoney", 20, 0, Needs::Version6Up),
    versionSix(0, Kind::PaperType, u"PaperTypeOption", 41, 0, 0),
    versionSix(47, Kind::Check, u"ClockOnCheck", 42, OptionRow::TickedWhenSet, 1),
    versionSix(48, Kind::Number, u"ClockCorrectionText", 43, 0, 0),
    versionSix(49, Kind::Check, u"PrintPic1Check", 0, 0, 0),
    versionSix(50, Kind::Check, u"PrintPic2Check", 0, 0, 0),
    versionSix(51, Kind::Check, u"PrintPic3Check", 0, 0, 0),
    {11, Kind::Choice, Source::Driver, u"opCodePage", nullptr, 3, 44, 0, Needs::Any, 0},
};

// Paper-type button i stands for kPaperTypes[i]. There are five entries, matching the five buttons
// of the paper-type row.
constexpr qint16 kPaperTypes[] = {0, 1, 4, 5, 255};

} // namespace

namespace OptionTable {

std::span<const OptionRow> rows()
{
    return kRows;
}

std::span<const int> applyOrder()
{
    // Built once, on the first call. The vector is static, so the returned span stays valid.
    static const std::vector<int> order = [] {
        std::vector<int> indices;
        for (int i = 0; i < int(std::size(kRows)); ++i)
            if (kRows[i].apply != 0)
                indices.push_back(i);
        // The apply values in kRows are all different (1..44), so the unstable sort still gives
        // one fixed order: CheckMinuteBeep (apply 1) comes first and the code-page row (apply 44)
        // last.
        std::ranges::sort(indices, {}, [](int i) { return kRows[i].apply; });
        return indices;
    }();
    return order;
}

std::span<const qint16> paperTypes()
{
    return kPaperTypes;
}

} // namespace OptionTable
