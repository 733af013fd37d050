// Mapping tables: constexpr arrays of rows whose first member is `key`, written in the order in
// which the values are listed, looked up here.
#pragma once

#include <cstddef>

namespace JDF {

// The first row whose key equals key, or null when the table has none.
template <typename Row, std::size_t N, typename Key>
constexpr Row const* lookup(Row const (&table)[N], Key const& key)
{
    for (Row const& row : table) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

}  // namespace JDF
