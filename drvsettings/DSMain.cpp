#include "DSMain.h"

#include "DefaultLogPaths.h"
#include "FilePropertiesDialog.h"
#include "Registry.h"

#include <QCheckBox>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kNotRegistered = QStringLiteral("Не удается найти информацию о драйвере в системном реестре");
const QString kFileInfoNotFound = QStringLiteral("Информация о файле драйвера не найдена");
const QString kDefaultFileSize = QStringLiteral("20000000");
const QString kDefaultFileSizeDelta = QStringLiteral("1000000");

// How long the desktop may take to answer (it may have to start its file manager first).
constexpr int kFileManagerTimeoutMs = 10000;

QLabel *newLabel(const QString &text, QWidget *buddy, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

// A signed 32-bit whole number, blanks around it allowed.
bool toInt32(const QString &text, qint32 &out)
{
    bool ok = false;
    out = text.trimmed().toInt(&ok, 10);
    return ok;
}

// A string value (plain or expandable) as text; "" when missing; the fallback for another type.
QString stringOr(const std::optional<RegistryValue> &v, const QString &fallback)
{
    if (!v) {
        return QString();
    }
    return v->type == RegistryValue::DWord ? fallback : v->text;
}

QString dwordOr(const std::optional<RegistryValue> &v, const QString &fallback)
{
    return v && v->type == RegistryValue::DWord ? QString::number(qint32(v->dword)) : fallback;
}

} // namespace

TDSMainForm::TDSMainForm(QWidget *parent) : QWidget(parent), m_bus(QDBusConnection::sessionBus())
{
    buildUi();
    FormCreate();
}

QString TDSMainForm::caption()
{
    return QStringLiteral("QRM: Универсальный драйвер ФР Тарвик - Настройки");
}

QString TDSMainForm::settingsKey()
{
    return QStringLiteral("Software\\QRM\\FP Tarvik Driver\\Settings");
}

QString TDSMainForm::classKey()
{
    return QStringLiteral("CLSID\\{5A1D7C30-8E42-4B6F-A3C9-2D71E0F4B815}\\InprocServer32");
}

