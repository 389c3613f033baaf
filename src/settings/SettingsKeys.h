// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace wharvel {

// Every key of the preferences file, in one place, so a newcomer finds what the window keeps
// and no two parts of it can spell one key two ways. The strings are what files written by
// earlier versions hold: changing one forgets the user's setting. Read and write them through
// Preferences (typed reads in settings/StoredValue.h).
struct SettingsKeys
{
    // --- The settings window ---
    // Seconds between two refreshes of the socket list (a number).
    static QString refreshInterval() { return QStringLiteral("refreshInterval"); }
    // "System", "Light" or "Dark".
    static QString appearance() { return QStringLiteral("Window/appearance"); }
    // Whether new and closed rows are tinted for a moment (a flag).
    static QString highlightChanges() { return QStringLiteral("LocalPorts/highlightChanges"); }

    // --- The main window (binary states, base64 text) ---
    static QString windowGeometry() { return QStringLiteral("Window/geometry"); }
    static QString windowState() { return QStringLiteral("Window/state"); }
    static QString sidebarSplitter() { return QStringLiteral("Window/sidebar"); }

    // --- The Local Ports screen ---
    static QString groupedView() { return QStringLiteral("LocalPorts/groupedView"); }
    static QString groupsByService() { return QStringLiteral("LocalPorts/groupsByService"); }
    static QString showInspector() { return QStringLiteral("LocalPorts/showInspector"); }
    // The table's column widths, order and hidden columns (binary state).
    static QString tableColumns() { return QStringLiteral("LocalPorts/columns"); }
    // The split between the table and the inspector (binary state).
    static QString inspectorSplitter() { return QStringLiteral("LocalPorts/splitter"); }

    // --- The Remote Scan screen ---
    // The hosts scanned last, newest first (a list).
    static QString recentHosts() { return QStringLiteral("recentHosts"); }
    static QString showAdvancedOptions()
    {
        return QStringLiteral("RemoteScan/showAdvancedOptions");
    }
    static QString portRangeStart() { return QStringLiteral("RemoteScan/portRangeStart"); }
    static QString portRangeEnd() { return QStringLiteral("RemoteScan/portRangeEnd"); }
    // Seconds a probe waits for an answer.
    static QString scanTimeout() { return QStringLiteral("RemoteScan/timeout"); }
    static QString maxConcurrent() { return QStringLiteral("RemoteScan/maxConcurrent"); }

    // --- The updater ---
    static QString automaticallyChecksForUpdates()
    {
        return QStringLiteral("Updater/automaticallyChecksForUpdates");
    }
    static QString automaticallyDownloadsUpdates()
    {
        return QStringLiteral("Updater/automaticallyDownloadsUpdates");
    }
    static QString lastUpdateCheckTime() { return QStringLiteral("Updater/lastUpdateCheckTime"); }
    static QString skippedVersion() { return QStringLiteral("Updater/skippedVersion"); }
    // Whether the updater has run before (it asks about automatic checks on the second run).
    static QString launchedBefore() { return QStringLiteral("Updater/launchedBefore"); }
};

} // namespace wharvel
