/*
 * Builds the tables by which designer data names the engine's types, and words the messages about
 * that data. RegisterEngineComponents fills a TypeRegistry with component types, their fields,
 * ranges and help texts; the Find functions then answer by name, or by type index for a live
 * component. CopyScene uses the same tables to point the links of a copied scene at the copies.
 * Registration has to come before the lookups, which give null or an empty list for what they do
 * not know.
 */
#include "engine/data/Registry.h"

#include "engine/anim/Effects.h"
#include "engine/ui/BarChart.h"
#include "engine/ui/Focus.h"
#include "engine/ui/UI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace td {

const char* ToString(ValueType type) {
    switch (type) {
    case ValueType::Bool:
        return "bool";
    case ValueType::Int:
        return "int";
    case ValueType::Float:
        return "float";
    case ValueType::Double:
        return "double";
    case ValueType::String:
        return "string";
    }
    return "?";
}

namespace {
// Whole numbers below 1e15 are written out in full, so 100000 gives "100000" and not "1e+05";
// other values get as many digits as they need, so 0.25 fails with one digit and passes with two.
template <class F> std::string Shortest(F value) {
    char text[64];
    if (std::fabs(value) < F(1e15) && value == std::floor(value)) {
        std::snprintf(text, sizeof text, "%.0f", double(value));
        return text;
    }
    // The fewest significant digits that read back as the same F (libc++ of the browser
    // build has no floating-point to_chars).
    constexpr int most = std::is_same_v<F, float> ? 9 : 17;
    for (int digits = 1; digits < most; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(value));
        // Reading back in F itself matters: 0.1f widened to double is a little over 0.1, yet "0.1"
        // read as a float gives the same float, so one digit is enough.
        F back = std::is_same_v<F, float> ? F(std::strtof(text, nullptr))
                                          : F(std::strtod(text, nullptr));
        if (back == value) return text;
    }
    std::snprintf(text, sizeof text, "%.*g", most, double(value));
    return text;
}
} // namespace

std::string FormatNumber(double value) {
    return Shortest(value);
}

std::string FormatNumber(float value) {
    return Shortest(value);
}

// The answer begins with a space and is empty when nothing is near enough, so a caller can append
// it to a message as it is.
std::string DidYouMean(std::string_view name, const std::vector<std::string>& known) {
    auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    };
    // Edit distance (insert, delete, replace), one row at a time.
    auto distance = [](const std::string& a, const std::string& b) {
        // row[j] is the distance from the first i letters of a to the first j of b; before the
        // first pass i is 0 and j inserts are needed.
        std::vector<std::size_t> row(b.size() + 1);
        for (std::size_t j = 0; j <= b.size(); ++j)
            row[j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= b.size(); ++j) {
                // row[j] still holds the row before, and is kept because the next column needs it
                // as its diagonal once this one has been overwritten.
                std::size_t above = row[j];
                row[j] = std::min(
                    {row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
                diagonal = above;
            }
        }
        return row[b.size()];
    };
    std::string wanted = lower(name);
    // A slip is at most two edits, and fewer than a third of the name's letters.
    std::size_t limit = std::min<std::size_t>(2, std::max<std::size_t>(1, wanted.size() / 3));
    const std::string* best = nullptr;
    // Starting one past the limit lets a single test below serve for both limit and best: a
    // five-letter name allows 1 edit, a six-letter one 2. Of equally near names the first in known
    // is kept.
    std::size_t bestDistance = limit + 1;
    for (const std::string& k : known) {
        // The very name given is no suggestion. One that differs only in case stays in, at
        // distance 0, as "hiScore" for "HiScore".
        if (k == name) continue;
        std::size_t d = distance(wanted, lower(k));
        if (d < bestDistance) {
            best = &k;
            bestDistance = d;
        }
    }
    return best ? " (did you mean \"" + *best + "\"?)" : "";
}

