#include "FormOptions.h"

#include "BoundUpDown.h"
#include "Controls.h"
#include "DeviceContext.h"
#include "DisabledReasons.h"
#include "DriverValue.h"
#include "FieldReader.h"
#include "Form.h"
#include "NumberConversions.h"
#include "OptionTable.h"
#include "PageTabs.h"
#include "Prompts.h"
#include "ProtocolNumbers.h"
#include "RefusedWrites.h"
#include "WindowPlacement.h"
#include "ui_FormOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

constexpr int kHeaderLines = 8;
constexpr int kPictures = 3;

// Option-button groups that are not options: the bar-code parameters, with their button counts.
struct CommandGroup
{
    const char16_t *name;
    int buttons;
};
constexpr CommandGroup kCommandGroups[] = {
    {u"opCodeType", 9},
    {u"opBarCodeAlignment", 3},
    {u"OpBarCodeFontSize", 2},
};

// Controls of the bar-code programming and of the numbered images, which older registrars lack.
const char16_t *const kBarCodeAndImageControls[] = {
    u"TxtBarCode",        u"fraCodeType",      u"fraBarCodeAlignment",  u"fraBarCodeFontSize",
    u"TxtBarCodeHeight",  u"udBarCodeHeight",  u"TxtScaling",           u"udScaling",
    u"TxtWidth",          u"udWidth",          u"CheckPrintCodeBefore", u"CheckPrintCodeAfter",
    u"CmdProgramBarCode", u"TxtImageFileName", u"TxtNumImage",          u"udNumImage",
    u"CmdLoadImage",      u"CmdSetImage",      u"CmdDeleteImage",
};
const char16_t *const kBarCodeMaskControls[] = {u"TxtBarCodeDirect", u"CmdProgramBarCodeDirect"};

// Narrow number fields and the digits they show.
struct NarrowField
{
    const char16_t *name;
    int digits;
};
constexpr NarrowField kNarrowFields[] = {
    {u"TxtDay", 3},
    {u"TxtMonth", 3},
    {u"TxtYear", 5},
    {u"TxtHour", 3},
    {u"TxtMin", 3},
    {u"TxtSec", 3},
    {u"TxtSessionTimeLimit", 3},
    {u"TxtStartBarCodeHeight", 2},
    {u"TxtEndBarCodeHeight", 2},
    {u"TxtNumImage", 4},
    {u"TxtBarCodeHeight", 4},
    {u"TxtScaling", 2},
    {u"TxtWidth", 2},
    {u"ClockCorrectionText", 4},
    {u"MajorVersionText", 3},
    {u"MinorVersionText", 3},
};

// A date or time the registrar reports as a number DDMMYY or HHMMSS, as six characters: at least five
// digits, and a "0" in front of five.
QString sixDigits(qint32 value)
{
    QString text = value < 0 ? u"-"_s + QString::number(-qint64(value)).rightJustified(5, u'0')
                             : QString::number(value).rightJustified(5, u'0');
    if (text.size() == 5)
        text.prepend(u'0');
    return text;
}

// The caption of the label that names `field`.
QString captionOf(const QWidget *window, const QWidget *field)
{
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->buddy() == field)
            return QString(label->text()).remove(u'&');
    return field->objectName();
}

int paperButton(qint16 type)
{
    const auto types = OptionTable::paperTypes();
    for (int i = 0; i < int(types.size()); ++i)
        if (types[i] == type)
            return i;
    return -1;
}

// Whether a control can show the value as it is (a value outside its range shows as nothing chosen).
bool inRange(const OptionRow &row, qint16 value)
{
    switch (row.kind) {
    case OptionRow::Kind::Check:
        return value == 0 || value == 1;
    case OptionRow::Kind::Choice:
        return value >= 0 && value < row.buttons;
    case OptionRow::Kind::PaperType:
        return paperButton(value) >= 0;
    default:
        return true;
    }
}

} // namespace

