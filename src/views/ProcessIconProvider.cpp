#include "views/ProcessIconProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QSvgRenderer>
#include <mutex>
#include <tuple>
#include <vector>

#include "views/DesktopEntryIndex.h"
#include "views/Icons.h"
#include "views/SerialWorker.h"

namespace wharvel {

// State the worker thread builds once and keeps: the desktop entry index and the icon
// folders of the themes. Only the worker touches it after construction.
struct IconLookupShared
{
    QStringList themeSearchPaths;
    QStringList themes;
    std::once_flag once;
    std::unique_ptr<DesktopEntryIndex> index;
    QStringList iconDirs; // folders that may hold "<name>.svg" or "<name>.png", best first

    void build()
    {
        index = std::make_unique<DesktopEntryIndex>(DesktopEntryIndex::standardDataDirs());
        for (const QString& theme : themes) {
            for (const QString& base : themeSearchPaths) {
                const QString root = QDir(base).filePath(theme);
                const QString indexFile = QDir(root).filePath(QStringLiteral("index.theme"));
                if (!QFileInfo::exists(indexFile))
                    continue;
                QSettings themeIndex(indexFile, QSettings::IniFormat);
                QStringList dirs =
                    themeIndex.value(QStringLiteral("Icon Theme/Directories")).toStringList();
                // Prefer scalable and large folders: the icon is drawn at 40 points.
                std::stable_sort(dirs.begin(), dirs.end(), [](const QString& a, const QString& b) {
                    auto rank = [](const QString& d) {
                        if (d.contains(QLatin1String("scalable")))
                            return 0;
                        if (d.contains(QLatin1String("48")) || d.contains(QLatin1String("64")))
                            return 1;
                        return 2;
                    };
                    return rank(a) < rank(b);
                });
                for (const QString& d : dirs) {
                    if (d.contains(QLatin1String("apps")) || d.contains(QLatin1String("mimetypes")))
                        iconDirs << QDir(root).filePath(d);
                }
            }
        }
        iconDirs << QStringLiteral("/usr/share/pixmaps");
    }

    QString iconFile(const QString& icon) const
    {
        if (icon.startsWith(QLatin1Char('/')))
            return QFileInfo(icon).isFile() ? icon : QString();
        for (const QString& dir : iconDirs) {
            for (const char* ext : {".svg", ".png"}) {
                const QString file = dir + QLatin1Char('/') + icon + QLatin1String(ext);
                if (QFileInfo(file).isFile())
                    return file;
            }
        }
        return {};
    }
};

namespace {

constexpr int iconPixels = 80; // 40 points at a device pixel ratio of 2

struct IconLookup
{
    QImage image;
    QString themeName;
};

QImage render(const QString& file)
{
    QImage image(iconPixels, iconPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (file.endsWith(QLatin1String(".svg")) || file.endsWith(QLatin1String(".svgz"))) {
        QSvgRenderer renderer(file);
        if (!renderer.isValid())
            return {};
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, iconPixels, iconPixels));
        return image;
    }
    QImageReader reader(file);
    QImage source = reader.read();
    if (source.isNull())
        return {};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, iconPixels, iconPixels), source);
    return image;
}

IconLookup lookUp(const std::shared_ptr<IconLookupShared>& shared, const QString& path)
{
    std::call_once(shared->once, [&] { shared->build(); });
    IconLookup out;
    const auto app = shared->index->find(path);
    if (!app || app->icon.isEmpty())
        return out;
    out.themeName = app->icon;
    if (const QString file = shared->iconFile(app->icon); !file.isEmpty())
        out.image = render(file);
    return out;
}

} // namespace

ProcessIconProvider& ProcessIconProvider::instance()
{
    // Deliberately never destroyed: worker threads may still be running at exit.
    static auto* provider = new ProcessIconProvider;
    return *provider;
}

// Results of the worker, handed to the GUI thread under a standard mutex.
struct ProcessIconProvider::Mailbox
{
    std::mutex mutex;
    std::vector<std::pair<QString, IconLookup>> icons;
    std::vector<std::tuple<int, QString, QString>> applicationIds;
};

ProcessIconProvider::ProcessIconProvider()
    : m_mailbox(std::make_shared<Mailbox>()), m_worker(std::make_unique<SerialWorker>()),
      m_shared(std::make_shared<IconLookupShared>()), m_cache(100)
{
    m_shared->themeSearchPaths = QIcon::themeSearchPaths();
    m_shared->themes = {QIcon::themeName(), QStringLiteral("hicolor")};
    m_shared->themes.removeAll(QString());
    m_shared->themes.removeDuplicates();
}

ProcessIconProvider::~ProcessIconProvider() = default;

QIcon ProcessIconProvider::icon(const QString& path)
{
    if (const QIcon* cached = m_cache.object(path))
        return *cached;
    if (!m_inFlight.contains(path) && !path.isEmpty()) {
        m_inFlight.insert(path);
        ++m_lookups;
        m_worker->post([shared = m_shared, mailbox = m_mailbox, path, target = this] {
            IconLookup found = lookUp(shared, path);
            std::lock_guard lock(mailbox->mutex);
            mailbox->icons.emplace_back(path, std::move(found));
            // The provider lives until the process ends.
            QMetaObject::invokeMethod(target, "takeResults", Qt::QueuedConnection);
        });
    }
    // Looked up once: item views ask for every visible row on every repaint.
    static const QIcon placeholder = symbolIcon(Symbol::application);
    return placeholder;
}

void ProcessIconProvider::requestApplicationId(int pid, const QString& path)
{
    m_worker->post([shared = m_shared, mailbox = m_mailbox, pid, path, target = this] {
        QString id;
        if (auto sandboxed = sandboxAppId(pid)) {
            id = *sandboxed;
        } else if (!path.isEmpty()) {
            std::call_once(shared->once, [&] { shared->build(); });
            if (const auto app = shared->index->find(path))
                id = app->id;
        }
        if (id.isEmpty())
            return;
        std::lock_guard lock(mailbox->mutex);
        mailbox->applicationIds.emplace_back(pid, path, id);
        QMetaObject::invokeMethod(target, "takeResults", Qt::QueuedConnection);
    });
}

void ProcessIconProvider::takeResults()
{
    std::vector<std::pair<QString, IconLookup>> icons;
    std::vector<std::tuple<int, QString, QString>> ids;
    {
        std::lock_guard lock(m_mailbox->mutex);
        icons.swap(m_mailbox->icons);
        ids.swap(m_mailbox->applicationIds);
    }
    for (const auto& [path, found] : icons) {
        m_inFlight.remove(path);
        QIcon icon;
        if (!found.image.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(found.image);
            pixmap.setDevicePixelRatio(2.0);
            icon = QIcon(pixmap);
        } else if (!found.themeName.isEmpty() && QIcon::hasThemeIcon(found.themeName)) {
            icon = QIcon::fromTheme(found.themeName);
        } else {
            icon = symbolIcon(Symbol::application);
        }
        m_cache.insert(path, new QIcon(icon));
        Q_EMIT iconLoaded(path);
    }
    for (const auto& [pid, path, id] : ids)
        Q_EMIT applicationIdFound(pid, path, id);
}

} // namespace wharvel
