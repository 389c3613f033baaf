// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Appearance.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStyle>
#include <QStyleFactory>

namespace wharvel {

QPalette lightPalette()
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    const QPalette palette = fusion ? fusion->standardPalette() : QPalette();
    delete fusion;
    return palette;
}

QPalette darkPalette()
{
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2a, 0x2a, 0x2a);
    const QColor alternate(0x42, 0x42, 0x42);
    const QColor text(0xf0, 0xf0, 0xf0);
    const QColor disabled(0x9a, 0x9a, 0x9a);
    const QColor highlight(0x2a, 0x82, 0xda);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x2f, 0x2f, 0x2f));
    p.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
    p.setColor(QPalette::Shadow, QColor(0x14, 0x14, 0x14));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    return p;
}

Appearance appearanceFromText(const QString& text)
{
    if (text == QLatin1String("light"))
        return Appearance::light;
    if (text == QLatin1String("dark"))
        return Appearance::dark;
    return Appearance::system;
}

QString appearanceText(Appearance appearance)
{
    switch (appearance) {
    case Appearance::light:
        return QStringLiteral("light");
    case Appearance::dark:
        return QStringLiteral("dark");
    case Appearance::system:
        break;
    }
    return QStringLiteral("system");
}

void applyAppearance(Appearance appearance)
{
    if (appearance == Appearance::system)
        return;
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(appearance == Appearance::dark ? darkPalette() : lightPalette());
    // Symbolic icons are drawn for one background: Breeze's dark glyphs all but vanish on a
    // dark window, so the dark palette takes Breeze's dark variant where it is installed.
    const QString theme = QIcon::themeName();
    const bool breeze = theme == QLatin1String("breeze") || theme == QLatin1String("breeze-dark");
    if (breeze) {
        const QString wanted = appearance == Appearance::dark ? QStringLiteral("breeze-dark")
                                                              : QStringLiteral("breeze");
        for (const QString& folder : QIcon::themeSearchPaths()) {
            if (QDir(folder + QLatin1Char('/') + wanted).exists()) {
                QIcon::setThemeName(wanted);
                break;
            }
        }
    }
}

} // namespace wharvel
