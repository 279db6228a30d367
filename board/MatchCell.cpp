/*
 * Reads and changes a tile's colour and size through the image of its "Sprite" child, which
 * FindImage looks up and caches; without an image, reads give default values and SetColor does
 * nothing.
 */
#include "board/MatchCell.h"

#include "engine/core/Log.h"

namespace td {

UIImage* MatchCell::Image() {
    return FindImage();
}

UIImage* MatchCell::FindImage() const {
    if (UIImage* cached = image_.image.Get()) return cached;
    GameObject* sprite = Owner().FindChild("Sprite");
    UIImage* image = sprite ? sprite->GetComponent<UIImage>() : nullptr;
    // A failed lookup leaves the handle empty, so the next call searches again.
    image_.image = Weak<UIImage>(image);
    if (!image && Owner().GetScene())
        GetServices().log->Error("Cannot retreive Image component from any child.");
    return image;
}

Color MatchCell::GetColor() const {
    UIImage* image = FindImage();
    return image ? image->color : Color{};
}

void MatchCell::SetColor(Color color) {
    if (UIImage* image = FindImage()) image->color = color;
}

Vec2 MatchCell::Dimensions() const {
    UIImage* image = FindImage();
    const UIRect* rect = image ? image->Owner().GetComponent<UIRect>() : nullptr;
    return rect ? rect->size : Vec2{};
}

void MatchCell::SetAngle(float angle) {
    Owner().localRotation = Quat::Euler(0, 0, angle);
}

} // namespace td
