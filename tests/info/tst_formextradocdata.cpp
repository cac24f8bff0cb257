/*
 * Tests FormExtraDocData, a three-tab window that works on the context's DocumentDataStore through
 * the fixture's recording driver. On show() it reads the descriptor texts on version 5 and above,
 * then eight indicator values, and fills its boxes from the store or from the device depending on
 * version. "Применить" writes only the descriptors that differ from the store and then rewrites
 * the extra lines. Each step is copied into the store as it succeeds, and the first failing step
 * stops the run. Tests follow the order: prefill the store, construct, show, type into boxes, then
 * click through the fixture, whose CommandOutcome carries the recorded calls, progress texts and
 * final status.
 */
#include "FormExtraDocData.h"
#include "Indicator.h"
#include "WindowChecks.h"
#include "WindowFixture.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

// Exact colours compared with Indicator::color(): red marks an indicator whose value is 1, grey
// covers every other value and the unread state.
const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);

// Descriptor text boxes in the order 42, 80, 81, 82. Index i here and in kDataBoxes refers to the
// same descriptor number, which changeEverything relies on.
const QStringList kDescBoxes = {u"TxtDesc42"_s, u"TxtDesc80"_s, u"TxtDesc81"_s, u"TxtDesc82"_s};
const QStringList kDataBoxes = {u"TxtValDesc42"_s, u"TxtValDesc80"_s, u"TxtValDesc81"_s, u"TxtValDesc82"_s};

QPlainTextEdit *extraBox(QWidget *w)
{
    return w->findChild<QPlainTextEdit *>(u"TxtExtraStrings"_s);
}

QTabWidget *tabs(QWidget *w)
{
    return w->findChild<QTabWidget *>(u"tbsOptions"_s);
}

// Indicators are named PicStatus_0 to PicStatus_7. Their values come from GetDeviceInfo 32 to 39.
Indicator *indicator(QWidget *w, int i)
{
    return w->findChild<Indicator *>(u"PicStatus_%1"_s.arg(i));
}

// Builds the recorded text of one descriptor write. For example, setDescriptor(42, "Н42") gives
// "SetDescriptorText(42:short, Н42:QString)", and an empty text leaves nothing before ":QString".
QString setDescriptor(int n, const QString &text)
{
    return u"SetDescriptorText(%1:short, %2:QString)"_s.arg(n).arg(text);
}

QString addExtra(const QString &line)
{
    return u"AddExtraString(%1:QString)"_s.arg(line);
}

// A store as a previous opening of the window may have left it.
DocumentDataStore filledStore()
{
    // Every field gets a distinct value so tests can tell which one a box shows. The numbers 4200,
    // -81 and 82 differ from the texts "текст 42" and so on, and data 80 has only a text field.
    DocumentDataStore s;
    s.m_sDesc42 = u"ЗАКАЗ"_s;
    s.m_sDesc80 = u"КЛИЕНТ"_s;
    s.m_sDesc81 = u"КАРТА"_s;
    s.m_sDesc82 = u"ДОКУМЕНТ"_s;
    s.m_lValDesc42 = 4200;
    s.m_lValDesc81 = -81;
    s.m_lValDesc82 = 82;
    s.m_sValDesc42 = u"текст 42"_s;
    s.m_sValDesc80 = u"текст 80"_s;
    s.m_sValDesc81 = u"текст 81"_s;
    s.m_sValDesc82 = u"текст 82"_s;
    s.m_sExtraStrings = u"Строка 1\nСтрока 2"_s;
    return s;
}

// Reads each named box through the fixture, in the order given, so the result lines up with
// kDescBoxes or kDataBoxes.
QStringList boxTexts(QWidget *w, const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << WindowFixture::text(w, n);
    return out;
}

// Types the descriptor texts, "данные 0" to "данные 3" as the document data, and the extra text.
void changeEverything(QWidget *w, const QStringList &descriptors, const QString &extraText)
{
    // Index i types descriptors[i] into the descriptor box and "данные i" into the data box for
    // the same number. The stops test later looks for exactly these data texts in the store.
    for (int i = 0; i < 4; ++i) {
        WindowFixture::type(w, kDescBoxes[i], descriptors[i]);
        WindowFixture::type(w, kDataBoxes[i], u"данные %1"_s.arg(i));
    }
    extraBox(w)->setPlainText(extraText);
}

// The lines the box shows, from its own layout.
int shownLineCount(QPlainTextEdit *box)
{
    // Counts wrapped display lines, not text lines. Asking for a block's bounding rect makes the
    // document layout lay that block out at the box's current width, so lineCount() is current
    // when it is read.
    int lines = 0;
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        box->document()->documentLayout()->blockBoundingRect(b);
        lines += b.layout()->lineCount();
    }
    return lines;
}

// Compares the twelve fields that filledStore sets, so a test can prove that nothing in the store
// moved.
bool sameStore(const DocumentDataStore &a, const DocumentDataStore &b)
{
    return a.m_sDesc42 == b.m_sDesc42 && a.m_sDesc80 == b.m_sDesc80 && a.m_sDesc81 == b.m_sDesc81 &&
           a.m_sDesc82 == b.m_sDesc82 && a.m_lValDesc42 == b.m_lValDesc42 &&
           a.m_lValDesc81 == b.m_lValDesc81 && a.m_lValDesc82 == b.m_lValDesc82 &&
           a.m_sValDesc42 == b.m_sValDesc42 && a.m_sValDesc80 == b.m_sValDesc80 &&
           a.m_sValDesc81 == b.m_sValDesc81 && a.m_sValDesc82 == b.m_sValDesc82 &&
           a.m_sExtraStrings == b.m_sExtraStrings;
}

} // namespace

