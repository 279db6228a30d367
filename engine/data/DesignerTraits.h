#pragma once
// Traits a type specialises so the designer data can name it (see Registry.h).

namespace td {

/// Names of an enum's values in designer data, in value order from 0:
///   template <> struct EnumNames<Dir> { static constexpr std::array names{"north", "south"}; };
template <class E> struct EnumNames;

/// Kind name of an asset type in designer data:
///   template <> struct AssetKind<GameSettings> { static constexpr const char* name = "..."; };
template <class A> struct AssetKind;

} // namespace td
