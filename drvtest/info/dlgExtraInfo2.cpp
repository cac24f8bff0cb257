#include "dlgExtraInfo2.h"

#include "DeviceContext.h"
#include "Driver.h"
#include "StatusLine.h"
#include "WindowPlacement.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QTreeWidget *makeList(const QString &name, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setColumnCount(2);
    list->setHeaderLabels({u"Параметр"_s, u"Значение"_s});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(0, 360);
    return list;
}

QWidget *makePage(const QString &pageName, const QString &frameName, const QString &caption,
                  QGroupBox *&frame, QTreeWidget *list)
{
    auto *page = new QWidget;
    page->setObjectName(pageName);
    frame = new QGroupBox(caption, page);
    frame->setObjectName(frameName);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(list);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(frame);
    return page;
}

// A counter in general number form: no grouping, whole numbers without a fraction, other numbers in
// their shortest decimal form with the user's decimal separator.
QString generalNumber(double value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

struct DocumentRow
{
    const char16_t *label;
    qint16 number;
    const char16_t *error;
};

const DocumentRow kDocumentRows[] = {
    {u"Итог продаж незакрытого чека", 10, u"Ошибка при получении информации об итоге продаж чека"},
    {u"Итог проплат незакрытого чека", 11, u"Ошибка при получении информации об итоге платежей чека"},
    {u"Количество учетных записей", 12, u"Ошибка при получении информации о количестве продаж чека"},
    {u"Количество введенных проплат", 13, u"Ошибка при получении информации о количестве платежей чека"},
    {u"Тип документа", 14, u"Ошибка при получении информации о типе документа"},
};

} // namespace

QStringList dlgExtraInfo2::counterLabels()
{
    return {
        u"Итог по платежному средству №1"_s,
        u"Итог по платежному средству №2"_s,
        u"Итог по платежному средству №3"_s,
        u"Итог по платежному средству №4"_s,
        u"Итог по платежному средству №5"_s,
        u"Итог по платежному средству №6"_s,
        u"Итог по платежному средству №7"_s,
        u"Итог по платежному средству №8"_s,
        u"Номер последнего Z-отчета"_s,
        u"Итог продаж"_s,
        u"Количество возвратов"_s,
        u"Сумма возвратов"_s,
        u"Количество аннулирований"_s,
        u"Сумма аннулирований"_s,
        u"Количество наценок"_s,
        u"Сумма наценок"_s,
        u"Количество скидок"_s,
        u"Сумма скидок"_s,
        u"Количество внесений"_s,
        u"Сумма внесений"_s,
        u"Количество выплат"_s,
        u"Сумма выплат"_s,
        u"Сумма налогов по ставке №1"_s,
        u"Сумма налогов по ставке №2"_s,
        u"Сумма налогов по ставке №3"_s,
        u"Сумма налогов по ставке №4"_s,
        u"Количество отмен чека"_s,
        u"Сумма отмен чека"_s,
        u"Количество аварийных отмен чека"_s,
        u"Сумма аварийных отмен чека"_s,
        u"Количество операций сторно"_s,
        u"Сумма сторно"_s,
        u"Количество операций коррекции"_s,
        u"Сумма коррекций"_s,
        u"Количество продаж тары"_s,
        u"Сумма продажи тары"_s,
        u"Количество возвратов тары"_s,
        u"Сумма возвратов тары"_s,
        u"Количество дубликатов чеков"_s,
        u"Сумма дубликатов чеков"_s,
        u"Количество продаж"_s,
        u"Количество покупок"_s,
        u"Сумма покупок"_s,
        u"Количество возвратов продаж"_s,
        u"Сумма возвратов продаж"_s,
        u"Количество возвратов покупок"_s,
        u"Сумма возвратов покупок"_s,
        u"Остаток в кассе на начало смены"_s,
        u"Количество наценок продаж"_s,
        u"Сумма наценок продаж"_s,
        u"Количество скидок продаж"_s,
        u"Сумма скидок продаж"_s,
        u"Количество наценок покупок"_s,
        u"Сумма наценок покупок"_s,
        u"Количество скидок покупок"_s,
        u"Сумма скидок покупок"_s,
    };
}

