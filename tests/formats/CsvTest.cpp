// SPDX-License-Identifier: GPL-3.0-or-later
// The two CSV dialects, cell by cell and as the socket list writes them.
#include "formats/Csv.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/PortListFormats.h"

namespace wharvel {
namespace {

std::string cell(std::string_view text, CsvDialect dialect)
{
    std::string out;
    appendCsvCell(out, text, dialect);
    return out;
}

TEST(Csv, CellsQuoteWhatTheyMustAndOnlyTheSpreadsheetDialectDefusesFormulas)
{
    const struct
    {
        std::string text;
        std::string script;      // what a program reads back: the value itself
        std::string spreadsheet; // what a person opens: never a formula
    } cases[] = {
        {"nginx", "nginx", "nginx"},
        {"", "", ""},
        {"a,b", "\"a,b\"", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\"", "\"two\nlines\""},
        {"cr\rinside", "\"cr\rinside\"", "\"cr\rinside\""},
        {" padded ", " padded ", "\" padded \""},
        // Hostile cells: a spreadsheet would run each of these.
        {"=1+1", "=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\")", "\"=HYPERLINK(\"\"http://x\"\")\"",
         "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+cmd", "+cmd", "'+cmd"},
        {"-x", "-x", "'-x"},
        {"@SUM(A1)", "@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "\t=1", "'\t=1"},
        {"\r=1", "\"\r=1\"", "\"'\r=1\""},
        {"=a,b", "\"=a,b\"", "\"'=a,b\""},
        // Only the first character counts.
        {"a=1", "a=1", "a=1"},
        {"1-2", "1-2", "1-2"},
        // The script dialect passes bytes through; the spreadsheet one repairs UTF-8.
        {"bad\xff", "bad\xff", "bad\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cell(c.text, CsvDialect::script), c.script);
        EXPECT_EQ(cell(c.text, CsvDialect::spreadsheet), c.spreadsheet);
    }
}

std::vector<PortInfo> hostileList()
{
    PortInfo listener;
    listener.port = 8080;
    listener.transportProtocol = TransportProtocol::tcp;
    listener.state = SocketState::listen;
    listener.localAddress = "0.0.0.0";
    listener.uid = 1000;
    listener.user = "alice";
    listener.process = PortProcess{812, "=cmd|' /C calc'!A0", "/tmp/-evil,path", std::nullopt};
    PortInfo udp;
    udp.port = 53;
    udp.transportProtocol = TransportProtocol::udp;
    udp.state = SocketState::other;
    udp.localAddress = "127.0.0.53";
    return {listener, udp};
}

TEST(Csv, TheSocketListInTheScriptDialectIsWhatTheTerminalToolPrints)
{
    std::string out;
    PortsCsvOptions options;
    options.dialect = CsvDialect::script;
    writePortsCsv(hostileList(), options, [&out](std::string_view row) { out.append(row); });
    EXPECT_EQ(out, "port,protocol,state,localAddress,remoteAddress,remotePort,user,uid,pid,"
                   "process\n"
                   "8080,TCP,LISTEN,0.0.0.0,,,alice,1000,812,=cmd|' /C calc'!A0\n"
                   "53,UDP,OTHER,127.0.0.53,,,,,,\n");

    // Without the header, and with the caller's text escaping applied to the text cells only.
    out.clear();
    options.header = false;
    options.text = [](std::string_view text) { return "<" + std::string(text) + ">"; };
    writePortsCsv(hostileList(), options, [&out](std::string_view row) { out.append(row); });
    EXPECT_EQ(out, "8080,TCP,LISTEN,<0.0.0.0>,,,<alice>,1000,812,<=cmd|' /C calc'!A0>\n"
                   "53,UDP,OTHER,<127.0.0.53>,,,,,,\n");
}

TEST(Csv, TheSocketListInTheSpreadsheetDialectHasEveryFieldAndNoFormula)
{
    const std::string csv = portsCsv(hostileList());
    EXPECT_EQ(csv, "id,port,protocol,state,localAddress,remoteAddress,remotePort,pid,"
                   "processName,processPath,uid,user,bytesSent,bytesReceived,rttMs,unit,"
                   "unitScope,containerEngine,containerId,containerName,sandboxApp,netns,"
                   "forwardsTo\r\n"
                   "812-TCP-8080-0.0.0.0-,8080,TCP,LISTEN,0.0.0.0,,,812,'=cmd|' /C calc'!A0,"
                   "\"/tmp/-evil,path\",1000,alice,,,,,,,,,,,\r\n"
                   "s0-UDP-53-127.0.0.53-,53,UDP,OTHER,127.0.0.53,,,,,,,,,,,,,,,,,,\r\n");
}

} // namespace
} // namespace wharvel