FormOptions::FormOptions(DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormOptions>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_version(context.version), m_loaded(OptionTable::rows().size())
{
    m_tabs = new PageTabs(ui->tbsOptions, ui->pages, this);
    buildGroups();
    // Under the pages, why some of the shown page's controls are disabled.
    m_disabledNote = DisabledReasons::note(u"lblDisabledNote"_s, this);
    ui->layout->insertWidget(ui->layout->indexOf(ui->pages) + 1, m_disabledNote);
    connect(ui->tbsOptions, &QTabBar::currentChanged, this, &FormOptions::showDisabledNote);

    // The header lines look as they print: a fixed-pitch font, wide enough for the 48 characters.
    QFont courier(u"Courier"_s);
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    for (int i = 0; i < kHeaderLines; ++i) {
        auto *line = findChild<QLineEdit *>(u"TxtHeader_%1"_s.arg(i));
        line->setFont(courier);
        line->setMinimumWidth(line->fontMetrics().horizontalAdvance(QString(48, u'W')) + 12);
    }
    for (const NarrowField &f : kNarrowFields) {
        auto *field = findChild<QLineEdit *>(QString::fromUtf16(f.name));
        Controls::fitDigits(field, f.digits);
        field->setMaximumWidth(field->minimumWidth());
    }
    Controls::fitDigits(ui->VersionText, 18);
    for (QLineEdit *version : {ui->VersionText, ui->MajorVersionText, ui->MinorVersionText}) {
        QPalette face = version->palette();
        face.setColor(QPalette::Base, face.color(QPalette::Button));
        version->setPalette(face);
    }

    // The options' number fields: a typed number within the range moves the up-down, anything else
    // shows the up-down's value again, with a leading blank. The same for the image number (0..254).
    new BoundUpDown(ui->TxtSessionTimeLimit, ui->udSessionTimeLimit, BoundUpDown::Display::LeadingBlank);
    new BoundUpDown(ui->TxtStartBarCodeHeight, ui->udStartBarCodeHeight, BoundUpDown::Display::LeadingBlank);
    new BoundUpDown(ui->TxtEndBarCodeHeight, ui->udEndBarCodeHeight, BoundUpDown::Display::LeadingBlank);
    new BoundUpDown(ui->TxtNumImage, ui->udNumImage, 0, 254, BoundUpDown::Display::LeadingBlank);
    new BoundUpDown(ui->TxtBarCodeHeight, ui->udBarCodeHeight);
    new BoundUpDown(ui->TxtScaling, ui->udScaling);
    new BoundUpDown(ui->TxtWidth, ui->udWidth);
    m_imageFileTypingLimit = ui->TxtImageFileName->maxLength();
    connect(ui->TxtImageFileName, &QLineEdit::textEdited, this, [this](const QString &text) {
        ui->TxtImageFileName->setMaxLength(std::max(m_imageFileTypingLimit, int(text.size())));
    });

    // Any change of a value Apply writes enables "Применить".
    for (const OptionRow &row : OptionTable::rows()) {
        if (row.apply == 0)
            continue;
        switch (row.kind) {
        case OptionRow::Kind::Check:
            connect(box(row), &QAbstractButton::clicked, this, &FormOptions::edited);
            break;
        case OptionRow::Kind::Choice:
        case OptionRow::Kind::PaperType:
            connect(group(row.name()), &QButtonGroup::buttonClicked, this, &FormOptions::edited);
            break;
        case OptionRow::Kind::UpDown:
            connect(findChild<QSpinBox *>(row.name()), &QSpinBox::valueChanged, this, &FormOptions::edited);
            break;
        case OptionRow::Kind::Number:
            connect(findChild<QLineEdit *>(row.name()), &QLineEdit::textChanged, this, &FormOptions::edited);
            break;
        }
    }
    bindCommands();
    // The form's inner layouts measured their pages before the captions were set: measure again, so
    // that the window opens wide enough for its largest page.
    for (QLayout *layout : findChildren<QLayout *>())
        layout->invalidate();
    m_run.onFirstShow(this, [this] {
        WindowPlacement::place(this);
        load();
    });
}

FormOptions::~FormOptions() = default;

void FormOptions::buildGroups()
{
    // Each group's button ids are the indices of its buttons, name_0, name_1, ...
    auto build = [this](const QString &name, int buttons) {
        auto *g = new QButtonGroup(this);
        g->setObjectName(name);
        for (int i = 0; i < buttons; ++i)
            g->addButton(findChild<QRadioButton *>(u"%1_%2"_s.arg(name).arg(i)), i);
    };
    for (const OptionRow &row : OptionTable::rows())
        if (row.kind == OptionRow::Kind::Choice || row.kind == OptionRow::Kind::PaperType)
            build(row.name(), row.buttons);
    for (const CommandGroup &g : kCommandGroups)
        build(QString::fromUtf16(g.name), g.buttons);
}

void FormOptions::bindCommands()
{
    m_run.bind(ui->CmdApply, [this] { apply(); });
    m_run.bind(ui->CmdSetHeader, [this] { setHeader(); });
    m_run.bind(ui->CmdSetDate, [this] { setDate(); });
    m_run.bind(ui->CmdSetTime, [this] { setTime(); });
    m_run.bind(ui->CmdProgramBarCode, [this] { programBarCode(); });
    m_run.bind(ui->CmdProgramBarCodeDirect,
               [this] { m_run.command(QString(), u"ProgramBarCodeDirect"_s, ui->TxtBarCodeDirect->text()); });
    m_run.bind(ui->CmdBrowseImageFile, [this] { browseImageFile(); });
    m_run.bind(ui->CmdLoadImage, [this] {
        m_run.command(u"Загрузка рисунка..."_s, u"LoadImage"_s, imageNumber(), ui->TxtImageFileName->text());
    });
    m_run.bind(ui->CmdSetImage,
               [this] { m_run.command(u"Установка номера рисунка..."_s, u"SetImage"_s, imageNumber()); });
    m_run.bind(ui->CmdDeleteImage,
               [this] { m_run.command(u"Удаление рисунка..."_s, u"DeleteImage"_s, imageNumber()); });
    m_run.bind(ui->cmdLoadImages, [this] { loadImages(); });
    m_run.bind(ui->cmdSetPrintPic, [this] { setPicturePrinting(); });
}

QButtonGroup *FormOptions::group(const QString &name) const
{
    return findChild<QButtonGroup *>(name);
}

QAbstractButton *FormOptions::box(const OptionRow &row) const
{
    return findChild<QCheckBox *>(row.name());
}

void FormOptions::edited()
{
    if (!m_loading)
        ui->CmdApply->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------------
// Loading

void FormOptions::load()
{
    // The fields are filled by the window, not edited: "Применить" stays as it is meanwhile.
    m_loading = true;
    const auto done = qScopeGuard([this] { m_loading = false; });
    Driver &driver = m_run.driver();
    m_own = ModelVersion::readMajorOnly(driver);
    const bool shiftOpen = DriverValue::whole32(driver.deviceInfo(DeviceInfo::SessionOpen)) != 0;
    loadOptions(driver);
    loadHeader(driver);
    ui->VersionText->setText(driver.textDeviceInfo(TextInfo::Version));
    const auto rows = OptionTable::rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].source == OptionRow::Source::Driver)
            m_loaded[i].value = DriverValue::whole16(driver.value(u"GetDriverOpt"_s, rows[i].number));

    // The fields show what was read.
    const bool six = m_version.hasPaperType();
    for (size_t i = 0; i < rows.size(); ++i) {
        const OptionRow &row = rows[i];
        // Option 45 and the paper type show only what a version 6 registrar holds; elsewhere they stay
        // clear and unchosen, as the form has them.
        const bool shown =
            six || (row.needs != OptionRow::Needs::Version6Up && row.kind != OptionRow::Kind::PaperType);
        if (shown)
            showValue(row, m_loaded[i].value);
        // Elsewhere the clock and picture fields are inert; the paper-type frame goes with the versions.
        if (row.source == OptionRow::Source::VersionSix && row.kind != OptionRow::Kind::PaperType && !six)
            disableRow(row, modelLacks(m_version));
        m_loaded[i].shown = shownState(row);
    }
    loadClock(driver);
    const ModelVersion reported = ModelVersion::read(driver);
    ui->MajorVersionText->setText(QString::number(reported.m_MajorVersion));
    ui->MinorVersionText->setText(QString::number(reported.m_MinorVersion));

    enableByShiftAndVersion(shiftOpen);
    m_tabs->select(0);
    ui->CmdApply->setEnabled(false);
}

