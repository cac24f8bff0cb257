#include "DSMain.h"

#include <QLabel>

#include "DriverLogSettings.h"
#include "FilePropertiesDialog.h"
#include "FirstShow.h"
#include "Form.h"
#include "Registry.h"
#include "WindowPlacement.h"
#include "tarvik_driver.h"
#include "ui_DSMain.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTime>
#include <QUrl>

namespace {

const QString kNotRegistered = QStringLiteral("Не удается найти информацию о драйвере в системном реестре");

// How long the desktop may take to answer (it may have to start its file manager first).
constexpr int kFileManagerTimeoutMs = 10000;

// A signed 32-bit whole number, blanks around it allowed.
bool toInt32(const QString &text, qint32 &out)
{
    bool ok = false;
    out = text.trimmed().toInt(&ok, 10);
    return ok;
}

} // namespace

TDSMainForm::TDSMainForm(QWidget *parent)
    : QWidget(parent), ui(setUpForm<Ui::TDSMainForm>(this)), m_bus(QDBusConnection::sessionBus())
{
    // Greyed as the read-only value it is, in the colours of the current theme.
    QPalette greyed = ui->eFN->palette();
    greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
    ui->eFN->setPalette(greyed);

    OpenDialog.defaultSuffix = QStringLiteral("log");
    OpenDialog.filter = QStringLiteral("Файлы лога (*.log)|*.log|Все файлы (*.*)|*.*");
    // A log file the driver has not written yet may be chosen too.
    OpenDialog.mustExist = false;

    connect(ui->btnProperties, &QPushButton::clicked, this, &TDSMainForm::btnPropertiesClick);
    connect(ui->btnHLLogFN, &QToolButton::clicked, this, &TDSMainForm::btnHLLogFNClick);
    connect(ui->btnLLLogFN, &QToolButton::clicked, this, &TDSMainForm::btnLLLogFNClick);
    connect(ui->btnSaveLogSettings, &QPushButton::clicked, this, &TDSMainForm::btnSaveLogSettingsClick);
    // "Saved" stands only while the fields hold what was saved.
    for (QLineEdit *e : {ui->eHLLogFN, ui->eLLLogFN, ui->eFileSize, ui->eFileSizeDelta})
        connect(e, &QLineEdit::textEdited, ui->lblSaved, &QWidget::hide);
    connect(ui->cbEnableLog, &QCheckBox::toggled, ui->lblSaved, &QWidget::hide);

    // Never smaller than its contents need; opens centred on the desktop.
    resize(size().expandedTo(sizeHint()));
    WindowPlacement::place(this);

    // What the registry holds is read when the window is first shown, so that a message about it stands
    // over the window.
    onFirstShow(this, [this] { FormCreate(); });
}

TDSMainForm::~TDSMainForm() = default;

QString TDSMainForm::settingsKey()
{
    return DriverLogSettings::keyPath();
}

QString TDSMainForm::classKey()
{
    return QStringLiteral("CLSID\\") + QString::fromLatin1(TARVIK_CLSID) + QStringLiteral("\\InprocServer32");
}

void TDSMainForm::errorBox(const QString &text)
{
    Prompts::instance().critical(this, Prompts::programTitle(), text);
}

void TDSMainForm::FormCreate()
{
    QGuiApplication::setApplicationDisplayName(windowTitle());

    Registry classes(Registry::ClassesRoot);
    if (!classes.isValid()) {
        errorBox(classes.errorString());
    } else if (const auto module = classes.value(classKey(), QString());
               module && module->type != RegistryValue::DWord) {
        ui->eFN->setText(module->text);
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
        ui->lblLogInfoNotFound->setHidden(false);
        return;
    }
    ui->lblLogInfoNotFound->setHidden(true);

    const DriverLogSettings settings = DriverLogSettings::read(user);
    ui->cbEnableLog->setChecked(settings.enableLog);
    ui->eHLLogFN->setText(settings.highLevel.text);
    ui->eLLLogFN->setText(settings.lowLevel.text);
    ui->eFileSize->setText(QString::number(settings.fileSize));
    ui->eFileSizeDelta->setText(QString::number(settings.fileSizeDelta));
}

void TDSMainForm::btnSaveLogSettingsClick()
{
    qint32 size = 0;
    qint32 delta = 0;
    // The first field that does not hold a whole number is named, and nothing is written.
    const QLabel *invalid = !toInt32(ui->eFileSize->text(), size)         ? ui->lblFileSize
                            : !toInt32(ui->eFileSizeDelta->text(), delta) ? ui->lblFileSizeDelta
                                                                          : nullptr;
    if (invalid) {
        errorBox(QStringLiteral("Ошибка: в поле «%1» введено недопустимое значение.")
                     .arg(QString(invalid->text()).remove(u'&')));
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
    const DriverLogSettings stored = DriverLogSettings::read(user);
    auto fileName = [](const LogFileName &old, const QString &text) {
        return old.expandable ? RegistryValue::expandString(text) : RegistryValue::string(text);
    };
    const QList<QPair<QString, RegistryValue>> values = {
        {QStringLiteral("EnableLog"), RegistryValue::dwordValue(ui->cbEnableLog->isChecked() ? 1 : 0)},
        {QStringLiteral("HL_LogFileName"), fileName(stored.highLevel, ui->eHLLogFN->text())},
        {QStringLiteral("LL_LogFileName"), fileName(stored.lowLevel, ui->eLLLogFN->text())},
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
        return;
    }
    // Said in the window; the settings exist now.
    ui->lblLogInfoNotFound->setHidden(true);
    ui->lblSaved->setText(
        QStringLiteral("Настройки сохранены в %1.").arg(QTime::currentTime().toString(u"HH:mm:ss")));
    ui->lblSaved->setHidden(false);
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
    browse(ui->eHLLogFN, QStringLiteral("Лог файл высокого уровня"));
}

void TDSMainForm::btnLLLogFNClick()
{
    browse(ui->eLLLogFN, QStringLiteral("Лог файл низкого уровня"));
}

void TDSMainForm::btnPropertiesClick()
{
    const QString path = ui->eFN->text();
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
    ui->btnProperties->setEnabled(false);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        ui->btnProperties->setEnabled(true);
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
