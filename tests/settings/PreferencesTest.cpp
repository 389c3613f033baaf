// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/QtPrinters.h"
#include "support/QtWait.h"
#include "support/ReadOnlyPath.h"

namespace wharvel::test {
namespace {

class PreferencesTest : public testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("sub/wharvel.ini")); }

    // Writes the file as another program might have.
    void writeRaw(const QByteArray& text)
    {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }

    QTemporaryDir dir;
};

TEST_F(PreferencesTest, AbsentFileGivesDefaults)
{
    const Preferences preferences(path());
    EXPECT_FALSE(preferences.storedRefreshInterval());
    EXPECT_EQ(preferences.refreshInterval(), 3.0);
    EXPECT_TRUE(preferences.recentHosts().isEmpty());
}

TEST_F(PreferencesTest, ValuesSurviveARestartIncludingAwkwardLists)
{
    const QStringList lists[] = {
        {QStringLiteral("a.example"), QStringLiteral("10.0.0.1"), QStringLiteral("::1")},
        {QStringLiteral("solo")},
        {QStringLiteral("comma,host"), QStringLiteral("space host")},
        {},
    };
    for (const QStringList& hosts : lists) {
        SCOPED_TRACE(hosts.join(QLatin1Char('|')).toStdString());
        {
            Preferences preferences(path());
            preferences.setRefreshInterval(2.5);
            preferences.setRecentHosts(hosts);
        } // the destructor waits for the writes
        const Preferences reread(path());
        EXPECT_EQ(reread.storedRefreshInterval(), 2.5);
        EXPECT_EQ(reread.recentHosts(), hosts);
    }
}

