/*
 * Drives a shared-library module through its C contract. The constructor loads the library,
 * resolves its exports, checks the contract version and creates the module's object. invoke()
 * turns each argument into a by-reference contract value, calls the module, copies back the
 * arguments the module replaced and frees each string with the allocator that made it. The
 * destructor releases the object but leaves the library loaded.
 */
#include "ModuleDriver.h"

#include "ContractValue.h"
#include "tarvik_driver.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMetaType>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

// Function pointers filled by the constructor; all of them are non-null once construction
// succeeds.
struct ModuleDriver::Exports
{
    tarvik_contract_version_fn contractVersion = nullptr;
    tarvik_create_fn create = nullptr;
    tarvik_release_fn release = nullptr;
    tarvik_invoke_fn invoke = nullptr;
    tarvik_last_error_fn lastError = nullptr;
    tarvik_free_string_fn freeString = nullptr;
};

namespace {

// Makes a malloc'd, NUL-terminated UTF-8 copy so invoke() can free it with std::free; size()+1
// bytes are copied because QByteArray keeps a terminator after its data.
char *duplicate(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    char *out = static_cast<char *>(std::malloc(size_t(utf8.size()) + 1));
    if (!out)
        throw DriverError(u"Недостаточно памяти для вызова драйвера."_s);
    std::memcpy(out, utf8.constData(), size_t(utf8.size()) + 1);
    return out;
}

QString typeName(const QVariant &v)
{
    return QString::fromLatin1(v.metaType().name() ? v.metaType().name() : "invalid");
}

} // namespace

// An argument as the module is given it (any argument may be replaced by the module, as by an automation
// server); a type the contract does not carry is refused here.
static tarvik_value toValue(const QVariant &v, const QString &operation, int index)
{
    const int32_t vt = ContractValue::typeFor(v);
    if (vt == TARVIK_VT_EMPTY)
        throw DriverError(u"%1: аргумент %2 имеет тип %3, который драйверу не передать."_s.arg(operation)
                              .arg(index + 1)
                              .arg(typeName(v)));
    tarvik_value out{};
    // Passing by reference lets the module write a new value back, which invoke() detects by
    // comparing with its snapshot.
    out.by_ref = 1;
    ContractValue::write(out, vt, v, duplicate);
    return out;
}

// Decides whether the module replaced an argument. An untouched NaN compares equal to itself here,
// so it is not read back. Strings compare by pointer, so a different buffer counts as replaced
// even with the same text. Types not listed count as unchanged.
static bool sameValue(const tarvik_value &a, const tarvik_value &b)
{
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case TARVIK_VT_I2:
        return a.u.i2 == b.u.i2;
    case TARVIK_VT_I4:
        return a.u.i4 == b.u.i4;
    case TARVIK_VT_R8:
        return a.u.r8 == b.u.r8 || (std::isnan(a.u.r8) && std::isnan(b.u.r8));
    case TARVIK_VT_DATE:
        return a.u.date == b.u.date;
    case TARVIK_VT_BOOL:
        return a.u.boolean == b.u.boolean;
    case TARVIK_VT_BSTR:
        return a.str == b.str;
    default:
        return true;
    }
}

int ModuleDriver::contractVersion(const QString &modulePath, QString *error)
{
    QLibrary library(modulePath);
    if (!library.load()) {
        if (error)
            *error = library.errorString();
        return -1;
    }
    auto fn = reinterpret_cast<tarvik_contract_version_fn>(library.resolve("tarvik_contract_version"));
    if (!fn) {
        if (error)
            *error = u"нет функции tarvik_contract_version"_s;
        return -1;
    }
    return fn();
}

