#include "viewmodels/Preferences.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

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

} // namespace
} // namespace wharvel::test
