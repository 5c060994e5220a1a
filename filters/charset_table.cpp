/*
 * Finds a set's table through its name, then a character's bytes in that table by binary search.
 */
#include "filters/charset_table.h"

#include <algorithm>

namespace retrotext {

const CharsetTable* charsetTable(Charset charset) {
    for (const CharsetName& named : charsetNames) {
        if (named.charset != charset) {
            continue;
        }
        for (const NamedCharsetTable& table : charsetTables()) {
            if (table.name == named.name) {
                return table.table;
            }
        }
    }
    return nullptr;
}

const EncodedCharacter* encodingOf(const CharsetTable& table, char32_t codePoint) {
    // Needs the entries in ascending code point order.
    const auto found = std::lower_bound(
        table.encoding.begin(), table.encoding.end(), codePoint,
        [](const EncodedCharacter& entry, char32_t wanted) { return entry.codePoint < wanted; });
    // The search stops at the first entry not below codePoint: with only E9h and EBh listed, EAh
    // lands on EBh and gives null.
    return found != table.encoding.end() && found->codePoint == codePoint ? &*found : nullptr;
}

}  // namespace retrotext
