// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/PortInfo.h"

namespace wharvel {

// The socket list as JSON (`wharvel-cli list --json`, File > Export… in the window): an array
// of one object per socket, in the given order, with the keys id, port, protocol, state,
// localAddress, remoteAddress, remotePort, pid, processName, processPath, uid, user,
// bytesSent, bytesReceived and rttMs (null when absent). One object per line, handed to `write` as
// it is made, so a long list never sits in memory twice. Ends with a newline.
void writePortsJson(const std::vector<PortInfo>& ports,
                    const std::function<void(std::string_view)>& write);
std::string portsJson(const std::vector<PortInfo>& ports);

// "12.345": milliseconds with three decimals, exactly, from whole microseconds (the RTT's form
// in the JSON and the CLI's table).
std::string millisecondsText(std::uint32_t microseconds);

// The same list as CSV (RFC 4180, CRLF line ends, UTF-8): a header row with the JSON keys,
// then one row per socket; absent values are empty cells.
std::string portsCsv(const std::vector<PortInfo>& ports);

// One CSV cell: quoted when it holds a comma, a quote, a line break or outer blanks; a text
// a spreadsheet would run as a formula (starting with =, +, -, @, a tab or a carriage return)
// is prefixed with an apostrophe, since process names and paths come from anyone. Invalid
// UTF-8 becomes U+FFFD.
void appendCsvCell(std::string& out, std::string_view text);

} // namespace wharvel