TEST_F(PreferencesTest, WrongTypesWrittenByOthersReadAsAbsent)
{
    const struct
    {
        const char* text;
        std::optional<double> interval;
        QStringList hosts;
    } cases[] = {
        {"[General]\nrefreshInterval=abc\nrecentHosts=@ByteArray(xyz)\n", std::nullopt, {}},
        {"[General]\nrefreshInterval=true\nrecentHosts=@Invalid()\n", std::nullopt, {}},
        {"[General]\nrefreshInterval=a, b\nrecentHosts=\n", std::nullopt, {}},
        {"[General]\nrefreshInterval=5\nrecentHosts=x, y\n",
         5.0,
         {QStringLiteral("x"), QStringLiteral("y")}},
        {"[General]\nrefreshInterval=-1\n", -1.0, {}},
        {"[General]\nrefreshInterval=inf\n", std::numeric_limits<double>::infinity(), {}},
        {"not an ini file at all \x01\x02", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeRaw(c.text);
        const Preferences preferences(path());
        EXPECT_EQ(preferences.storedRefreshInterval(), c.interval);
        EXPECT_EQ(preferences.recentHosts(), c.hosts);
        EXPECT_EQ(preferences.refreshInterval(), c.interval.value_or(3.0));
    }
}

TEST_F(PreferencesTest, KeysAreNamedExactlyLastWriteWinsAndOtherKeysStay)
{
    writeRaw("[General]\nautomaticallyChecksForUpdates=true\n");
    {
        Preferences preferences(path());
        for (double seconds : {1.0, 3.0, 5.0, 10.0})
            preferences.setRefreshInterval(seconds);
        preferences.setRecentHosts({QStringLiteral("x"), QStringLiteral("y")});
        preferences.sync();
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("refreshInterval=10")) << text.toStdString();
    EXPECT_TRUE(text.contains("recentHosts=x, y")) << text.toStdString();
    EXPECT_TRUE(text.contains("automaticallyChecksForUpdates=true")) << text.toStdString();
}

TEST_F(PreferencesTest, NotifiesOnlyOnChange)
{
    Preferences preferences(path());
    QSignalSpy interval(&preferences, &Preferences::refreshIntervalChanged);
    QSignalSpy hosts(&preferences, &Preferences::recentHostsChanged);
    preferences.setRefreshInterval(5);
    preferences.setRefreshInterval(5);
    preferences.setRefreshInterval(std::nan(""));
    preferences.setRefreshInterval(std::nan(""));
    preferences.setRecentHosts({QStringLiteral("a")});
    preferences.setRecentHosts({QStringLiteral("a")});
    EXPECT_EQ(interval.count(), 2);
    EXPECT_EQ(hosts.count(), 1);
}

TEST_F(PreferencesTest, AnyKeyIsWrittenExactlyAsQSettingsWouldWriteIt)
{
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    const struct
    {
        const char* key;
        QVariant value;
    } cases[] = {
        {"Updater/automaticallyChecksForUpdates", true},
        {"Updater/launchedBefore", false},
        {"count", 42},
        {"big", qint64(1) << 40},
        {"ratio", 0.1},
        {"Updater/skippedVersion", QStringLiteral("2.0 \"beta\", ü; #1")},
        {"list", QStringList{QStringLiteral("a,b"), QStringLiteral("c")}},
        {"Updater/lastUpdateCheckTime", instant},
        {"offset", instant.toOffsetFromUtc(5 * 3600 + 1800)},
        {"zoned", instant.toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Madrid")))},
        {"local", instant.toLocalTime()},
        {"never", QDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        const QString mine = dir.filePath(QStringLiteral("mine.ini"));
        const QString reference = dir.filePath(QStringLiteral("reference.ini"));
        QFile::remove(mine);
        QFile::remove(reference);
        {
            Preferences preferences(mine);
            EXPECT_TRUE(preferences.setValue(key, c.value));
            EXPECT_EQ(preferences.value(key), c.value);
        }
        {
            QSettings settings(reference, QSettings::IniFormat);
            settings.setValue(key, c.value);
        }
        QFile a(mine);
        QFile b(reference);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());
        const Preferences reread(mine);
        EXPECT_EQ(reread.value(key), QSettings(reference, QSettings::IniFormat).value(key));
    }
}

TEST_F(PreferencesTest, OneWriterForEveryKeyRemovalsAndRefusals)
{
    writeRaw("[General]\nrefreshInterval=4\n[Updater]\nskippedVersion=1.2\nlaunchedBefore=true\n");
    Preferences preferences(path());
    EXPECT_EQ(preferences.value(QStringLiteral("Updater/skippedVersion")), QStringLiteral("1.2"));
    QSignalSpy interval(&preferences, &Preferences::refreshIntervalChanged);
    QSignalSpy hosts(&preferences, &Preferences::recentHostsChanged);

    // Types the writer does not carry are refused and change nothing.
    EXPECT_FALSE(preferences.setValue(QStringLiteral("refreshInterval"), QByteArray("\x01")));
    EXPECT_EQ(preferences.storedRefreshInterval(), 4.0);

    // The typed properties follow their keys, whichever call set them.
    EXPECT_TRUE(preferences.setValue(QStringLiteral("refreshInterval"), 7.5));
    EXPECT_EQ(preferences.refreshInterval(), 7.5);
    EXPECT_TRUE(
        preferences.setValue(QStringLiteral("recentHosts"), QStringList{QStringLiteral("h")}));
    EXPECT_EQ(preferences.recentHosts(), QStringList{QStringLiteral("h")});
    EXPECT_EQ(interval.count(), 1);
    EXPECT_EQ(hosts.count(), 1);

    // Interleaved with the typed setters, in order: the last write of a key wins.
    preferences.setValue(QStringLiteral("Updater/skippedVersion"), QStringLiteral("1.3"));
    preferences.setRefreshInterval(9);
    preferences.setValue(QStringLiteral("Updater/launchedBefore"), QVariant());
    preferences.setValue(QStringLiteral("Updater/skippedVersion"), QStringLiteral("1.4"));
    EXPECT_FALSE(preferences.value(QStringLiteral("Updater/launchedBefore")).isValid());
    preferences.sync();

    const QSettings file(path(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("Updater/skippedVersion")), QStringLiteral("1.4"));
    EXPECT_FALSE(file.contains(QStringLiteral("Updater/launchedBefore")));
    EXPECT_EQ(file.value(QStringLiteral("refreshInterval")).toDouble(), 9.0);
    EXPECT_EQ(file.value(QStringLiteral("recentHosts")).toString(), QStringLiteral("h"));
}

TEST_F(PreferencesTest, DefaultFileFollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const QString file = Preferences::defaultFilePath();
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(file, dir.path() + QStringLiteral("/wharvel/wharvel.ini"));
}

// Files in the settings file's place that would hold the start-up: a FIFO blocks QSettings
// for good, a huge file takes memory many times its size, a folder is no settings file.
TEST_F(PreferencesTest, AFileThatCouldHurtTheStartUpIsMovedAsideAndTheDefaultsApply)
{
    const QByteArray hugeText =
        "[General]\nrefreshInterval=10\n" +
        QByteArray("recentHosts=x\n").repeated(Preferences::maximumFileBytes / 10);
    const struct
    {
        const char* name;
        std::function<void()> make;
        const char* reason;
        bool (*kept)(const QFileInfo&); // what the moved-aside path still is
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0); },
         "it is not a regular file",
         [](const QFileInfo& aside) { return aside.exists() && !aside.isFile(); }},
        {"huge file", [&] { writeRaw(hugeText); }, "larger than 1024 KiB",
         [](const QFileInfo& aside) { return aside.isFile(); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path())); }, "it is not a regular file",
         [](const QFileInfo& aside) { return aside.isDir(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QDir folder(dir.filePath(QStringLiteral("sub")));
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        c.make();

        Preferences preferences(path());
        EXPECT_FALSE(preferences.storedRefreshInterval());
        EXPECT_TRUE(preferences.recentHosts().isEmpty());
        const QStringList aside = folder.entryList({QStringLiteral("wharvel.ini.bad-*")},
                                                   QDir::AllEntries | QDir::System);
        ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
        EXPECT_TRUE(c.kept(QFileInfo(folder.filePath(aside[0]))));
        EXPECT_FALSE(QFileInfo::exists(path()));
        const QString notice = preferences.notice();
        EXPECT_TRUE(notice.contains(QLatin1String(c.reason))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(folder.filePath(aside[0]))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(u"default settings")) << notice.toStdString();

        // Said once; changes go to a new, ordinary file.
        EXPECT_EQ(preferences.takeNotice(), notice);
        EXPECT_TRUE(preferences.notice().isEmpty());
        preferences.setRefreshInterval(2);
        preferences.sync();
        EXPECT_TRUE(QFileInfo(path()).isFile());
        EXPECT_EQ(Preferences(path()).storedRefreshInterval(), 2.0);
    }
}

