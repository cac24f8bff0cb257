#include "FormExtraDocData.h"

#include "DeviceContext.h"
#include "DriverValue.h"
#include "FieldReader.h"
#include "Form.h"
#include "ProtocolNumbers.h"
#include "WindowPlacement.h"
#include "ui_FormExtraDocData.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QKeySequence>
#include <QShortcut>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Form = Ui::FormExtraDocData;

// A text descriptor: its number, its box and its stored text.
struct Descriptor
{
    qint16 number;
    QLineEdit *Form::*box;
    QString DocumentDataStore::*stored;
};
const Descriptor kDescriptors[] = {
    {42, &Form::TxtDesc42, &DocumentDataStore::m_sDesc42},
    {80, &Form::TxtDesc80, &DocumentDataStore::m_sDesc80},
    {81, &Form::TxtDesc81, &DocumentDataStore::m_sDesc81},
    {82, &Form::TxtDesc82, &DocumentDataStore::m_sDesc82},
};

// Document data 42, 81 and 82: numbers below version 4, texts from version 4 on. Data 80 is text on
// every version.
struct DataField
{
    QLineEdit *Form::*box;
    qint32 DocumentDataStore::*number;
    QString DocumentDataStore::*text;
};
const DataField kDataFields[] = {
    {&Form::TxtValDesc42, &DocumentDataStore::m_lValDesc42, &DocumentDataStore::m_sValDesc42},
    {&Form::TxtValDesc81, &DocumentDataStore::m_lValDesc81, &DocumentDataStore::m_sValDesc81},
    {&Form::TxtValDesc82, &DocumentDataStore::m_lValDesc82, &DocumentDataStore::m_sValDesc82},
};

const QColor kStatePresent(255, 0, 0);
const QColor kStateAbsent(128, 128, 128);

// The extra text box wraps where a line of ExtraLineLength characters of its fixed-pitch font ends,
// so each line it shows is one extra line as the registrar gets it.
void fitExtraLines(QPlainTextEdit *box)
{
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const int line = box->fontMetrics().horizontalAdvance(QString(FormExtraDocData::ExtraLineLength, u'0'));
    const int margin = int(std::ceil(box->document()->documentMargin()));
    // Room for the cursor at the end of a full line, less than one more character.
    const int slack = qMax(2, box->fontMetrics().horizontalAdvance(u'0') / 2);
    box->setFixedWidth(line + 2 * margin + 2 * box->frameWidth() + slack);
    box->setMinimumHeight(box->fontMetrics().lineSpacing() * 8 + 2 * margin + 2 * box->frameWidth());
}

} // namespace

FormExtraDocData::FormExtraDocData(DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormExtraDocData>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_store(context.documentData), m_version(context.version)
{
    fitExtraLines(ui->TxtExtraStrings);

    auto *nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTab, &QShortcut::activated, this, [this] {
        ui->tbsOptions->setCurrentIndex((ui->tbsOptions->currentIndex() + 1) % ui->tbsOptions->count());
    });

    m_run.bind(ui->cmdApply, [this] { apply(); });
    m_run.onFirstShow(this, [this] {
        WindowPlacement::place(this);
        load();
    });
}

FormExtraDocData::~FormExtraDocData() = default;