void TDSMainForm::buildUi()
{
    setObjectName(QStringLiteral("DSMainForm"));
    setWindowTitle(caption());

    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // Information page
    tsInfo = new QWidget;
    tsInfo->setObjectName(QStringLiteral("tsInfo"));
    PageControl->addTab(tsInfo, QStringLiteral("Информация"));
    auto *infoPage = new QVBoxLayout(tsInfo);
    auto *gbInfo = new QGroupBox(tsInfo);
    gbInfo->setObjectName(QStringLiteral("gbInfo"));
    infoPage->addWidget(gbInfo, 1);
    auto *info = new QVBoxLayout(gbInfo);
    eFN = new QLineEdit(kFileInfoNotFound);
    eFN->setObjectName(QStringLiteral("eFN"));
    eFN->setReadOnly(true);
    QPalette greyed = eFN->palette();
    greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
    eFN->setPalette(greyed);
    info->addWidget(newLabel(QStringLiteral("Файл драйвера"), eFN, QStringLiteral("lblFN")));
    info->addWidget(eFN);
    info->addStretch(1);
    btnProperties = new QPushButton(QStringLiteral("Свойства..."));
    btnProperties->setObjectName(QStringLiteral("btnProperties"));
    auto *infoButtons = new QHBoxLayout;
    infoButtons->addStretch(1);
    infoButtons->addWidget(btnProperties);
    infoPage->addLayout(infoButtons);

    // Log page
    tsLog = new QWidget;
    tsLog->setObjectName(QStringLiteral("tsLog"));
    PageControl->addTab(tsLog, QStringLiteral("Лог"));
    auto *logPage = new QVBoxLayout(tsLog);
    auto *gbLog = new QGroupBox(tsLog);
    gbLog->setObjectName(QStringLiteral("gbLog"));
    logPage->addWidget(gbLog, 1);
    auto *grid = new QGridLayout(gbLog);
    grid->setColumnStretch(1, 1);

    cbEnableLog = new QCheckBox(QStringLiteral("Вести лог"));
    cbEnableLog->setObjectName(QStringLiteral("cbEnableLog"));
    grid->addWidget(cbEnableLog, 0, 0, 1, 3);

    auto fileRow = [&](int row, const QString &text, const QString &name, QLineEdit *&edit,
                       QToolButton *&button) {
        edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("e") + name);
        button = new QToolButton;
        button->setObjectName(QStringLiteral("btn") + name);
        button->setText(QStringLiteral("..."));
        grid->addWidget(newLabel(text, edit, QStringLiteral("lbl") + name), row, 0, 1, 3);
        grid->addWidget(edit, row + 1, 0, 1, 2);
        grid->addWidget(button, row + 1, 2);
    };
    fileRow(1, QStringLiteral("Лог высокого уровня"), QStringLiteral("HLLogFN"), eHLLogFN, btnHLLogFN);
    fileRow(3, QStringLiteral("Лог низкого уровня"), QStringLiteral("LLLogFN"), eLLLogFN, btnLLLogFN);

    eFileSize = new QLineEdit(kDefaultFileSize);
    eFileSize->setObjectName(QStringLiteral("eFileSize"));
    eFileSizeDelta = new QLineEdit(kDefaultFileSizeDelta);
    eFileSizeDelta->setObjectName(QStringLiteral("eFileSizeDelta"));
    grid->addWidget(newLabel(QStringLiteral("Размер файла (байт)"), eFileSize, QStringLiteral("lblFileSize")),
                    5, 0);
    grid->addWidget(eFileSize, 5, 1, 1, 2);
    grid->addWidget(newLabel(QStringLiteral("Размер отсечения (байт)"), eFileSizeDelta,
                             QStringLiteral("lblFileSizeDelta")),
                    6, 0);
    grid->addWidget(eFileSizeDelta, 6, 1, 1, 2);

    lblLogInfoNotFound = new QLabel(QStringLiteral("Информация о настройках не найдена в системном реестре"));
    lblLogInfoNotFound->setObjectName(QStringLiteral("lblLogInfoNotFound"));
    lblLogInfoNotFound->setWordWrap(true);
    lblLogInfoNotFound->setHidden(true);
    grid->addWidget(lblLogInfoNotFound, 7, 0, 1, 3);
    grid->setRowStretch(8, 1);

    btnSaveLogSettings = new QPushButton(QStringLiteral("Сохранить"));
    btnSaveLogSettings->setObjectName(QStringLiteral("btnSaveLogSettings"));
    auto *logButtons = new QHBoxLayout;
    logButtons->addStretch(1);
    logButtons->addWidget(btnSaveLogSettings);
    logPage->addLayout(logButtons);

    PageControl->setCurrentWidget(tsLog);

    OpenDialog.defaultSuffix = QStringLiteral("log");
    OpenDialog.filter = QStringLiteral("Файлы лога (*.log)|*.log|Все файлы (*.*)|*.*");
    // A log file the driver has not written yet may be chosen too.
    OpenDialog.mustExist = false;

    connect(btnProperties, &QPushButton::clicked, this, &TDSMainForm::btnPropertiesClick);
    connect(btnHLLogFN, &QToolButton::clicked, this, &TDSMainForm::btnHLLogFNClick);
    connect(btnLLLogFN, &QToolButton::clicked, this, &TDSMainForm::btnLLLogFNClick);
    connect(btnSaveLogSettings, &QPushButton::clicked, this, &TDSMainForm::btnSaveLogSettingsClick);

    // Resizable down to 480 x 340, opening centred on the desktop.
    setMinimumSize(480, 340);
    resize(sizeHint().expandedTo(QSize(520, 360)));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TDSMainForm::errorBox(const QString &text)
{
    Prompts::instance().critical(this, QGuiApplication::applicationDisplayName(), text);
}

void TDSMainForm::FormCreate()
{
    QGuiApplication::setApplicationDisplayName(windowTitle());

    Registry classes(Registry::ClassesRoot);
    if (!classes.isValid()) {
        errorBox(classes.errorString());
    } else if (const auto module = classes.value(classKey(), QString());
               module && module->type != RegistryValue::DWord) {
        eFN->setText(module->text);
    } else {
        errorBox(kNotRegistered);
    }
    // The settings are read even when the driver is not registered: the window would otherwise show the
    // defaults, and saving them would overwrite the stored settings.
    readSettings();
}