std::string DescribeRules(const FieldRules& rules) {
    std::vector<std::string> parts;
    bool low = std::isfinite(rules.min), high = std::isfinite(rules.max);
    if (low && high)
        parts.push_back(FormatNumber(rules.min) + " to " + FormatNumber(rules.max));
    else if (low)
        parts.push_back("at least " + FormatNumber(rules.min));
    else if (high)
        parts.push_back("at most " + FormatNumber(rules.max));
    if (rules.nonZero) parts.push_back("not 0");
    if (rules.required) parts.push_back("required");
    if (rules.notEmpty) parts.push_back("at least one entry");
    if (rules.notNull) parts.push_back("not null");
    if (rules.dataFile) parts.push_back("a file in the data folder");
    if (rules.settingsText) parts.push_back("may name settings: {MaxRoundTime}");
    if (rules.liveValues) {
        std::string names;
        // Splits the names at single spaces: "rank name" gives "${rank}, ${name}". The space is
        // skipped only where there is one, so that at stops on the closing NUL and not past it;
        // two spaces together would give an empty name.
        for (std::size_t at = 0; rules.liveValues[at];) {
            std::string_view rest(rules.liveValues + at);
            std::size_t end = std::min(rest.find(' '), rest.size());
            names += (names.empty() ? "${" : ", ${") + std::string(rest.substr(0, end)) + "}";
            at += end + (end < rest.size() ? 1 : 0);
        }
        parts.push_back("may name settings, and " + names + ", filled in as it is shown");
    }
    std::string out;
    for (auto& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

std::string RangeProblem(double value, const FieldRules& rules) {
    // Most values are inside: no message to make for them.
    if (value >= rules.min && value <= rules.max && !(rules.nonZero && value == 0)) return {};
    bool low = std::isfinite(rules.min), high = std::isfinite(rules.max);
    // The full range is given only when both ends exist: 1.5 against 0 to 1 reads "must be at most
    // 1 (range 0 to 1), found 1.5".
    std::string range =
        low && high ? " (range " + FormatNumber(rules.min) + " to " + FormatNumber(rules.max) + ")"
                    : "";
    if (value < rules.min)
        return "must be at least " + FormatNumber(rules.min) + range + ", found " +
               FormatNumber(value);
    if (value > rules.max)
        return "must be at most " + FormatNumber(rules.max) + range + ", found " +
               FormatNumber(value);
    if (rules.nonZero && value == 0) return "must not be 0" + range + ", found 0";
    return {};
}

namespace detail {
void AddField(std::vector<FieldInfo>& fields, const char* name, const FieldRules* rules,
              FieldInfo::ReadFn read, FieldInfo::DescribeFn describe, FieldInfo::RepointFn repoint,
              const char* meaning, const void* member, std::size_t size) {
    fields.push_back({name, rules ? *rules : FieldRules{}, read, MemberBytes(member, size),
                      describe, meaning ? meaning : "", repoint});
}
void AddOperation(std::vector<OperationInfo>& operations, const char* name,
                  std::initializer_list<ValueType> args, OperationInfo::CallFn call,
                  const void* method, std::size_t size) {
    operations.push_back({name, args, call, MemberBytes(method, size)});
}
} // namespace detail

const FieldInfo* AssetTypeInfo::FindField(std::string_view field) const {
    for (auto& f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

const AssetTypeInfo* TypeRegistry::FindAsset(std::string_view kind) const {
    auto it = assets_.find(kind);
    return it == assets_.end() ? nullptr : it->second.get();
}

const FieldInfo* ComponentTypeInfo::FindField(std::string_view field) const {
    for (auto& f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

// A name may stand for several operations, for instance with different argument types, so the
// caller gets all of them to choose from. The pointers lead into operations and hold only as long
// as that list is not changed.
std::vector<const OperationInfo*> ComponentTypeInfo::FindOperations(std::string_view op) const {
    std::vector<const OperationInfo*> out;
    for (auto& o : operations)
        if (o.name == op) out.push_back(&o);
    return out;
}

// Keeps a type in two tables: types_ owns it under its name, byTypeIndex_ only points at it by
// index. Registering a name again replaces the earlier entry and destroys it, so references to
// that one end.
ComponentTypeInfo& TypeRegistry::AddType(const char* name, std::unique_ptr<Component> (*create)(),
                                         Component* (*find)(const GameObject&),
                                         std::uint32_t typeIndex) {
    auto info = std::make_unique<ComponentTypeInfo>();
    info->name = name;
    info->create = create;
    info->find = find;
    info->typeIndex = typeIndex;
    ComponentTypeInfo& ref = *info;
    auto& slot = types_[ref.name];
    // The old entry is about to be destroyed, so its index must stop pointing at it first; if the
    // new type has the same index, the assignment below sets it again.
    if (slot && slot->typeIndex < byTypeIndex_.size()) byTypeIndex_[slot->typeIndex] = nullptr;
    slot = std::move(info);
    // Gaps are filled with null: index 5 in an empty table makes six places, of which 0 to 4 say
    // "not registered".
    if (byTypeIndex_.size() <= typeIndex) byTypeIndex_.resize(typeIndex + 1);
    byTypeIndex_[typeIndex] = &ref;
    return ref;
}

const ComponentTypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second.get();
}

const ComponentTypeInfo* TypeRegistry::Find(const ComponentType& type) const {
    return type.index < byTypeIndex_.size() ? byTypeIndex_[type.index] : nullptr;
}

void CopyScene(const TypeRegistry& registry, const Scene& from, Scene& to, SceneCopyMap& map) {
    // The whole scene is copied before any link is repointed, since a link may lead to a component
    // that is copied later than the one holding it.
    from.CopyInto(to, map);
    for (const auto& [original, made] : map.Components()) {
        auto* copy = static_cast<Component*>(made);
        const ComponentTypeInfo* type = registry.Find(copy->Type());
        // Without a registered type there is no list of fields, so such a copy keeps the links
        // CopyInto gave it.
        if (!type) continue;
        for (const FieldInfo& field : type->fields)
            if (field.repoint) field.repoint(copy, map, field);
    }
}

std::vector<std::string> TypeRegistry::AssetKinds() const {
    std::vector<std::string> out;
    for (auto& [kind, info] : assets_)
        out.push_back(kind);
    return out;
}

std::vector<std::string> TypeRegistry::Names() const {
    std::vector<std::string> out;
    for (auto& [name, info] : types_)
        out.push_back(name);
    return out;
}

// A name's place is the enum's value: "left" is 0, "center" 1, "right" 2. A change in the enum's
// order needs the same change here, or the data would select another value.
template <> struct EnumNames<TextAlign> {
    static constexpr std::array<const char*, 3> names{"left", "center", "right"};
};
template <> struct EnumNames<FillMethod> {
    static constexpr std::array<const char*, 2> names{"none", "horizontal"};
};
template <> struct EnumNames<CanvasMode> {
    static constexpr std::array<const char*, 2> names{"screen", "world"};
};

// The quoted names are the words designer data uses, so renaming one breaks the files that have
// it, while a C++ member can be renamed without touching the data.
void RegisterEngineComponents(TypeRegistry& r) {
    // Limits keep every value drawable: sizes no screen or world could show are refused, as
    // are the zero sizes that would divide by nothing when the scene is laid out.
    constexpr double kUnits = 100000;
    r.AddAsset<Sprite>().Value(&Sprite::file, DataFile());
    // Anchor and pivot may go beyond 0 to 1, so a rectangle can hang from a point outside its
    // parent: 1.5 is half a side past the far edge.
    r.Add<UIRect>()
        .Field("anchor", &UIRect::anchor, InRange(-10, 10),
               "point of the parent's rectangle it hangs from, 0 to 1 on each side")
        .Field("pivot", &UIRect::pivot, InRange(-10, 10),
               "its own point that sits on the anchor, 0 to 1 on each side")
        .Field("anchoredPosition", &UIRect::anchoredPosition,
               InRange(-kUnits, kUnits) | Unit("units"), "offset of the pivot from the anchor")
        .Field("size", &UIRect::size, InRange(0, kUnits) | Unit("units"), "width and height");
    r.Add<UIImage>()
        .Field("color", &UIImage::color, "tint of the picture (or the colour of a plain rectangle)")
        .Field("sprite", &UIImage::sprite, "picture shown; null: a plain rectangle")
        .Field("fillMethod", &UIImage::fillMethod,
               "how a part of the picture is shown: horizontal cuts it at fillAmount")
        .Field("fillAmount", &UIImage::fillAmount, InRange(0, 1),
               "shown fraction of the picture with a fill method")
        .Field("raycastTarget", &UIImage::raycastTarget,
               "takes presses, so controls under it get none");
    // fontSize starts at 1 but minFontSize at 0, since 0 there turns the shrinking off.
    r.Add<UIText>()
        .Field("text", &UIText::text, SettingsText(),
               "text shown; {SettingName} shows a setting's value")
        .Field("fontSize", &UIText::fontSize, InRange(1, 1000) | Unit("units"),
               "height of the letters")
        .Field("color", &UIText::color, "colour of the letters")
        .Field("align", &UIText::align, "side of the rectangle the lines keep to")
        .Field("bold", &UIText::bold, "bold letters")
        .Field("minFontSize", &UIText::minFontSize, InRange(0, 1000) | Unit("units"),
               "smallest size a text too long for its rectangle shrinks to; 0: never shrinks");
    r.Add<UIGroup>()
        .Field("alpha", &UIGroup::alpha, InRange(0, 1),
               "opacity of everything below it, 0 invisible")
        .Field("interactable", &UIGroup::interactable, "its controls answer presses")
        .Field("blocksRaycasts", &UIGroup::blocksRaycasts, "its elements take presses at all");
    r.Add<UIButton>()
        .Field("onClick", &UIButton::onClick, "operations a press on the control calls")
        .Field("focusOrder", &UIButton::focusOrder, InRange(-1000, 1000),
               "where the keys' focus comes to it: lower first, then in reading order")
        .Field("back", &UIButton::back,
               "Esc or a controller's B presses it while it can be reached");
    r.Add<UIFrame>()
        .Field("thickness", &UIFrame::thickness, InRange(0, kUnits) | Unit("units"),
               "width of the frame's edges")
        .Field("color", &UIFrame::color, "colour of the edges");
    r.Add<UIFocus>()
        .Field("frame", &UIFocus::frame, RequiredLink(),
               "the frame drawn around the control in focus")
        .Field("margin", &UIFocus::margin, InRange(0, kUnits) | Unit("units"),
               "room between the control and its frame");
    r.Add<Canvas>()
        .Field("mode", &Canvas::mode,
               "screen: laid out on the screen; world: placed in the world under the camera")
        .Field("referenceResolution", &Canvas::referenceResolution,
               InRange(1, kUnits) | Unit("units"),
               "size of the screen in layout units; the screen scales it to fit")
        .Field("sortOrder", &Canvas::sortOrder, InRange(-1000, 1000),
               "drawing order among canvases, higher on top");
    r.Add<Camera>()
        .Field("orthographicSize", &Camera::orthographicSize,
               InRange(0.01, kUnits) | Unit("world units"),
               "half the height of the world the screen shows")
        .Field("background", &Camera::background, "colour behind everything");
    // The gap stops at 0.9 of a slot, which leaves each bar at least a tenth of it to be drawn in.
    r.Add<BarChart>()
        .Field("bars", &BarChart::bars, InRange(1, 256), "bars it shows at most, the newest last")
        .Field("gap", &BarChart::gap, InRange(0, 0.9), "space between bars, of one bar's slot")
        .Field("color", &BarChart::color, "colour of the bars")
        .Field("lastColor", &BarChart::lastColor, "colour of the newest bar")
        .Field("floor", &BarChart::floor, InRange(0, kUnits) | Unit("units"),
               "height of a bar of 0");
    RegisterEffectComponents(r);
}

} // namespace td
