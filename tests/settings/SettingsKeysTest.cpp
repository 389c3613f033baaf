// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsKeys.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace wharvel {
namespace {

// The keys as preferences files written by earlier versions hold them. A key spelled anew
// here would silently forget what users chose, so each is written out in full.
TEST(SettingsKeys, KeepTheSpellingStoredFilesHold)
{
    const struct
    {
        QString key;
        const char* stored;
    } cases[] = {
        {SettingsKeys::refreshInterval(), "refreshInterval"},
        {SettingsKeys::appearance(), "Window/appearance"},
        {SettingsKeys::highlightChanges(), "LocalPorts/highlightChanges"},
        {SettingsKeys::windowGeometry(), "Window/geometry"},
        {SettingsKeys::windowState(), "Window/state"},
        {SettingsKeys::sidebarSplitter(), "Window/sidebar"},
        {SettingsKeys::groupedView(), "LocalPorts/groupedView"},
        {SettingsKeys::groupsByService(), "LocalPorts/groupsByService"},
        {SettingsKeys::showInspector(), "LocalPorts/showInspector"},
        {SettingsKeys::tableColumns(), "LocalPorts/columns"},
        {SettingsKeys::inspectorSplitter(), "LocalPorts/splitter"},
        {SettingsKeys::recentHosts(), "recentHosts"},
        {SettingsKeys::showAdvancedOptions(), "RemoteScan/showAdvancedOptions"},
        {SettingsKeys::portRangeStart(), "RemoteScan/portRangeStart"},
        {SettingsKeys::portRangeEnd(), "RemoteScan/portRangeEnd"},
        {SettingsKeys::scanTimeout(), "RemoteScan/timeout"},
        {SettingsKeys::maxConcurrent(), "RemoteScan/maxConcurrent"},
        {SettingsKeys::automaticallyChecksForUpdates(), "Updater/automaticallyChecksForUpdates"},
        {SettingsKeys::automaticallyDownloadsUpdates(), "Updater/automaticallyDownloadsUpdates"},
        {SettingsKeys::lastUpdateCheckTime(), "Updater/lastUpdateCheckTime"},
        {SettingsKeys::skippedVersion(), "Updater/skippedVersion"},
        {SettingsKeys::launchedBefore(), "Updater/launchedBefore"},
    };
    QSet<QString> seen;
    for (const auto& c : cases) {
        EXPECT_EQ(c.key, QString::fromLatin1(c.stored));
        EXPECT_FALSE(seen.contains(c.key)) << c.stored << " names two settings";
        seen.insert(c.key);
    }
}

} // namespace
} // namespace wharvel
