// SPDX-License-Identifier: GPL-3.0-or-later
// The table's saved column state: read back as written, read from the bytes earlier builds
// saved, and anything else refused rather than misread.
#include "views/ColumnState.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wharvel {
namespace {

ColumnState sample()
{
    ColumnState state;
    state.columnCount = 9;
    state.headerState = QByteArrayLiteral("hdr");
    state.hidden = {6, 7};
    state.userSized = {3};
    state.sortColumn = 1;
    state.sortOrder = Qt::DescendingOrder;
    return state;
}

// The bytes of sample(), as the preferences of earlier builds hold them: big-endian, a mark
// ("WCOL") and version 1, the column count, the header's bytes, the hidden and the
// user-sized columns, the sort column and order.
const QByteArray sampleBytes = QByteArray::fromHex("57434f4c"
                                                   "00000001"
                                                   "00000009"
                                                   "00000003"
                                                   "686472"
                                                   "00000002"
                                                   "00000006"
                                                   "00000007"
                                                   "00000001"
                                                   "00000003"
                                                   "00000001"
                                                   "00000001");

TEST(ColumnStateTest, ReadsBackAsWrittenInTheLayoutPreferencesKeep)
{
    EXPECT_EQ(sample().toBytes(), sampleBytes);
    const std::optional<ColumnState> read = ColumnState::fromBytes(sampleBytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, sample());

    const ColumnState defaults;
    EXPECT_EQ(ColumnState::fromBytes(defaults.toBytes()), defaults);
    // A sort order that is no sort order reads as ascending.
    QByteArray oddOrder = sampleBytes;
    oddOrder[oddOrder.size() - 1] = 7;
    ASSERT_TRUE(ColumnState::fromBytes(oddOrder).has_value());
    EXPECT_EQ(ColumnState::fromBytes(oddOrder)->sortOrder, Qt::AscendingOrder);
}

TEST(ColumnStateTest, BytesOfAnythingElseAreRefused)
{
    struct Refused
    {
        std::string what;
        QByteArray bytes;
    };
    QByteArray otherMark = sampleBytes;
    otherMark[0] = 'X';
    QByteArray otherVersion = sampleBytes;
    otherVersion[7] = 2;
    std::vector<Refused> refused = {
        {"empty", QByteArray()},
        {"another program's text", QByteArray::fromBase64("bm90IGEgc3RhdGU=")},
        {"another mark", otherMark},
        {"another version", otherVersion},
    };
    // Cut short anywhere.
    for (qsizetype length = 0; length < sampleBytes.size(); ++length)
        refused.push_back({"cut at " + std::to_string(length), sampleBytes.left(length)});
    for (const Refused& r : refused)
        EXPECT_FALSE(ColumnState::fromBytes(r.bytes).has_value()) << r.what;
}

} // namespace
} // namespace wharvel
