// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

#include "models/PortInfo.h"
#include "views/PortTableModel.h"

namespace wharvel {

// Stably sorts the table's rows by the keys: the first decides, each further one breaks
// ties, each in its own direction. Texts compare by Unicode scalar values after canonical
// composition (NFC), case-sensitive and independent of the locale; each row's texts are
// normalised once per call, not once per comparison.
// Sorted by process, rows without a visible process follow every named process in either
// direction, ordered among themselves by owner: user names, then bare uids, then no owner.
// Rows without traffic figures (or without a rate in `rates`) sort below every row with them.
std::vector<PortInfo> sortPortRows(const std::vector<PortInfo>& ports,
                                   const std::vector<PortTableModel::SortKey>& keys,
                                   const TrafficRateMap* rates = nullptr);
// The same order as positions in `rows`: the sorted rows are rows[order[0]], rows[order[1]]…
// Copies no record.
std::vector<std::size_t> portRowOrder(const std::vector<const PortInfo*>& rows,
                                      const std::vector<PortTableModel::SortKey>& keys,
                                      const TrafficRateMap* rates = nullptr);

} // namespace wharvel
