#pragma once
// Small presentation effects that designer data puts on scene objects and wires to events and
// controls: they change how the game looks and sounds, never what it does.
//
// Index
//   PlaceAt, CanvasPointOfWorld - moving an element onto a point of another frame
//   PunchScale   - a short scale punch of its object (a pressed control, the pulsing bar)
//   Flash        - its image shows a colour at once and fades out (a missed tile)
//   FloatingText - its label pops up at a place, rises or flies to a target, and fades
//   Burst        - small pieces fly out from a point and fade (a collected tile)
//   TextMirror   - its label repeats another label's text in a format
//   CentredRow   - centres the content of its children as one unit in its rectangle
//   FirstTimeHint - shown until a stored flag says the player has done what it explains
//   Vibrate      - a short vibration where the device has one
//
// Every effect ends by itself: its tweens are bound to its own objects and complete within
// its duration, so a scene at rest needs no frames for it. Flash, FloatingText and
// FirstTimeHint may rest on an inactive object, which costs a frame nothing: they activate it
// when they play and deactivate it when they are done. Effects draw no random numbers (the
// game's generator replays a seed), and none of them logs.

#include "engine/anim/Tween.h"
#include "engine/audio/Audio.h"
#include "engine/core/Scene.h"
#include "engine/ui/UI.h"

#include <cstdint>
#include <string>
#include <vector>

namespace td {

/// Moves rect so that its origin lands on point, a point of the frame of the root it is in
/// (canvas units for a screen canvas). Its anchors stay as they are.
void PlaceAt(UIRect& rect, Vec3 rootPoint);
/// Where the origin of object lies in the frame of its root.
Vec3 RootPointOf(const GameObject& object);
/// The point of canvas under a point of the world seen through the scene's main camera; the
/// world point itself when there is no camera.
Vec3 CanvasPointOfWorld(const Scene& scene, const Canvas& canvas, Vec3 world);
/// The canvas at the root of object, or null.
const Canvas* RootCanvasOf(const GameObject& object);

/// Scales its object to `scale` times its resting scale at once and back over `duration`, and plays
/// `sound` with it (none when the group is empty); with reduced motion only the sound. A punch
/// during a punch starts again from the resting scale, so the object never drifts. On a control,
/// bind Punch as one of its click targets: it then answers exactly the presses the control takes.
class PunchScale : public ComponentOf<PunchScale> {
public:
    static constexpr const char* kTypeName = "PunchScale";
    Vec3 scale{1.12f, 1.12f, 1};
    float duration = 0.18f;
    SoundCue sound;

    void Punch();
    bool Punching() const { return running_.IsActive(); }

private:
    TweenHandle running_;
    Vec3 rest_{1, 1, 1};
};

/// Shows its object's image in `color` at once and fades it to transparent over `duration`.
/// The image rests transparent (alpha 0), which costs nothing to draw.
class Flash : public ComponentOf<Flash> {
public:
    static constexpr const char* kTypeName = "Flash";
    Color color{1, 0.15f, 0.15f, 0.7f};
    float duration = 0.3f;
    /// Where it shows: that element's place when it plays; none: where it is.
    Weak<UIRect> from;

    void Play();
    /// In the shape of sprite (none keeps the image's own), over the point of its root's frame.
    void PlayAt(Vec3 rootPoint, const Sprite* sprite);
    bool Playing() const { return running_.IsActive(); }

private:
    TweenHandle running_;
};

/// A label that pops up, travels and fades: on its own object with a UIRect, a UIText and a
/// UIGroup resting at alpha 0; labels of its children show the same text (a shadow drawn as
/// a copy). A show during a show starts it again.
class FloatingText : public ComponentOf<FloatingText> {
public:
    static constexpr const char* kTypeName = "FloatingText";
    /// "{}" is replaced by the number of ShowNumber (and left out by Show).
    std::string text = "+{}";
    /// Where it starts: that element's place at the time (moved by `offset`); none: where it
    /// rests.
    Weak<UIRect> from;
    Vec2 offset{};
    /// Where it flies; none: it rises by `rise` from where it starts.
    Weak<UIRect> to;
    Vec2 rise{0, 140};
    float duration = 0.8f;
    /// Its scale when it appears, settling to 1 in the first fifth of the time.
    float popScale = 1.4f;
    /// Fraction of the time it stays fully visible before it fades.
    float hold = 0.5f;

