#pragma once
// The base of the tile components that the BoardBuilder lays out.

#include "engine/core/Math.h"
#include "engine/core/Scene.h"

namespace td {

/// A tile on its own scene object, made from the builder's cell template; lives as long as its
/// object.
class BoardTile : public ComponentBase<BoardTile> {
public:
    virtual Color GetColor() const = 0;
    virtual void SetColor(Color color) = 0;
    /// Width and height of the tile's picture, in its local units; the board's pitch is this
    /// times the spacing factor.
    virtual Vec2 Dimensions() const = 0;
    /// Local rotation of angle degrees about Z, none about X and Y.
    virtual void SetAngle(float angle) = 0;
};

} // namespace td