void FormExtraDocData::load()
{
    ui->tbsOptions->setCurrentIndex(0);

    // The boxes from the store first, so that a failing read below leaves them as stored.
    for (const Descriptor &d : kDescriptors)
        (ui.get()->*d.box)->setText(m_store.*d.stored);
    ui->TxtValDesc80->setText(m_store.m_sValDesc80);
    const bool asTexts = m_version.hasExtraDocData2();
    for (const DataField &f : kDataFields)
        (ui.get()->*f.box)->setText(asTexts ? m_store.*f.text : QString::number(m_store.*f.number));
    ui->TxtExtraStrings->setPlainText(m_store.m_sExtraStrings);

    const bool hasDescriptors = m_version.hasExtraDocData();
    for (QWidget *box :
         {ui->TxtDesc80, ui->TxtDesc81, ui->TxtDesc82, ui->TxtValDesc80, ui->TxtValDesc81, ui->TxtValDesc82})
        box->setEnabled(hasDescriptors);
    ui->TxtExtraStrings->setEnabled(m_version.hasExtraDocData2());
    ui->lblDescInfo->setVisible(!m_version.hasDescriptorReadBack());

    Driver &driver = m_run.driver();
    if (m_version.hasDescriptorReadBack()) {
        // The registrar's own texts replace the stored ones, so that only what is changed here is
        // written back.
        QStringList texts;
        for (const Descriptor &d : kDescriptors)
            texts << driver.textDeviceInfo(qint16(TextInfo::DescriptorBase + d.number));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            (ui.get()->*kDescriptors[i].box)->setText(texts[i]);
            m_store.*kDescriptors[i].stored = texts[i];
        }
    }

    Indicator *const indicators[] = {ui->PicStatus_0, ui->PicStatus_1, ui->PicStatus_2, ui->PicStatus_3,
                                     ui->PicStatus_4, ui->PicStatus_5, ui->PicStatus_6, ui->PicStatus_7};
    for (qint16 i = 0; i < DeviceInfo::HardwareStateCount; ++i) {
        const qint16 state =
            DriverValue::whole16(driver.deviceInfo(qint16(DeviceInfo::FirstHardwareState + i)));
        indicators[i]->setColor(state == 1 ? kStatePresent : kStateAbsent);
    }
}

void FormExtraDocData::apply()
{
    QStringList descriptors;
    for (const Descriptor &d : kDescriptors)
        descriptors << (ui.get()->*d.box)->text();
    const QString extraText = ui->TxtExtraStrings->toPlainText();

    // Numbers beyond 32 bits are refused before anything is written or stored.
    const bool asTexts = m_version.hasExtraDocData2();
    qint32 numbers[std::size(kDataFields)] = {};
    if (!asTexts) {
        FieldReader in(m_run);
        for (size_t i = 0; i < std::size(kDataFields); ++i) {
            QLineEdit *box = ui.get()->*kDataFields[i].box;
            numbers[i] = in.leading32(box, box->accessibleName());
        }
        if (!in.ok())
            return;
    }

    if (!applyDescriptors(descriptors))
        return;

    // The document data goes to the registrar with the next document opened.
    for (size_t i = 0; i < std::size(kDataFields); ++i) {
        if (!asTexts)
            m_store.*kDataFields[i].number = numbers[i];
        else
            m_store.*kDataFields[i].text = (ui.get()->*kDataFields[i].box)->text();
    }
    m_store.m_sValDesc80 = ui->TxtValDesc80->text();

    if (extraText == m_store.m_sExtraStrings)
        return;
    if (applyExtraText(extraText))
        m_store.m_sExtraStrings = extraText;
}

bool FormExtraDocData::applyDescriptors(const QStringList &texts)
{
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const Descriptor &d = kDescriptors[i];
        if (texts[i] == m_store.*d.stored)
            continue;
        const int code = m_run.command(u"Установка дескриптора %1..."_s.arg(d.number), u"SetDescriptorText"_s,
                                       d.number, texts[i]);
        if (code != 0)
            return false;
        m_store.*d.stored = texts[i];
    }
    return true;
}

bool FormExtraDocData::applyExtraText(const QString &text)
{
    if (text.isEmpty())
        return m_run.command(u"Очистка дополнительных строк..."_s, u"ClearExtraStrings"_s) == 0;
    const QStringList lines = extraLines();
    // The old lines go without a word in the status line.
    if (m_run.driver().call(u"ClearExtraStrings"_s) != 0)
        return false;
    for (const QString &line : lines) {
        if (m_run.command(u"Установка дополнительных строк..."_s, u"AddExtraString"_s, line) != 0)
            return false;
    }
    return true;
}

QStringList FormExtraDocData::extraLines() const
{
    const QTextDocument *document = ui->TxtExtraStrings->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block); // lays the block out at the box's width if it is not yet
        const QTextLayout *shown = block.layout();
        if (shown->lineCount() == 0) {
            lines << block.text().left(ExtraLineLength);
            continue;
        }
        for (int i = 0; i < shown->lineCount(); ++i) {
            const QTextLine line = shown->lineAt(i);
            lines << block.text().mid(line.textStart(), line.textLength()).left(ExtraLineLength);
        }
    }
    return lines;
}