    void Show();
    void ShowNumber(std::int32_t number);
    /// Ends a show at once (another label is about to take its place).
    void Hide();
    bool Showing() const { return running_.IsActive(); }

private:
    void Play(const std::string& shown);
    TweenHandle running_;
    Vec2 home_{};
    bool homeKnown_ = false;
};

/// Pieces that fly out from a point in every direction, shrink and fade: a burst of
/// `count` squares (or sprites) of `size`, `distance` far, over `duration`. Several bursts may
/// fly at once, with at most `pieces` pieces in all (none with reduced motion): they are children
/// of its object, made when it wakes and used again, so the scene keeps the same objects whatever
/// is played.
class Burst : public ComponentOf<Burst> {
public:
    static constexpr const char* kTypeName = "Burst";
    std::int32_t count = 6;
    std::int32_t pieces = 48;
    float distance = 110;
    float duration = 0.35f;
    Vec2 size{26, 26};
    const Sprite* sprite = nullptr;
    Color color{1, 1, 1, 1};
    /// Where it bursts: that element's place when it plays; none: where it is.
    Weak<UIRect> from;

    void Play();
    /// At a point of its root's frame, in a colour.
    void PlayAt(Vec3 rootPoint, Color pieceColor);
    /// Pieces flying now.
    int Flying() const;

protected:
    void Awake() override;

private:
    GameObject* FreePiece();
    std::vector<Weak<GameObject>> pieces_;
    int bursts_ = 0; // turns each burst a little against the last
};

/// Keeps its object's label showing `format` with "{}" replaced by the text of `source`, or
/// `emptyText` while that is empty. Follows it in the frame after it changes.
class TextMirror : public ComponentOf<TextMirror> {
public:
    static constexpr const char* kTypeName = "TextMirror";
    Weak<UIText> source;
    std::string format = "{}";
    std::string emptyText;

    void Refresh();

protected:
    void Start() override { Refresh(); }
    void Update() override;
    bool UpdateNeedsFrames() const override;

private:
    std::string Wanted() const;
    bool Behind() const;
    std::string mirrored_; // the source's text when last followed
    bool followed_ = false;
};

/// Centres what its children show, taken together, inside its own rectangle: the children
/// move sideways by one common amount, keeping their places relative to each other. What a
/// child shows is its text's characters, or its rectangle, and those of its active children.
/// Arranges again whenever that changes, before the frame is drawn.
class CentredRow : public ComponentOf<CentredRow> {
public:
    static constexpr const char* kTypeName = "CentredRow";

    void Arrange();
    /// The horizontal extent of the children's content in the row's frame (min, max).
    Vec2 Extent() const;

protected:
    void Update() override;
    bool UpdateNeedsFrames() const override { return Fingerprint() != arranged_; }

private:
    /// Changes whenever what the children show might move: their texts, places, sizes and
    /// active flags. Cheaper than laying the texts out every frame.
    std::uint64_t Fingerprint() const;
    std::uint64_t arranged_ = 0;
};

/// Shows its object while the stored preference `key` is 0: Show at the moments it may
/// appear, Done once the player has done what it explains (stores 1 and fades it out). It
/// rests hidden.
class FirstTimeHint : public ComponentOf<FirstTimeHint> {
public:
    static constexpr const char* kTypeName = "FirstTimeHint";
    std::string key = "HasCollected";
    float fadeDuration = 0.3f;

    void Show();
    void Done();
    /// Fades it out without storing anything (the round ended before the player did it).
    void Hide();

protected:
    void Awake() override;
};

/// A short vibration of the device (Services::haptics), where it has one and the player has
/// not turned it off.
class Vibrate : public ComponentOf<Vibrate> {
public:
    static constexpr const char* kTypeName = "Vibrate";
    std::int32_t milliseconds = 40;
    std::string setting;

    void Pulse();
};

class TypeRegistry;
/// Registers the effects above with their designer fields and operations.
void RegisterEffectComponents(TypeRegistry& registry);

} // namespace td