void FormOptions::loadOptions(Driver &driver)
{
    const auto rows = OptionTable::rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].source == OptionRow::Source::Device)
            m_loaded[i].value = DriverValue::whole16(driver.value(u"GetDeviceOpt"_s, rows[i].number));
    // The paper type and options 47..51 exist on version 6 only; elsewhere the window assumes the clock
    // switched on without correction and the standard paper.
    const bool six = m_version.hasPaperType();
    for (size_t i = 0; i < rows.size(); ++i) {
        const OptionRow &row = rows[i];
        if (row.source != OptionRow::Source::VersionSix)
            continue;
        if (!six)
            m_loaded[i].value = row.unread;
        else if (row.kind == OptionRow::Kind::PaperType)
            m_loaded[i].value = DriverValue::whole16(driver.deviceInfo(DeviceInfo::PaperType));
        else
            m_loaded[i].value = DriverValue::whole16(driver.value(u"GetDeviceOpt"_s, row.number));
    }
}

void FormOptions::loadHeader(Driver &driver)
{
    for (qint16 n = 1; n <= kHeaderLines; ++n) {
        findChild<QLineEdit *>(u"TxtHeader_%1"_s.arg(n - 1))
            ->setText(driver.textDeviceInfo(qint16(TextInfo::HeaderBase + n)));
        findChild<QCheckBox *>(u"CheckBoldHeader_%1"_s.arg(n - 1))
            ->setChecked(DriverValue::flag(driver.deviceInfo(qint16(DeviceInfo::HeaderBoldBase + n))));
    }
    // Older registrars cannot report the header they hold.
    ui->lblHeaderInfo->setVisible(!m_version.hasHeaderReadBack());
}

