// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateFeed.h"

#include <QByteArray>
#include <QUrl>

#include <gtest/gtest.h>

namespace wharvel {
namespace {

const QUrl feedUrl(QStringLiteral("https://updates.example.test/wharvel/appcast.xml"));
const QByteArray digest = QByteArray(32, '\x5a');
const QByteArray hexDigest = digest.toHex();

QByteArray feedWithItems(const QByteArray& items)
{
    return R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:wharvel="https://wharvel.app/xmlns/updates/1"><channel>)" +
           items + "</channel></rss>";
}

QByteArray enclosure(const QByteArray& attributes)
{
    return "<enclosure " + attributes + "/>";
}

TEST(UpdateFeed, ReadsItemsWithTheirEnclosures)
{
    const QByteArray xml = feedWithItems(
        R"(<item><title> Wharvel 1.10 </title>
             <wharvel:version>1.10.0</wharvel:version>
             <wharvel:shortVersionString>1.10</wharvel:shortVersionString>
             <pubDate>Mon, 07 Dec 2026 10:00:00 +0000</pubDate>
             <description><![CDATA[Fixes <b>things</b> & more.]]></description>
             <enclosure url="Wharvel-1.10.0.deb" length="1234"
                 type="application/vnd.debian.binary-package" wharvel:sha256=")" +
        hexDigest + R"("/>
             <enclosure url="https://cdn.example.test/Wharvel-1.10.0-aarch64.AppImage" length="99"
                 type="application/vnd.appimage" wharvel:architecture="arm64"
                 wharvel:sha256=")" +
        hexDigest.toUpper() + R"("/>
           </item>)");
    const auto feed = parseUpdateFeed(xml, feedUrl);
    ASSERT_TRUE(feed) << feed.error().message.toStdString();
    ASSERT_EQ(feed->items.size(), 1);
    const UpdateItem& item = feed->items.front();
    EXPECT_EQ(item.version, u"1.10.0");
    EXPECT_EQ(item.displayVersion, u"1.10");
    EXPECT_EQ(item.title, u"Wharvel 1.10");
    EXPECT_EQ(item.releaseNotes, u"Fixes <b>things</b> & more.");
    EXPECT_EQ(item.publicationDate, u"Mon, 07 Dec 2026 10:00:00 +0000");
    ASSERT_EQ(item.enclosures.size(), 2);
    // A relative address is resolved against the feed's own address.
    EXPECT_EQ(item.enclosures[0].url.toString(),
              u"https://updates.example.test/wharvel/Wharvel-1.10.0.deb");
    EXPECT_EQ(item.enclosures[0].length, 1234);
    EXPECT_EQ(item.enclosures[0].sha256, digest);
    EXPECT_EQ(item.enclosures[1].sha256, digest); // upper-case digits too
    EXPECT_TRUE(item.enclosures[0].architecture.isEmpty());
    EXPECT_EQ(item.enclosures[1].type, u"application/vnd.appimage");
    EXPECT_EQ(item.enclosures[1].architecture, u"arm64");
}

TEST(UpdateFeed, LeavesOutItemsItCannotUse)
{
    const QByteArray good =
        R"(url="a.deb" length="10" type="t" wharvel:sha256=")" + hexDigest + R"(")";
    const auto withDigest = [](const QByteArray& attributes, const QByteArray& hex) {
        return enclosure(attributes + R"( wharvel:sha256=")" + hex + R"(")");
    };
    const QByteArray xml = feedWithItems(
        "<item><title>no version</title>" + enclosure(good) + "</item>" +
        "<item><wharvel:version>2</wharvel:version></item>" + // no enclosure
        "<item><wharvel:version>3</wharvel:version>" +
        withDigest(R"(url="a.deb" length="0")", hexDigest) +
        withDigest(R"(url="a.deb" length="-5")", hexDigest) +
        withDigest(R"(url="a.deb" length="99999999999999")", hexDigest) +
        withDigest(R"(url="a.deb" length="10")", hexDigest.left(63)) +
        withDigest(R"(url="a.deb" length="10")", hexDigest + "0") +
        withDigest(R"(url="a.deb" length="10")", "g" + hexDigest.mid(1)) +
        withDigest(R"(url="a.deb" length="10")", digest.toBase64()) +
        enclosure(R"(url="a.deb" length="10")") +                               // no digest
        enclosure(R"(url="a.deb" length="10" sha256=")" + hexDigest + R"(")") + // no ns
        "</item>" + "<item><wharvel:version>4</wharvel:version>" + enclosure(good) + "</item>");
    const auto feed = parseUpdateFeed(xml, feedUrl);
    ASSERT_TRUE(feed) << feed.error().message.toStdString();
    ASSERT_EQ(feed->items.size(), 1);
    EXPECT_EQ(feed->items.front().version, u"4");
}

struct HostileCase
{
    const char* name;
    QByteArray xml;
    const char* expected; // part of the error
};

QByteArray deeplyNested(int depth)
{
    return "<rss>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) +
           "</rss>";
}

class HostileFeedTest : public testing::TestWithParam<HostileCase>
{};

TEST_P(HostileFeedTest, IsRefusedWithAClearError)
{
    const auto feed = parseUpdateFeed(GetParam().xml, feedUrl);
    ASSERT_FALSE(feed);
    EXPECT_EQ(feed.error().kind, UpdateError::Kind::check);
    EXPECT_TRUE(feed.error().message.startsWith(u"The update feed could not be read: "))
        << feed.error().message.toStdString();
    EXPECT_TRUE(feed.error().message.contains(QLatin1String(GetParam().expected)))
        << feed.error().message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, HostileFeedTest,
    testing::Values(
        HostileCase{"Huge", "<rss>" + QByteArray(maxUpdateFeedBytes, ' ') + "</rss>", "larger"},
        HostileCase{"DeeplyNested", deeplyNested(5000), "nested too deeply"},
        HostileCase{"JustTooDeep", deeplyNested(maxUpdateFeedDepth), "nested too deeply"},
        HostileCase{"BillionLaughs", R"(<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>
<rss><channel><item><title>&lol3;</title></item></channel></rss>)",
                    "document type declaration"},
        HostileCase{"ExternalEntity", R"(<?xml version="1.0"?>
<!DOCTYPE rss [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>
<rss><channel><item><title>&xxe;</title></item></channel></rss>)",
                    "document type declaration"},
        HostileCase{"UndeclaredEntity", "<rss><channel><title>&nope;</title></channel></rss>",
                    "line 1"},
        HostileCase{"NotXml", "this is not xml", "line"},
        HostileCase{"Unclosed", "<rss><channel><item>", "line"}, HostileCase{"Empty", "", "line 1"},
        HostileCase{"NotRss", "<feed xmlns=\"http://www.w3.org/2005/Atom\"/>", "not an RSS feed"},
        HostileCase{"TwoRoots", "<rss/><rss/>", "line"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST(UpdateFeed, AcceptsTheDeepestAllowedNesting)
{
    EXPECT_TRUE(parseUpdateFeed(deeplyNested(maxUpdateFeedDepth - 1), feedUrl));
}

// One release with one package: a Debian package for any machine over HTTPS unless said.
UpdateItem release(const char* version, const char* url = "https://cdn.example.test/p.deb",
                   const char* architecture = "", const char16_t* type = debianPackageType)
{
    UpdateEnclosure package;
    package.url = QUrl(QLatin1String(url));
    package.length = 10;
    package.type = QString::fromUtf16(type);
    package.architecture = QLatin1String(architecture);
    package.sha256 = digest;
    UpdateItem item;
    item.version = QLatin1String(version);
    item.displayVersion = item.version;
    item.title = QStringLiteral("Wharvel ") + item.version;
    item.enclosures = {package};
    return item;
}

TEST(UpdateFeed, ChoosesTheNewestReleaseThisBuildCanInstall)
{
    struct Case
    {
        const char* name;
        QList<UpdateItem> items;
        const char* expected; // the chosen item's version as the feed writes it; "" for none
    };
    UpdateItem twoPackages =
        release("1.12", "https://cdn.example.test/a.AppImage", "", appImageType);
    twoPackages.enclosures.append(release("1.12", "https://cdn.example.test/b.deb").enclosures);
    const QList<Case> cases{
        {"nothing newer", {release("1.9"), release("1.10")}, ""},
        {"newest wins whatever the order",
         {release("1.11"), release("1.13"), release("1.12")},
         "1.13"},
        {"release beats its pre-release", {release("2.0-rc.1"), release("2.0")}, "2.0"},
        {"only a pre-release is newer", {release("1.10"), release("1.11-beta.1")}, "1.11-beta.1"},
        {"other package kind skipped",
         {release("1.11"),
          release("1.12", "https://cdn.example.test/a.AppImage", "", appImageType)},
         "1.11"},
        {"other machine skipped",
         {release("1.11", "https://cdn.example.test/a.deb", "x86_64"),
          release("1.12", "https://cdn.example.test/b.deb", "arm64")},
         "1.11"},
        {"plain http skipped",
         {release("1.11"), release("1.12", "http://cdn.example.test/b.deb")},
         "1.11"},
        {"http on loopback allowed", {release("1.12", "http://127.0.0.1:8080/b.deb")}, "1.12"},
        {"second package of an item", {twoPackages}, "1.12"},
        {"first of equal versions", {release("1.11"), release("1.11.0")}, "1.11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFeed feed;
        feed.items = c.items;
        const auto chosen = chooseUpdate(feed, QStringLiteral("1.10"),
                                         QString::fromUtf16(debianPackageType), u"x86_64");
        if (*c.expected == '\0') {
            EXPECT_FALSE(chosen);
            continue;
        }
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->item.version, QLatin1String(c.expected));
        EXPECT_EQ(chosen->enclosure.type, QString::fromUtf16(debianPackageType));
        EXPECT_TRUE(chosen->enclosure.url.path().endsWith(u".deb"));
    }
}

} // namespace
} // namespace wharvel
