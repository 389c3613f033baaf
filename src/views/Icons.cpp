// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Icons.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

#include "views/Contrast.h"

namespace wharvel {

namespace {

struct SymbolInfo
{
    const char* themeName;
    const char* fallbackName; // a second theme name, or nullptr
};

SymbolInfo info(Symbol symbol)
{
    switch (symbol) {
    case Symbol::search:
        return {"edit-find", "system-search"};
    case Symbol::clearText:
        return {"edit-clear-locationbar-rtl", "edit-clear"};
    case Symbol::network:
        return {"network-wired", "network-workgroup"};
    case Symbol::networkOff:
        return {"network-offline", "network-disconnect"};
    case Symbol::warning:
        return {"dialog-warning", nullptr};
    case Symbol::closeInspector:
        return {"sidebar-collapse-right", "view-right-close"};
    case Symbol::flatList:
        return {"view-list-details", nullptr};
    case Symbol::groupedList:
        return {"view-list-tree", "view-group"};
    case Symbol::groupedByService:
        return {"network-server", "view-group"};
    case Symbol::play:
        return {"media-playback-start", nullptr};
    case Symbol::pause:
        return {"media-playback-pause", nullptr};
    case Symbol::remoteScan:
        return {"network-connect", "edit-find"};
    case Symbol::recent:
        return {"document-open-recent", nullptr};
    case Symbol::application:
        return {"application-x-executable", nullptr};
    case Symbol::applicationDashed:
        return {"application-x-executable", nullptr};
    case Symbol::locked:
        return {"object-locked", "changes-prevent"};
    case Symbol::info:
        return {"dialog-information", "help-about"};
    case Symbol::quit:
        return {"process-stop", "window-close"};
    case Symbol::success:
        return {"dialog-ok", "emblem-ok"};
    case Symbol::settings:
        return {"configure", "preferences-system"};
    case Symbol::updates:
        return {"system-software-update", "update-none"};
    case Symbol::sidebar:
        return {"sidebar-expand-left", "view-left-close"};
    case Symbol::closeConnection:
        return {"network-disconnect", "dialog-close"};
    }
    return {"", nullptr};
}

// Draws a plain glyph so that every symbol has some shape without a theme.
class FallbackEngine final : public QIconEngine
{
public:
    explicit FallbackEngine(Symbol symbol) : m_symbol(symbol) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The palette's text colour, part-way to its background: quiet, and as visible on a
        // dark palette as on a light one.
        const QPalette palette = QGuiApplication::palette();
        const QColor text = palette.color(QPalette::WindowText);
        const QColor back = palette.color(QPalette::Window);
        QColor ink = text;
        ink.setAlphaF(mode == QIcon::Disabled ? 0.45f : 0.75f);
        ink = composited(ink, back);
        QPen pen(ink, qMax(1.0, rect.width() / 12.0));
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const QRectF r = QRectF(rect).adjusted(rect.width() * 0.15, rect.height() * 0.15,
                                               -rect.width() * 0.15, -rect.height() * 0.15);
        switch (m_symbol) {
        case Symbol::search:
        case Symbol::remoteScan: {
            QRectF lens(r.topLeft(), r.size() * 0.65);
            painter->drawEllipse(lens);
            painter->drawLine(lens.bottomRight() -
                                  QPointF(lens.width() * 0.15, lens.height() * 0.15),
                              r.bottomRight());
            break;
        }
        case Symbol::play: {
            QPainterPath p;
            p.moveTo(r.topLeft());
            p.lineTo(r.right(), r.center().y());
            p.lineTo(r.bottomLeft());
            p.closeSubpath();
            painter->fillPath(p, ink);
            break;
        }
        case Symbol::pause:
            painter->fillRect(QRectF(r.left(), r.top(), r.width() * 0.35, r.height()), ink);
            painter->fillRect(
                QRectF(r.right() - r.width() * 0.35, r.top(), r.width() * 0.35, r.height()), ink);
            break;
        case Symbol::quit:
        case Symbol::clearText:
        case Symbol::closeConnection:
            painter->drawEllipse(r);
            painter->drawLine(r.topLeft() + QPointF(r.width() * 0.3, r.height() * 0.3),
                              r.bottomRight() - QPointF(r.width() * 0.3, r.height() * 0.3));
            painter->drawLine(r.topRight() + QPointF(-r.width() * 0.3, r.height() * 0.3),
                              r.bottomLeft() + QPointF(r.width() * 0.3, -r.height() * 0.3));
            break;
        case Symbol::success:
            painter->drawEllipse(r);
            painter->drawPolyline(
                QPolygonF{{r.left() + r.width() * 0.25, r.center().y()},
                          {r.left() + r.width() * 0.45, r.bottom() - r.height() * 0.25},
                          {r.right() - r.width() * 0.2, r.top() + r.height() * 0.25}});
            break;
        case Symbol::info:
        case Symbol::warning:
            painter->drawEllipse(r);
            painter->drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.4),
                              QPointF(r.center().x(), r.bottom() - r.height() * 0.2));
            break;
        case Symbol::flatList:
        case Symbol::groupedList:
        case Symbol::groupedByService:
            for (int i = 0; i < 3; ++i) {
                const qreal y = r.top() + r.height() * (0.15 + 0.35 * i);
                painter->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            }
            break;
        case Symbol::locked: {
            // A shackle over a body.
            const QRectF body(r.left(), r.top() + r.height() * 0.45, r.width(), r.height() * 0.55);
            const QRectF shackle(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6,
                                 r.height() * 0.8);
            painter->drawArc(shackle, 0, 180 * 16);
            painter->drawLine(QPointF(shackle.left(), shackle.center().y()),
                              QPointF(shackle.left(), body.top()));
            painter->drawLine(QPointF(shackle.right(), shackle.center().y()),
                              QPointF(shackle.right(), body.top()));
            painter->fillRect(body, ink);
            break;
        }
        case Symbol::applicationDashed:
            pen.setStyle(Qt::DashLine);
            painter->setPen(pen);
            painter->drawRoundedRect(r, r.width() * 0.2, r.height() * 0.2);
            break;
        case Symbol::application: {
            // A plain window: a frame with a title bar, nothing that reads as a warning.
            const QRectF frame = r.adjusted(0, r.height() * 0.08, 0, -r.height() * 0.08);
            painter->drawRoundedRect(frame, r.width() * 0.12, r.height() * 0.12);
            painter->fillRect(
                QRectF(frame.left(), frame.top(), frame.width(), frame.height() * 0.25), ink);
            break;
        }
        default:
            painter->drawRoundedRect(r, r.width() * 0.2, r.height() * 0.2);
            break;
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new FallbackEngine(m_symbol); }

private:
    Symbol m_symbol;
};

} // namespace

