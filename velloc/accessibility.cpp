/*
 * Renders an index path as readable text, section before row and column.
 */
#include "velloc/accessibility.h"

#include <fmt/format.h>

namespace velloc {

std::string IndexPath::to_string() const {
    return fmt::format("IndexPath(section: {}, row: {}, column: {})", section, row, column);
}

} // namespace velloc
