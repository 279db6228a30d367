#pragma once
// The draw list: what one frame shows, as a flat list that a backend turns into pixels.
//
// BuildDrawList walks the scene once: the world objects (the board) through the main camera
// first, then the screen canvases by sort order, each in tree order. Every corner is already
// in output pixels (origin top-left, y down), so a backend needs no scene knowledge. The
// list's Hash tells a backend whether a frame would look the same as the one it last showed.

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/ui/UI.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace td {

/// Where the scene's viewport lands in the output (the letterboxed area), in output pixels.
struct DrawTarget {
    Vec2 origin{};
    Vec2 size{1080, 1920};
    friend bool operator==(const DrawTarget&, const DrawTarget&) = default;
};

/// A quad's corners in output pixels, in the order of its local rectangle: bottom-left,
/// bottom-right, top-right, top-left. A turned or mirrored element keeps that order, so a
/// half turn about the vertical axis shows as bottom-right left of bottom-left.
using DrawCorners = std::array<Vec2, 4>;

enum class DrawKind : std::uint8_t {
    Sprite, // a picture tinted by color
    Rect,   // a plain rectangle of color
    Glyph,  // one character of a text run; corners are its layout box
};

struct DrawItem {
    DrawKind kind = DrawKind::Rect;
    DrawCorners corners{};
    /// Texture coordinates of the corners (0..1, origin top-left); Sprite only. A horizontal
    /// fill crops both the quad and these from the right.
    std::array<Vec2, 4> uv{};
    /// Tint with the alpha of every group above multiplied in (straight alpha).
    Color color{};
    const Sprite* sprite = nullptr; // Sprite
    char32_t codepoint = 0;         // Glyph
    std::uint32_t text = 0;         // Glyph: its run in DrawList::texts
};

/// One label; its glyphs are items [firstItem, firstItem + itemCount).
struct DrawText {
    std::string text;
    /// The em size in output pixels (font size times the label's scale on screen).
    float fontPixels = 0;
    bool bold = true;
    Color color{};
    std::uint32_t firstItem = 0;
    std::uint32_t itemCount = 0;
};

/// Folds bytes into a hash (FNV-1a's step, eight bytes at a time, which is what makes it cheap
/// enough for every item of every frame): a change in any one word of them changes the hash.
inline std::uint64_t HashBytes(std::uint64_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (; size >= 8; bytes += 8, size -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * 1099511628211ull;
    }
    if (size > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, size);
        hash = (hash ^ word) * 1099511628211ull;
    }
    return hash;
}
inline constexpr std::uint64_t kHashStart = 14695981039346656037ull;

/// One frame's drawing. Reused from frame to frame: BuildDrawList clears it first.
class DrawList {
public:
    DrawTarget target;
    /// The main camera's background, filled over the target before the items.
    Color clearColor{0, 0, 0, 1};
    std::vector<DrawItem> items;
    std::vector<DrawText> texts;

    void Clear();
    /// Equal for two lists that draw the same picture (same target, items and texts).
    std::uint64_t Hash() const;
};

struct DrawListOptions {
    /// Also list what the scene does not show now (inactive objects, transparent or disabled
    /// elements, elements outside the target), as it would look if shown: a backend prepares
    /// the pictures a scene will need from such a list.
    bool includeHidden = false;
};

/// Fills list with what the scene shows, its viewport (Scene::ViewportSize) mapped onto target.
/// Inactive objects, disabled elements, fully transparent items and items entirely outside the
/// target are left out. Text is laid out by UIText::Layout with the scene's font metrics.
void BuildDrawList(const Scene& scene, const DrawTarget& target, DrawList& list,
                   const DrawListOptions& options = {});

} // namespace td
