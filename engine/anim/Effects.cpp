/*
 * Plays small visual and audible effects on scene objects. A playing method first puts its object
 * into its starting look, then hands the rest to the scene's tweens; the handle it keeps lets a
 * new play stop the old one, and most completion callbacks switch the object off again. Places
 * pass between objects as points in the frame of their root, which PlaceAt turns into a shift of
 * the element. TextMirror and CentredRow use no tweens: on update they compare what they follow
 * with what they remembered and act only on a difference. The registration at the end ties fields
 * and operations to the names used in designer data.
 */
#include "engine/anim/Effects.h"

#include "engine/core/Platform.h"
#include "engine/core/Preferences.h"
#include "engine/data/Registry.h"

#include <algorithm>
#include <cmath>

namespace td {

// ---- Placing -----------------------------------------------------------------------------

Vec3 RootPointOf(const GameObject& object) {
    return object.TransformPoint({});
}

void PlaceAt(UIRect& rect, Vec3 rootPoint) {
    GameObject& object = rect.Owner();
    Vec3 local = object.Parent() ? object.Parent()->InverseTransformPoint(rootPoint) : rootPoint;
    Vec3 origin = object.LocalOrigin();
    // Shifts by the distance still missing instead of setting a position, so the anchors need not
    // be known. With the origin at local x 30, the target at 100 and an anchored x of -20, the new
    // anchored x is 50. Depth is ignored.
    rect.anchoredPosition = rect.anchoredPosition + Vec2{local.x - origin.x, local.y - origin.y};
}

const Canvas* RootCanvasOf(const GameObject& object) {
    const GameObject* root = &object;
    while (root->Parent())
        root = root->Parent();
    // Looks at the topmost object only; a canvas further down the chain of parents is not found.
    return root->GetComponent<Canvas>();
}

Vec3 CanvasPointOfWorld(const Scene& scene, const Canvas& canvas, Vec3 world) {
    const Camera* camera = Camera::Main(scene);
    if (!camera) return world;
    // Goes by way of the viewport: world to viewport point, then viewport point to canvas units.
    // Both steps must use the same viewport size.
    Vec2 pixel = camera->WorldToViewport(world, scene.ViewportSize());
    Vec2 point = ViewportToCanvas(canvas, pixel, scene.ViewportSize());
    return {point.x, point.y, 0};
}

namespace {

/// "{}" in format replaced by value; a format without it is shown as it is.
std::string Fill(const std::string& format, const std::string& value) {
    std::string out = format;
    // Replaces the first "{}" only, and does not search the inserted value again: "{} of {}" with
    // 5 gives "5 of {}".
    if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

/// The label of object and those of its children (a shadow or an outline drawn as a copy).
void SetLabels(GameObject& object, const std::string& shown) {
    // Reaches every descendant, active or not, so a label below the object cannot keep a text of
    // its own.
    if (auto* label = object.GetComponent<UIText>()) label->text = shown;
    for (const auto& child : object.Children())
        SetLabels(*child, shown);
}

void PlaceOn(GameObject& self, const Weak<UIRect>& from) {
    UIRect* rect = self.GetComponent<UIRect>();
    // Does nothing when either rectangle is missing, which leaves the object where it stands.
    // Flash::PlayAt relies on this.
    if (UIRect* source = from.Get(); rect && source) PlaceAt(*rect, RootPointOf(source->Owner()));
}

} // namespace

// ---- PunchScale --------------------------------------------------------------------------

void PunchScale::Punch() {
    if (GetServices().reducedMotion) {
        if (!sound.group.empty()) GetServices().audio->Play(sound.group, sound.variation);
        return;
    }
    GameObject& object = Owner();
    // While a punch runs, the current scale is somewhere between peak and rest, so the remembered
    // rest is put back instead of being read again. With a rest of 1 and a factor of 1.12, reading
    // it at 1.06 would make the next peak about 1.19 and the object would grow with each press.
    if (running_.IsActive()) {
        running_.Kill();
        object.localScale = rest_;
    } else {
        // At rest the scale is read anew, so a scale given to the object between punches is
        // respected.
        rest_ = object.localScale;
    }
    Tweens& tweens = GetScene().GetTweens();
    Vec3 peak{rest_.x * scale.x, rest_.y * scale.y, rest_.z * scale.z};
    // At its biggest at once, in the frame of the press, then back.
    object.localScale = peak;
    running_ = TweenHandle(tweens.Scale(object, rest_, duration).SetEase(Ease::OutQuad));
    if (!sound.group.empty()) GetServices().audio->Play(sound.group, sound.variation);
}

// ---- Flash -------------------------------------------------------------------------------

void Flash::Play() {
    PlaceOn(Owner(), from);
    UIImage* image = Owner().GetComponent<UIImage>();
    if (!image) return;
    // The earlier fade has to go first: it would keep lowering the alpha and switch the object off
    // in the middle of the new flash.
    running_.Kill();
    Owner().SetActive(true);
    image->color = color;
    // Held weakly because the object may be destroyed before the fade completes.
    Weak<GameObject> object(&Owner());
    // Only the alpha moves; red, green and blue keep the flash colour. With the quadratic ease-in,
    // a starting alpha of 0.7 is still about 0.53 at half time.
    auto& fade = GetScene().GetTweens().To<float>(
        *image, [](UIImage& i) { return i.color.a; }, [](UIImage& i, float a) { i.color.a = a; },
        0.0f, duration);
    running_ = TweenHandle(fade.SetEase(Ease::InQuad).OnComplete([object] {
        if (GameObject* o = object.Get()) o->SetActive(false);
    }));
}

void Flash::PlayAt(Vec3 rootPoint, const Sprite* shape) {
    if (UIRect* rect = Owner().GetComponent<UIRect>()) PlaceAt(*rect, rootPoint);
    if (UIImage* image = Owner().GetComponent<UIImage>(); image && shape) image->sprite = shape;
    // Takes `from` away while Play runs, since Play would otherwise move the image from the given
    // point to that element. The second swap puts it back for later calls of Play.
    Weak<UIRect> none;
    std::swap(none, from);
    Play();
    std::swap(none, from);
}

// ---- FloatingText ------------------------------------------------------------------------

void FloatingText::Show() {
    // An empty value removes the placeholder and keeps the text around it: "+{}" shows as "+".
    Play(Fill(text, ""));
}

void FloatingText::ShowNumber(std::int32_t number) {
    Play(Fill(text, std::to_string(number)));
}

void FloatingText::Hide() {
    // Leaves an object that is not showing untouched. Otherwise the tween is stopped and the
    // resting state, alpha 0 and inactive, is set here by hand instead of waiting for the end of
    // the sequence.
    if (!running_.IsActive()) return;
    running_.Kill();
    if (auto* group = Owner().GetComponent<UIGroup>()) group->alpha = 0;
    Owner().SetActive(false);
}

void FloatingText::Play(const std::string& shown) {
    GameObject& object = Owner();
    auto* rect = object.GetComponent<UIRect>();
    auto* group = object.GetComponent<UIGroup>();
    if (!rect || !group) return;
    // The resting place is read once, at the first show. Later the rectangle stands wherever the
    // last show left it, so reading it again would make the label wander by `rise` each time.
    if (!homeKnown_) {
        home_ = rect->anchoredPosition;
        homeKnown_ = true;
    }
    SetLabels(object, shown);
    // Stops an earlier show before anything is set up, or its completion would hide the label
    // during the new one.
    running_.Kill();
    object.SetActive(true);
    // Begins from the resting place even when `from` is set; PlaceOn then moves it on from there.
    // The offset applies only to a start taken from an element.
    rect->anchoredPosition = home_;
    if (from) {
        PlaceOn(object, from);
        rect->anchoredPosition = rect->anchoredPosition + offset;
    }
    Vec2 start = rect->anchoredPosition;
    Vec2 end = start + rise;
    // Finds the end by moving the label onto the target, reading its anchored position and moving
    // it back. That gives start and end in the same units, and nothing is drawn in between.
    // Without a target the end stays at start plus `rise`.
    if (UIRect* target = to.Get()) {
        PlaceAt(*rect, RootPointOf(target->Owner()));
        end = rect->anchoredPosition;
        rect->anchoredPosition = start;
    }
    group->alpha = 1;
    object.localScale = {popScale, popScale, 1};

    Tweens& tweens = GetScene().GetTweens();
    // The three tweens overlap. With the default duration of 0.8 s and hold of 0.5, the move takes
    // 0 to 0.8 s, the scale settles from 0 to 0.16 s and the fade runs from 0.4 to 0.8 s.
    auto& show = tweens.NewSequence().SetTarget(object);
    show.Append(tweens.Move(*rect, end, duration).SetEase(Ease::OutQuad));
    show.Join(tweens.Scale(object, {1, 1, 1}, duration * 0.2f).SetEase(Ease::OutBack));
    // The fade's start and length add up to the duration, so it ends with the move. This needs
    // `hold` between 0 and 1, the range set at registration; above 1 the length would be negative.
    show.Insert(duration * hold,
                tweens.Fade(*group, 0, duration * (1 - hold)).SetEase(Ease::InQuad));
    Weak<GameObject> self(&object);
    show.OnComplete([self] {
        if (GameObject* o = self.Get()) o->SetActive(false);
    });
    running_ = TweenHandle(show);
}

// ---- Burst -------------------------------------------------------------------------------

void Burst::Play() {
    // The object's own origin is the fallback for when no source element is set or it is gone.
    Vec3 point = RootPointOf(Owner());
    if (UIRect* source = from.Get()) point = RootPointOf(source->Owner());
    PlayAt(point, color);
}

void Burst::Awake() {
    // Builds the whole pool up front. `pieces` and `sprite` are read only here, so changing them
    // after waking has no effect, whereas size and colour are applied at each burst.
    for (std::int32_t i = 0; i < pieces; ++i) {
        GameObject& piece = GetScene().CreateObject("Piece", &Owner());
        piece.AddComponent<UIRect>().size = size;
        auto& image = piece.AddComponent<UIImage>();
        image.sprite = sprite;
        // Pieces fly over other elements and must not catch presses meant for those.
        image.raycastTarget = false;
        piece.SetActive(false);
        pieces_.push_back(Weak<GameObject>(&piece));
    }
}

// The active flag is the pool's only bookkeeping: inactive means free. A caller has to activate
// the piece before asking again, or it gets the same one twice.
GameObject* Burst::FreePiece() {
    for (auto& piece : pieces_)
        if (GameObject* p = piece.Get(); p && !p->ActiveSelf()) return p;
    return nullptr;
}

void Burst::PlayAt(Vec3 rootPoint, Color pieceColor) {
    if (GetServices().reducedMotion) return;
    constexpr float kTurn = 6.2831853f;
    Tweens& tweens = GetScene().GetTweens();
    // Each burst turns by the golden angle against the last, so neighbours do not look alike.
    float offset = float(bursts_++) * 2.3999632f;
    for (std::int32_t i = 0; i < count; ++i) {
        GameObject* free = FreePiece();
        // With the defaults of 48 pieces and 6 to a burst, eight bursts can fly in full together;
        // a ninth shows nothing until pieces have landed.
        if (!free) return; // as many pieces fly as there are
        GameObject& piece = *free;
        piece.SetActive(true);
        piece.localScale = {1, 1, 1};
        auto* rect = piece.GetComponent<UIRect>();
        auto* image = piece.GetComponent<UIImage>();
        rect->size = size;
        PlaceAt(*rect, rootPoint);
        image->color = pieceColor;
        // Spreads the pieces evenly over a full turn: 6 pieces leave 60 degrees apart, and at the
        // default distance they reach 110 and 77 units in turn.
        float angle = offset + kTurn * float(i) / float(count);
        // Every other piece flies a little less far: a ring of equal pieces looks stamped.
        float reach = distance * (i % 2 == 0 ? 1.0f : 0.7f);
        Vec2 start = rect->anchoredPosition;
        Vec2 travel{std::cos(angle) * reach, std::sin(angle) * reach};
        float alpha = pieceColor.a;
        Weak<GameObject> weak(&piece);
        // One tween drives place, scale and alpha together. Its getter returns a constant 0
        // because the value is plain progress from 0 to 1, not a property of the image. At
        // progress 0.5 a piece is halfway out, at scale 0.65 and three quarters of its alpha; it
        // ends at scale 0.3 and fully transparent.
        tweens
            .To<float>(
                *image, [](UIImage&) { return 0.0f; },
                [start, travel, alpha](UIImage& im, float f) {
                    GameObject& o = im.Owner();
                    if (auto* r = o.GetComponent<UIRect>())
                        r->anchoredPosition = start + travel * f;
                    float s = 1 - 0.7f * f;
                    o.localScale = {s, s, 1};
                    im.color.a = alpha * (1 - f * f);
                },
                1.0f, duration)
            .SetEase(Ease::OutQuad)
            .OnComplete([weak] {
                // Switching the piece off is also what returns it to the pool for FreePiece.
                if (GameObject* p = weak.Get()) p->SetActive(false);
            });
    }
}

int Burst::Flying() const {
    int n = 0;
    for (auto& piece : pieces_)
        if (GameObject* p = piece.Get(); p && p->ActiveSelf()) ++n;
    return n;
}

// ---- TextMirror --------------------------------------------------------------------------

std::string TextMirror::Wanted() const {
    const UIText* shown = source.Get();
    // A source that is gone counts as an empty one. `emptyText` is shown as it stands, without
    // passing through the format.
    if (!shown || shown->text.empty()) return emptyText;
    return Fill(format, shown->text);
}

void TextMirror::Refresh() {
    const UIText* shown = source.Get();
    // Remembers the source's text, not the formatted result, because Behind compares against the
    // source. A missing source is stored as empty in both places, so it does not look changed on
    // every frame.
    mirrored_ = shown ? shown->text : std::string();
    followed_ = true;
    if (auto* label = Owner().GetComponent<UIText>()) {
        std::string wanted = Wanted();
        if (label->text != wanted) label->text = std::move(wanted);
    }
}

bool TextMirror::Behind() const {
    const UIText* shown = source.Get();
    // The flag covers the time before the first refresh: an empty source would equal the empty
    // remembered text, and `emptyText` would never appear. Changes to the format alone are not
    // noticed here; they show at the next Refresh.
    return !followed_ || (shown ? shown->text : std::string()) != mirrored_;
}

void TextMirror::Update() {
    if (Behind()) Refresh();
}

bool TextMirror::UpdateNeedsFrames() const {
    return Behind();
}

// ---- CentredRow --------------------------------------------------------------------------

namespace {

/// Widens extent by what object shows; originX and scaleX map its local x to the row's.
void Accumulate(const GameObject& object, float originX, float scaleX, Vec2& extent, bool& any) {
    // Maps a local span into the row's frame: with origin 50 and scale 2, -10 to 10 becomes 30 to
    // 70. A negative scale turns the ends round, hence the swap. The first span replaces the
    // extent, as merging with the initial zeros would wrongly pull 0 into it.
    auto widen = [&](float a, float b) {
        float x0 = originX + scaleX * a, x1 = originX + scaleX * b;
        if (x0 > x1) std::swap(x0, x1);
        extent = any ? Vec2{std::min(extent.x, x0), std::max(extent.y, x1)} : Vec2{x0, x1};
        any = true;
    };
    if (const auto* text = object.GetComponent<UIText>()) {
        // Measures from the first character to the last, not the label's rectangle, so unused room
        // in the rectangle does not push the row off centre. A text without characters adds
        // nothing.
        auto layout = text->Layout();
        if (!layout.empty()) widen(layout.front().bottomLeft.x, layout.back().topRight.x);
    } else if (const auto* rect = object.GetComponent<UIRect>();
               rect && object.GetComponent<UIImage>()) {
        widen(rect->Min().x, rect->Max().x);
    }
    for (const auto& child : object.Children()) {
        if (!child->ActiveSelf()) continue;
        // Origin and scale accumulate going down: under a parent at 100 with scale 2, a child at
        // 10 with scale 0.5 lies at 120 with scale 1.
        Accumulate(*child, originX + scaleX * child->LocalOrigin().x, scaleX * child->localScale.x,
                   extent, any);
    }
}

} // namespace

Vec2 CentredRow::Extent() const {
    // Stays (0, 0) when no active child shows anything.
    Vec2 extent{};
    bool any = false;
    for (const auto& child : Owner().Children())
        if (child->ActiveSelf())
            Accumulate(*child, child->LocalOrigin().x, child->localScale.x, extent, any);
    return extent;
}

void CentredRow::Arrange() {
    const auto* rect = Owner().GetComponent<UIRect>();
    Vec2 extent = Extent();
    float centre = rect ? (rect->Min().x + rect->Max().x) / 2 : 0;
    // For a rectangle from -100 to 100 and content from 20 to 80, the centres are 0 and 50, so
    // everything moves by -50.
    float delta = centre - (extent.x + extent.y) / 2;
    // Ignores differences too small to see, so rounding does not keep nudging the children.
    if (std::fabs(delta) > 0.01f) {
        // Inactive children move along although they were not measured, so they are still in their
        // place relative to the others when they are switched on.
        for (const auto& child : Owner().Children()) {
            if (auto* r = child->GetComponent<UIRect>())
                r->anchoredPosition.x += delta;
            else
                child->localPosition.x += delta;
        }
    }
    // Must come after the move, which itself changes the anchored positions in the fingerprint;
    // taken earlier, it would make the next update arrange again.
    arranged_ = Fingerprint();
}

namespace {

// An FNV-1a hash step over raw bytes: each byte is mixed in by exclusive or, then multiplied, so
// order matters as well as content.
void Mix(std::uint64_t& hash, const void* data, std::size_t size) {
    auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
}

void FingerprintOf(const GameObject& object, std::uint64_t& hash) {
    bool active = object.ActiveSelf();
    // The flag goes in before the early return, so switching an object on or off changes the hash.
    // Whatever lies below an inactive object is left out, just as Accumulate leaves it out of the
    // extent.
    Mix(hash, &active, sizeof active);
    if (!active) return;
    Mix(hash, &object.localScale.x, sizeof object.localScale.x);
    for (const auto& component : object.Components()) {
        if (const auto* rect = component->As<UIRect>()) {
            Mix(hash, &rect->anchoredPosition.x, sizeof rect->anchoredPosition.x);
            Mix(hash, &rect->size.x, sizeof rect->size.x);
        } else if (const auto* text = component->As<UIText>()) {
            Mix(hash, text->text.data(), text->text.size());
            Mix(hash, &text->fontSize, sizeof text->fontSize);
        }
    }
    for (const auto& child : object.Children())
        FingerprintOf(*child, hash);
}

} // namespace

std::uint64_t CentredRow::Fingerprint() const {
    // The FNV offset basis. As it differs from the initial 0 of `arranged_`, even a row without
    // children is arranged once at its first update.
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto& child : Owner().Children())
        FingerprintOf(*child, hash);
    return hash;
}

void CentredRow::Update() {
    if (Fingerprint() != arranged_) Arrange();
}

// ---- FirstTimeHint -----------------------------------------------------------------------

void FirstTimeHint::Awake() {
    if (auto* group = Owner().GetComponent<UIGroup>()) group->alpha = 0;
}

void FirstTimeHint::Show() {
    auto* group = Owner().GetComponent<UIGroup>();
    // Any stored value other than 0 counts as done and keeps the hint away.
    if (!group || GetServices().prefs->GetInt(key) != 0) return;
    Owner().SetActive(true);
    Tweens& tweens = GetScene().GetTweens();
    // A fade-out may still be running from Hide, and its completion would deactivate the hint just
    // shown. No handle is kept, so the tween is found by its target, the group.
    tweens.Kill(*group);
    tweens.Fade(*group, 1, fadeDuration);
}

void FirstTimeHint::Done() {
    IPreferences& prefs = *GetServices().prefs;
    // Writes only on the first call, so Done may be called every time the player does the thing
    // explained.
    if (prefs.GetInt(key) == 0) prefs.SetInt(key, 1);
    Hide();
}

void FirstTimeHint::Hide() {
    auto* group = Owner().GetComponent<UIGroup>();
    if (!group || group->alpha == 0 || !Owner().ActiveSelf()) return;
    Tweens& tweens = GetScene().GetTweens();
    tweens.Kill(*group);
    Weak<GameObject> object(&Owner());
    // The object stays active until the fade is through; deactivating it at once would cut the
    // fade off.
    tweens.Fade(*group, 0, fadeDuration).OnComplete([object] {
        if (GameObject* o = object.Get()) o->SetActive(false);
    });
}

// ---- Vibrate -----------------------------------------------------------------------------

void Vibrate::Pulse() {
    if (!setting.empty() && GetServices().prefs->GetInt(setting) != 0) return;
    // The haptics service may be null, on a device without vibration, and the pulse is then
    // dropped.
    if (IHaptics* haptics = GetServices().haptics) haptics->Vibrate(milliseconds);
}

// ---- Registration ------------------------------------------------------------------------

void RegisterEffectComponents(TypeRegistry& r) {
    // Long enough to be seen, short enough that no effect outlasts the moment it answers.
    constexpr double kShortest = 0.01, kLongest = 10;
    // Bounds lengths in canvas units. Offset and rise may be negative, to go left or down;
    // distances and sizes start at 0.
    constexpr double kUnits = 100000;
    // The strings are the names by which data refers to fields and operations. A member can be
    // renamed freely, but changing a string breaks data that uses it.
    r.Add<PunchScale>()
        .Field("scale", &PunchScale::scale, InRange(0.1, 4),
               "scale it jumps to, against its resting scale")
        .Field("duration", &PunchScale::duration, InRange(kShortest, kLongest) | Unit("s"),
               "time it takes to settle back")
        .Field("sound", &PunchScale::sound,
               "sound played with it: {group, variation}; empty group: none")
        .Operation("Punch", &PunchScale::Punch);
    r.Add<Flash>()
        .Field("color", &Flash::color, "colour it shows at once and fades out")
        .Field("duration", &Flash::duration, InRange(kShortest, kLongest) | Unit("s"),
               "time the fade takes")
        .Field("from", &Flash::from, "element whose place it shows at; null: where it is")
        .Operation("Play", &Flash::Play);
    r.Add<FloatingText>()
        .Field("text", &FloatingText::text, SettingsText(),
               "label shown; {} is the number shown, {SettingName} a setting's value")
        .Field("from", &FloatingText::from, "element it starts at; null: where it rests")
        .Field("offset", &FloatingText::offset, InRange(-kUnits, kUnits) | Unit("units"),
               "shift of the start from that element")
        .Field("to", &FloatingText::to, "element it flies to; null: it rises by rise")
        .Field("rise", &FloatingText::rise, InRange(-kUnits, kUnits) | Unit("units"),
               "how far it rises when it flies to no element")
        .Field("duration", &FloatingText::duration, InRange(kShortest, kLongest) | Unit("s"),
               "time from appearing to gone")
        .Field("popScale", &FloatingText::popScale, InRange(0.1, 10),
               "scale it appears at, settling to 1")
        .Field("hold", &FloatingText::hold, InRange(0, 1),
               "fraction of the time it stays fully visible")
        .Operation("Show", &FloatingText::Show)
        .Operation("Hide", &FloatingText::Hide)
        .Operation("ShowNumber", &FloatingText::ShowNumber);
    // The ranges of `count` and `pieces` are checked separately. A count above the pool size is
    // accepted, and such a burst flies only as many pieces as the pool has.
    r.Add<Burst>()
        .Field("count", &Burst::count, InRange(1, 64), "pieces in one burst")
        .Field("pieces", &Burst::pieces, InRange(1, 512),
               "pieces flying at most, in all bursts together")
        .Field("distance", &Burst::distance, InRange(0, kUnits) | Unit("units"),
               "how far the pieces fly")
        .Field("duration", &Burst::duration, InRange(kShortest, kLongest) | Unit("s"),
               "time a burst takes")
        .Field("size", &Burst::size, InRange(0, kUnits) | Unit("units"), "size of one piece")
        .Field("sprite", &Burst::sprite, "picture of a piece; null: a square")
        .Field("color", &Burst::color, "colour of the pieces")
        .Field("from", &Burst::from, "element it bursts from; null: where it is")
        .Operation("Play", &Burst::Play);
    // The data must name a source, yet the methods still handle a null one, because the weak
    // reference empties when the label is destroyed.
    r.Add<TextMirror>()
        .Field("source", &TextMirror::source, NotNull(), "label whose text it follows")
        .Field("format", &TextMirror::format, SettingsText(),
               "text shown, {} standing for the source's text")
        .Field("emptyText", &TextMirror::emptyText, SettingsText(),
               "text shown while the source is empty");
    r.Add<CentredRow>().Operation("Arrange", &CentredRow::Arrange);
    r.Add<FirstTimeHint>()
        .Field("key", &FirstTimeHint::key, "stored preference that records that the hint is done")
        .Field("fadeDuration", &FirstTimeHint::fadeDuration,
               InRange(kShortest, kLongest) | Unit("s"), "time it takes to fade out")
        .Operation("Show", &FirstTimeHint::Show)
        .Operation("Done", &FirstTimeHint::Done)
        .Operation("Hide", &FirstTimeHint::Hide);
    r.Add<Vibrate>()
        .Field("milliseconds", &Vibrate::milliseconds, InRange(1, 1000) | Unit("ms"),
               "length of the vibration")
        .Field("setting", &Vibrate::setting,
               "stored preference that turns it off when not 0; empty: always on")
        .Operation("Pulse", &Vibrate::Pulse);
}

} // namespace td
