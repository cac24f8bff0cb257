/*
 * Checks the default log locations under a comma-decimal default locale and in Qt's standard-paths
 * test mode. On Windows the two logs are fixed file names on drive c:. Elsewhere each row points
 * HOME at a fresh temporary directory and sets, empties or removes XDG_STATE_HOME. The folder
 * should follow XDG_STATE_HOME only when it is an absolute path and fall back to .local/state
 * under HOME otherwise. initTestCase saves both variables and cleanup puts them back after every
 * row.
 */
#include "DefaultLogPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_DefaultLogPaths : public QObject
{
    Q_OBJECT

    QByteArray m_savedState;
    // Values read at start and restored after each row, since every row overwrites HOME and
    // XDG_STATE_HOME.
    QByteArray m_savedHome;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QStandardPaths::setTestModeEnabled(true);
        m_savedState = qgetenv("XDG_STATE_HOME");
        m_savedHome = qgetenv("HOME");
    }
    void cleanup()
    {
        qputenv("XDG_STATE_HOME", m_savedState);
        qputenv("HOME", m_savedHome);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("state");  // $XDG_STATE_HOME; "<unset>" to remove it
        QTest::addColumn<QString>("folder"); // relative to the temporary home
        // "<home>" is replaced by the temporary home, so this row sets an absolute path and
        // expects exactly that folder.
        QTest::newRow("state folder set") << u"<home>/st"_s << u"st"_s;
        QTest::newRow("unset: ~/.local/state") << u"<unset>"_s << u".local/state"_s;
        QTest::newRow("empty: ~/.local/state") << QString() << u".local/state"_s;
        // A relative value gets the same fallback as an unset one.
        QTest::newRow("relative is ignored") << u"rel/state"_s << u".local/state"_s;
        // "<home>/st/" must give the same folder as "<home>/st", with no trailing separator before
        // the file names.
        QTest::newRow("trailing slash") << u"<home>/st/"_s << u"st"_s;
    }
    void paths()
    {
        QFETCH(QString, state);
        QFETCH(QString, folder);
#ifdef Q_OS_WIN
        QCOMPARE(DefaultLogPaths::highLevel(), u"c:\\hl_tarvik.log"_s);
        QCOMPARE(DefaultLogPaths::lowLevel(), u"c:\\ll_tarvik.log"_s);
#else
        // A fresh temporary home means the state folder cannot exist yet, which the check before
        // ensureStateDirectory relies on.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        if (state == u"<unset>"_s)
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", state.replace(u"<home>"_s, home.path()).toUtf8());
        // The expected folder, e.g. home "/tmp/x" and folder "st" give "/tmp/x/st"; the log paths
        // are it plus "/hl_tarvik.log" and "/ll_tarvik.log".
        const QString dir = QDir(home.path()).filePath(folder);
        QCOMPARE(DefaultLogPaths::stateDirectory(), dir);
        QCOMPARE(DefaultLogPaths::highLevel(), dir + u"/hl_tarvik.log"_s);
        QCOMPARE(DefaultLogPaths::lowLevel(), dir + u"/ll_tarvik.log"_s);
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(DefaultLogPaths::ensureStateDirectory());
        QVERIFY(QFileInfo(dir).isDir());
        QVERIFY(DefaultLogPaths::ensureStateDirectory()); // already there
#endif
    }
};

QTEST_MAIN(tst_DefaultLogPaths)
#include "tst_defaultlogpaths.moc"