int dlgExtraInfo2::counterCount(qint32 majorVersion)
{
    switch (majorVersion) {
    case 5:
        return 40;
    case 6:
        return 56;
    default:
        return 38;
    }
}

dlgExtraInfo2::dlgExtraInfo2(const DeviceContext &context, QWidget *parent)
    : QDialog(parent), m_driver(context.GetTarvik()), m_MajorVersion(context.version.m_MajorVersion)
{
    setObjectName(u"dlgExtraInfo2"_s);
    setWindowTitle(u"Статистика"_s);

    tbsOptions = new QTabBar(this);
    tbsOptions->setObjectName(u"tbsOptions"_s);
    tbsOptions->addTab(u"Чек"_s);
    tbsOptions->addTab(u"Смена"_s);
    tbsOptions->addTab(u"Общие"_s);
    tbsOptions->setExpanding(false);

    lvDocument = makeList(u"lvDocument"_s, this);
    lvSession = makeList(u"lvSession"_s, this);
    lvTotal = makeList(u"lvTotal"_s, this);
    picDocument = makePage(u"picDocument"_s, u"fraDocument"_s, u"Информация по открытому документу"_s,
                           fraDocument, lvDocument);
    picSession =
        makePage(u"picSession"_s, u"fraSession"_s, u"Информация по открытой смене"_s, fraSession, lvSession);
    picTotal = makePage(u"picTotal"_s, u"fraTotal"_s, u"Общая информация"_s, fraTotal, lvTotal);

    pages = new QStackedWidget(this);
    pages->setObjectName(u"pages"_s);
    pages->addWidget(picDocument);
    pages->addWidget(picSession);
    pages->addWidget(picTotal);
    connect(tbsOptions, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);

    auto *nextTabKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTabKey, &QShortcut::activated, this, &dlgExtraInfo2::nextTab);

    StatusText = new QLineEdit(this);
    StatusText->setObjectName(u"StatusText"_s);
    StatusText->setReadOnly(true);

    CmdCancel = new QPushButton(u"Закрыть"_s, this);
    CmdCancel->setObjectName(u"CmdCancel"_s);
    CmdCancel->setDefault(true);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(StatusText, 1);
    bottom->addWidget(CmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tbsOptions);
    layout->addWidget(pages, 1);
    layout->addLayout(bottom);

    resize(620, 560);
}

void dlgExtraInfo2::showEvent(QShowEvent *event)
{
    if (!m_loaded) {
        m_loaded = true;
        WindowPlacement::centreOnScreen(this);
        load();
    }
    QDialog::showEvent(event);
}

void dlgExtraInfo2::nextTab()
{
    tbsOptions->setCurrentIndex((tbsOptions->currentIndex() + 1) % tbsOptions->count());
}

void dlgExtraInfo2::load()
{
    tbsOptions->setCurrentIndex(0);
    pages->setCurrentIndex(0);
    lvDocument->clear();
    lvSession->clear();
    lvTotal->clear();
    StatusText->clear();
    try {
        for (const DocumentRow &row : kDocumentRows) {
            const qint32 value = m_driver->docInfo(row.number).toInt();
            new QTreeWidgetItem(lvDocument, {QString::fromUtf16(row.label), QString::number(value)});
            if (value == -1)
                throw DriverError(QString::fromUtf16(row.error));
        }
        const int n = counterCount(m_MajorVersion);
        fillCounters(lvSession, 300, n);
        fillCounters(lvTotal, 400, n);
        StatusLine::show(StatusText, u"Нет ошибок"_s);
    } catch (const DriverError &e) {
        StatusLine::showFailure(StatusText, e.description());
    }
}

void dlgExtraInfo2::fillCounters(QTreeWidget *list, qint16 base, int count)
{
    const QStringList labels = counterLabels();
    for (int k = 1; k <= count; ++k) {
        const double value = m_driver->value(u"GetDoubleDeviceInfo"_s, qint16(base + k)).toDouble();
        const QString shown = value == -1.0 ? u"Не поддерживается"_s : generalNumber(value);
        new QTreeWidgetItem(list, {labels.at(k - 1), shown});
    }
}
