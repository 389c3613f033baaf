// SPDX-License-Identifier: GPL-3.0-or-later
// The window's end of the helper's pipe against real child processes that write what a broken
// or foreign helper could: frames too long, frames cut short, another protocol's greeting, and
// a long stream of frames that crosses the channel's buffer many times.
#include "helper/HelperChannel.h"

#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "helper/HelperConnection.h"
#include "helper/HelperFrames.h"
#include "helper/HelperProtocol.h"

namespace wharvel::helper {
namespace {

using namespace std::chrono_literals;
using Status = HelperChannel::ReadStatus;

// A child that runs `script` in /bin/sh, then copies its input (to which nothing is sent) to
// its output until the channel closes it: whatever the script wrote is all there will be,
// and the child never ends on its own.
std::unique_ptr<HelperChannel> childWriting(const std::string& script)
{
    auto started = HelperChannel::start({"/bin/sh", "-c", script + "\nexec cat"});
    EXPECT_TRUE(started);
    return started ? std::move(*started) : nullptr;
}

TEST(HelperChannelTest, ReadsAGreetingThenFramesAcrossManyReads)
{
    // 5000 frames of 100 bytes each, numbered: more than the channel's buffer holds, and a
    // frame size that does not divide it, so frames straddle every refill.
    auto channel = childWriting(
        R"(printf 'hello\n'
i=0
while [ $i -lt 5000 ]; do
  printf '\144\000\000\000%0100d' $i
  i=$((i+1))
done)");
    ASSERT_TRUE(channel);
    std::string line;
    ASSERT_EQ(channel->readLine(line, maxGreetingBytes, 20s), Status::line);
    EXPECT_EQ(line, "hello");
    for (int i = 0; i < 5000; ++i) {
        std::string_view frame;
        ASSERT_EQ(channel->readFrame(frame, maxFrameBytes, 20s), Status::line) << i;
        ASSERT_EQ(frame.size(), 100U);
        EXPECT_EQ(std::stoi(std::string(frame)), i);
    }
    std::string_view frame;
    EXPECT_EQ(channel->readFrame(frame, maxFrameBytes, 50ms), Status::timedOut);
}

struct BrokenStream
{
    const char* what;
    const char* script;
    Status status;
};

class BrokenStreamTest : public testing::TestWithParam<BrokenStream>
{};

TEST_P(BrokenStreamTest, EndsTheReadWithoutWaitingForMore)
{
    auto channel = childWriting(GetParam().script);
    ASSERT_TRUE(channel);
    std::string_view frame;
    EXPECT_EQ(channel->readFrame(frame, maxFrameBytes, 20s), GetParam().status) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenStreamTest,
    testing::Values(
        // One byte over the limit is refused on its length, before the body arrives.
        BrokenStream{"oversized length", R"(printf '\001\000\001\000')", Status::tooLong},
        BrokenStream{"huge length", R"(printf '\377\377\377\377')", Status::tooLong},
        // A text answer, as a foreign program would give, reads as an absurd length.
        BrokenStream{"text", R"(printf '<html>I am not a helper</html>\n')", Status::tooLong},
        // Cut short by the child's end: no frame, and no wait for the rest.
        BrokenStream{"truncated body", R"(printf '\010\000\000\000abc'; exit 0)", Status::closed},
        BrokenStream{"truncated length", R"(printf '\010\000'; exit 0)", Status::closed}),
    [](const testing::TestParamInfo<BrokenStream>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(HelperConnectionTest, RefusesAHelperOfAnotherVersionAtOnce)
{
    for (const char* version : {"2", "4"}) {
        const std::string greeting =
            std::string(R"({"id":0,"answer":"hello","protocol":"wharvel-helper","version":)") +
            version + "}";
        auto opened = HelperConnection::open(
            {"/bin/sh", "-c", "printf '%s\\n' '" + greeting + "'; exec cat"});
        ASSERT_FALSE(opened) << version;
        EXPECT_EQ(opened.error().failure, HelperFailure::nonsense);
        EXPECT_NE(opened.error().detail.find(std::string("version ") + version), std::string::npos)
            << opened.error().detail;
    }
}

} // namespace
} // namespace wharvel::helper
