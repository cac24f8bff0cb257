/*
 * Maps each result code to its message in Russian and English with one table and a linear scan.
 * text() returns the row's text in the chosen language, or a formatted "unknown" message that
 * carries the number when no row has the code. isKnown() runs the same scan and reports only
 * whether a row exists. A code named in ResultCodes but given no row here reads as unknown in both
 * functions.
 */
#include "ResultCode.h"

namespace {
// One row of the table. The code's texts are UTF-16 string literals with static storage, so the
// pointers stay valid for the whole run.
struct Entry
{
    int code;
    const char16_t *ru;
    const char16_t *en;
};

// The order of the rows does not affect lookup. Both functions stop at the first match, so if a
// code appeared twice, its later row could never be reached.
const Entry kEntries[] = {
    {ResultCode::Ok, u"Нет ошибок", u"No errors"},
    {ResultCode::NotInitialised, u"Устройство не инициализировано", u"Device not initialised"},
    {ResultCode::PortUnavailable, u"Порт недоступен: устройство не найдено на этом порту",
     u"Port unavailable: no device on this port"},
    {ResultCode::NoLinkAtSpeed, u"Нет связи с устройством на этой скорости обмена",
     u"No link with the device at this exchange speed"},
    {ResultCode::WrongPassword, u"Неверный пароль", u"Wrong password"},
    {ResultCode::DeviceBusy, u"Устройство занято другой программой", u"Device busy: used by another program"},
    {ResultCode::NoLink, u"Нет связи с устройством", u"No link with the device"},
    {ResultCode::BadParameter, u"Неверный параметр команды", u"Invalid command parameter"},
    {ResultCode::NotSupported, u"Команда не поддерживается данной версией устройства",
     u"Command not supported by this device version"},
    {ResultCode::SessionClosed, u"Смена не открыта", u"Shift not open"},
    {ResultCode::SessionOpen, u"Смена уже открыта", u"Shift already open"},
    {ResultCode::NoDocument, u"Документ не открыт", u"No document open"},
    {ResultCode::DocumentOpen, u"Документ уже открыт", u"A document is already open"},
    {ResultCode::NotInThisDocument, u"Операция недопустима в документе этого типа",
     u"Operation not allowed in this kind of document"},
    {ResultCode::NotFullyPaid, u"Документ не оплачен полностью", u"Document not fully paid"},
    {ResultCode::NoChangeForMean, u"Сдача недопустима для этого платежного средства",
     u"Change not allowed for this payment mean"},
    {ResultCode::NoCashInDrawer, u"Недостаточно наличных в кассе", u"Not enough cash in the drawer"},
    {ResultCode::NoClerk, u"Кассир не задан", u"Clerk not set"},
    {ResultCode::Overflow, u"Переполнение суммы", u"Amount overflow"},
    {ResultCode::NothingToCorrect, u"Нет операции для коррекции или повтора",
     u"No operation to correct or repeat"},
    {ResultCode::SessionTooLong, u"Превышена продолжительность смены", u"Shift duration exceeded"},
    {ResultCode::PaperEnd, u"Закончилась бумага", u"Out of paper"},
    {ResultCode::PrinterError, u"Ошибка принтера", u"Printer error"},
    {ResultCode::EklzNoData, u"ЭКЛЗ: нет данных по запросу", u"ЭКЛЗ: no data for the request"},
    {ResultCode::ZeroTotal, u"Чек с нулевым итогом запрещен", u"Receipt with a zero total not allowed"},
    {ResultCode::FileNotFound, u"Файл не найден", u"File not found"},
    {ResultCode::BadImage, u"Неверный формат файла рисунка", u"Invalid image file"},
    {ResultCode::NotFound, u"Запись не найдена", u"Record not found"},
    {ResultCode::PaymentStarted, u"Оплата уже начата: операция недопустима",
     u"Payment already started: operation not allowed"},
    {ResultCode::StorageError, u"Ошибка памяти устройства", u"Device memory error"},
    {ResultCode::BadDateTime, u"Неверная дата или время", u"Invalid date or time"},
    {ResultCode::Overpaid, u"Сумма оплаты превышает сумму документа", u"Payment exceeds the document amount"},
    {ResultCode::InjectedFault, u"Сбой выполнения команды", u"Command failed"},
    {ResultCode::LogFileError, u"Не удается открыть log-файл", u"Cannot open the log file"},
    {ResultCode::OnlyBetweenSessions, u"Изменение возможно только при закрытой смене",
     u"Can be changed only while the shift is closed"},
    {ResultCode::DocumentFull, u"Превышено число позиций документа", u"Too many positions in the document"},
    {ResultCode::EklzFull, u"ЭКЛЗ заполнена", u"ЭКЛЗ full"},
    {ResultCode::DisplayLocked, u"Табло покупателя заблокировано", u"Customer display locked"},
    {ResultCode::DocumentInError, u"Ошибка в фискальной операции: требуется сброс ошибки",
     u"Error in fiscal operation: reset the error"},
    {ResultCode::UnknownLanguage, u"Неизвестный язык сообщений", u"Unknown message language"},
    {ResultCode::FiscalMemoryFull, u"Фискальная память заполнена", u"Fiscal memory full"},
    {ResultCode::DrawerLocked, u"Денежный ящик заблокирован", u"Cash drawer locked"},
    {ResultCode::PurchaseModeOff, u"Режим покупки выключен", u"Purchase mode is off"},
};
} // namespace

// Any language other than English gets the Russian text, including a Language value outside the
// enum. Example: Ok with English gives "No errors"; code 999 with English has no row and falls
// through to "Unknown error (code 999)".
QString ResultCode::text(int code, Language language)
{
    for (const Entry &e : kEntries) {
        if (e.code == code)
            return QString::fromUtf16(language == English ? e.en : e.ru);
    }
    // Only reached when the scan found no row, so the number itself is the only detail the caller
    // gets.
    if (language == English)
        return QStringLiteral("Unknown error (code %1)").arg(code);
    return QStringLiteral("Неизвестная ошибка (код %1)").arg(code);
}

// Uses the same scan as text(). isKnown(c) is false exactly when text(c, …) returns the
// unknown-error message.
bool ResultCode::isKnown(int code)
{
    for (const Entry &e : kEntries) {
        if (e.code == code)
            return true;
    }
    return false;
}