// Every failure after a successful load unloads the library before throwing, so a rejected module
// does not stay loaded.
ModuleDriver::ModuleDriver(const QString &modulePath, const QString &progId)
    : m_library(modulePath), m_api(std::make_unique<Exports>())
{
    if (!QFileInfo::exists(modulePath))
        throw DriverError(u"Файл модуля драйвера не найден: %1"_s.arg(modulePath));
    if (!m_library.load())
        throw DriverError(
            u"Файл %1 не является модулем драйвера: %2"_s.arg(modulePath, m_library.errorString()));

    auto resolve = [this, &modulePath](const char *name) {
        QFunctionPointer f = m_library.resolve(name);
        if (!f) {
            m_library.unload();
            throw DriverError(u"Файл %1 не является модулем драйвера: нет функции %2"_s.arg(
                modulePath, QString::fromLatin1(name)));
        }
        return f;
    };
    m_api->contractVersion = reinterpret_cast<tarvik_contract_version_fn>(resolve("tarvik_contract_version"));
    m_api->create = reinterpret_cast<tarvik_create_fn>(resolve("tarvik_create"));
    m_api->release = reinterpret_cast<tarvik_release_fn>(resolve("tarvik_release"));
    m_api->invoke = reinterpret_cast<tarvik_invoke_fn>(resolve("tarvik_invoke"));
    m_api->lastError = reinterpret_cast<tarvik_last_error_fn>(resolve("tarvik_last_error"));
    m_api->freeString = reinterpret_cast<tarvik_free_string_fn>(resolve("tarvik_free_string"));

    const int version = m_api->contractVersion();
    if (version != TARVIK_DRIVER_CONTRACT) {
        m_library.unload();
        throw DriverError(
            u"Модуль %1 написан для версии контракта драйвера %2, а нужна версия %3."_s.arg(modulePath)
                .arg(version)
                .arg(TARVIK_DRIVER_CONTRACT));
    }
    // The object is created only after the version matched, with progId passed as UTF-8.
    m_object = m_api->create(progId.toUtf8().constData());
    if (!m_object) {
        m_library.unload();
        throw DriverError(u"Модуль %1 не создаёт объект «%2»."_s.arg(modulePath, progId));
    }
}

ModuleDriver::~ModuleDriver()
{
    if (m_object)
        m_api->release(m_object);
    // The module stays loaded: strings or code of it may still be referenced by the process.
}

QVariant ModuleDriver::invoke(const QString &operation, QVariantList &args)
{
    std::vector<tarvik_value> values;
    values.reserve(size_t(args.size()));
    // Frees the string copies among the first `count` converted values, so copies made before a
    // refused argument do not leak.
    auto freeOwn = [&values](size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (values[i].vt == TARVIK_VT_BSTR)
                std::free(values[i].str);
    };
    try {
        for (qsizetype i = 0; i < args.size(); ++i)
            values.push_back(toValue(args.at(i), operation, int(i)));
    } catch (...) {
        freeOwn(values.size());
        throw;
    }
    // Snapshot of what was passed. The module may overwrite `values`, and the snapshot both
    // detects replacements and keeps our own string pointers for freeing.
    const std::vector<tarvik_value> passed = values;

    tarvik_value result{};
    const int32_t rc = m_api->invoke(m_object, operation.toUtf8().constData(), values.data(),
                                     int32_t(values.size()), &result);

    // Read back what the module replaced; free the module's strings with its own function and ours with ours.
    for (size_t i = 0; i < values.size(); ++i) {
        // Replaced arguments reach the caller only on success, but a module's new string is freed
        // with freeString even on failure, and never when the module left our own pointer in
        // place.
        if (!sameValue(values[i], passed[i])) {
            if (rc == 0)
                args[qsizetype(i)] = ContractValue::toVariant(values[i]);
            if (values[i].vt == TARVIK_VT_BSTR && values[i].str != passed[i].str)
                m_api->freeString(values[i].str);
        }
        // Our copy is freed whatever the module did, since `passed` still holds its pointer.
        if (passed[i].vt == TARVIK_VT_BSTR)
            std::free(passed[i].str);
    }
    // The result is converted before its string goes back to the module's freeString; on failure
    // it is discarded.
    QVariant out = ContractValue::toVariant(result);
    if (result.vt == TARVIK_VT_BSTR && result.str)
        m_api->freeString(result.str);
    if (rc != 0) {
        // Example: rc 5 with an empty last-error text for operation Item gives the fallback
        // message naming Item and 5.
        const char *text = m_api->lastError(m_object);
        QString description = text && *text ? QString::fromUtf8(text)
                                            : u"%1: ошибка вызова драйвера (%2)"_s.arg(operation).arg(rc);
        throw DriverError(description);
    }
    return out;
}