QIcon symbolIcon(Symbol symbol)
{
    // The themes' generic executable is a box with an exclamation mark in Breeze and others,
    // which reads as a warning beside every daemon: the generic process icons are drawn.
    if (symbol == Symbol::application || symbol == Symbol::applicationDashed)
        return QIcon(new FallbackEngine(symbol));
    const SymbolInfo i = info(symbol);
    const QString name = QString::fromLatin1(i.themeName);
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    if (i.fallbackName && QIcon::hasThemeIcon(QString::fromLatin1(i.fallbackName)))
        return QIcon::fromTheme(QString::fromLatin1(i.fallbackName));
    return QIcon(new FallbackEngine(symbol));
}

QIcon dotIcon(const QColor& color, int diameter)
{
    // A 16-point frame with the dot in its middle, so item views that scale icons to 16
    // points keep the dot at its own size.
    const int frame = std::max(16, diameter);
    QPixmap pm(frame * 2, frame * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal offset = (frame - diameter) / 2.0;
    p.drawEllipse(QRectF(offset, offset, diameter, diameter));
    return QIcon(pm);
}

void configureIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    const QString system = QStringLiteral("/usr/share/icons");
    if (!paths.contains(system) && QFileInfo(system).isDir())
        paths.append(system);
    QIcon::setThemeSearchPaths(paths);
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor") ||
        !QIcon::hasThemeIcon(QStringLiteral("edit-find"))) {
        if (QDir(system + QStringLiteral("/breeze")).exists())
            QIcon::setThemeName(QStringLiteral("breeze"));
    }
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

} // namespace wharvel
