/*
 * Answers lookups by name for component types, their fields and their operations, and declares the
 * engine's UI and camera components. RegisterEngineComponents fills the registry through the
 * builder that Add returns, and each Field call stores a closure that reads one member. Lookups
 * find only what was registered before them.
 */
#include "platform/Registry.h"

#include "platform/UI.h"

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

// Names match exactly and the first declared wins. The pointer leads into the fields vector, so a
// later Field call on this type can invalidate it.
const FieldInfo* ComponentTypeInfo::FindField(std::string_view field) const {
    for (auto& f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

// Overloads share a name, so the result can hold several entries, in declaration order; it is
// empty when none match.
std::vector<const OperationInfo*> ComponentTypeInfo::FindOperations(std::string_view op) const {
    std::vector<const OperationInfo*> out;
    for (auto& o : operations)
        if (o.name == op) out.push_back(&o);
    return out;
}

// Each info has its own heap allocation, so the pointer survives adding other types, but adding
// the same name again replaces the info.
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

// ReadValue casts the index from ReadEnum straight to the enum, so names must follow the
// enumerators' order: "right" at index 2 becomes TextAlign(2). These specialisations must precede
// the Field calls that instantiate ReadValue.
template <> struct EnumNames<TextAlign> {
    static constexpr std::array<const char*, 3> names{"left", "center", "right"};
};
template <> struct EnumNames<FillMethod> {
    static constexpr std::array<const char*, 2> names{"none", "horizontal"};
};
template <> struct EnumNames<CanvasMode> {
    static constexpr std::array<const char*, 2> names{"screen", "world"};
};

// The strings are the keys FindField compares, so renaming one breaks designer data that uses it,
// while renaming a C++ member does not.
void RegisterEngineComponents(TypeRegistry& r) {
    r.Add<UIRect>()
        .Field("anchor", &UIRect::anchor)
        .Field("pivot", &UIRect::pivot)
        .Field("anchoredPosition", &UIRect::anchoredPosition)
        .Field("size", &UIRect::size);
    r.Add<UIImage>()
        .Field("color", &UIImage::color)
        .Field("sprite", &UIImage::sprite)
        .Field("fillMethod", &UIImage::fillMethod)
        .Field("fillAmount", &UIImage::fillAmount)
        .Field("raycastTarget", &UIImage::raycastTarget);
    r.Add<UIText>()
        .Field("text", &UIText::text)
        .Field("fontSize", &UIText::fontSize)
        .Field("color", &UIText::color)
        .Field("align", &UIText::align)
        .Field("bold", &UIText::bold);
    r.Add<UIGroup>()
        .Field("alpha", &UIGroup::alpha)
        .Field("interactable", &UIGroup::interactable)
        .Field("blocksRaycasts", &UIGroup::blocksRaycasts);
    r.Add<UIButton>().Field("onClick", &UIButton::onClick);
    r.Add<Canvas>()
        .Field("mode", &Canvas::mode)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("sortOrder", &Canvas::sortOrder);
    r.Add<Camera>()
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("background", &Camera::background);
}

} // namespace td