void TDSMainForm::readSettings()
{
    Registry user(Registry::CurrentUser);
    if (!user.isValid()) {
        errorBox(user.errorString());
        return;
    }
    if (!user.keyExists(settingsKey())) {
        lblLogInfoNotFound->setHidden(false);
        return;
    }
    lblLogInfoNotFound->setHidden(true);
    const QString key = settingsKey();

    const auto enable = user.value(key, QStringLiteral("EnableLog"));
    cbEnableLog->setChecked(enable && enable->type == RegistryValue::DWord && enable->dword != 0);
    eHLLogFN->setText(
        stringOr(user.value(key, QStringLiteral("HL_LogFileName")),
                 DefaultLogPaths::pathFor(QStringLiteral("hl_tarvik.log"), QStringLiteral("C:\\"))));
    eLLLogFN->setText(
        stringOr(user.value(key, QStringLiteral("LL_LogFileName")),
                 DefaultLogPaths::pathFor(QStringLiteral("ll_tarvik.log"), QStringLiteral("C:\\"))));
    eFileSize->setText(dwordOr(user.value(key, QStringLiteral("LogFileSize")), kDefaultFileSize));
    eFileSizeDelta->setText(
        dwordOr(user.value(key, QStringLiteral("LogFileSizeDelta")), kDefaultFileSizeDelta));
}

void TDSMainForm::btnSaveLogSettingsClick()
{
    qint32 size = 0;
    qint32 delta = 0;
    if (!toInt32(eFileSize->text(), size) || !toInt32(eFileSizeDelta->text(), delta)) {
        errorBox(QStringLiteral("Ошибка: введено недопустимое значение."));
        return;
    }

    Registry user(Registry::CurrentUser);
    if (!user.isValid()) {
        errorBox(QStringLiteral("Ошибка: ") + user.errorString());
        return;
    }
    const QString key = settingsKey();
    if (!user.createKey(key)) {
        errorBox(QStringLiteral("Ошибка: Ошибка при сохранении настроек"));
        return;
    }
    // A file name stored as an expandable string stays one, so the driver still expands it.
    auto fileName = [&](const QString &name, const QString &text) {
        const auto old = user.value(key, name);
        return old && old->type == RegistryValue::ExpandString ? RegistryValue::expandString(text)
                                                               : RegistryValue::string(text);
    };
    const QList<QPair<QString, RegistryValue>> values = {
        {QStringLiteral("EnableLog"), RegistryValue::dwordValue(cbEnableLog->isChecked() ? 1 : 0)},
        {QStringLiteral("HL_LogFileName"), fileName(QStringLiteral("HL_LogFileName"), eHLLogFN->text())},
        {QStringLiteral("LL_LogFileName"), fileName(QStringLiteral("LL_LogFileName"), eLLLogFN->text())},
        {QStringLiteral("LogFileSize"), RegistryValue::dwordValue(quint32(size))},
        {QStringLiteral("LogFileSizeDelta"), RegistryValue::dwordValue(quint32(delta))},
    };
    QString failure;
    for (const auto &[name, value] : values) {
        if (!user.setValue(key, name, value)) {
            failure = QStringLiteral("Не удается записать значение %1").arg(name);
            break; // the values before it are still saved
        }
    }
    if (!user.sync()) {
        failure = user.errorString();
    }
    if (!failure.isEmpty()) {
        errorBox(QStringLiteral("Ошибка: ") + failure);
    }
}

void TDSMainForm::browse(QLineEdit *field, const QString &title)
{
    OpenDialog.title = title;
    const QString text = field->text().trimmed();
    if (!text.isEmpty()) {
        const qsizetype separator =
            std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
        OpenDialog.directory = text.left(separator + 1);
    }
    const QString chosen = Prompts::instance().openFileName(this, OpenDialog);
    if (!chosen.isEmpty()) {
        field->setText(QDir::toNativeSeparators(chosen));
    }
}

void TDSMainForm::btnHLLogFNClick()
{
    browse(eHLLogFN, QStringLiteral("Лог файл высокого уровня"));
}

void TDSMainForm::btnLLLogFNClick()
{
    browse(eLLLogFN, QStringLiteral("Лог файл низкого уровня"));
}

void TDSMainForm::btnPropertiesClick()
{
    const QString path = eFN->text();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        return;
    }
    // A call on a bus that is not there would never be answered: check first, and bound the wait.
    if (!m_bus.isConnected()) {
        showOwnProperties(path);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
    message << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)}
            << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kFileManagerTimeoutMs), this);
    btnProperties->setEnabled(false);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        btnProperties->setEnabled(true);
        if (w->isError()) {
            showOwnProperties(path); // no file manager answered
        } else {
            emit propertiesShown(path, true);
        }
    });
}

void TDSMainForm::showOwnProperties(const QString &path)
{
    auto *dialog = new FilePropertiesDialog(path, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    emit propertiesShown(path, false);
}