void FormOptions::loadClock(Driver &driver)
{
    const QString date = sixDigits(DriverValue::whole32(driver.deviceInfo(DeviceInfo::Date)));
    ui->TxtDay->setText(date.mid(0, 2));
    ui->TxtMonth->setText(date.mid(2, 2));
    ui->TxtYear->setText(u"20"_s + date.mid(4, 2));
    const QString time = sixDigits(DriverValue::whole32(driver.deviceInfo(DeviceInfo::Time)));
    ui->TxtHour->setText(time.mid(0, 2));
    ui->TxtMin->setText(time.mid(2, 2));
    ui->TxtSec->setText(time.mid(4, 2));
}

void FormOptions::showValue(const OptionRow &row, qint16 value)
{
    switch (row.kind) {
    case OptionRow::Kind::Check:
        box(row)->setChecked(row.has(OptionRow::TickedWhenSet) ? value != 0 : value == 1);
        break;
    case OptionRow::Kind::Choice:
    case OptionRow::Kind::PaperType: {
        QButtonGroup *g = group(row.name());
        const int index =
            row.kind == OptionRow::Kind::PaperType ? paperButton(value) : (inRange(row, value) ? value : -1);
        if (index >= 0) {
            g->button(index)->setChecked(true);
        } else if (QAbstractButton *chosen = g->checkedButton()) {
            g->setExclusive(false);
            chosen->setChecked(false);
            g->setExclusive(true);
        }
        break;
    }
    case OptionRow::Kind::UpDown: {
        // A value the up-down cannot hold gives way to the one it started with.
        auto *upDown = findChild<QSpinBox *>(row.name());
        const int initial = upDown->value();
        upDown->setValue(value >= upDown->minimum() && value <= upDown->maximum() ? value : initial);
        findChild<QLineEdit *>(row.fieldName())->findChild<BoundUpDown *>()->showValue();
        break;
    }
    case OptionRow::Kind::Number:
        findChild<QLineEdit *>(row.name())->setText(QString::number(value));
        break;
    }
}

