#include "engine/data/Registry.h"

#include "engine/anim/Effects.h"
#include "engine/ui/UI.h"

#include <cmath>
#include <cstdio>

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

std::string FormatNumber(double value) {
    char text[40];
    if (std::fabs(value) < 1e15 && value == std::floor(value))
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string RangeProblem(double value, const FieldRules& rules) {
    bool low = std::isfinite(rules.min), high = std::isfinite(rules.max);
    std::string range =
        low && high ? " (range " + FormatNumber(rules.min) + " to " + FormatNumber(rules.max) + ")"
                    : "";
    if (value < rules.min)
        return "must be at least " + FormatNumber(rules.min) + range + ", found " +
               FormatNumber(value);
    if (value > rules.max)
        return "must be at most " + FormatNumber(rules.max) + range + ", found " +
               FormatNumber(value);
    if (rules.nonZero && value == 0) return "must not be 0" + range;
    return {};
}

namespace detail {
void AddField(std::vector<FieldInfo>& fields, const char* name, const FieldRules* rules,
              FieldInfo::ReadFn read, const void* member, std::size_t size) {
    fields.push_back({name, rules ? *rules : FieldRules{}, read, MemberBytes(member, size)});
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

std::vector<const OperationInfo*> ComponentTypeInfo::FindOperations(std::string_view op) const {
    std::vector<const OperationInfo*> out;
    for (auto& o : operations)
        if (o.name == op) out.push_back(&o);
    return out;
}

ComponentTypeInfo& TypeRegistry::AddType(const char* name, std::unique_ptr<Component> (*create)(),
                                         Component* (*find)(const GameObject&)) {
    auto info = std::make_unique<ComponentTypeInfo>();
    info->name = name;
    info->create = create;
    info->find = find;
    ComponentTypeInfo& ref = *info;
    types_[ref.name] = std::move(info);
    return ref;
}

const ComponentTypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second.get();
}

std::vector<std::string> TypeRegistry::Names() const {
    std::vector<std::string> out;
    for (auto& [name, info] : types_)
        out.push_back(name);
    return out;
}

template <> struct EnumNames<TextAlign> {
    static constexpr std::array<const char*, 3> names{"left", "center", "right"};
};
template <> struct EnumNames<FillMethod> {
    static constexpr std::array<const char*, 2> names{"none", "horizontal"};
};
template <> struct EnumNames<CanvasMode> {
    static constexpr std::array<const char*, 2> names{"screen", "world"};
};

void RegisterEngineComponents(TypeRegistry& r) {
    // Limits keep every value drawable: sizes no screen or world could show are refused, as
    // are the zero sizes that would divide by nothing when the scene is laid out.
    constexpr double kUnits = 100000;
    r.AddAsset<Sprite>().Value(&Sprite::file, DataFile());
    r.Add<UIRect>()
        .Field("anchor", &UIRect::anchor, InRange(-10, 10))
        .Field("pivot", &UIRect::pivot, InRange(-10, 10))
        .Field("anchoredPosition", &UIRect::anchoredPosition, InRange(-kUnits, kUnits))
        .Field("size", &UIRect::size, InRange(0, kUnits));
    r.Add<UIImage>()
        .Field("color", &UIImage::color)
        .Field("sprite", &UIImage::sprite)
        .Field("fillMethod", &UIImage::fillMethod)
        .Field("fillAmount", &UIImage::fillAmount, InRange(0, 1))
        .Field("raycastTarget", &UIImage::raycastTarget);
    r.Add<UIText>()
        .Field("text", &UIText::text)
        .Field("fontSize", &UIText::fontSize, InRange(1, 1000))
        .Field("color", &UIText::color)
        .Field("align", &UIText::align)
        .Field("bold", &UIText::bold);
    r.Add<UIGroup>()
        .Field("alpha", &UIGroup::alpha, InRange(0, 1))
        .Field("interactable", &UIGroup::interactable)
        .Field("blocksRaycasts", &UIGroup::blocksRaycasts);
    r.Add<UIButton>().Field("onClick", &UIButton::onClick);
    r.Add<Canvas>()
        .Field("mode", &Canvas::mode)
        .Field("referenceResolution", &Canvas::referenceResolution, InRange(1, kUnits))
        .Field("sortOrder", &Canvas::sortOrder, InRange(-1000, 1000));
    r.Add<Camera>()
        .Field("orthographicSize", &Camera::orthographicSize, InRange(0.01, kUnits))
        .Field("background", &Camera::background);
    RegisterEffectComponents(r);
}

} // namespace td
