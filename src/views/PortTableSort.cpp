// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PortTableSort.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <numeric>
#include <string>
#include <string_view>

#include "viewmodels/IdentityTexts.h"
#include "views/ViewText.h"

namespace wharvel {

namespace {

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Sort keys for texts. UTF-8 byte order equals scalar order, so a key is the text itself
// when it is ASCII (which NFC leaves alone) and its composed UTF-8 form otherwise; both
// compare bytewise (char_traits<char> compares as unsigned char).
class TextKeys
{
public:
    std::string_view keyOf(const std::string& text)
    {
        if (isAscii(text))
            return text;
        // A deque never moves its elements, so earlier keys stay valid.
        return m_composed.emplace_back(
            qs(text).normalized(QString::NormalizationForm_C).toStdString());
    }

    // A text made for the key: kept here as long as the keys.
    std::string_view keyOfMade(std::string text)
    {
        if (isAscii(text))
            return m_composed.emplace_back(std::move(text));
        return keyOf(m_composed.emplace_back(std::move(text)));
    }

private:
    std::deque<std::string> m_composed;
};

// How a row's owner sorts: by name, then uids without a name by number, then the sockets no
// user holds.
enum class OwnerRank
{
    named,
    numbered,
    none
};

struct RowKeys
{
    std::uint16_t port = 0;
    std::string_view state;
    bool hasProcess = true;
    std::string_view process;
    OwnerRank ownerRank = OwnerRank::none;
    std::string_view user;
    std::uint32_t uid = 0;
    std::string_view localAddress;
    bool hasService = false;
    std::string_view service;
    // -1: no figure, below every real one.
    double sent = -1;
    double received = -1;
    double rate = -1;
};

template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareOwners(const RowKeys& a, const RowKeys& b)
{
    if (a.ownerRank != b.ownerRank)
        return threeWay(a.ownerRank, b.ownerRank);
    if (a.ownerRank == OwnerRank::named)
        return a.user.compare(b.user);
    return threeWay(a.uid, b.uid);
}

int compare(const RowKeys& a, const RowKeys& b, PortTableModel::Column column)
{
    switch (column) {
    case PortTableModel::portColumn:
        return threeWay(a.port, b.port);
    case PortTableModel::stateColumn:
        return a.state.compare(b.state);
    case PortTableModel::processColumn:
        // Rows without a process name their owner instead: compare those by owner.
        if (!a.hasProcess && !b.hasProcess)
            return compareOwners(a, b);
        return a.process.compare(b.process);
    case PortTableModel::userColumn:
        return compareOwners(a, b);
    case PortTableModel::localAddressColumn:
        return a.localAddress.compare(b.localAddress);
    case PortTableModel::sentColumn:
        return threeWay(a.sent, b.sent);
    case PortTableModel::receivedColumn:
        return threeWay(a.received, b.received);
    case PortTableModel::rateColumn:
        return threeWay(a.rate, b.rate);
    case PortTableModel::serviceColumn:
        return a.service.compare(b.service);
    default:
        return 0;
    }
}

// Whether the key puts `a` before `b` (-1), after it (1), or neither (0).
int orderBy(const RowKeys& a, const RowKeys& b, const PortTableModel::SortKey& key)
{
    // Sockets whose process cannot be seen are not processes with odd names: they follow
    // the named processes whichever way the column sorts.
    if (key.column == PortTableModel::processColumn && a.hasProcess != b.hasProcess)
        return a.hasProcess ? -1 : 1;
    // Likewise the sockets nothing is known to stand behind, by service.
    if (key.column == PortTableModel::serviceColumn && a.hasService != b.hasService)
        return a.hasService ? -1 : 1;
    const int c = compare(a, b, key.column);
    return key.order == Qt::AscendingOrder ? c : -c;
}

} // namespace

std::vector<std::size_t> portRowOrder(const std::vector<const PortInfo*>& rows,
                                      const std::vector<PortTableModel::SortKey>& keys,
                                      const TrafficRateMap* rates)
{
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (keys.empty())
        return order;
    auto uses = [&keys](PortTableModel::Column column) {
        return std::any_of(keys.begin(), keys.end(), [column](const PortTableModel::SortKey& k) {
            return k.column == column;
        });
    };
    const bool byProcess = uses(PortTableModel::processColumn);
    const bool byOwner = byProcess || uses(PortTableModel::userColumn);
    const bool byLocalAddress = uses(PortTableModel::localAddressColumn);
    const bool byService = uses(PortTableModel::serviceColumn);
    const bool byRate = rates && uses(PortTableModel::rateColumn);
    std::string id;

    TextKeys texts;
    std::vector<RowKeys> rowKeys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PortInfo& p = *rows[i];
        RowKeys& k = rowKeys[i];
        k.port = p.port;
        k.state = rawValue(p.state);
        // keyOf keeps a view of the text: hand it the record's own strings, not copies.
        k.hasProcess = p.process.has_value();
        if (byProcess && p.process) {
            // Sorted by what the column shows: a forwarded port by its container's name.
            if (const std::optional<QString> container = IdentityTexts::forwardedContainerName(p))
                k.process = texts.keyOfMade(container->toStdString());
            else
                k.process = texts.keyOf(p.process->name);
        }
        if (byService) {
            if (const std::optional<QString> service = IdentityTexts::serviceText(p)) {
                k.hasService = true;
                k.service = texts.keyOfMade(service->toStdString());
            }
        }
        if (byOwner) {
            k.ownerRank = p.user ? OwnerRank::named : p.uid ? OwnerRank::numbered : OwnerRank::none;
            if (p.user)
                k.user = texts.keyOf(*p.user);
            k.uid = p.uid.value_or(0);
        }
        if (byLocalAddress)
            k.localAddress = texts.keyOf(p.localAddress);
        if (p.bytesSent)
            k.sent = static_cast<double>(*p.bytesSent);
        if (p.bytesReceived)
            k.received = static_cast<double>(*p.bytesReceived);
        if (byRate) {
            id.clear();
            p.appendId(id);
            if (const auto it = rates->find(id); it != rates->end())
                k.rate = it->second.total();
        }
    }

    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (const PortTableModel::SortKey& key : keys) {
            const int c = orderBy(rowKeys[a], rowKeys[b], key);
            if (c != 0)
                return c < 0;
        }
        return false;
    });

    return order;
}

std::vector<PortInfo> sortPortRows(const std::vector<PortInfo>& ports,
                                   const std::vector<PortTableModel::SortKey>& keys,
                                   const TrafficRateMap* rates)
{
    std::vector<const PortInfo*> rows;
    rows.reserve(ports.size());
    for (const PortInfo& p : ports)
        rows.push_back(&p);
    std::vector<PortInfo> out;
    out.reserve(rows.size());
    for (std::size_t i : portRowOrder(rows, keys, rates))
        out.push_back(ports[i]);
    return out;
}

} // namespace wharvel