int FormOptions::shownState(const OptionRow &row) const
{
    switch (row.kind) {
    case OptionRow::Kind::Check:
        return box(row)->isChecked() ? 1 : 0;
    case OptionRow::Kind::Choice:
    case OptionRow::Kind::PaperType:
        return group(row.name())->checkedId();
    case OptionRow::Kind::UpDown:
        return findChild<QSpinBox *>(row.name())->value();
    case OptionRow::Kind::Number:
        break;
    }
    return 0;
}

void FormOptions::disableRow(const OptionRow &row, const QString &reason)
{
    switch (row.kind) {
    case OptionRow::Kind::Choice:
    case OptionRow::Kind::PaperType:
        for (QAbstractButton *b : group(row.name())->buttons())
            DisabledReasons::disable(b, reason);
        break;
    case OptionRow::Kind::UpDown:
        DisabledReasons::disable(findChild<QWidget *>(row.fieldName()), reason);
        DisabledReasons::disable(findChild<QWidget *>(row.name()), reason);
        break;
    default:
        DisabledReasons::disable(findChild<QWidget *>(row.name()), reason);
    }
}

QString FormOptions::modelLacks(const ModelVersion &version) const
{
    // The window's own reading knows the major version only: the model as the main window knows it,
    // unless the two disagree.
    const QString model = version.m_MajorVersion == m_version.m_MajorVersion
                              ? m_version.name()
                              : QString::number(version.m_MajorVersion);
    return u"Не поддерживается моделью %1"_s.arg(model);
}

void FormOptions::enableByShiftAndVersion(bool shiftOpen)
{
    auto disableWhere = [this](const QString &reason, auto &&condition) {
        for (const OptionRow &row : OptionTable::rows())
            if (condition(row))
                disableRow(row, reason);
    };
    auto disableControls = [this](const QString &reason, const auto &names) {
        for (const char16_t *name : names)
            DisabledReasons::disable(findChild<QWidget *>(QString::fromUtf16(name)), reason);
    };
    const QString lacking = modelLacks(m_version);
    // Options that change only between shifts.
    if (shiftOpen)
        disableWhere(u"Изменяется только при закрытой смене"_s,
                     [](const OptionRow &row) { return row.has(OptionRow::BetweenShifts); });
    // These follow the version the window reads itself.
    if (!m_own.hasVersion3Options())
        disableWhere(modelLacks(m_own),
                     [](const OptionRow &row) { return row.needs == OptionRow::Needs::OwnVersion3; });
    // Bar codes and numbered images: none below version 3; from version 3 the heights and the mask,
    // the rest from minor version 1.
    if (!m_version.hasBarCodeHeights()) {
        disableWhere(lacking,
                     [](const OptionRow &row) { return row.needs == OptionRow::Needs::BarCodeHeights; });
        disableControls(lacking, kBarCodeMaskControls);
    }
    if (!m_version.hasBarCodesAndImages())
        disableControls(lacking, kBarCodeAndImageControls);
    // The full cut is cleared on the models without it, and cleared is what the window holds: Apply
    // writes it only when the user changes it (never, the box being disabled).
    if (!m_version.hasFullCut()) {
        const auto rows = OptionTable::rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].needs == OptionRow::Needs::FullCut) {
                box(rows[i])->setChecked(false);
                disableRow(rows[i], lacking);
                m_loaded[i] = {.value = 0, .shown = 0};
            }
    }
    if (!m_version.hasVersion6Options())
        disableWhere(lacking, [](const OptionRow &row) { return row.needs == OptionRow::Needs::Version6Up; });
    if (!m_version.hasPaperType())
        DisabledReasons::disable(ui->fraPaperType, lacking);
    showDisabledNote();
}

