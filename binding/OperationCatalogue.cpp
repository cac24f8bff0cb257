/*
 * Holds a fixed table of driver operations, each with its typed arguments and a description,
 * sorted by name and built once on first use. operations() returns that sorted list, find() looks
 * an operation up by name regardless of case through an index hash built lazily over the same
 * list, and line() renders one operation as a single text line. Both the list and the hash are
 * function-local statics, so each is initialized once, thread-safely, and pointers or references
 * into the list stay valid for the life of the program.
 */
#include "OperationCatalogue.h"

#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace OperationCatalogue {
namespace {

// Builds a fresh list on each call; operations() calls it once and keeps the result. The written
// order of the entries does not matter, because the sort at the end fixes the order every caller
// sees, and find() indexes that sorted order.
QList<Operation> table()
{
    // clang-format off
    QList<Operation> ops = {
        {u"GetLanguagesCount"_s, {}, u"Число языков сообщений драйвера"_s},
        {u"GetLanguage"_s, {{u"i4"_s, u"номер"_s, false}, {u"s"_s, u"название"_s, true}, {u"s"_s, u"код"_s, true}, {u"i4"_s, u"идентификатор"_s, true}, {u"i4"_s, u"по_умолчанию"_s, true}}, u"Язык сообщений по номеру: название, код, идентификатор, признак языка по умолчанию"_s},
        {u"SetLanguage"_s, {{u"i4"_s, u"идентификатор"_s, false}}, u"Выбор языка сообщений драйвера (1049 русский, 1033 английский)"_s},
        {u"GetErrorComment"_s, {{u"i4"_s, u"код"_s, false}}, u"Текст результата по его коду"_s},
        {u"GetErrorCode2"_s, {}, u"Расширенный код ошибки последней команды"_s},
        {u"GetErrorComment2"_s, {{u"i4"_s, u"код"_s, false}}, u"Подробный текст расширенного кода ошибки"_s},
        {u"SetPassword"_s, {{u"s"_s, u"пароль"_s, false}}, u"Пароль устройства"_s, 0},
        {u"SetStartupOpt"_s, {{u"i4"_s, u"параметр"_s, false}, {u"i4"_s, u"значение"_s, false}}, u"Параметр запуска: порт, скорость, кэширование оплат"_s},
        {u"SetLogOpt"_s, {{u"i4"_s, u"параметр"_s, false}, {u"i4"_s, u"значение"_s, false}}, u"Параметр журналов драйвера: включение, размер файла, размер усечения"_s},
        {u"SetLogFile"_s, {{u"i2"_s, u"журнал"_s, false}, {u"s"_s, u"файл"_s, false}}, u"Файл журнала драйвера (1 нижнего уровня, 2 верхнего)"_s, -1, -1, true},
        {u"InitDevice"_s, {}, u"Инициализация устройства"_s},
        {u"DeinitDevice"_s, {}, u"Освобождение устройства"_s},
        {u"StartSession"_s, {{u"s"_s, u"кассир"_s, false}, {u"i4"_s, u"касса"_s, false}}, u"Открытие смены"_s},
        {u"EndSession"_s, {}, u"Закрытие смены"_s},
        {u"SetClerk"_s, {{u"s"_s, u"кассир"_s, false}}, u"Кассир документа"_s},
        {u"StartDocument"_s, {{u"i4"_s, u"тип"_s, false}, {u"i2"_s, u"отдел"_s, false}, {u"s"_s, u"заказ"_s, false}, {u"s"_s, u"кассир"_s, false}}, u"Открытие документа"_s},
        {u"SetExtraDocData"_s, {{u"i4"_s, u"значение42"_s, false}, {u"i4"_s, u"значение81"_s, false}, {u"i4"_s, u"значение82"_s, false}, {u"s"_s, u"значение80"_s, false}}, u"Дополнительные данные документа"_s},
        {u"SetExtraDocData2"_s, {{u"s"_s, u"значение42"_s, false}, {u"s"_s, u"значение80"_s, false}, {u"s"_s, u"значение81"_s, false}, {u"s"_s, u"значение82"_s, false}}, u"Дополнительные данные документа (модели 4 и новее)"_s},
        {u"EndDocument"_s, {}, u"Завершение документа"_s},
        {u"CancelDocument"_s, {}, u"Отмена документа"_s},
        {u"OpenDrawer"_s, {}, u"Открытие денежного ящика"_s},
        {u"PrintDuplicate"_s, {}, u"Печать копии последнего документа"_s},
        {u"Item"_s, {{u"i4"_s, u"количество"_s, false}, {u"i4"_s, u"цена"_s, false}, {u"s"_s, u"название"_s, false}, {u"i4"_s, u"налог"_s, false}}, u"Регистрация товарной позиции"_s},
        {u"ItemEx"_s, {{u"i4"_s, u"количество"_s, false}, {u"i4"_s, u"цена"_s, false}, {u"s"_s, u"название"_s, false}, {u"i4"_s, u"налог"_s, false}, {u"i4"_s, u"отдел"_s, false}}, u"Регистрация товарной позиции в отдел"_s},
        {u"ItemTare"_s, {{u"i4"_s, u"количество"_s, false}, {u"i4"_s, u"цена"_s, false}, {u"s"_s, u"название"_s, false}, {u"i4"_s, u"налог"_s, false}}, u"Регистрация тары"_s},
        {u"ItemTareEx"_s, {{u"i4"_s, u"количество"_s, false}, {u"i4"_s, u"цена"_s, false}, {u"s"_s, u"название"_s, false}, {u"i4"_s, u"налог"_s, false}, {u"i4"_s, u"отдел"_s, false}}, u"Регистрация тары в отдел"_s},
        {u"ReturnTare"_s, {{u"i4"_s, u"цена"_s, false}, {u"i4"_s, u"количество"_s, false}}, u"Возврат тары"_s},
        {u"ItemPurchase"_s, {{u"i4"_s, u"количество"_s, false}, {u"i4"_s, u"цена"_s, false}, {u"s"_s, u"название"_s, false}, {u"i4"_s, u"отдел"_s, false}}, u"Позиция закупки"_s},
        {u"VoidItem"_s, {{u"s"_s, u"количество"_s, false}, {u"i4"_s, u"цена"_s, false}, {u"s"_s, u"название"_s, false}, {u"i4"_s, u"налог"_s, false}}, u"Отмена товарной позиции (количество текстом)"_s},
        {u"VoidItemEx"_s, {{u"s"_s, u"количество"_s, false}, {u"i4"_s, u"цена"_s, false}, {u"s"_s, u"название"_s, false}, {u"i4"_s, u"налог"_s, false}, {u"i4"_s, u"отдел"_s, false}}, u"Отмена товарной позиции в отделе"_s},
        {u"VoidItemTare"_s, {{u"s"_s, u"количество"_s, false}, {u"i4"_s, u"цена"_s, false}, {u"s"_s, u"название"_s, false}, {u"i4"_s, u"налог"_s, false}}, u"Отмена тары"_s},
        {u"VoidItemTareEx"_s, {{u"s"_s, u"количество"_s, false}, {u"i4"_s, u"цена"_s, false}, {u"s"_s, u"название"_s, false}, {u"i4"_s, u"налог"_s, false}, {u"i4"_s, u"отдел"_s, false}}, u"Отмена тары в отделе"_s},
        {u"VoidReturnTare"_s, {{u"i4"_s, u"цена"_s, false}, {u"s"_s, u"количество"_s, false}}, u"Отмена возврата тары"_s},
        {u"CorrectLastItem"_s, {}, u"Коррекция или отмена последней операции"_s},
        {u"RepeatItem"_s, {}, u"Повтор последней позиции"_s},
        {u"AbsoluteCorrection"_s, {{u"i4"_s, u"сумма"_s, false}}, u"Абсолютная скидка или наценка (в копейках)"_s},
        {u"AbsoluteCorrectionText"_s, {{u"i4"_s, u"сумма"_s, false}, {u"s"_s, u"текст"_s, false}}, u"Абсолютная скидка или наценка с текстом"_s},
        {u"PercentCorrection"_s, {{u"i4"_s, u"процент"_s, false}}, u"Процентная скидка или наценка"_s},
        {u"PrintResult"_s, {}, u"Подытог"_s},
        {u"ResetError"_s, {}, u"Сброс ошибки"_s},
        {u"Tender2"_s, {{u"r8"_s, u"сумма"_s, false}, {u"i4"_s, u"тип_оплаты"_s, false}, {u"s"_s, u"карта"_s, false}, {u"s"_s, u"код_авторизации"_s, false}}, u"Оплата"_s, -1, 2},
        {u"ResetPayInfo"_s, {}, u"Сброс оплат документа"_s},
        {u"TextLine"_s, {{u"s"_s, u"текст"_s, false}}, u"Строка текста в документе"_s},
        {u"AddExtraString"_s, {{u"s"_s, u"текст"_s, false}}, u"Дополнительная строка заголовка"_s},
        {u"AddExtraString2"_s, {{u"s"_s, u"текст"_s, false}, {u"s"_s, u"номер"_s, false}}, u"Дополнительная строка заголовка (модель 6)"_s},
        {u"ClearExtraStrings"_s, {}, u"Удаление дополнительных строк"_s},
        {u"ClearExtraStrings2"_s, {}, u"Удаление дополнительных строк (модель 6)"_s},
        {u"PrintReport"_s, {{u"i4"_s, u"отчет"_s, false}}, u"Отчет (X, Z и другие)"_s},
        {u"TestPrinter"_s, {{u"i4"_s, u"тест"_s, false}}, u"Тест печати"_s},
        {u"TaxChainReport"_s, {{u"i4"_s, u"цепочка"_s, false}, {u"i4"_s, u"сумма"_s, false}}, u"Отчет по налоговым цепочкам"_s},
        {u"TaxChainsReport"_s, {}, u"Отчет по всем налоговым цепочкам"_s},
        {u"EKLZPrintReportByNum"_s, {{u"i4"_s, u"отчет"_s, false}, {u"i4"_s, u"первый"_s, false}, {u"i4"_s, u"второй"_s, false}, {u"i4"_s, u"третий"_s, false}}, u"Отчет ЭКЛЗ по номерам смен"_s},
        {u"EKLZPrintReportByDate"_s, {{u"i4"_s, u"отчет"_s, false}, {u"i4"_s, u"отдел"_s, false}, {u"dt"_s, u"с"_s, false}, {u"dt"_s, u"по"_s, false}}, u"Отчет ЭКЛЗ по датам"_s},
        {u"SetDeviceOpt"_s, {{u"i4"_s, u"параметр"_s, false}, {u"i4"_s, u"значение"_s, false}}, u"Запись параметра устройства"_s},
        {u"GetDeviceOpt"_s, {{u"i4"_s, u"параметр"_s, false}}, u"Чтение параметра устройства"_s},
        {u"SetDriverOpt"_s, {{u"i4"_s, u"параметр"_s, false}, {u"i4"_s, u"значение"_s, false}}, u"Запись параметра драйвера"_s},
        {u"GetDriverOpt"_s, {{u"i4"_s, u"параметр"_s, false}}, u"Чтение параметра драйвера"_s},
        {u"SetPaperType"_s, {{u"i4"_s, u"тип"_s, false}, {u"i4"_s, u"принтер"_s, false}}, u"Тип бумаги (модель 6)"_s},
        {u"SetDate"_s, {{u"s"_s, u"день"_s, false}, {u"s"_s, u"месяц"_s, false}, {u"i4"_s, u"год"_s, false}}, u"Установка даты устройства"_s},
        {u"SetTime"_s, {{u"s"_s, u"часы"_s, false}, {u"s"_s, u"минуты"_s, false}, {u"i4"_s, u"секунды"_s, false}}, u"Установка времени устройства"_s},
        {u"SetOrderHeader"_s, {{u"i4"_s, u"строка"_s, false}, {u"s"_s, u"текст"_s, false}, {u"i4"_s, u"жирный"_s, false}}, u"Строка заголовка чека"_s},
        {u"GetTaxRate"_s, {{u"i4"_s, u"налог"_s, false}}, u"Чтение ставки налога"_s},
        {u"SetTaxRate"_s, {{u"i4"_s, u"налог"_s, false}, {u"i4"_s, u"ставка"_s, false}}, u"Запись ставки налога (в сотых долях процента)"_s},
        {u"GetTaxChain"_s, {{u"i4"_s, u"цепочка"_s, false}}, u"Чтение налоговой цепочки"_s},
        {u"SetTaxChain"_s, {{u"i4"_s, u"цепочка"_s, false}, {u"s"_s, u"описание"_s, false}}, u"Запись налоговой цепочки"_s},
        {u"SetPaymentMean"_s, {{u"i4"_s, u"номер"_s, false}, {u"s"_s, u"название"_s, false}, {u"i4"_s, u"карта"_s, false}, {u"i4"_s, u"наличные"_s, false}, {u"i4"_s, u"ящик"_s, false}, {u"i4"_s, u"сдача"_s, false}}, u"Настройка средства оплаты"_s},
        {u"SetPrintDocumentMode"_s, {{u"i4"_s, u"режим"_s, false}, {u"i4"_s, u"сторона"_s, false}, {u"i4"_s, u"копии"_s, false}, {u"i4"_s, u"фискальная_копия"_s, false}, {u"i4"_s, u"строк_до"_s, false}, {u"i4"_s, u"строк_между"_s, false}}, u"Режим печати подкладных документов"_s},
        {u"SetDescriptorText"_s, {{u"i4"_s, u"дескриптор"_s, false}, {u"s"_s, u"текст"_s, false}}, u"Текст дескриптора"_s},
        {u"ProgramBarCode"_s, {{u"i4"_s, u"текст_после"_s, false}, {u"i4"_s, u"текст_до"_s, false}, {u"i4"_s, u"выравнивание"_s, false}, {u"i4"_s, u"масштаб"_s, false}, {u"i4"_s, u"ширина"_s, false}, {u"i4"_s, u"шрифт"_s, false}, {u"i4"_s, u"тип"_s, false}, {u"i4"_s, u"высота"_s, false}, {u"s"_s, u"код"_s, false}}, u"Программирование штрих-кода"_s},
        {u"ProgramBarCodeDirect"_s, {{u"s"_s, u"маска"_s, false}}, u"Программирование штрих-кода одной строкой"_s},
        {u"LoadImage"_s, {{u"i4"_s, u"номер"_s, false}, {u"s"_s, u"файл"_s, false}}, u"Загрузка рисунка из файла"_s, -1, -1, true},
        {u"LoadImages"_s, {{u"s"_s, u"файл1"_s, false}, {u"s"_s, u"файл2"_s, false}, {u"s"_s, u"файл3"_s, false}}, u"Загрузка рисунков из файлов (модель 6)"_s, -1, -1, true},
        {u"SetImage"_s, {{u"i4"_s, u"номер"_s, false}}, u"Выбор рисунка для печати в начале документа"_s},
        {u"DeleteImage"_s, {{u"i4"_s, u"номер"_s, false}}, u"Удаление рисунка"_s},
        {u"InitLineDisplay"_s, {}, u"Инициализация табло покупателя"_s},
        {u"StringToLineDisplay"_s, {{u"s"_s, u"текст"_s, false}}, u"Строка на табло покупателя"_s},
        {u"StringToLineDisplayDirect"_s, {{u"s"_s, u"текст"_s, false}}, u"Строка на табло покупателя без преобразования"_s},
        {u"GetDeviceInfo"_s, {{u"i2"_s, u"номер"_s, false}}, u"Информация об устройстве (число)"_s},
        {u"GetTextDeviceInfo"_s, {{u"i2"_s, u"номер"_s, false}}, u"Информация об устройстве (текст)"_s},
        {u"GetDoubleDeviceInfo"_s, {{u"i2"_s, u"номер"_s, false}}, u"Информация об устройстве (счетчики)"_s},
        {u"GetDocInfo"_s, {{u"i2"_s, u"номер"_s, false}}, u"Информация о текущем документе"_s},
    };
    // clang-format on
    std::sort(ops.begin(), ops.end(), [](const Operation &a, const Operation &b) { return a.name < b.name; });
    // The sort compares UTF-16 code units case-sensitively, so capital letters come before small
    // ones: EKLZPrintReportByDate precedes EndDocument because K is below n.
    return ops;
}

} // namespace

