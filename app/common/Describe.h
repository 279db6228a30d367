#pragma once
// The settings reference (`--describe`): every designer type the game declares, with each
// field's meaning, type, unit, default and range, as a Markdown page (docs/settings.md).

#include <string>

namespace td {

class TypeRegistry;

/// The page for the types in registry; the same registry always gives the same bytes.
std::string DescribeSettings(const TypeRegistry& registry);

} // namespace td
