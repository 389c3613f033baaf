// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ColumnState.h"

#include <QDataStream>
#include <QIODevice>

namespace wharvel {

namespace {

constexpr quint32 columnStateMagic = 0x57'43'4f'4c; // "WCOL"
constexpr quint32 columnStateVersion = 1;

} // namespace

QByteArray ColumnState::toBytes() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << columnStateMagic << columnStateVersion << qint32(columnCount) << headerState << hidden
        << userSized << qint32(sortColumn) << qint32(sortOrder);
    return bytes;
}

std::optional<ColumnState> ColumnState::fromBytes(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 version = 0;
    qint32 columnCount = 0;
    qint32 sortColumn = -1;
    qint32 sortOrder = 0;
    ColumnState state;
    in >> magic >> version >> columnCount >> state.headerState >> state.hidden >> state.userSized >>
        sortColumn >> sortOrder;
    if (in.status() != QDataStream::Ok || magic != columnStateMagic ||
        version != columnStateVersion)
        return std::nullopt;
    state.columnCount = columnCount;
    state.sortColumn = sortColumn;
    state.sortOrder = sortOrder == Qt::DescendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    return state;
}

} // namespace wharvel
