#include "views/PortTableSort.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <numeric>
#include <string>
#include <string_view>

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

private:
    std::deque<std::string> m_composed;
};

struct RowKeys
{
    std::uint16_t port = 0;
    std::string_view state;
    std::string_view process;
    std::string_view localAddress;
};

int compare(const RowKeys& a, const RowKeys& b, PortTableModel::Column column)
{
    switch (column) {
    case PortTableModel::portColumn:
        return a.port < b.port ? -1 : (a.port > b.port ? 1 : 0);
    case PortTableModel::stateColumn:
        return a.state.compare(b.state);
    case PortTableModel::processColumn:
        return a.process.compare(b.process);
    case PortTableModel::localAddressColumn:
        return a.localAddress.compare(b.localAddress);
    default:
        return 0;
    }
}

} // namespace

std::vector<PortInfo> sortPortRows(const std::vector<PortInfo>& ports,
                                   const std::vector<PortTableModel::SortKey>& keys)
{
    auto uses = [&keys](PortTableModel::Column column) {
        return std::any_of(keys.begin(), keys.end(), [column](const PortTableModel::SortKey& k) {
            return k.column == column;
        });
    };
    const bool byProcess = uses(PortTableModel::processColumn);
    const bool byLocalAddress = uses(PortTableModel::localAddressColumn);

    TextKeys texts;
    std::vector<RowKeys> rowKeys(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const PortInfo& p = ports[i];
        RowKeys& k = rowKeys[i];
        k.port = p.port;
        k.state = rawValue(p.state);
        if (byProcess) {
            // keyOf keeps a view of the text: hand it the record's own string, not a copy.
            static const std::string noName;
            k.process = texts.keyOf(p.process ? p.process->name : noName);
        }
        if (byLocalAddress)
            k.localAddress = texts.keyOf(p.localAddress);
    }

    std::vector<std::size_t> order(ports.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (const PortTableModel::SortKey& key : keys) {
            const int c = compare(rowKeys[a], rowKeys[b], key.column);
            if (c != 0)
                return key.order == Qt::AscendingOrder ? c < 0 : c > 0;
        }
        return false;
    });

    std::vector<PortInfo> out;
    out.reserve(ports.size());
    for (std::size_t i : order)
        out.push_back(ports[i]);
    return out;
}

} // namespace wharvel
