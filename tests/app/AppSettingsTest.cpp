// SPDX-License-Identifier: GPL-3.0-or-later
// The application started on whatever it finds in place of its settings file: it must come
// up, with its defaults where the file could not be used, and say once what happened.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/MainWindow.h"
#include "app/WharvelApp.h"
#include "concurrency/BackgroundExecutor.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"
#include "services/RemoteScanner.h"
#include "settings/Preferences.h"
#include "support/QtWait.h"
#include "support/ReadOnlyPath.h"
#include "viewmodels/LocalPortsViewModel.h"

namespace wharvel::test {
namespace {

using namespace std::chrono_literals;

AppServices services()
{
    return systemServices();
}

// The settings notices on screen.
QList<QMessageBox*> shownNotices()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->objectName() == u"settingsNotice" && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

class AppSettingsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override
    {
        for (QMessageBox* box : shownNotices())
            box->close();
        m_windows.clear();
        m_app.reset();
        backgroundExecutor().waitForIdle();
        QCoreApplication::processEvents();
    }

    QString path() const { return m_dir.filePath(QStringLiteral("wharvel.ini")); }

    void writeFile(const QByteArray& text)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }

    // Starts the application the way main() does and shows a first window.
    void start()
    {
        m_preferences = std::make_shared<Preferences>(path());
        m_app = std::make_unique<WharvelApp>(services(), m_preferences);
        showWindow();
    }
    void showWindow()
    {
        m_windows.emplace_back(m_app->newWindow());
        m_windows.back()->show();
        ASSERT_TRUE(waitUntil([&] { return m_app->context().localPorts->isTimerActive(); }));
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Preferences> m_preferences;
    std::unique_ptr<WharvelApp> m_app;
    std::vector<std::unique_ptr<MainWindow>> m_windows;
};

TEST_F(AppSettingsTest, StartsWithDefaultsWhateverIsInPlaceOfTheSettingsFile)
{
    const struct
    {
        const char* name;
        std::function<void()> make;
        std::chrono::milliseconds period; // the refresh timer's
        const char* notice;               // part of the one notice; "" for none
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0); }, 3s,
         "it is not a regular file"},
        {"a huge file",
         [&] {
             writeFile("[General]\nrefreshInterval=10\n" +
                       QByteArray("recentHosts=x\n").repeated(300'000));
         },
         3s, "larger than 1024 KiB"},
        // Read, but never a refresh every microsecond.
        {"a tiny interval", [&] { writeFile("[General]\nrefreshInterval=0.000001\n"); }, 500ms, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        for (const QString& name :
             QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            QFile::remove(m_dir.filePath(name));
        c.make();

        start();
        EXPECT_EQ(m_app->context().localPorts->refreshTimerInterval(), c.period);
        if (*c.notice == '\0') {
            ASSERT_TRUE(deliverPostedEvents()); // a window's notice comes through the event loop
            EXPECT_TRUE(shownNotices().isEmpty());
            continue;
        }
        EXPECT_TRUE(m_preferences->recentHosts().isEmpty());
        ASSERT_TRUE(waitUntil([] { return !shownNotices().isEmpty(); }));
        const QList<QMessageBox*> boxes = shownNotices();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0]->text().contains(QLatin1String(c.notice)))
            << boxes[0]->text().toStdString();
        EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);
        EXPECT_EQ(boxes[0]->parentWidget(), m_windows.front().get());

        // Once: a second window does not show it again.
        showWindow();
        ASSERT_TRUE(deliverPostedEvents());
        EXPECT_EQ(shownNotices().size(), 1);
    }
}

TEST_F(AppSettingsTest, AReadOnlySettingsFileIsSaidOnce)
{
    writeFile("[General]\nrefreshInterval=10\n");
    ReadOnlyPath readOnly(path().toStdString());
    if (!readOnly.isReadOnly())
        GTEST_SKIP() << "cannot make a file read-only here";
    start();
    EXPECT_EQ(m_app->context().localPorts->refreshTimerInterval(), 10s); // still read
    ASSERT_TRUE(waitUntil([] { return !shownNotices().isEmpty(); }));
    ASSERT_EQ(shownNotices().size(), 1);
    EXPECT_EQ(
        shownNotices()[0]->text(),
        QStringLiteral("Changes to the settings cannot be saved: %1 is read-only.").arg(path()));

    // Changes work for this run, and are not announced again when they cannot be saved.
    m_preferences->setRefreshInterval(5);
    m_preferences->sync();
    showWindow();
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_EQ(shownNotices().size(), 1);
    EXPECT_EQ(m_app->context().localPorts->refreshTimerInterval(), 5s);
}

} // namespace
} // namespace wharvel::test
