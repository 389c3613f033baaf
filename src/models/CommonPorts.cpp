// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/CommonPorts.h"

namespace wharvel {

const std::vector<std::uint16_t>& commonPorts()
{
    static const std::vector<std::uint16_t> ports{
        20,   21,   22,   23,   25,   53,   80,   110,  119,   123,   135,  139,  143,
        161,  194,  443,  445,  465,  514,  587,  993,  995,   1080,  1433, 1434, 1521,
        1723, 2049, 3000, 3306, 3389, 4000, 4443, 5000, 5432,  5433,  5900, 5901, 6379,
        6667, 8000, 8080, 8443, 8888, 9090, 9200, 9300, 11211, 27017, 27018};
    return ports;
}

} // namespace wharvel
