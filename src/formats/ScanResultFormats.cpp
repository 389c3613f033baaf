// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/ScanResultFormats.h"

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "formats/Csv.h"
#include "formats/JsonText.h"
#include "formats/PortListFormats.h"

namespace wharvel {

namespace {

// Rounded to the microsecond: finer digits are clock noise.
double milliseconds(std::chrono::nanoseconds latency)
{
    return std::round(std::chrono::duration<double, std::micro>(latency).count()) / 1000.0;
}

} // namespace

std::string scanResultsJson(const std::vector<ScanResult>& open)
{
    using json = nlohmann::ordered_json;
    auto list = json::array();
    for (const auto& r : open) {
        json entry = {
            {"address", r.address},
            {"latencyMs", r.latency ? json(milliseconds(*r.latency)) : json(nullptr)},
            {"port", r.port},
            {"serviceName", r.serviceName ? json(*r.serviceName) : json(nullptr)},
        };
        list.push_back(std::move(entry));
    }
    return jsonText(list);
}

std::string scanResultsCsv(const std::vector<ScanResult>& open)
{
    std::string out = "address,latencyMs,port,serviceName\r\n";
    for (const auto& r : open) {
        appendCsvCell(out, r.address, CsvDialect::spreadsheet);
        out += ',';
        // The number exactly as the JSON writes it.
        if (r.latency)
            out += nlohmann::ordered_json(milliseconds(*r.latency)).dump();
        out += ',';
        out += std::to_string(r.port);
        out += ',';
        if (r.serviceName)
            appendCsvCell(out, *r.serviceName, CsvDialect::spreadsheet);
        out += "\r\n";
    }
    return out;
}

} // namespace wharvel
