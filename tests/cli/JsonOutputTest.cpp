// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/InspectCommand.h"
#include "cli/ListCommand.h"
#include "cli/ScanCommand.h"
#include "formats/JsonText.h"
#include "models/Utf8.h"
#include "services/HostnameResolving.h"
#include "services/PortScanning.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "support/ChildProcess.h"
#include "support/CliRun.h"
#include "support/FakeServices.h"

using namespace std::chrono_literals;

namespace wharvel {
namespace {

using nlohmann::json;

class NoNames final : public HostnameResolving
{
public:
    std::optional<std::string> resolve(const std::string&) override { return std::nullopt; }
};

// A name that tries every trick: CSI as a C1 control (U+009B), a C0 escape sequence, DEL, a
// line separator that ends a JavaScript string, a quote, and a byte that is no UTF-8.
const std::string hostile = "a\xC2\x9B"
                            "2Jb\x1b[31mc\x7f"
                            "d\xE2\x80\xA8"
                            "e\"f\xFF";
// The same after a JSON parser has read it back: only the invalid byte has changed.
const std::string hostileRead = "a\xC2\x9B"
                                "2Jb\x1b[31mc\x7f"
                                "d\xE2\x80\xA8"
                                "e\"f\xEF\xBF\xBD";

PortInfo recordNamed(pid_t pid, const std::string& name)
{
    return PortInfo{
        4000,        TransportProtocol::tcp, SocketState::listen,
        "127.0.0.1", std::nullopt,           PortProcess{pid, name, "/opt/" + name, std::nullopt}};
}

std::string listJson(const std::string& name)
{
    test::FixedScanner scanner(std::vector<PortInfo>{recordNamed(42, name)});
    const test::CliRun run = test::runInProcess([&](std::FILE* out, std::FILE* err) {
        return cli::runList(scanner, cli::ListOptions{true, std::nullopt}, out, err);
    });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

std::string inspectJson(const std::string& name)
{
    // A real process for the figures; the records give it the hostile name.
    test::ChildProcess child;
    test::FixedScanner scanner(std::vector<PortInfo>{recordNamed(child.pid(), name)});
    const ProcessManager manager;
    NoNames resolver;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::runInspect(cli::InspectOptions{child.pid(), true, 10ms}, scanner, manager,
                              ProcessReader(), resolver, out, err),
              0)
        << err.str();
    return out.str();
}

std::string scanJson(const std::string& serviceName)
{
    ScanResult open;
    open.port = 4000;
    open.isOpen = true;
    open.serviceName = serviceName;
    open.latency = 1500us;
    return cli::scanResultsJson({open});
}

// What a terminal or a JavaScript parser could take for something other than text.
bool holdsRawControl(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decodeUtf8(text, pos);
        if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            return true;
    }
    return false;
}

TEST(JsonOutput, EveryCommandEscapesAHostileNameAlike)
{
    struct Case
    {
        const char* command;
        std::function<std::string(const std::string&)> run;
        json::json_pointer field;
    };
    const Case cases[] = {
        {"list", listJson, json::json_pointer("/0/processName")},
        {"inspect", inspectJson, json::json_pointer("/name")},
        {"scan", scanJson, json::json_pointer("/0/serviceName")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string text = c.run(hostile);
        EXPECT_FALSE(holdsRawControl(text)) << text;
        EXPECT_NE(text.find(R"(a\u009b2Jb\u001b[31mc\u007fd\u2028e\"f)"), std::string::npos)
            << text;
        const json document = json::parse(text);
        EXPECT_EQ(document[c.field], hostileRead);
    }
}

// The escaper changes strings only: the layout is the indented one the commands always printed.
TEST(JsonOutput, DocumentsKeepTheirIndentedLayout)
{
    const nlohmann::ordered_json document = {
        {"pid", 4242},
        {"name", "caf\xC3\xA9 \xE6\x97\xA5"},
        {"path", nullptr},
        {"memoryBytes", 47395635ULL},
        {"cpuPercent", 12.5},
        {"startDate", 1700000000.0},
        {"negative", -3},
        {"flag", true},
        {"empty", nlohmann::ordered_json::object()},
        {"none", nlohmann::ordered_json::array()},
        {"connections",
         {{{"port", 22}, {"hostname", "db.example"}}, {{"port", 5432}, {"hostname", nullptr}}}},
    };
    EXPECT_EQ(jsonText(document), document.dump(2));
    EXPECT_EQ(jsonText(nlohmann::ordered_json::array()), "[]");
    EXPECT_EQ(jsonText("plain"), "\"plain\"");
}

} // namespace
} // namespace wharvel
