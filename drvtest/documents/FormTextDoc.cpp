#include "FormTextDoc.h"

#include "DeviceContext.h"
#include "DocumentEndCommands.h"
#include "DriverValue.h"
#include "Form.h"
#include "KeepOpen.h"
#include "NumberConversions.h"
#include "ProtocolNumbers.h"
#include "WindowPlacement.h"
#include "ui_FormTextDoc.h"

#include <QCheckBox>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The style boxes with their driver options, in the order they are read when the window loads.
std::array<std::pair<QCheckBox *, qint16>, 3> styleBoxes(const Ui::FormTextDoc &ui)
{
    return {{{ui.cbDoubleWidth, DriverOption::DoubleWidth},
             {ui.cbDoubleHeight, DriverOption::DoubleHeight},
             {ui.cbUnderline, DriverOption::Underline}}};
}

} // namespace

FormTextDoc::FormTextDoc(DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormTextDoc>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_version(context.version)
{
    WindowPlacement::placeOnFirstShow(this);
    m_run.bind(ui->CmdText, [this] { m_run.commandComment(QString(), u"TextLine"_s, ui->TxtText->text()); });
    // A refused ending shows the driver's text, as every command of the window does; "Получить" tells
    // the user more.
    DocumentEndCommands{.end = ui->CmdExit, .report = CommandRunner::Report::TextAlone}.bind(m_run, this);
    m_run.bind(ui->CmdGetExtendedError, [this] { showExtendedError(); });
    keepOpenOnEscape(this);
    // Every change of a box, by the user or by the loading, goes to the driver; its result is not shown.
    for (const auto &[box, option] : styleBoxes(*ui))
        m_run.bindToggled(box, [this, option](bool checked) {
            m_run.driver().call(u"SetDriverOpt"_s, option, qint16(checked ? 1 : 0));
        });
    m_run.onFirstShow(this, [this] { load(); });
}

FormTextDoc::~FormTextDoc() = default;

void FormTextDoc::load()
{
    // The styles belong to the text document without a number.
    const bool styled = m_version.hasUnnumberedText() && m_DocumentType == 7;
    for (const auto &[box, option] : styleBoxes(*ui)) {
        if (styled) {
            box->setChecked(DriverValue::whole32(m_run.driver().value(u"GetDriverOpt"_s, option)) != 0);
        } else {
            box->setChecked(false);
            box->setEnabled(false);
        }
    }
}

void FormTextDoc::showExtendedError()
{
    const qint32 code = DriverValue::whole32(m_run.driver().value(u"GetErrorCode2"_s));
    ui->ExtendedErrorCodeText->setText(NumberConversions::numberDisplay(code));
    ui->ExtendedErrorText->setText(m_run.driver().value(u"GetErrorComment2"_s, code).toString());
}
