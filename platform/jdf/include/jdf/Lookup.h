// Mapping tables: constexpr arrays of rows whose first member is `key`, written in the order in
// which the values are listed, looked up here: by the key (the writer's direction), and by any
// other member (the reader's direction, with the first row found where several write alike).
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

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

// The row of key, or the last row of a table whose last row also stands for every key not listed.
template <typename Row, std::size_t N, typename Key>
constexpr Row const& lookupOrLast(Row const (&table)[N], Key const& key)
{
    Row const* row = lookup(table, key);
    return row != nullptr ? *row : table[N - 1];
}

// The first row whose member equals value, or null when the table has none. A text member that
// is null (nothing written) matches no value.
template <typename Row, std::size_t N, typename Member, typename Value>
constexpr Row const* lookupBy(Row const (&table)[N], Member Row::*member, Value const& value)
{
    for (Row const& row : table) {
        if constexpr (std::is_same_v<Member, char const*>) {
            if (row.*member != nullptr && std::string_view(row.*member) == std::string_view(value)) {
                return &row;
            }
        } else if (row.*member == value) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace JDF