void FormOptions::showDisabledNote()
{
    DisabledReasons::show(m_disabledNote, DisabledReasons::within(ui->pages->currentWidget()));
}

// ---------------------------------------------------------------------------------------------------
// Apply

std::optional<qint16> FormOptions::fieldValue(const OptionRow &row) const
{
    switch (row.kind) {
    case OptionRow::Kind::Check:
        return box(row)->isChecked() ? 1 : 0;
    case OptionRow::Kind::Choice: {
        const int chosen = group(row.name())->checkedId();
        return qint16(chosen < 0 ? 0 : chosen);
    }
    case OptionRow::Kind::PaperType: {
        const int chosen = group(row.name())->checkedId();
        return chosen < 0 ? qint16(0) : OptionTable::paperTypes()[chosen];
    }
    case OptionRow::Kind::UpDown:
        return qint16(findChild<QSpinBox *>(row.name())->value());
    case OptionRow::Kind::Number:
        return NumberConversions::leadingNumber16(findChild<QLineEdit *>(row.name())->text());
    }
    return std::nullopt;
}

int FormOptions::write(const OptionRow &row, qint16 value)
{
    if (row.kind == OptionRow::Kind::PaperType)
        return m_run.commandComment(QString(), u"SetPaperType"_s, value, qint16(0));
    const QString operation = row.source == OptionRow::Source::Driver ? u"SetDriverOpt"_s : u"SetDeviceOpt"_s;
    return m_run.commandComment(QString(), operation, row.number, value);
}

void FormOptions::apply()
{
    // Every value as the fields hold it when Apply starts; a number that does not convert stops it.
    const auto rows = OptionTable::rows();
    std::vector<std::optional<qint16>> values;
    for (size_t i = 0; i < rows.size(); ++i) {
        values.push_back(fieldValue(rows[i]));
        if (!values.back()) {
            const QWidget *field = findChild<QWidget *>(rows[i].name());
            m_run.show(NumberConversions::notWholeNumber16(captionOf(this, field)));
            return;
        }
    }
    RefusedWrites refused(m_run, CommandRunner::Report::TextAlone);
    for (const int i : OptionTable::applyOrder()) {
        const OptionRow &row = rows[i];
        Loaded &loaded = m_loaded[i];
        const qint16 value = *values[i];
        if (row.needs == OptionRow::Needs::Version6Up && !m_version.hasPaperType())
            continue;
        if (value == loaded.value)
            continue;
        // A registrar value the control cannot show stays until the user changes the control.
        if (!inRange(row, loaded.value) && shownState(row) == loaded.shown)
            continue;
        // A refused value is not taken as written: the next Apply tries it again.
        if (refused.note(rowCaption(row), write(row, value)))
            loaded.value = value;
    }
    refused.showFirst();
    ui->CmdApply->setEnabled(refused.any());
}

QString FormOptions::rowCaption(const OptionRow &row) const
{
    auto plain = [](QString text) { return text.remove(u'&').trimmed(); };
    switch (row.kind) {
    case OptionRow::Kind::Check:
        return plain(box(row)->text());
    case OptionRow::Kind::Choice:
    case OptionRow::Kind::PaperType: {
        // The frame that holds the buttons.
        const QAbstractButton *first = group(row.name())->button(0);
        for (const QWidget *w = first ? first->parentWidget() : nullptr; w; w = w->parentWidget())
            if (const auto *frame = qobject_cast<const QGroupBox *>(w))
                return plain(frame->title());
        break;
    }
    case OptionRow::Kind::UpDown:
        return plain(captionOf(this, findChild<QWidget *>(row.fieldName())));
    case OptionRow::Kind::Number:
        return plain(captionOf(this, findChild<QWidget *>(row.name())));
    }
    return row.name();
}

// ---------------------------------------------------------------------------------------------------
// Header, date and time

