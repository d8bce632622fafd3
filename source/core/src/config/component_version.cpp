/*
 * Holds one component's installed and announced version strings and renders them as one report
 * block; set_current forces the dirty flag off whenever no current version is given.
 */
#include "core/src/config/component_version.h"

#include "utils/src/format.h"

namespace morvek::core {

component_version::component_version(std::uint32_t id, std::string name)
    : id_(id), name_(std::move(name))
{
}

void component_version::set_current(std::optional<std::string> current, bool is_dirty)
{
    // For example, set_current(nullopt, true) leaves is_dirty_ false, so the report can never show
    // "unknown-dirty".
    is_dirty_ = is_dirty && current.has_value();
    current_ = std::move(current);
}

void component_version::set_expected(std::optional<std::string> expected)
{
    expected_ = std::move(expected);
}

std::string component_version::report_text() const
{
    return utils::format("{}:\nVersion: {}{} ({})\n{}\n", name_, current_.value_or("unknown"),
                         is_dirty_ ? "-dirty" : "", expected_.value_or("unknown"),
                         std::string(80, '='));
}

} // namespace morvek::core