// Where the file cannot be moved aside, nothing is ever written to it: the writer would
// block on the FIFO just as the reader would have.
TEST_F(PreferencesTest, AFileThatCannotBeMovedAsideIsLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    ReadOnlyPath readOnly(dir.filePath(QStringLiteral("sub")).toStdString());
    if (!readOnly.isReadOnly())
        GTEST_SKIP() << "cannot make a folder read-only here";
    Preferences preferences(path());
    EXPECT_TRUE(preferences.notice().contains(u"could not be moved aside"))
        << preferences.notice().toStdString();
    EXPECT_TRUE(preferences.notice().contains(u"will not be saved"));
    QSignalSpy notices(&preferences, &Preferences::noticeChanged);
    preferences.setRefreshInterval(2);
    preferences.sync();                                  // returns: nothing touched the FIFO
    EXPECT_EQ(preferences.storedRefreshInterval(), 2.0); // kept for this run
    pumpEvents();
    EXPECT_EQ(notices.size(), 0);
    EXPECT_FALSE(QFileInfo(path()).isFile());
}

TEST_F(PreferencesTest, AReadOnlyFileOrFolderIsSaidOnce)
{
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        // A folder of its own each time: QSettings keeps what it read (and what it failed to
        // write) per path.
        const QString subfolder = dir.filePath(QLatin1String(folder ? "folder" : "file"));
        ASSERT_TRUE(QDir().mkpath(subfolder));
        const QString file = subfolder + QStringLiteral("/wharvel.ini");
        {
            QFile raw(file);
            ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
            raw.write("[General]\nrefreshInterval=10\n");
        }
        const QString readOnlyPath = folder ? subfolder : file;
        ReadOnlyPath readOnly(readOnlyPath.toStdString());
        if (!readOnly.isReadOnly())
            GTEST_SKIP() << "cannot make a path read-only here";

        Preferences preferences(file);
        EXPECT_EQ(preferences.storedRefreshInterval(), 10.0); // still read
        EXPECT_EQ(preferences.notice(),
                  QStringLiteral("Changes to the settings cannot be saved: %1 is read-only.")
                      .arg(readOnlyPath));
        preferences.takeNotice();
        QSignalSpy notices(&preferences, &Preferences::noticeChanged);
        preferences.setRefreshInterval(2);
        preferences.setRefreshInterval(4);
        preferences.sync();
        pumpEvents();
        EXPECT_EQ(notices.size(), 0);
        EXPECT_TRUE(preferences.notice().isEmpty());
        EXPECT_EQ(preferences.storedRefreshInterval(), 4.0); // kept for this run
    }
}

// The file may change under a running application; a write that fails is said once, and a
// FIFO put in the file's place never blocks the writer.
TEST_F(PreferencesTest, AWriteThatFailsLaterIsSaidOnce)
{
    writeRaw("[General]\nrefreshInterval=10\n");
    Preferences preferences(path());
    EXPECT_TRUE(preferences.notice().isEmpty());
    QSignalSpy notices(&preferences, &Preferences::noticeChanged);

    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    preferences.setRefreshInterval(2);
    preferences.setRefreshInterval(4);
    preferences.sync();
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(preferences.takeNotice(),
              QStringLiteral("Changes to the settings could not be saved to %1.").arg(path()));
    preferences.setRefreshInterval(5);
    preferences.sync();
    pumpEvents();
    EXPECT_EQ(notices.size(), 1);
}

} // namespace
} // namespace wharvel::test
