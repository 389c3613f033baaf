// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCache>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wharvel {

class Executor;

// The application icons of executables, kept in one process-wide cache (100 entries) and
// used by the table, the grouped view and the inspector. A worker thread finds the icon of an
// executable in the XDG desktop entries; the icon theme then resolves that name on the GUI
// thread, as for every other icon, so the theme's own folders, sizes and inherited themes
// decide which file is drawn. GUI thread only.
class ProcessIconProvider final : public QObject
{
    Q_OBJECT

public:
    static ProcessIconProvider& instance();

    // The cached icon of the executable, or the generic application symbol while it loads;
    // the first call for a path starts one background lookup and iconLoaded() follows.
    QIcon icon(const QString& path);
    bool hasIcon(const QString& path) const { return m_cache.contains(path); }

    // Looks up the application id of a process (sandbox id or desktop file id) in the
    // background; applicationIdFound() follows when there is one.
    void requestApplicationId(int pid, const QString& path);

    // The sandboxed application id of a process (Flatpak or Snap), when it runs in one. Views
    // read no /proc themselves: the application gives the process reader's answer here at
    // start-up. Called on the provider's worker, so it must be thread-safe. Without one, only
    // desktop entries name applications.
    using SandboxAppIdLookup = std::function<std::optional<std::string>(int pid)>;
    void setSandboxAppIdLookup(SandboxAppIdLookup lookup);

    // Background look-ups started so far, for tests.
    int lookupCount() const { return m_lookups; }

Q_SIGNALS:
    void iconLoaded(const QString& path);
    void applicationIdFound(int pid, const QString& path, const QString& id);

private:
    ProcessIconProvider();
    ~ProcessIconProvider() override;

    // One worker: look-ups are cheap once the index exists, and the index is built once.
    std::unique_ptr<Executor> m_worker;
    std::shared_ptr<struct DesktopEntries> m_entries;
    SandboxAppIdLookup m_sandboxAppId;
    QCache<QString, QIcon> m_cache;
    QSet<QString> m_inFlight;
    int m_lookups = 0;
};

} // namespace wharvel
