// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ProcessIconProvider.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <mutex>

#include "concurrency/Executor.h"
#include "concurrency/GuiThread.h"
#include "views/DesktopEntryIndex.h"
#include "views/Icons.h"

namespace wharvel {

// The desktop entry index, built by the worker on its first look-up and only touched there.
struct DesktopEntries
{
    std::once_flag once;
    std::unique_ptr<DesktopEntryIndex> index;

    const DesktopEntryIndex& get()
    {
        std::call_once(once, [this] {
            index = std::make_unique<DesktopEntryIndex>(DesktopEntryIndex::standardDataDirs());
        });
        return *index;
    }
};

namespace {

constexpr int iconPixels = 80; // 40 points at a device pixel ratio of 2

// What the worker found for an executable: the theme icon name of its desktop entry, or,
// when the entry names an image file instead, that image already drawn.
struct IconLookup
{
    QString themeName;
    QImage image;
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

IconLookup lookUp(DesktopEntries& entries, const QString& path)
{
    IconLookup out;
    const auto app = entries.get().find(path);
    if (!app || app->icon.isEmpty())
        return out;
    // An absolute path is a file of its own, outside any theme: it is read here, off the
    // GUI thread. A name is left to the icon theme.
    if (app->icon.startsWith(QLatin1Char('/')))
        out.image = render(app->icon);
    else
        out.themeName = app->icon;
    return out;
}

} // namespace

ProcessIconProvider& ProcessIconProvider::instance()
{
    // Deliberately never destroyed: its worker may still be running at exit.
    static auto* provider = new ProcessIconProvider;
    return *provider;
}

ProcessIconProvider::ProcessIconProvider()
    : m_worker(std::make_unique<Executor>(1, "wharvel-icons")),
      m_entries(std::make_shared<DesktopEntries>()), m_cache(100)
{}

ProcessIconProvider::~ProcessIconProvider() = default;

QIcon ProcessIconProvider::icon(const QString& path)
{
    if (const QIcon* cached = m_cache.object(path))
        return *cached;
    if (!m_inFlight.contains(path) && !path.isEmpty()) {
        m_inFlight.insert(path);
        ++m_lookups;
        runThenApply(
            *m_worker, this, [entries = m_entries, path] { return lookUp(*entries, path); },
            [this, path](IconLookup found) {
                m_inFlight.remove(path);
                QIcon icon;
                if (!found.image.isNull()) {
                    QPixmap pixmap = QPixmap::fromImage(found.image);
                    pixmap.setDevicePixelRatio(2.0);
                    icon = QIcon(pixmap);
                } else if (!found.themeName.isEmpty() && QIcon::hasThemeIcon(found.themeName)) {
                    // The theme picks the folder and size when the icon is drawn.
                    icon = QIcon::fromTheme(found.themeName);
                } else {
                    icon = symbolIcon(Symbol::application);
                }
                m_cache.insert(path, new QIcon(icon));
                Q_EMIT iconLoaded(path);
            });
    }
    // Looked up once: item views ask for every visible row on every repaint.
    static const QIcon placeholder = symbolIcon(Symbol::application);
    return placeholder;
}

void ProcessIconProvider::setSandboxAppIdLookup(SandboxAppIdLookup lookup)
{
    m_sandboxAppId = std::move(lookup);
}

void ProcessIconProvider::requestApplicationId(int pid, const QString& path)
{
    runThenApply(
        *m_worker, this,
        [entries = m_entries, sandboxAppId = m_sandboxAppId, pid, path] {
            if (sandboxAppId) {
                if (const std::optional<std::string> sandboxed = sandboxAppId(pid))
                    return QString::fromStdString(*sandboxed);
            }
            if (!path.isEmpty()) {
                if (const auto app = entries->get().find(path))
                    return app->id;
            }
            return QString();
        },
        [this, pid, path](const QString& id) {
            if (!id.isEmpty())
                Q_EMIT applicationIdFound(pid, path, id);
        });
}

} // namespace wharvel
