// SPDX-License-Identifier: GPL-3.0-or-later
// The remote scan's results table: texts, the Port column's sort that outlives new results,
// and exactly which signals each change sends.

#include "views/ScanResultsModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace wharvel {
namespace {

ScanResult
openPort(std::uint16_t port, std::optional<std::string> service,
         std::optional<std::chrono::nanoseconds> latency = std::chrono::microseconds(1500))
{
    ScanResult r;
    r.host = "127.0.0.1";
    r.port = port;
    r.isOpen = true;
    r.serviceName = std::move(service);
    r.latency = latency;
    return r;
}

QStringList column(const ScanResultsModel& model, int c)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, c).data().toString();
    return out;
}

class Signals
{
public:
    explicit Signals(ScanResultsModel* model)
        : m_reset(model, &QAbstractItemModel::modelReset),
          m_inserted(model, &QAbstractItemModel::rowsInserted),
          m_removed(model, &QAbstractItemModel::rowsRemoved),
          m_moved(model, &QAbstractItemModel::rowsMoved),
          m_changed(model, &QAbstractItemModel::dataChanged),
          m_layout(model, &QAbstractItemModel::layoutChanged)
    {}

    // Resets since the last call; fails when any other kind of change was sent.
    int takeResets()
    {
        EXPECT_EQ(m_inserted.count() + m_removed.count() + m_moved.count() + m_changed.count() +
                      m_layout.count(),
                  0);
        const int resets = static_cast<int>(m_reset.count());
        for (QSignalSpy* spy : {&m_reset, &m_inserted, &m_removed, &m_moved, &m_changed, &m_layout})
            spy->clear();
        return resets;
    }

private:
    QSignalSpy m_reset;
    QSignalSpy m_inserted;
    QSignalSpy m_removed;
    QSignalSpy m_moved;
    QSignalSpy m_changed;
    QSignalSpy m_layout;
};

TEST(ScanResultsModelTest, ShowsPortServiceAndLatencyTexts)
{
    ScanResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Port"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Service"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Latency"));

    model.setResults({openPort(22, "SSH", std::chrono::microseconds(45'600)),
                      openPort(4242, std::nullopt, std::nullopt)});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(column(model, 0), (QStringList{QStringLiteral("22"), QStringLiteral("4242")}));
    EXPECT_EQ(column(model, 1), (QStringList{QStringLiteral("SSH"), QStringLiteral("Unknown")}));
    EXPECT_EQ(column(model, 2), (QStringList{QStringLiteral("45.6 ms"), QStringLiteral("\u2014")}));
    EXPECT_EQ(model.index(1, 1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Unknown"));
    // An unknown service is drawn faded; a known one in the normal colour.
    EXPECT_LT(qvariant_cast<QColor>(model.index(1, 1).data(Qt::ForegroundRole)).alphaF(), 1.0);
    EXPECT_FALSE(model.index(0, 1).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model.index(2, 0).isValid());
}

TEST(ScanResultsModelTest, PortSortIsKeptForLaterResultsAndOnlyRealChangesReset)
{
    ScanResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Signals sent(&model);
    auto ports = [&] { return column(model, 0); };

    // The view model's order is shown as it comes until the user sorts.
    const std::vector<ScanResult> first = {openPort(80, "HTTP"), openPort(22, "SSH"),
                                           openPort(4242, std::nullopt)};
    model.setResults(first);
    EXPECT_EQ(sent.takeResets(), 1);
    EXPECT_TRUE(model.isDefaultSort());
    EXPECT_EQ(ports(),
              (QStringList{QStringLiteral("80"), QStringLiteral("22"), QStringLiteral("4242")}));
    model.setResults(first);
    EXPECT_EQ(sent.takeResets(), 0);

    // Only "Port" sorts.
    model.sort(1, Qt::DescendingOrder);
    model.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(sent.takeResets(), 0);
    EXPECT_TRUE(model.isDefaultSort());

    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(sent.takeResets(), 1);
    EXPECT_FALSE(model.isDefaultSort());
    EXPECT_EQ(ports(),
              (QStringList{QStringLiteral("4242"), QStringLiteral("80"), QStringLiteral("22")}));
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(sent.takeResets(), 0);

    // A new scan's results keep the user's order.
    const std::vector<ScanResult> second = {openPort(22, "SSH"), openPort(443, "HTTPS"),
                                            openPort(8080, std::nullopt)};
    model.setResults(second);
    EXPECT_EQ(sent.takeResets(), 1);
    EXPECT_EQ(ports(),
              (QStringList{QStringLiteral("8080"), QStringLiteral("443"), QStringLiteral("22")}));

    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(sent.takeResets(), 1);
    EXPECT_EQ(ports(),
              (QStringList{QStringLiteral("22"), QStringLiteral("443"), QStringLiteral("8080")}));
    EXPECT_EQ(model.sortedResults().front().serviceName, std::optional<std::string>("SSH"));

    model.setResults({});
    EXPECT_EQ(sent.takeResets(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    model.setResults({});
    EXPECT_EQ(sent.takeResets(), 0);
}

} // namespace
} // namespace wharvel
