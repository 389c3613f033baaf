// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ProcessDetailView.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QStyle>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "models/ConnectionClosability.h"
#include "models/ServiceNames.h"
#include "viewmodels/ProcessDisplayName.h"
#include "views/Contrast.h"
#include "views/Icons.h"
#include "views/ModelTexts.h"
#include "views/ProcessFigureTexts.h"
#include "views/ProcessIconProvider.h"
#include "views/ThroughputChart.h"
#include "views/ViewText.h"
#include "views/widgets/AdaptiveRow.h"
#include "views/widgets/Card.h"
#include "views/widgets/ElidedLabel.h"

namespace wharvel {

namespace {

QFont scaled(const QFont& base, double factor, bool bold = false)
{
    QFont f = base;
    f.setPointSizeF(qMax(6.0, base.pointSizeF() * factor));
    f.setBold(bold);
    return f;
}

QFont mono(double pointSize)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(pointSize);
    return f;
}

// `surface`: what the label sits on (a card is AlternateBase), so a faded text is faded no
// further than reads well there.
QLabel* setUpLabel(QLabel* label, const QFont& font, double alpha, QPalette::ColorRole surface)
{
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("surfaceRole", static_cast<int>(surface));
    if (alpha < 1.0)
        setTextOpacity(label, alpha, surface);
    return label;
}

QLabel* makeLabel(QWidget* parent, const QFont& font, double alpha = 1.0,
                  QPalette::ColorRole surface = QPalette::Window)
{
    return setUpLabel(new QLabel(parent), font, alpha, surface);
}

QLabel* makeElidedLabel(QWidget* parent, const QFont& font, double alpha = 1.0,
                        QPalette::ColorRole surface = QPalette::Window,
                        Qt::TextElideMode mode = Qt::ElideRight)
{
    return setUpLabel(new ElidedLabel(parent, mode), font, alpha, surface);
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

ProcessDetailView::ProcessDetailView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("processDetail"));
    setAccessibleName(tr("Process details"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setFocusPolicy(Qt::StrongFocus);
    scroll->setAccessibleName(tr("Process details"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    const QFont base = font();

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_icon = new QLabel(body);
    m_icon->setFixedSize(40, 40);
    m_icon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    m_title = makeElidedLabel(body, scaled(base, 1.1, true));
    m_title->setObjectName(QStringLiteral("detailTitle"));
    m_pid = makeElidedLabel(body, scaled(base, 0.9), 0.65);
    m_pid->setObjectName(QStringLiteral("detailPid"));
    m_appId = makeElidedLabel(body, scaled(base, 0.8), 0.45);
    m_appId->setObjectName(QStringLiteral("detailApplicationId"));
    names->addWidget(m_title);
    names->addWidget(m_pid);
    names->addWidget(m_appId);
    header->addLayout(names, 1);
    column->addLayout(header);

    // What stands behind the process; hidden while nothing is known.
    m_identitySection = new QWidget(body);
    m_identitySection->setObjectName(QStringLiteral("identity"));
    auto* identityGrid = new QGridLayout(m_identitySection);
    identityGrid->setContentsMargins(0, 0, 0, 0);
    identityGrid->setHorizontalSpacing(8);
    identityGrid->setVerticalSpacing(4);
    identityGrid->setColumnStretch(1, 1);
    m_identitySection->setVisible(false);
    column->addWidget(m_identitySection);
    m_identityNote = makeLabel(body, scaled(base, 0.8), 0.65);
    m_identityNote->setObjectName(QStringLiteral("identityNote"));
    m_identityNote->setWordWrap(true);
    m_identityNote->setVisible(false);
    column->addWidget(m_identityNote);

    // Figures.
    auto* figuresRow = new AdaptiveRow(body);
    m_figuresRow = figuresRow;
    QBoxLayout* figures = figuresRow->boxLayout();
    const QString labels[] = {tr("Memory"), tr("CPU"), tr("Uptime")};
    const QString figureNames[] = {QStringLiteral("memory"), QStringLiteral("cpu"),
                                   QStringLiteral("uptime")};
    for (int i = 0; i < 3; ++i) {
        auto* card = new Card(m_figuresRow, 8);
        auto* lines = new QVBoxLayout(card);
        lines->setContentsMargins(4, 8, 4, 8);
        lines->setSpacing(4);
        QFont valueFont = mono(base.pointSizeF() * 0.95);
        valueFont.setWeight(QFont::DemiBold);
        m_figures[i] = makeLabel(card, valueFont, 1.0, QPalette::AlternateBase);
        m_figures[i]->setAlignment(Qt::AlignCenter);
        m_figures[i]->setObjectName(figureNames[i] + QStringLiteral("Figure"));
        auto* caption = makeLabel(card, scaled(base, 0.8), 0.45, QPalette::AlternateBase);
        m_captions[i] = caption;
        caption->setObjectName(figureNames[i] + QStringLiteral("Caption"));
        m_cards[i] = card;
        caption->setText(labels[i]);
        caption->setAlignment(Qt::AlignCenter);
        lines->addWidget(m_figures[i]);
        lines->addWidget(caption);
        card->setAccessibleName(labels[i]);
        figures->addWidget(card, 1);
    }
    column->addWidget(m_figuresRow);

    // Over the figures once the process is gone, so they do not read as live.
    m_exited = makeLabel(body, scaled(base, 0.9, true));
    m_exited->setObjectName(QStringLiteral("processExited"));
    m_exited->setWordWrap(true);
    m_exited->setVisible(false);
    column->insertWidget(column->indexOf(m_figuresRow), m_exited);

    // In place of the figures when the process cannot be seen.
    m_explanation = makeLabel(body, scaled(base, 0.9), 0.8);
    m_explanation->setObjectName(QStringLiteral("hiddenProcessExplanation"));
    m_explanation->setWordWrap(true);
    m_explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_explanation->setVisible(false);
    column->addWidget(m_explanation);

    // Throughput of the process's TCP connections, updated on each refresh.
    m_throughputSection = new QWidget(body);
    auto* throughput = new QVBoxLayout(m_throughputSection);
    throughput->setContentsMargins(0, 0, 0, 0);
    throughput->setSpacing(4);
    auto* throughputTitle = makeLabel(m_throughputSection, scaled(base, 0.8), 0.45);
    throughputTitle->setText(tr("Throughput"));
    throughput->addWidget(throughputTitle);
    m_chart = new ThroughputChart(m_throughputSection);
    m_chart->setObjectName(QStringLiteral("throughputChart"));
    throughput->addWidget(m_chart);
    m_throughputSection->setVisible(false);
    column->addWidget(m_throughputSection);

    // Connections.
    auto* connections = new QVBoxLayout;
    connections->setSpacing(8);
    m_connectionsTitle = makeLabel(body, scaled(base, 0.8), 0.45);
    m_connectionsTitle->setObjectName(QStringLiteral("connectionsTitle"));
    connections->addWidget(m_connectionsTitle);
    m_connections = new QWidget(body);
    m_connections->setObjectName(QStringLiteral("connections"));
    m_connectionsLayout = new QVBoxLayout(m_connections);
    m_connectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_connectionsLayout->setSpacing(8);
    connections->addWidget(m_connections);
    column->addLayout(connections);

    // Executable.
    m_executableSection = new QWidget(body);
    auto* executable = new QVBoxLayout(m_executableSection);
    executable->setContentsMargins(0, 0, 0, 0);
    executable->setSpacing(4);
    auto* exeTitle = makeLabel(m_executableSection, scaled(base, 0.8), 0.45);
    exeTitle->setText(tr("Executable"));
    // Cut in the middle where the inspector is narrow; the tooltip has the whole path.
    m_executable = makeElidedLabel(m_executableSection, mono(base.pointSizeF() * 0.9), 0.65,
                                   QPalette::Window, Qt::ElideMiddle);
    m_executable->setObjectName(QStringLiteral("executablePath"));
    executable->addWidget(exeTitle);
    executable->addWidget(m_executable);
    column->addWidget(m_executableSection);
    column->addStretch(1);

    connect(&ProcessIconProvider::instance(), &ProcessIconProvider::iconLoaded, this,
            [this](const QString& path) {
                if (m_iconPath == path)
                    updateIcon();
            });
    connect(&ProcessIconProvider::instance(), &ProcessIconProvider::applicationIdFound, this,
            [this](int pid, const QString& path, const QString& id) {
                const std::optional<PortProcess>& p = m_content.process;
                if (p && pid == p->id && path == (p->path ? qs(*p->path) : QString())) {
                    m_appId->setText(id);
                    m_appId->setToolTip(plainToolTip(id));
                    m_appId->setVisible(true);
                }
            });
    setContent({});
    m_uptimeTimer = startTimer(30'000);
}

QWidget* ProcessDetailView::focusTarget() const
{
    return m_scroll;
}

void ProcessDetailView::setContent(const ProcessDetailContent& content)
{
    const bool processChanged =
        content.process != m_content.process || content.owner != m_content.owner ||
        content.exitedAt.has_value() != m_content.exitedAt.has_value() ||
        content.wholeOwner != m_content.wholeOwner || m_title->text().isEmpty();
    const bool portsChanged = content.ports != m_content.ports ||
                              content.resolvedHostnames != m_content.resolvedHostnames ||
                              m_connectionsTitle->text().isEmpty();
    const bool identityChanged =
        content.identity != m_content.identity || content.identityNote != m_content.identityNote;
    if (content.throughput != m_content.throughput || m_chart->samples().empty())
        m_chart->setSamples(content.throughput);
    m_content = content;
    if (identityChanged)
        rebuildIdentity();
    // Only where there are connections whose traffic the kernel reports.
    m_throughputSection->setVisible(
        !m_content.throughput.empty() ||
        std::any_of(m_content.ports.begin(), m_content.ports.end(),
                    [](const PortInfo& p) { return p.bytesSent.has_value(); }));
    if (processChanged && !m_content.process)
        showOwner(m_content.owner);
    else if (processChanged)
        showProcess(*m_content.process);
    updateExited();
    updateFigures();
    if (portsChanged)
        rebuildConnections();
}

void ProcessDetailView::rebuildIdentity()
{
    auto* grid = static_cast<QGridLayout*>(m_identitySection->layout());
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont base = font();
    int row = 0;
    for (const IdentityRow& line : m_content.identity) {
        auto* caption = makeLabel(m_identitySection, scaled(base, 0.8), 0.45);
        caption->setText(line.label);
        // Ids and names are for copying into a terminal: the value can be selected.
        auto* value = makeLabel(m_identitySection, scaled(base, 0.9), 0.85);
        value->setObjectName(QStringLiteral("identityValue"));
        value->setWordWrap(true);
        value->setText(line.value);
        value->setToolTip(plainToolTip(line.value));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setAccessibleName(line.label);
        value->setAccessibleDescription(line.value);
        caption->setBuddy(value);
        grid->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, row, 1);
        ++row;
    }
    m_identitySection->setVisible(row > 0);
    m_identityNote->setText(m_content.identityNote.value_or(QString()));
    m_identityNote->setVisible(m_content.identityNote.has_value());
}

void ProcessDetailView::updateExited()
{
    const bool exited = m_content.exitedAt && m_content.process;
    m_exited->setText(exited ? tr("This process has exited. The figures below are the last "
                                  "known.")
                             : QString());
    m_exited->setVisible(exited);
    const QString live[] = {tr("Memory"), tr("CPU"), tr("Uptime")};
    const QString last[] = {tr("Last memory"), tr("Last CPU"), tr("Uptime at exit")};
    for (int i = 0; i < 3; ++i) {
        m_captions[i]->setText(exited ? last[i] : live[i]);
        m_cards[i]->setAccessibleName(m_captions[i]->text());
    }
}

void ProcessDetailView::setConnectionActions(ConnectionActions actions)
{
    m_connectionActions = std::move(actions);
    rebuildConnections();
}

void ProcessDetailView::showOwner(const SocketOwner& owner)
{
    m_title->setText(m_content.wholeOwner ? m_ownerTexts.groupName(owner)
                                          : m_ownerTexts.processName(owner));
    if (owner.uid && owner.user)
        m_pid->setText(tr("User %1 (UID %2)").arg(qs(*owner.user)).arg(*owner.uid));
    else if (owner.uid)
        m_pid->setText(tr("UID %1").arg(*owner.uid));
    else
        m_pid->setText(tr("No owner"));
    m_appId->clear();
    m_appId->setVisible(false);
    m_explanation->setText(m_ownerTexts.reason(owner));
    m_explanation->setVisible(true);
    m_figuresRow->setVisible(false);
    m_executableSection->setVisible(false);
    m_iconPath.reset();
    updateIcon();
    updateHeaderToolTips();
}

void ProcessDetailView::showProcess(const PortProcess& p)
{
    m_explanation->clear();
    m_explanation->setVisible(false);
    m_figuresRow->setVisible(true);
    m_executableSection->setVisible(true);
    m_title->setText(processDisplayName(p.name));
    m_pid->setText(p.user ? tr("PID %1 · %2").arg(p.id).arg(qs(*p.user)) : tr("PID %1").arg(p.id));
    m_appId->clear();
    m_appId->setVisible(false);
    if (p.identity && p.identity->sandboxApp) {
        // The scan read the sandbox's id with the rest of the process's identity.
        m_appId->setText(qs(*p.identity->sandboxApp));
        m_appId->setVisible(true);
    } else if (p.id > 0) {
        ProcessIconProvider::instance().requestApplicationId(p.id,
                                                             p.path ? qs(*p.path) : QString());
    }
    m_executable->setText(p.path ? shortenedPath(qs(*p.path)) : tr("\u2014"));
    m_executable->setToolTip(p.path ? plainToolTip(qs(*p.path)) : QString());
    m_iconPath = p.path ? std::optional<QString>(qs(*p.path)) : std::nullopt;
    updateIcon();
    updateHeaderToolTips();
}

void ProcessDetailView::updateHeaderToolTips()
{
    // The header's texts may be cut in a narrow inspector: each tooltip has its whole text.
    for (QLabel* label : {m_title, m_pid, m_appId})
        label->setToolTip(label->text().isEmpty() ? QString() : plainToolTip(label->text()));
}

void ProcessDetailView::updateIcon()
{
    const bool locked = !m_content.process && m_content.owner.uid;
    QIcon icon = m_iconPath ? ProcessIconProvider::instance().icon(*m_iconPath)
                 : locked   ? symbolIcon(Symbol::locked)
                            : symbolIcon(Symbol::applicationDashed);
    m_icon->setPixmap(icon.pixmap(40, 40));
    // Decorative: the title beside it names the process.
    m_icon->setAccessibleName(QString());
}

void ProcessDetailView::updateFigures()
{
    m_figures[0]->setText(memoryText(m_content.memoryBytes));
    m_figures[1]->setText(cpuText(m_content.cpuPercent));
    m_figures[2]->setText(
        m_content.startDate ? uptimeText(*m_content.startDate, m_content.exitedAt.value_or(
                                                                   QDateTime::currentDateTimeUtc()))
                            : emDash());
}

void ProcessDetailView::rebuildConnections()
{
    while (QLayoutItem* item = m_connectionsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_connectionsTitle->setText(tr("Connections (%1)").arg(m_content.ports.size()));
    const QFont base = font();
    if (m_content.ports.empty()) {
        auto* none = makeLabel(m_connections, scaled(base, 0.9), 0.45);
        none->setText(tr("No open connections"));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 12, 0, 12);
        none->setObjectName(QStringLiteral("connectionRow"));
        m_connectionsLayout->addWidget(none);
        return;
    }
    // Each row fits the inspector's width: the port and the state badge, then the peer
    // (cut in the middle when it must be, whole in its tooltip) with the compact close
    // button, then the peer's host name and the round-trip time.
    for (const PortInfo& port : m_content.ports) {
        auto* row = new Card(m_connections, 6);
        row->setObjectName(QStringLiteral("card"));
        row->setProperty("connectionRow", true);
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(8, 8, 8, 8);
        lines->setSpacing(2);
        auto* first = new QHBoxLayout;
        first->setSpacing(6);
        const QPalette::ColorRole card = QPalette::AlternateBase;
        // The highlight colour is a background colour: as text on the card it is moved
        // until it reads (on a dark palette it would all but vanish).
        const QColor accent = accentTextColor(palette(), palette().color(card));
        auto* portLabel = makeLabel(row, mono(base.pointSizeF()), 1.0, card);
        portLabel->setText(QStringLiteral(":%1").arg(port.port));
        setTextColor(portLabel, accent);
        first->addWidget(portLabel);
        auto* proto = makeLabel(row, scaled(base, 0.8), 0.45, card);
        proto->setText(qs(rawValue(port.transportProtocol)));
        first->addWidget(proto);
        QString accessible = QStringLiteral(":%1 %2").arg(port.port).arg(proto->text());
        if (const auto service = serviceName(port.port)) {
            auto* svc = makeElidedLabel(row, scaled(base, 0.8), 0.65, card);
            svc->setText(serviceText(*service));
            svc->setToolTip(plainToolTip(svc->text()));
            first->addWidget(svc, 1);
            accessible += QLatin1Char(' ') + svc->text();
        } else {
            first->addStretch(1);
        }
        auto* badge = makeLabel(row, scaled(base, 0.8), 1.0, card);
        badge->setObjectName(QStringLiteral("stateBadge"));
        // The state's colour, faint, as the pill; the same hue, deep enough to read on it,
        // as the text.
        QColor tint = statusQColor(statusColor(port.state));
        tint.setAlphaF(0.15f);
        const QColor pill = composited(tint, palette().color(card));
        const QColor ink = readableOn(statusQColor(statusColor(port.state)), pill);
        badge->setText(socketStateText(port.state));
        badge->setProperty("pillColor", pill);
        setTextColor(badge, ink);
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2;"
                                            " border-radius: 8px; padding: 2px 6px; }")
                                 .arg(ink.name(), pill.name()));
        first->addWidget(badge, 0, Qt::AlignTop);
        lines->addLayout(first);

        QToolButton* close = nullptr;
        if (m_connectionActions.close && isClosableConnection(port)) {
            close = new QToolButton(row);
            const QString closeText = tr("Close Connection…");
            close->setIcon(symbolIcon(Symbol::closeConnection));
            close->setIconSize(QSize(16, 16));
            close->setToolButtonStyle(Qt::ToolButtonIconOnly);
            close->setText(closeText);
            close->setAccessibleName(closeText);
            close->setToolTip(closeText);
            close->setObjectName(QStringLiteral("closeConnection"));
            close->setAutoRaise(true);
            if (const std::optional<QString> reason = m_connectionActions.blocker(port)) {
                close->setEnabled(false);
                // Qt shows the tooltips of disabled buttons: the reason is what to read.
                close->setToolTip(*reason);
                close->setAccessibleDescription(*reason);
            } else {
                connect(close, &QToolButton::clicked, this,
                        [this, port] { confirmCloseConnection(this, port, m_connectionActions); });
            }
        }
        if (port.remoteAddress) {
            auto* second = new QHBoxLayout;
            second->setSpacing(6);
            auto* remote =
                makeElidedLabel(row, mono(base.pointSizeF() * 0.9), 0.65, card, Qt::ElideMiddle);
            remote->setText(QStringLiteral("\u2192 %1").arg(peerText(port)));
            remote->setToolTip(plainToolTip(peerText(port)));
            remote->setObjectName(QStringLiteral("connectionPeer"));
            second->addWidget(remote, 1);
            accessible += QLatin1Char(' ') + remote->text();
            if (close)
                second->addWidget(close, 0, Qt::AlignVCenter);
            lines->addLayout(second);
            const auto host = m_content.resolvedHostnames.constFind(qs(*port.remoteAddress));
            const bool hasHost = host != m_content.resolvedHostnames.constEnd();
            if (hasHost || port.rttMicroseconds) {
                auto* third = new QHBoxLayout;
                third->setSpacing(6);
                if (hasHost) {
                    auto* name = makeElidedLabel(row, scaled(base, 0.9), 1.0, card);
                    name->setText(*host);
                    name->setToolTip(plainToolTip(*host));
                    setTextColor(name, accent);
                    third->addWidget(name, 1);
                    accessible += QLatin1Char(' ') + *host;
                }
                if (port.rttMicroseconds) {
                    auto* rtt = makeLabel(row, scaled(base, 0.8), 0.65, card);
                    rtt->setText(
                        tr("RTT %1 ms")
                            .arg(QLocale().toString(
                                static_cast<double>(*port.rttMicroseconds) / 1000.0, 'f', 2)));
                    rtt->setObjectName(QStringLiteral("connectionRtt"));
                    third->addWidget(rtt);
                    accessible += QLatin1Char(' ') + rtt->text();
                }
                if (!hasHost)
                    third->addStretch(1);
                lines->addLayout(third);
            }
        } else if (close) {
            auto* second = new QHBoxLayout;
            second->addStretch(1);
            second->addWidget(close);
            lines->addLayout(second);
        }
        accessible += QLatin1Char(' ') + badge->text();
        row->setAccessibleName(accessible);
        m_connectionsLayout->addWidget(row);
    }
}

void ProcessDetailView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_uptimeTimer)
        updateFigures();
    else
        QWidget::timerEvent(event);
}

} // namespace wharvel