void FormOptions::setHeader()
{
    // Line by line while the registrar accepts them; the status shows the last result.
    QList<CommandRunner::Call> lines;
    for (qint16 n = 1; n <= kHeaderLines; ++n) {
        const QString text = findChild<QLineEdit *>(u"TxtHeader_%1"_s.arg(n - 1))->text();
        const qint16 bold = findChild<QCheckBox *>(u"CheckBoldHeader_%1"_s.arg(n - 1))->isChecked() ? 1 : 0;
        lines.append({u"SetOrderHeader"_s, {QVariant::fromValue(n), text, QVariant::fromValue(bold)}});
    }
    m_run.commandsInTurn(u"Установка заголовка..."_s, lines);
}

void FormOptions::setDate()
{
    FieldReader read(m_run);
    const qint32 year = read.whole32(ui->TxtYear, captionOf(this, ui->TxtYear));
    if (read.ok())
        m_run.command(QString(), u"SetDate"_s, ui->TxtDay->text(), ui->TxtMonth->text(), year);
}

void FormOptions::setTime()
{
    FieldReader read(m_run);
    const qint32 seconds = read.whole32(ui->TxtSec, captionOf(this, ui->TxtSec));
    if (read.ok())
        m_run.command(QString(), u"SetTime"_s, ui->TxtHour->text(), ui->TxtMin->text(), seconds);
}

// ---------------------------------------------------------------------------------------------------
// Bar codes

void FormOptions::programBarCode()
{
    auto chosen = [this](const QString &name) { return qint32(std::max(group(name)->checkedId(), 0)); };
    const qint32 type = chosen(u"opCodeType"_s);
    const qint32 before = ui->CheckPrintCodeBefore->isChecked() ? 1 : 0;
    const qint32 after = ui->CheckPrintCodeAfter->isChecked() ? 1 : 0;
    const qint32 alignment = chosen(u"opBarCodeAlignment"_s);
    const qint32 scaling = ui->udScaling->value();
    const qint32 width = ui->udWidth->value();
    const qint32 fontSize = chosen(u"OpBarCodeFontSize"_s);
    const qint32 height = ui->udBarCodeHeight->value();
    m_run.command(u"Programming bar code..."_s, u"ProgramBarCode"_s, after, before, alignment, scaling, width,
                  fontSize, type, height, ui->TxtBarCode->text());
}

// ---------------------------------------------------------------------------------------------------
// Images

void FormOptions::browseImageFile()
{
    const QString path = Prompts::instance().openFileName(
        this, {u"Загрузить рисунок"_s, QString(), u"Точечные рисунки(*.bmp)|*.bmp|Все файлы (*.*)|*.*"_s,
               u"bmp"_s, true});
    if (path.isEmpty())
        return;
    // The field's length limit is for typing: a chosen path goes in whole, and the limit holds again
    // once the user's editing brings the text within it.
    QLineEdit *field = ui->TxtImageFileName;
    field->setMaxLength(std::max(m_imageFileTypingLimit, int(path.size())));
    field->setText(path);
}

qint16 FormOptions::imageNumber() const
{
    return qint16(ui->udNumImage->value());
}

void FormOptions::loadImages()
{
    const QString first = ui->Picture1FileText->text();
    const QString second = ui->Picture2FileText->text();
    const QString third = ui->Picture3FileText->text();
    m_run.command(u"Loading pictures..."_s, u"LoadImages"_s, first, second, third);
}

void FormOptions::setPicturePrinting()
{
    // Written whatever the boxes held when the window opened; a refusal stops the rest.
    for (int n = 0; n < kPictures; ++n) {
        const bool print = findChild<QCheckBox *>(u"PrintPic%1Check"_s.arg(n + 1))->isChecked();
        if (m_run.command(QString(), u"SetDeviceOpt"_s, qint16(DeviceOption::PrintPicture1 + n),
                          qint16(print ? 1 : 0)) != 0)
            break;
    }
}