// Renders the name, then each argument as type:name, with a leading & when it is by reference, all
// separated by single spaces, and then two spaces, a hash and the description. Example: operation
// X with one by-reference argument of type s named t and description d gives "X &s:t  # d"; with
// no arguments it gives "X  # d".
QString Operation::line() const
{
    QStringList parts{name};
    for (const Argument &a : arguments)
        parts << (a.byRef ? u"&"_s : QString()) + a.type + u':' + a.name;
    return parts.join(u' ') + u"  # "_s + description;
}

// The sorted list, built by table() on the first call; later calls return the same object, so
// references into it never dangle.
const QList<Operation> &operations()
{
    static const QList<Operation> ops = table();
    return ops;
}

// Looks an operation up case-insensitively: both the stored keys and the asked name are
// lowercased, so "itemex" and "ITEMEX" both find ItemEx. An unknown name gives null.
const Operation *find(const QString &name)
{
    // Maps each lowercased name to its index in the sorted list, built on the first call. If two
    // names differed only in case, insert() would keep the later index.
    static const QHash<QString, qsizetype> byName = [] {
        QHash<QString, qsizetype> h;
        // This call initializes the list first if needed, so the indexes always refer to the same
        // list that find() later reads.
        const QList<Operation> &ops = operations();
        for (qsizetype i = 0; i < ops.size(); ++i)
            h.insert(ops.at(i).name.toLower(), i);
        return h;
    }();
    const auto it = byName.constFind(name.toLower());
    // The stored index is always in range because the hash and the list come from the same list,
    // which never changes.
    return it == byName.constEnd() ? nullptr : &operations().at(*it);
}

} // namespace OperationCatalogue
