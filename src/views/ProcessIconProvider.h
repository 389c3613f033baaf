#pragma once

#include <QCache>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

namespace wharvel {

class DesktopEntryIndex;

// The application icons of executables, looked up in the XDG desktop entries and the
// icon theme on a worker thread and kept in one process-wide cache (100 entries). Used by
// the table, the grouped view and the inspector. GUI thread only.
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

    // Background look-ups started so far, for tests.
    int lookupCount() const { return m_lookups; }

Q_SIGNALS:
    void iconLoaded(const QString& path);
    void applicationIdFound(int pid, const QString& path, const QString& id);

private:
    ProcessIconProvider();
    ~ProcessIconProvider() override;
    Q_INVOKABLE void takeResults();

    struct Mailbox;
    std::shared_ptr<Mailbox> m_mailbox;
    // One worker: look-ups are cheap once the index exists, and the index is built once.
    std::unique_ptr<class SerialWorker> m_worker;
    std::shared_ptr<struct IconLookupShared> m_shared;
    QCache<QString, QIcon> m_cache;
    QSet<QString> m_inFlight;
    int m_lookups = 0;
};

} // namespace wharvel
