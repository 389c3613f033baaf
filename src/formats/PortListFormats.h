// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Csv.h"
#include "models/PortInfo.h"

namespace wharvel {

// The socket list as JSON (`wharvel-cli list --json`, File > Export… in the window): an array
// of one object per socket, in the given order, with the keys id, port, protocol, state,
// localAddress, remoteAddress, remotePort, pid, processName, processPath, uid, user,
// bytesSent, bytesReceived and rttMs, then what stands behind the socket: unit and unitScope
// ("system" or "user") of the process's systemd unit, container ({"engine", "id", "name"}: the
// container a forwarder publishes the port for, else the one the process or the socket's
// network namespace belongs to; id and name null when the engine did not tell), sandboxApp,
// netns (the network namespace's name, null for the caller's own) and forwardsTo (where a
// forwarder hands the traffic on, "172.17.0.2:80"). Every key is present, null when absent.
// One object per line, handed to `write` as it is made, so a long list never sits in memory
// twice. Ends with a newline.
void writePortsJson(const std::vector<PortInfo>& ports,
                    const std::function<void(std::string_view)>& write);
std::string portsJson(const std::vector<PortInfo>& ports);

// "12.345": milliseconds with three decimals, exactly, from whole microseconds (the RTT's form
// in the JSON and the CLI's table).
std::string millisecondsText(std::uint32_t microseconds);

// The same list as CSV, written for one of two readers (formats/Csv.h). Absent values are
// empty cells; each row is handed to `write` as it is made.
//  - CsvDialect::spreadsheet, for File > Export…: a header row with the JSON keys, then one
//    row per socket, CRLF line ends as RFC 4180 has them, formula-looking cells made inert.
//    The container is three columns, containerEngine, containerId and containerName; the
//    identity's columns come after rttMs, so the earlier columns keep their places.
//  - CsvDialect::script, for `wharvel-cli list --csv`: the columns port, protocol, state,
//    localAddress, remoteAddress, remotePort, user, uid, pid, process that scripts read,
//    newline line ends, every value as it is.
struct PortsCsvOptions
{
    CsvDialect dialect = CsvDialect::spreadsheet;
    bool header = true;
    // When set, what each text cell (addresses, names, paths) becomes before it is written:
    // the terminal tool makes control characters visible with it, as in its table.
    std::function<std::string(std::string_view)> text;
};
void writePortsCsv(const std::vector<PortInfo>& ports, const PortsCsvOptions& options,
                   const std::function<void(std::string_view)>& write);
// The spreadsheet dialect with its header, as one text.
std::string portsCsv(const std::vector<PortInfo>& ports);

} // namespace wharvel
