// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PortGroupedModel.h"

#include <utility>

#include "concurrency/BackgroundExecutor.h"
#include "concurrency/ReleaseOnWorker.h"
#include "viewmodels/IdentityTexts.h"
#include "viewmodels/ProcessDisplayName.h"
#include "views/Icons.h"
#include "views/ModelTexts.h"
#include "views/ProcessIconProvider.h"
#include "views/ViewText.h"

namespace wharvel {

namespace {

constexpr quintptr headerTag = 0; // internal id of header rows; rows carry group index + 1

} // namespace

PortGroupedModel::PortGroupedModel(QObject* parent) : QAbstractItemModel(parent)
{
    connect(&ProcessIconProvider::instance(), &ProcessIconProvider::iconLoaded, this,
            &PortGroupedModel::onIconLoaded);
}

QModelIndex PortGroupedModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid()) {
        if (static_cast<std::size_t>(row) >= m_groups->size())
            return {};
        return createIndex(row, 0, headerTag);
    }
    if (parent.internalId() != headerTag)
        return {};
    const ProcessGroup& g = (*m_groups)[static_cast<std::size_t>(parent.row())];
    if (static_cast<std::size_t>(row) >= g.ports.size())
        return {};
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex PortGroupedModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == headerTag)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, headerTag);
}

int PortGroupedModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_groups->size());
    if (parent.internalId() != headerTag)
        return 0;
    return static_cast<int>((*m_groups)[static_cast<std::size_t>(parent.row())].ports.size());
}

int PortGroupedModel::columnCount(const QModelIndex&) const
{
    return 1;
}

const ProcessGroup* PortGroupedModel::groupOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    const std::size_t g = index.internalId() == headerTag ? static_cast<std::size_t>(index.row())
                                                          : index.internalId() - 1;
    return g < m_groups->size() ? &(*m_groups)[g] : nullptr;
}

QVariant PortGroupedModel::data(const QModelIndex& index, int role) const
{
    const ProcessGroup* g = groupOf(index);
    if (!g)
        return {};
    const SocketOwner owner{g->uid, g->user};
    std::optional<QString> service;
    if (m_namesServices && !g->ports.empty())
        service = IdentityTexts::serviceText(g->ports.front());
    const QString name = service      ? *service
                         : g->process ? processDisplayName(g->process->name)
                                      : m_ownerTexts.groupName(owner);
    const std::optional<std::string> path = g->process ? g->process->path : std::nullopt;
    if (role == groupKeyRole)
        return qs(g->key());
    if (index.internalId() == headerTag) {
        const int count = static_cast<int>(g->ports.size());
        switch (role) {
        case Qt::DisplayRole:
            return name;
        case Qt::AccessibleTextRole:
            return tr("%1, %Ln port(s)", nullptr, count).arg(name);
        // The info button is drawn in the row; Return on the row does the same.
        case Qt::AccessibleDescriptionRole:
            return tr("Show details for %1").arg(name);
        case Qt::DecorationRole:
            if (!g->process && g->uid)
                return symbolIcon(Symbol::locked);
            if (!path)
                return symbolIcon(Symbol::applicationDashed);
            return ProcessIconProvider::instance().icon(qs(*path));
        case Qt::ToolTipRole:
            if (service)
                return IdentityTexts::serviceDescription(g->ports.front()).value_or(*service);
            if (!g->process)
                return m_ownerTexts.reason(owner);
            return {};
        case isHeaderRole:
            return true;
        case pidRole:
            return g->process ? QVariant(g->process->id) : QVariant();
        case portCountRole:
            return count;
        case pathRole:
            if (path)
                return qs(*path);
            return {};
        }
        return {};
    }
    const PortInfo& p = g->ports[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case portTextRole:
        return QStringLiteral("%1/%2").arg(p.port).arg(qs(rawValue(p.transportProtocol)));
    case Qt::AccessibleTextRole:
        return tr("Port %1, %2, %3")
            .arg(p.port)
            .arg(qs(rawValue(p.transportProtocol)), socketStateText(p.state));
    case Qt::DecorationRole:
        return dotIcon(statusQColor(statusColor(p.state)));
    case isHeaderRole:
        return false;
    case pidRole:
        return g->process ? QVariant(g->process->id) : QVariant();
    case localAddressRole:
        return qs(p.localAddress);
    case remoteTextRole:
        if (p.remoteAddress)
            return QStringLiteral("\u2192 %1").arg(peerText(p));
        return {};
    case idRole:
        return qs(p.id());
    }
    return {};
}

void PortGroupedModel::setGroups(std::vector<ProcessGroup> groups)
{
    if (groups == *m_groups)
        return;
    setGroups(std::make_shared<const std::vector<ProcessGroup>>(std::move(groups)));
}

void PortGroupedModel::setGroups(std::shared_ptr<const std::vector<ProcessGroup>> groups)
{
    if (!groups || groups == m_groups)
        return;
    Q_EMIT aboutToReplaceGroups();
    beginResetModel();
    std::shared_ptr<const std::vector<ProcessGroup>> old =
        std::exchange(m_groups, std::move(groups));
    endResetModel();
    releaseOnWorker(backgroundExecutor(), std::move(old));
    Q_EMIT groupsReplaced();
}

void PortGroupedModel::setNamesServices(bool byService)
{
    if (m_namesServices == byService)
        return;
    m_namesServices = byService;
    if (!m_groups->empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

int PortGroupedModel::rowOfGroup(int pid) const
{
    for (std::size_t i = 0; i < m_groups->size(); ++i) {
        if ((*m_groups)[i].process && (*m_groups)[i].process->id == pid)
            return static_cast<int>(i);
    }
    return -1;
}

int PortGroupedModel::rowOfGroupKey(const std::string& key) const
{
    for (std::size_t i = 0; i < m_groups->size(); ++i) {
        if ((*m_groups)[i].key() == key)
            return static_cast<int>(i);
    }
    return -1;
}

void PortGroupedModel::onIconLoaded()
{
    if (!m_groups->empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

} // namespace wharvel
