// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application with GoogleMock services and one real main window on the offscreen
// platform: what the screen tests drive.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <vector>

#include <gmock/gmock.h>

#include "app/MainWindow.h"
#include "app/WharvelApp.h"
#include "settings/Preferences.h"
#include "support/FakeServices.h"
#include "support/QtWait.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "viewmodels/RemoteScanViewModel.h"
#include "views/LocalPortsView.h"
#include "views/PortTableModel.h"
#include "views/PortTableView.h"
#include "views/ScreenParts.h"

namespace wharvel::test {

class ScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        scanner = std::make_shared<::testing::NiceMock<test::MockPortScanner>>();
        manager = std::make_shared<::testing::NiceMock<test::MockProcessManager>>();
        reader = std::make_shared<::testing::NiceMock<test::MockProcessReader>>();
        remote = std::make_shared<::testing::NiceMock<test::MockRemoteScanner>>();
        ON_CALL(*scanner, scanLocalPorts()).WillByDefault([this]() -> PortScanOutcome {
            std::lock_guard lock(m_mutex);
            if (m_scanFails)
                return unexpected(PortScanError::failedToListPIDs);
            return m_ports;
        });
        ON_CALL(*manager, stats(::testing::_))
            .WillByDefault(::testing::Return(ProcessStats{4 << 20, 1'000'000, 1.7e9}));
        ON_CALL(*manager, quit(::testing::_, ::testing::_, ::testing::_))
            .WillByDefault(::testing::Return(ProcessKillResult::terminated));
        ON_CALL(*manager, forceQuit(::testing::_, ::testing::_, ::testing::_))
            .WillByDefault(::testing::Return(ProcessKillResult::terminated));
        // Every pid names the process the fake scan lists for it, started at fakeStartTime.
        ON_CALL(*reader, readProcess(::testing::_)).WillByDefault([this](pid_t pid) {
            std::lock_guard lock(m_mutex);
            for (const PortInfo& port : m_ports) {
                if (port.process && port.process->id == pid)
                    return std::optional(test::fakeRunningProcess(pid, port.process->name));
            }
            return std::optional(test::fakeRunningProcess(pid, "unlisted"));
        });
    }

    void TearDown() override
    {
        m_window.reset();
        m_app.reset();
    }

    std::shared_ptr<Preferences> preferences()
    {
        if (!m_preferences)
            m_preferences =
                std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("wharvel.ini")));
        return m_preferences;
    }

    // Builds the application and one shown main window (which starts the refresh timer).
    MainWindow& window()
    {
        if (!m_window) {
            AppServices services;
            services.portScanner = scanner;
            services.processManager = manager;
            services.processReader = reader;
            services.statsReader = manager;
            services.remoteScanner = remote;
            services.makeHostnameResolver = [] {
                auto r = std::make_shared<::testing::NiceMock<test::MockHostnameResolver>>();
                ON_CALL(*r, resolve(::testing::_)).WillByDefault(::testing::Return(std::nullopt));
                return r;
            };
            m_app = std::make_unique<WharvelApp>(services, preferences());
            m_window.reset(m_app->newWindow());
            m_window->setAttribute(Qt::WA_DeleteOnClose, false);
            m_window->show();
            EXPECT_TRUE(waitUntil([&] { return vm()->isTimerActive() && !vm()->isRefreshing(); }));
        }
        return *m_window;
    }

    // Closes the window as the user would and ends the application, then lets the next
    // window() start afresh from the same settings file.
    void restart()
    {
        if (m_window)
            m_window->close();
        m_window.reset();
        m_app.reset();
        m_preferences.reset();
    }

    WharvelApp& app() { return *m_app; }
    LocalPortsViewModel* vm() { return m_app->context().localPorts; }
    RemoteScanViewModel* remoteVM() { return m_app->context().remoteScan; }
    LocalPortsView* screen() { return window().localPortsView(); }

    void setScan(std::vector<PortInfo> ports, bool fails = false)
    {
        std::lock_guard lock(m_mutex);
        m_ports = std::move(ports);
        m_scanFails = fails;
    }

    // Runs one refresh with the current fake scan and waits for its lists.
    void refreshNow()
    {
        window();
        QSignalSpy finished(vm(), &LocalPortsViewModel::refreshFinished);
        vm()->refresh();
        ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard lock(m_mutex);
            return m_scanFails || vm()->filteredPorts() == vm()->ports();
        }));
        if (LocalPortsView* s = window().localPortsView()) {
            ASSERT_TRUE(waitUntil([&] { return !test::tableView(s)->model()->isUpdating(); }));
        }
    }

    void selectRow(const PortInfo& port)
    {
        test::tableView(screen())->setSelectedId(QString::fromStdString(port.id()));
    }

    std::shared_ptr<::testing::NiceMock<test::MockPortScanner>> scanner;
    std::shared_ptr<::testing::NiceMock<test::MockProcessManager>> manager;
    std::shared_ptr<::testing::NiceMock<test::MockProcessReader>> reader;
    std::shared_ptr<::testing::NiceMock<test::MockRemoteScanner>> remote;

private:
    QTemporaryDir m_dir;
    std::mutex m_mutex;
    std::vector<PortInfo> m_ports;
    bool m_scanFails = false;
    std::shared_ptr<Preferences> m_preferences;
    std::unique_ptr<WharvelApp> m_app;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace wharvel::test
