// SPDX-License-Identifier: GPL-3.0-or-later
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "UpdaterTestSupport.h"
#include "updates/CheckForUpdatesViewModel.h"
#include "updates/UpdateSettingsViewModel.h"
#include "updates/Updater.h"

namespace wharvel {
namespace {

using test::waitUntil;

class UpdaterViewModelsTest : public test::UpToDateFeedTest
{};

TEST_F(UpdaterViewModelsTest, ViewModelDeliversTheInitialValueFirstThenEachChange)
{
    auto updater = makeUpdater();
    CheckForUpdatesViewModel viewModel(*updater);
    QSignalSpy spy(&viewModel, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
    updater->checkForUpdates(); // true at creation, then false, then true again
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 2; }));
    releaseFeed();
    ASSERT_TRUE(waitUntil([&] { return m_log.upToDate == 1; }));
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 3; }));
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());
    EXPECT_TRUE(spy[2][0].toBool());
    EXPECT_TRUE(viewModel.canCheckForUpdates());
}

TEST_F(UpdaterViewModelsTest, SettingsViewModelWritesEveryAssignmentAndNotifiesOnlyChanges)
{
    auto updater = makeUpdater();
    updater->setAutomaticallyChecksForUpdates(true);
    updater->setAutomaticallyDownloadsUpdates(true);
    UpdateSettingsViewModel settings(*updater);
    EXPECT_TRUE(settings.automaticallyChecksForUpdates());
    EXPECT_TRUE(settings.automaticallyDownloadsUpdates());
    QSignalSpy checks(&settings, &UpdateSettingsViewModel::automaticallyChecksForUpdatesChanged);
    QSignalSpy downloads(&settings, &UpdateSettingsViewModel::automaticallyDownloadsUpdatesChanged);

    // The view model does not watch the updater; assigning the value it already holds
    // still reaches the updater, and tells nobody.
    updater->setAutomaticallyChecksForUpdates(false);
    updater->setAutomaticallyDownloadsUpdates(false);
    settings.setAutomaticallyChecksForUpdates(true);
    settings.setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
    EXPECT_EQ(checks.size(), 0);
    EXPECT_EQ(downloads.size(), 0);

    // The two flags are independent.
    settings.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_TRUE(updater->automaticallyDownloadsUpdates());
    EXPECT_FALSE(updater->nextCheckDelay()); // the updater no longer checks by itself
    ASSERT_EQ(checks.size(), 1);
    EXPECT_FALSE(checks[0][0].toBool());
    EXPECT_EQ(downloads.size(), 0);
}

} // namespace
} // namespace wharvel