class tst_FormExtraDocData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Checks the static build: object names, the three tab titles, every caption, the button
    // texts, and the labels tied to the extra text box and the status line.
    void window()
    {
        WindowFixture f(6);
        FormExtraDocData w(f.context);
        QCOMPARE(w.objectName(), u"FormExtraDocData"_s);
        QCOMPARE(w.windowTitle(), u"Дополнительно"_s);
        QCOMPARE(tabs(&w)->count(), 3);
        QCOMPARE(tabs(&w)->tabText(0), u"Дескрипторы"_s);
        QCOMPARE(tabs(&w)->tabText(1), u"Текст"_s);
        QCOMPARE(tabs(&w)->tabText(2), u"Состояние"_s);

        const QList<std::pair<QString, QString>> captions = {
            {u"Label1"_s, u"Значения текстовых дескрипторов"_s},
            {u"Label7"_s, u"Данные"_s},
            {u"Label2"_s, u"Дескриптор № 42"_s},
            {u"Label3"_s, u"Дескриптор № 80"_s},
            {u"Label4"_s, u"Дескриптор № 81"_s},
            {u"Label5"_s, u"Дескриптор № 82"_s},
            {u"lblDescInfo"_s,
             u"Данная модель принтера не поддерживает получение информации о значениях текстовых дескрипторов"_s},
            {u"Label8"_s, u"Дополнительный текст"_s},
            {u"Label17"_s, u"Текст будет напечатан в начале чека"_s},
            {u"Label6"_s, u"Статус"_s},
            {u"Label9"_s, u"Первый принтер готов"_s},
            {u"Label10"_s, u"Второй принтер готов"_s},
            {u"Label11"_s, u"Денежный ящик открыт"_s},
            {u"Label12"_s, u"Значение напряжения питания на батарее резервного питания ниже допустимого"_s},
            {u"Label13"_s, u"Первый принтер в норме"_s},
            {u"Label14"_s, u"Второй принтер в норме"_s},
            {u"Label15"_s, u"Аппаратная ошибка"_s},
            {u"Label16"_s, u"Близость конца бумаги хотя бы одного принтера"_s},
        };
        for (const auto &[name, text] : captions) {
            auto *label = w.findChild<QLabel *>(name);
            QVERIFY2(label, qPrintable(name));
            QCOMPARE(label->text(), text);
        }
        QCOMPARE(w.findChild<QPushButton *>(u"cmdApply"_s)->text(), u"Применить"_s);
        QCOMPARE(w.findChild<QPushButton *>(u"cmdClose"_s)->text(), u"Закрыть"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"TxtExtraStrings"_s), u"Дополнительный текст"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"StatusText"_s), u"Статус"_s);
        QCOMPARE(WindowFixture::status(&w), QString());
        for (const QString &box : kDescBoxes + kDataBoxes)
            QVERIFY2(w.findChild<QLineEdit *>(box), qPrintable(box));

        // The box wraps long lines at its edge and has no scroll bars.
        QPlainTextEdit *extra = extraBox(&w);
        QCOMPARE(extra->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(extra->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(extra->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        // Eight indicators, all grey at start; top to bottom, each beside its label.
        for (int i = 0; i < 8; ++i) {
            QVERIFY(indicator(&w, i));
            QCOMPARE(indicator(&w, i)->color(), kGrey);
        }
        // The indicators must still be grey here because nothing has been read yet.
        QVERIFY(f.driver->calls().isEmpty()); // nothing is read before the window is shown
        w.show();
        // Tab 2 is selected after show() so the "Состояние" page is laid out and its geometries
        // are real. Each indicator must lie left of its label, start within the label's vertical
        // span, and sit below the previous indicator.
        tabs(&w)->setCurrentIndex(2);
        for (int i = 0; i < 8; ++i) {
            const QRect ind = indicator(&w, i)->geometry();
            // Indicator i pairs with Label(9 + i), so indicator 0 goes with Label9 and indicator 7
            // with Label16.
            const QRect label = w.findChild<QLabel *>(u"Label%1"_s.arg(9 + i))->geometry();
            QVERIFY(ind.right() < label.left());
            QVERIFY(ind.top() >= label.top() && ind.top() < label.bottom());
            if (i > 0)
                QVERIFY(ind.top() > indicator(&w, i - 1)->geometry().bottom());
        }
    }

    // Trace by version. v2 shows the stored descriptor texts and the numbers for data 42, 81 and
    // 82 (data 80 is always text), shows the info label, and disables the 80–82 boxes and the
    // extra text. v3 enables the 80–82 boxes. v4 shows the data texts and enables the extra text.
    // v5 and v6 show the device's descriptor texts and hide the info label.
    void loadByVersion_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QStringList>("descBoxes");
        QTest::addColumn<QStringList>("dataBoxes");
        QTest::addColumn<bool>("infoShown");
        QTest::addColumn<bool>("v3Enabled");
        QTest::addColumn<bool>("extraEnabled");

        const QStringList stored = {u"ЗАКАЗ"_s, u"КЛИЕНТ"_s, u"КАРТА"_s, u"ДОКУМЕНТ"_s};
        const QStringList device = {u"Д42"_s, u"Д80"_s, u"Д81"_s, u"Д82"_s};
        const QStringList numbers = {u"4200"_s, u"текст 80"_s, u"-81"_s, u"82"_s};
        const QStringList texts = {u"текст 42"_s, u"текст 80"_s, u"текст 81"_s, u"текст 82"_s};
        QTest::newRow("v2") << 2 << stored << numbers << true << false << false;
        QTest::newRow("v3") << 3 << stored << numbers << true << true << false;
        QTest::newRow("v4") << 4 << stored << texts << true << true << true;
        QTest::newRow("v5") << 5 << device << texts << false << true << true;
        QTest::newRow("v6") << 6 << device << texts << false << true << true;
    }
    void loadByVersion()
    {
        QFETCH(int, major);
        QFETCH(QStringList, descBoxes);
        QFETCH(QStringList, dataBoxes);
        QFETCH(bool, infoShown);
        QFETCH(bool, v3Enabled);
        QFETCH(bool, extraEnabled);

        WindowFixture f(major);
        f.context.documentData = filledStore();
        // The driver answers GetTextDeviceInfo(1000 + n) with "Д" followed by n, so 1042 returns
        // "Д42".
        for (int n : {42, 80, 81, 82})
            f.driver->setResultFor(u"GetTextDeviceInfo"_s, qint16(1000 + n), u"Д%1"_s.arg(n));
        FormExtraDocData w(f.context);
        // Tab 2 is chosen before show(), yet the test expects index 0 afterwards, so showing the
        // window always returns it to the first tab.
        tabs(&w)->setCurrentIndex(2);
        w.show();

        QStringList calls;
        // Expected reads in order: the four text reads on v5 and above, then GetDeviceInfo 32 to
        // 39 for the indicators on every version.
        if (major >= 5)
            for (int n : {1042, 1080, 1081, 1082})
                calls << u"GetTextDeviceInfo(%1:short)"_s.arg(n);
        for (int n = 32; n <= 39; ++n)
            calls << u"GetDeviceInfo(%1:short)"_s.arg(n);
        QCOMPARE(f.driver->described(), calls);

        QCOMPARE(tabs(&w)->currentIndex(), 0); // the window opens on "Дескрипторы"
        QCOMPARE(boxTexts(&w, kDescBoxes), descBoxes);
        QCOMPARE(boxTexts(&w, kDataBoxes), dataBoxes);
        QCOMPARE(extraBox(&w)->toPlainText(), u"Строка 1\nСтрока 2"_s);
        QCOMPARE(w.findChild<QLabel *>(u"lblDescInfo"_s)->isVisible(), infoShown);
        // The boxes for 42 are enabled on every version; only the 80–82 boxes depend on v3Enabled.
        QVERIFY(WindowFixture::isEnabled(&w, u"TxtDesc42"_s));
        QVERIFY(WindowFixture::isEnabled(&w, u"TxtValDesc42"_s));
        for (const QString &box : {u"TxtDesc80"_s, u"TxtDesc81"_s, u"TxtDesc82"_s, u"TxtValDesc80"_s,
                                   u"TxtValDesc81"_s, u"TxtValDesc82"_s})
            QVERIFY2(WindowFixture::isEnabled(&w, box) == v3Enabled, qPrintable(box));
        QCOMPARE(WindowFixture::isEnabled(&w, u"TxtExtraStrings"_s), extraEnabled);
        QCOMPARE(WindowFixture::status(&w), QString());

        // From version 5 the registrar's texts become the stored ones; below it the store keeps its own.
        const DocumentDataStore &s = f.context.documentData;
        // The descBoxes column doubles as the expected store content.
        QCOMPARE((QStringList{s.m_sDesc42, s.m_sDesc80, s.m_sDesc81, s.m_sDesc82}), descBoxes);
    }

    // Each indicator shows its own state: red for exactly 1, grey otherwise.
    void indicators_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("red");
        for (int i = 0; i < 8; ++i)
            QTest::addRow("%d is 1", i) << i << QVariant(1) << true;
        // A qint16 holding 1 turns red just like an int 1, so the comparison goes by numeric value
        // and not by variant type.
        QTest::newRow("1 as short") << 2 << QVariant::fromValue(qint16(1)) << true;
        QTest::newRow("0") << 2 << QVariant(0) << false;
        QTest::newRow("2") << 2 << QVariant(2) << false;
        QTest::newRow("-1") << 7 << QVariant(-1) << false;
        // 65537 has low 16 bits equal to 1, yet the indicator is expected grey, so the value is
        // not reduced to 16 bits before the comparison.
        QTest::newRow("65537 is not 1 in 16 bits") << 3 << QVariant(65537) << false;
    }
    void indicators()
    {
        QFETCH(int, index);
        QFETCH(QVariant, value);
        QFETCH(bool, red);
        WindowFixture f(6);
        // Only the read for this indicator, 32 + index (for example 35 for index 3), answers the
        // row's value; every other indicator is expected grey.
        f.driver->setResultFor(u"GetDeviceInfo"_s, qint16(32 + index), value);
        FormExtraDocData w(f.context);
        w.show();
        for (int i = 0; i < 8; ++i)
            QCOMPARE(indicator(&w, i)->color(), (i == index && red) ? kRed : kGrey);
    }

    // "Применить" on version 6 with everything changed: the descriptors in order 42, 80, 81, 82, the
    // silent clearing of the old lines, then each line; every call with its progress text.
    void applyOrder()
    {
        // Every box is changed on v6, so every step runs once.
        WindowFixture f(6);
        FormExtraDocData w(f.context);
        w.show();
        const QStringList texts = {u"Н42"_s, u"Н80"_s, u"Н81"_s, u"Н82"_s};
        changeEverything(&w, texts, u"Первая\nВторая"_s);
        const CommandOutcome out = f.click(&w, u"cmdApply"_s);

        QCOMPARE(out.calls,
                 (QStringList{setDescriptor(42, u"Н42"_s), commentCall(0), setDescriptor(80, u"Н80"_s),
                              commentCall(0), setDescriptor(81, u"Н81"_s), commentCall(0),
                              setDescriptor(82, u"Н82"_s), commentCall(0), u"ClearExtraStrings()"_s,
                              addExtra(u"Первая"_s), commentCall(0), addExtra(u"Вторая"_s), commentCall(0)}));
        const QString lines = u"Установка дополнительных строк..."_s;
        // Each descriptor write and the call after it are both recorded under that descriptor's
        // progress text, which gives two entries per descriptor. ClearExtraStrings sets no text of
        // its own, so its entry repeats "Статус: Код 0" left by the last descriptor. Each of the
        // two lines then adds two entries of the line-setting text.
        QCOMPARE(out.progress,
                 (QStringList{u"Установка дескриптора 42..."_s, u"Установка дескриптора 42..."_s,
                              u"Установка дескриптора 80..."_s, u"Установка дескриптора 80..."_s,
                              u"Установка дескриптора 81..."_s, u"Установка дескриптора 81..."_s,
                              u"Установка дескриптора 82..."_s, u"Установка дескриптора 82..."_s,
                              u"Статус: Код 0"_s, lines, lines, lines, lines}));
        QCOMPARE(out.status, u"Статус: Код 0"_s);

        // Everything applied is in the context's store, where the opening of a document reads it.
        const DocumentDataStore &s = f.context.documentData;
        QCOMPARE((QStringList{s.m_sDesc42, s.m_sDesc80, s.m_sDesc81, s.m_sDesc82}), texts);
        QCOMPARE((QStringList{s.m_sValDesc42, s.m_sValDesc80, s.m_sValDesc81, s.m_sValDesc82}),
                 (QStringList{u"данные 0"_s, u"данные 1"_s, u"данные 2"_s, u"данные 3"_s}));
        QCOMPARE(s.m_sExtraStrings, u"Первая\nВторая"_s);
        // The numeric fields end at 0 on this run with typed "данные" texts.
        QCOMPARE((QList<qint32>{s.m_lValDesc42, s.m_lValDesc81, s.m_lValDesc82}), (QList<qint32>{0, 0, 0}));

        // A second "Применить" with nothing changed sends nothing.
        QCOMPARE(f.click(&w, u"cmdApply"_s).calls, QStringList());
    }

    // With no box changed, "Применить" sends nothing and leaves the status line, but still stores the
    // document data.
    void applyUnchanged()
    {
        // The window shows filledStore's values. Changing m_sValDesc42 in the store after
        // construction makes the box and the store disagree without any typing.
        WindowFixture f(4);
        f.context.documentData = filledStore();
        FormExtraDocData w(f.context);
        w.show();
        WindowFixture::type(&w, u"StatusText"_s, u"как было"_s);
        f.context.documentData.m_sValDesc42 = u"другое"_s; // the box still shows "текст 42"
        // No descriptor or line differs, so nothing is sent and the typed status survives. The
        // box's "текст 42" is still copied back into the store, which shows that applying stores
        // the boxes whether or not anything was written.
        const CommandOutcome out = f.click(&w, u"cmdApply"_s);
        QCOMPARE(out.calls, QStringList());
        QCOMPARE(out.status, u"как было"_s);
        QCOMPARE(f.context.documentData.m_sValDesc42, u"текст 42"_s);
        QVERIFY(sameStore(f.context.documentData, filledStore()));
    }

    // Only the changed descriptors are written; an emptied box writes the empty text.
    void applyWritesOnlyChanged()
    {
        // Only 81 and 42 change. Writes still go in the fixed order 42, then 81, whatever order
        // the boxes were typed in, and 80 and 82 are skipped.
        WindowFixture f(4);
        f.context.documentData = filledStore();
        FormExtraDocData w(f.context);
        w.show();
        WindowFixture::type(&w, u"TxtDesc81"_s, QString());
        WindowFixture::type(&w, u"TxtDesc42"_s, u"заказ"_s); // the comparison is case-sensitive
        const CommandOutcome out = f.click(&w, u"cmdApply"_s);
        QCOMPARE(out.calls, (QStringList{setDescriptor(42, u"заказ"_s), commentCall(0),
                                         setDescriptor(81, QString()), commentCall(0)}));
        QCOMPARE(f.context.documentData.m_sDesc81, QString());
        QCOMPARE(f.context.documentData.m_sDesc42, u"заказ"_s);
    }

    // A failing step ends "Применить" there: what was stored before it stays stored, the failed step
    // and every later one are not stored.
    void stops_data()
    {
        // Each row names the operation that answers 5, which of its calls fails, the calls
        // expected up to the stop, the final status, the descriptor texts left in the store, and
        // whether the typed data texts reached the store.
        QTest::addColumn<QString>("failing"); // the operation that answers 5
        QTest::addColumn<int>("failingCall"); // which call of it (0 = first)
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("storedDesc");
        QTest::addColumn<bool>("dataStored");

        const QStringList old = {u"ЗАКАЗ"_s, u"КЛИЕНТ"_s, u"КАРТА"_s, u"ДОКУМЕНТ"_s};
        const QStringList typed = {u"Н42"_s, u"Н80"_s, u"Н81"_s, u"Н82"_s};
        const QStringList descriptorCalls = {
            setDescriptor(42, u"Н42"_s), commentCall(0), setDescriptor(80, u"Н80"_s), commentCall(0),
            setDescriptor(81, u"Н81"_s), commentCall(0), setDescriptor(82, u"Н82"_s), commentCall(0)};

        // The 42 write succeeds and is stored. The 80 write answers 5, so 80, 81 and 82 keep their
        // old texts and the data texts are not stored.
        QTest::newRow("descriptor 80")
            << u"SetDescriptorText"_s << 1
            << QStringList{setDescriptor(42, u"Н42"_s), commentCall(0), setDescriptor(80, u"Н80"_s),
                           commentCall(5)}
            << u"Статус: Код 5"_s << QStringList{u"Н42"_s, u"КЛИЕНТ"_s, u"КАРТА"_s, u"ДОКУМЕНТ"_s} << false;
        QTest::newRow("descriptor 42")
            << u"SetDescriptorText"_s << 0 << QStringList{setDescriptor(42, u"Н42"_s), commentCall(5)}
            << u"Статус: Код 5"_s << old << false;
        // A clearing that answers 5 is followed by no comment call and leaves "Код 0" on the
        // status line. The run still ends there: no line is added, while the descriptors and the
        // data were already stored.
        QTest::newRow("silent clearing keeps the status")
            << u"ClearExtraStrings"_s << 0 << (descriptorCalls + QStringList{u"ClearExtraStrings()"_s})
            << u"Статус: Код 0"_s << typed << true;
        // The second AddExtraString fails, so the third line is never sent. Everything before the
        // lines is stored, but the extra text is not.
        QTest::newRow("second line") << u"AddExtraString"_s << 1
                                     << (descriptorCalls + QStringList{u"ClearExtraStrings()"_s,
                                                                       addExtra(u"Первая"_s), commentCall(0),
                                                                       addExtra(u"Вторая"_s), commentCall(5)})
                                     << u"Статус: Код 5"_s << typed << true;
    }
    void stops()
    {
        QFETCH(QString, failing);
        QFETCH(int, failingCall);
        QFETCH(QStringList, calls);
        QFETCH(QString, status);
        QFETCH(QStringList, storedDesc);
        QFETCH(bool, dataStored);

        WindowFixture f(4);
        f.context.documentData = filledStore();
        // This holds failingCall zeros, then 5, then 0. For failingCall 1 it gives {0, 5, 0}, so
        // the first call succeeds and the second fails.
        QVariantList results(failingCall, 0);
        results << 5 << 0;
        f.driver->setResults(failing, results);
        FormExtraDocData w(f.context);
        w.show();
        const QStringList typed = {u"Н42"_s, u"Н80"_s, u"Н81"_s, u"Н82"_s};
        // Three lines are used so that a failure on the second line still leaves one line unsent.
        changeEverything(&w, typed, u"Первая\nВторая\nТретья"_s);
        const CommandOutcome out = f.click(&w, u"cmdApply"_s);
        QCOMPARE(out.calls, calls);
        QCOMPARE(out.status, status);

        const DocumentDataStore &s = f.context.documentData;
        QCOMPARE((QStringList{s.m_sDesc42, s.m_sDesc80, s.m_sDesc81, s.m_sDesc82}), storedDesc);
        QCOMPARE(s.m_sValDesc42, dataStored ? u"данные 0"_s : u"текст 42"_s);
        QCOMPARE(s.m_sValDesc80, dataStored ? u"данные 1"_s : u"текст 80"_s);
        QCOMPARE(s.m_sValDesc82, dataStored ? u"данные 3"_s : u"текст 82"_s);
        QCOMPARE(s.m_sExtraStrings, u"Строка 1\nСтрока 2"_s); // never stored after a failure

        // The next "Применить" sends what was not stored, the lines all again after a clearing.
        const CommandOutcome again = f.click(&w, u"cmdApply"_s);
        QVERIFY(again.calls.contains(u"ClearExtraStrings()"_s));
        QCOMPARE(again.calls.filter(u"AddExtraString"_s).size(), 3);
        QCOMPARE(s.m_sExtraStrings, u"Первая\nВторая\nТретья"_s);
        QCOMPARE((QStringList{s.m_sDesc42, s.m_sDesc80, s.m_sDesc81, s.m_sDesc82}), typed);
    }

    // Below version 4 the document data 42, 81, 82 are stored as the leading number of their box.
    void version3Numbers_data()
    {
        // Version 3 keeps only the leading number of the box. Traces: "12,5" stops at the comma
        // and gives 12, despite the Russian locale. "2.5" rounds half to even and gives 2, while
        // "3.5" gives 4. "  42x" skips the leading blanks and ignores the tail, giving 42. Text
        // with no number, or an empty box, gives 0. The row range ends exactly at the qint32
        // limits.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint32>("stored");
        QTest::newRow("comma ends the number") << u"12,5"_s << 12;
        QTest::newRow("no number") << u"abc"_s << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("half to even down") << u"2.5"_s << 2;
        QTest::newRow("half to even up") << u"3.5"_s << 4;
        QTest::newRow("negative") << u"-7"_s << -7;
        QTest::newRow("blanks and a tail") << u"  42x"_s << 42;
        QTest::newRow("32-bit maximum") << u"2147483647"_s << 2147483647;
        QTest::newRow("32-bit minimum") << u"-2147483648"_s << qint32(-2147483647 - 1);
    }
    void version3Numbers()
    {
        QFETCH(QString, typed);
        QFETCH(qint32, stored);
        WindowFixture f(3);
        f.context.documentData = filledStore();
        FormExtraDocData w(f.context);
        w.show();
        for (const QString &box : {u"TxtValDesc42"_s, u"TxtValDesc81"_s, u"TxtValDesc82"_s})
            WindowFixture::type(&w, box, typed);
        WindowFixture::type(&w, u"TxtValDesc80"_s, u"12,5 abc"_s);
        // Descriptors are unchanged and data is never sent to the device, so no call is made while
        // the store is still updated.
        QCOMPARE(f.click(&w, u"cmdApply"_s).calls, QStringList());
        const DocumentDataStore &s = f.context.documentData;
        QCOMPARE(s.m_lValDesc42, stored);
        QCOMPARE(s.m_lValDesc81, stored);
        QCOMPARE(s.m_lValDesc82, stored);
        QCOMPARE(s.m_sValDesc80, u"12,5 abc"_s); // data 80 is text on every version
        QCOMPARE(s.m_sValDesc42, u"текст 42"_s); // the texts are left for version 4
    }

    // A number beyond 32 bits is refused, naming its field, before anything is written or stored.
    void version3NumberOutOfRange_data()
    {
        // The first two rows are one past each qint32 limit. 2147483647.5 lies halfway between an
        // odd and an even integer and rounds to the even 2147483648, which is also out of range.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::newRow("42 too large") << u"TxtValDesc42"_s << u"2147483648"_s << u"Данные, дескриптор № 42"_s;
        QTest::newRow("81 too small")
            << u"TxtValDesc81"_s << u"-2147483649"_s << u"Данные, дескриптор № 81"_s;
        QTest::newRow("82 rounds beyond")
            << u"TxtValDesc82"_s << u"2147483647.5"_s << u"Данные, дескриптор № 82"_s;
    }
    void version3NumberOutOfRange()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        WindowFixture f(3);
        f.context.documentData = filledStore();
        FormExtraDocData w(f.context);
        w.show();
        // A valid descriptor and data 80 are changed too, to show that the refusal also blocks
        // them: no call is made and the store matches filledStore.
        WindowFixture::type(&w, u"TxtDesc42"_s, u"новый"_s);
        WindowFixture::type(&w, u"TxtValDesc80"_s, u"новые данные"_s);
        WindowFixture::type(&w, box, typed);
        const CommandOutcome out = f.click(&w, u"cmdApply"_s);
        QCOMPARE(out.calls, QStringList());
        QCOMPARE(out.status, u"Ошибка: в поле «%1» должно быть целое число."_s.arg(field));
        QVERIFY(sameStore(f.context.documentData, filledStore()));
    }

    // On versions 3 and 4 the registrar's texts cannot be read: the boxes open empty the first time,
    // and with the texts applied the next time.
    void descriptorsKeptBelowVersion5_data()
    {
        QTest::addColumn<int>("major");
        QTest::newRow("v3") << 3;
        QTest::newRow("v4") << 4;
    }
    // The fixture's store starts empty, and v3 and v4 cannot read the texts, so the first window
    // shows empty boxes. The inner scope destroys that window before the second one is built from
    // the same context, which then shows the texts applied through the store.
    void descriptorsKeptBelowVersion5()
    {
        QFETCH(int, major);
        WindowFixture f(major);
        {
            FormExtraDocData w(f.context);
            w.show();
            QCOMPARE(boxTexts(&w, kDescBoxes), QStringList(4, QString()));
            QVERIFY(w.findChild<QLabel *>(u"lblDescInfo"_s)->isVisible());
            WindowFixture::type(&w, u"TxtDesc42"_s, u"ЗАКАЗ N"_s);
            WindowFixture::type(&w, u"TxtDesc82"_s, u"ДОК"_s);
            f.click(&w, u"cmdApply"_s);
            w.close();
        }
        FormExtraDocData again(f.context);
        again.show();
        QCOMPARE(boxTexts(&again, kDescBoxes), (QStringList{u"ЗАКАЗ N"_s, QString(), QString(), u"ДОК"_s}));
        QVERIFY(!f.driver->operations().contains(u"GetTextDeviceInfo"_s));
    }

    // Trace by row. Removing all text sends only ClearExtraStrings with its comment call, under
    // the clearing progress text. When lines follow, the clearing is silent, and its progress
    // entry is whatever the line held before, which is empty on a fresh window. A trailing line
    // break and empty inner lines each send an empty line. Unchanged text sends nothing, and
    // blanks are sent as typed.
    void extraText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("progress");

        const QString lines = u"Установка дополнительных строк..."_s;
        QTest::newRow("removed") << u"Было"_s << QString()
                                 << QStringList{u"ClearExtraStrings()"_s, commentCall(0)}
                                 << QStringList{u"Очистка дополнительных строк..."_s,
                                                u"Очистка дополнительных строк..."_s};
        QTest::newRow("final line break sends an empty line")
            << QString() << u"Одна\n"_s
            << QStringList{u"ClearExtraStrings()"_s, addExtra(u"Одна"_s), commentCall(0), addExtra(QString()),
                           commentCall(0)}
            << QStringList{QString(), lines, lines, lines, lines};
        QTest::newRow("empty lines inside")
            << QString() << u"А\n\nБ"_s
            << QStringList{u"ClearExtraStrings()"_s, addExtra(u"А"_s), commentCall(0), addExtra(QString()),
                           commentCall(0),           addExtra(u"Б"_s), commentCall(0)}
            << QStringList{QString(), lines, lines, lines, lines, lines, lines};
        QTest::newRow("unchanged") << u"Было"_s << u"Было"_s << QStringList() << QStringList();
        QTest::newRow("blanks kept") << QString() << u"  отступ  "_s
                                     << QStringList{u"ClearExtraStrings()"_s, addExtra(u"  отступ  "_s),
                                                    commentCall(0)}
                                     << QStringList{QString(), lines, lines};
    }
    void extraText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, progress);
        WindowFixture f(4);
        f.context.documentData.m_sExtraStrings = stored;
        FormExtraDocData w(f.context);
        w.show();
        extraBox(&w)->setPlainText(typed);
        const CommandOutcome out = f.click(&w, u"cmdApply"_s);
        QCOMPARE(out.calls, calls);
        QCOMPARE(out.progress, progress);
        // The store receives exactly the typed text, final line break included, whether or not
        // anything was sent.
        QCOMPARE(f.context.documentData.m_sExtraStrings, typed);
    }

    // A long typed line goes as the lines the box shows it in: it wraps at the box's edge, which holds
    // 80 characters of its fixed-pitch font; a word that would cross the edge starts the next line.
    void wrappedLines()
    {
        // Trace: 80 Ж fill one display line, 82 Ж wrap into 80 plus "ЖЖ", and the 179-character
        // word line wraps into three, for six lines. Each display line is sent as its own
        // AddExtraString.
        WindowFixture f(6);
        FormExtraDocData w(f.context);
        w.show();
        tabs(&w)->setCurrentIndex(1);
        QPlainTextEdit *box = extraBox(&w);

        const QString full(80, u'Ж');
        const QString words = QStringList(30, u"слово"_s).join(u' '); // 179 characters
        box->setPlainText(full + u'\n' + full + u"ЖЖ"_s + u'\n' + words);
        QCOMPARE(shownLineCount(box), 1 + 2 + 3);
        const CommandOutcome out = f.click(&w, u"cmdApply"_s);
        QStringList sent;
        for (const QString &call : out.calls.filter(u"AddExtraString"_s))
            sent << call.section(u'(', 1).section(u":QString)"_s, 0, 0);
        QCOMPARE(sent.size(), 6);
        QCOMPARE(sent.mid(0, 3), (QStringList{full, full, u"ЖЖ"_s}));
        // The words: whole words on each line, the blank at the break ending the line before it.
        QCOMPARE(sent.mid(3).join(QString()), words);
        for (const QString &line : sent.mid(3, 2)) {
            // The two full word lines must stay within 80 characters, keep more than 60, and end
            // with the blank at their break.
            QVERIFY2(line.size() <= 80 && line.size() > 60, qPrintable(line));
            QVERIFY(line.endsWith(u' '));
        }
    }

    // A displayed line longer than 80 characters (a narrower font than the box was made for) is cut.
    void displayedLineCutAt80()
    {
        WindowFixture f(6);
        FormExtraDocData w(f.context);
        w.show();
        tabs(&w)->setCurrentIndex(1);
        QPlainTextEdit *box = extraBox(&w);
        QFont small = box->font();
        // The font shrinks to a quarter of its height, but not below 2 pixels, so the 89-character
        // line fits on one display line. The test then shows that the line is still cut to 80
        // characters when sent.
        small.setPixelSize(qMax(2, box->fontMetrics().height() / 4));
        box->setFont(small);
        const QString line = QString(80, u'a') + u"bcdefghij"_s;
        box->setPlainText(line + u"\nвторая"_s);
        QCOMPARE(shownLineCount(box), 2);
        const CommandOutcome out = f.click(&w, u"cmdApply"_s);
        QCOMPARE(out.calls.filter(u"AddExtraString"_s),
                 (QStringList{addExtra(QString(80, u'a')), addExtra(u"вторая"_s)}));
        // Only what is sent is cut; the store keeps the full typed text.
        QCOMPARE(f.context.documentData.m_sExtraStrings, line + u"\nвторая"_s);
    }

    // A failing read while loading stops there: the boxes keep the stored texts, the store is not
    // reset, the indicators not read stay grey; "Применить" still works.
    void loadFailure()
    {
        WindowFixture f(6);
        f.context.documentData = filledStore();
        // The texts for 1042 and 1080 come back, and the read of 1081 throws. Exactly three
        // operations means the indicator reads never start, so all eight indicators stay grey.
        f.driver->setHandler(u"GetTextDeviceInfo"_s, [](QVariantList &args) -> QVariant {
            if (args.value(0).toInt() == 1081)
                throw DriverError(u"Нет связи с устройством"_s);
            return u"с устройства"_s;
        });
        FormExtraDocData w(f.context);
        w.show();
        QCOMPARE(WindowFixture::status(&w), u"Ошибка: Нет связи с устройством"_s);
        QCOMPARE(f.driver->operations(), QStringList(3, u"GetTextDeviceInfo"_s));
        // The boxes keep the stored texts, not the two answers already received, so a failed load
        // changes neither the boxes nor the store.
        QCOMPARE(boxTexts(&w, kDescBoxes), (QStringList{u"ЗАКАЗ"_s, u"КЛИЕНТ"_s, u"КАРТА"_s, u"ДОКУМЕНТ"_s}));
        QCOMPARE(boxTexts(&w, kDataBoxes),
                 (QStringList{u"текст 42"_s, u"текст 80"_s, u"текст 81"_s, u"текст 82"_s}));
        QVERIFY(sameStore(f.context.documentData, filledStore()));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(indicator(&w, i)->color(), kGrey);

        // After the failed load, applying compares against the unchanged store, so only 80 is
        // written and the status shows code 0.
        WindowFixture::type(&w, u"TxtDesc80"_s, u"ПОКУПАТЕЛЬ"_s);
        const CommandOutcome out = f.click(&w, u"cmdApply"_s);
        QCOMPARE(out.calls, (QStringList{setDescriptor(80, u"ПОКУПАТЕЛЬ"_s), commentCall(0)}));
        QCOMPARE(out.status, u"Статус: Код 0"_s);
    }

    // Choosing a tab shows its page; Ctrl+Tab selects the next one from anywhere in the window, and
    // from "Состояние" the first.
    void tabStrip()
    {
        WindowFixture f(6);
        FormExtraDocData w(f.context);
        w.show();
        // Waits for the window to become active so focus and key clicks reach the widgets.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget *pages[] = {w.findChild<QWidget *>(u"picDescriptors"_s), w.findChild<QWidget *>(u"picText"_s),
                            w.findChild<QWidget *>(u"picState"_s)};
        auto onlyVisible = [&](int page) {
            for (int i = 0; i < 3; ++i)
                if (pages[i]->isVisible() != (i == page))
                    return false;
            return true;
        };
        QVERIFY(onlyVisible(0));
        auto *desc = w.findChild<QLineEdit *>(u"TxtDesc42"_s);
        desc->setFocus();
        // Ctrl+Tab is sent from a line edit, the plain text box and a button. This covers focus in
        // each page area, and the last click wraps from "Состояние" back to the first tab.
        QTest::keyClick(desc, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs(&w)->currentIndex(), 1);
        QVERIFY(onlyVisible(1));
        QPlainTextEdit *box = extraBox(&w);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs(&w)->currentIndex(), 2);
        QVERIFY(onlyVisible(2));
        QCOMPARE(box->toPlainText(), QString()); // no tab was typed into the box
        auto *apply = w.findChild<QPushButton *>(u"cmdApply"_s);
        apply->setFocus();
        QTest::keyClick(apply, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs(&w)->currentIndex(), 0);
        QVERIFY(onlyVisible(0));
        tabs(&w)->setCurrentIndex(2);
        QVERIFY(onlyVisible(2));
    }

    void namedAndNotClipped()
    {
        WindowFixture f(4);
        FormExtraDocData w(f.context);
        w.show();
        QCOMPARE(unnamedControls(&w), QStringList());
        for (int page = 0; page < 3; ++page) {
            tabs(&w)->setCurrentIndex(page);
            QCOMPARE(clippedControls(&w), QStringList());
            // When the environment variable is set, a picture of each page is saved for
            // inspection; the checks themselves do not depend on it.
            if (qEnvironmentVariableIsSet("TARVIK_SHOTS"))
                w.grab().save(u"/tmp/shot-formextradocdata-%1.png"_s.arg(page));
        }
        // Each data box has a name of its own.
        QStringList names;
        // All eight boxes must have distinct accessible names: after duplicates are removed, eight
        // must remain.
        for (const QString &box : kDescBoxes + kDataBoxes)
            names << w.findChild<QWidget *>(box)->accessibleName();
        names.removeDuplicates();
        QCOMPARE(names.size(), 8);
    }

    // Typed changes followed by "Закрыть" send nothing, reject the dialog and leave the store
    // equal to the copy taken before the click.
    void closeAppliesNothing()
    {
        WindowFixture f(6);
        FormExtraDocData w(f.context);
        w.show();
        WindowFixture::type(&w, u"TxtDesc42"_s, u"новый"_s);
        WindowFixture::type(&w, u"TxtValDesc42"_s, u"новые"_s);
        const DocumentDataStore before = f.context.documentData;
        const CommandOutcome out = f.click(&w, u"cmdClose"_s);
        QCOMPARE(out.calls, QStringList());
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(sameStore(f.context.documentData, before));
    }
};

// QTEST_MAIN supplies main() and runs the slots in order. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_FormExtraDocData)
#include "tst_formextradocdata.moc"
