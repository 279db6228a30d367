#pragma once
// The one registry in which each component type declares its designer fields and its bindable
// operations, with their types. The designer-data loader sets fields and resolves bindings
// through it; the registry itself knows no file format (a FieldReader supplies the values).
//
//   registry.Add<GameScoreAndTimer>()
//       .Field("TimeOver", &GameScoreAndTimer::TimeOver)
//       .Operation("AddScore", &GameScoreAndTimer::AddScore);
//
// Field types understood: bool, int32, float, double, std::string, Vec2, Vec3, Color, Color32,
// enums with EnumNames, Weak<GameObject>, Weak<SomeComponent>, pointers to assets with
// AssetKind, std::vector of those, Binding / response slots, and records with a
// ReadDesignerValue overload. Operations take up to two arguments of bool, int32, float,
// double or std::string.

#include "platform/Binding.h"
#include "platform/DesignerTraits.h"
#include "platform/Math.h"
#include "platform/Scene.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace td {

using Value = std::variant<bool, std::int32_t, float, double, std::string>;
enum class ValueType { Bool, Int, Float, Double, String };
const char* ToString(ValueType type);

template <class T> constexpr ValueType ValueTypeOf() {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>)
        return ValueType::Bool;
    else if constexpr (std::is_same_v<D, std::int32_t>)
        return ValueType::Int;
    else if constexpr (std::is_same_v<D, float>)
        return ValueType::Float;
    else if constexpr (std::is_same_v<D, double>)
        return ValueType::Double;
    else {
        static_assert(std::is_same_v<D, std::string>,
                      "operation arguments must be bool, int32_t, float, double or std::string");
        return ValueType::String;
    }
}

struct OperationInfo {
    std::string name;
    std::vector<ValueType> args;
    std::function<void(Component&, const std::vector<Value>&)> invoke;
};

/// A target resolved by the loader: one operation of one component, with constant arguments
/// stored in the binding or, without constants, the slot's payload values.
struct BoundTarget {
    Component* component = nullptr;
    const OperationInfo* operation = nullptr;
    bool useConstants = false;
    std::vector<Value> constants;
};

struct ComponentTypeInfo;

/// Supplies designer values to the registry; implemented by the loader. Each call reads the
/// value at the reader's current position; failures throw from inside the loader only.
class FieldReader {
public:
    virtual ~FieldReader() = default;
    virtual bool ReadBool() = 0;
    virtual std::int64_t ReadInteger(std::int64_t min, std::int64_t max) = 0;
    virtual double ReadNumber() = 0;
    virtual std::string ReadString() = 0;
    virtual std::vector<double> ReadNumbers(std::size_t count) = 0;
    virtual int ReadEnum(const std::vector<std::string>& names) = 0;
    /// An object (or template) id; null in the data gives null.
    virtual GameObject* ReadObject() = 0;
    /// The component that find picks on the object named by id (typeName for messages).
    virtual Component* ReadComponent(std::string_view typeName,
                                     const std::function<Component*(const GameObject&)>& find) = 0;
    virtual void* ReadAsset(std::string_view kind) = 0;
    /// Targets for a slot with these argument types.
    virtual std::vector<BoundTarget> ReadTargets(const std::vector<ValueType>& slotArgs) = 0;
    /// Calls read once per array element, positioned on it.
    virtual void ForEach(const std::function<void()>& read) = 0;
    /// Positions on a member of a record; absent members are skipped (the field keeps its
    /// value) unless required.
    virtual void Member(std::string_view key, const std::function<void()>& read,
                        bool required = false) = 0;
    /// Rejects record members that are not in the list.
    virtual void AllowMembers(const std::vector<std::string>& keys) = 0;
    [[noreturn]] virtual void Fail(const std::string& message) = 0;
};

class TypeRegistry;

template <class T> void ReadValue(FieldReader& reader, T& value);

struct FieldInfo {
    std::string name;
    std::function<void(Component&, FieldReader&)> read;
};

struct ComponentTypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::function<Component*(const GameObject&)> find;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* FindField(std::string_view field) const;
    /// Operations of that name, any signature.
    std::vector<const OperationInfo*> FindOperations(std::string_view operation) const;
};

namespace detail {
template <class T> struct IsWeak : std::false_type {};
template <class T> struct IsWeak<Weak<T>> : std::true_type { using Type = T; };
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type { using Type = T; };
template <class... Args> std::tuple<Args...> BindingArgs(const Binding<Args...>*);
template <class T>
concept IsBinding = requires(const T* t) {
    BindingArgs(t);
};
template <class T>
concept HasCustomReader = requires(FieldReader& r, T& v) {
    ReadDesignerValue(r, v);
};
template <class T>
concept IsEnum = std::is_enum_v<T> && requires {
    EnumNames<T>::names;
};
template <class T>
concept IsAssetPointer = std::is_pointer_v<T> && requires {
    AssetKind<std::remove_cv_t<std::remove_pointer_t<T>>>::name;
};

template <class... Args, std::size_t... I>
void Invoke(const std::function<void(Args...)>& fn, const std::vector<Value>& values,
            std::index_sequence<I...>) {
    fn(std::get<std::decay_t<Args>>(values[I])...);
}

template <class... Args> void ReadBinding(FieldReader& reader, Binding<Args...>& binding) {
    std::vector<ValueType> slot{ValueTypeOf<Args>()...};
    for (BoundTarget& target : reader.ReadTargets(slot)) {
        Weak<Component> weak(target.component);
        const OperationInfo* op = target.operation;
        bool useConstants = target.useConstants;
        std::vector<Value> constants = target.constants;
        binding.AddTarget([weak, op, useConstants, constants](Args... args) {
            if (Component* c = weak.Get())
                op->invoke(*c, useConstants ? constants : std::vector<Value>{Value(args)...});
        });
    }
}
} // namespace detail

template <class T> void ReadValue(FieldReader& reader, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        value = reader.ReadBool();
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        value = std::int32_t(reader.ReadInteger(INT32_MIN, INT32_MAX));
    } else if constexpr (std::is_same_v<T, float>) {
        value = float(reader.ReadNumber());
    } else if constexpr (std::is_same_v<T, double>) {
        value = reader.ReadNumber();
    } else if constexpr (std::is_same_v<T, std::string>) {
        value = reader.ReadString();
    } else if constexpr (std::is_same_v<T, Vec2>) {
        auto n = reader.ReadNumbers(2);
        value = {float(n[0]), float(n[1])};
    } else if constexpr (std::is_same_v<T, Vec3>) {
        auto n = reader.ReadNumbers(3);
        value = {float(n[0]), float(n[1]), float(n[2])};
    } else if constexpr (std::is_same_v<T, Color32> || std::is_same_v<T, Color>) {
        auto n = reader.ReadNumbers(4);
        for (double c : n)
            if (c < 0 || c > 255 || c != double(std::int64_t(c)))
                reader.Fail("colour channels are whole numbers from 0 to 255");
        Color32 c{std::uint8_t(n[0]), std::uint8_t(n[1]), std::uint8_t(n[2]), std::uint8_t(n[3])};
        if constexpr (std::is_same_v<T, Color>)
            value = c.ToColor();
        else
            value = c;
    } else if constexpr (detail::IsEnum<T>) {
        std::vector<std::string> names(std::begin(EnumNames<T>::names),
                                       std::end(EnumNames<T>::names));
        value = T(reader.ReadEnum(names));
    } else if constexpr (std::is_same_v<T, Weak<GameObject>>) {
        value = Weak<GameObject>(reader.ReadObject());
    } else if constexpr (detail::IsWeak<T>::value) {
        using C = typename detail::IsWeak<T>::Type;
        value = T(static_cast<C*>(reader.ReadComponent(
            C::kTypeName, [](const GameObject& o) -> Component* { return o.GetComponent<C>(); })));
    } else if constexpr (detail::IsAssetPointer<T>) {
        using A = std::remove_cv_t<std::remove_pointer_t<T>>;
        value = static_cast<T>(reader.ReadAsset(AssetKind<A>::name));
    } else if constexpr (detail::IsVector<T>::value) {
        value.clear();
        reader.ForEach([&] {
            value.emplace_back();
            ReadValue(reader, value.back());
        });
    } else if constexpr (detail::IsBinding<T>) {
        detail::ReadBinding(reader, value);
    } else if constexpr (detail::HasCustomReader<T>) {
        ReadDesignerValue(reader, value);
    } else {
        static_assert(sizeof(T) == 0, "this field type cannot be read from designer data");
    }
}

template <class T> class ComponentTypeBuilder {
public:
    explicit ComponentTypeBuilder(ComponentTypeInfo& info) : info_(info) {}

    template <class F, class B> ComponentTypeBuilder& Field(const char* name, F B::*member) {
        static_assert(std::is_base_of_v<B, T>);
        info_.fields.push_back({name, [member](Component& c, FieldReader& reader) {
                                    ReadValue(reader, static_cast<T&>(c).*member);
                                }});
        return *this;
    }

    template <class B, class R, class... A>
    ComponentTypeBuilder& Operation(const char* name, R (B::*fn)(A...)) {
        static_assert(std::is_base_of_v<B, T>);
        static_assert(sizeof...(A) <= 2, "operations take at most two arguments");
        OperationInfo op{name, {ValueTypeOf<A>()...}, {}};
        op.invoke = [fn](Component& c, const std::vector<Value>& values) {
            std::function<void(A...)> call = [&](A... args) {
                (static_cast<T&>(c).*fn)(std::forward<A>(args)...);
            };
            detail::Invoke(call, values, std::index_sequence_for<A...>{});
        };
        info_.operations.push_back(std::move(op));
        return *this;
    }

private:
    ComponentTypeInfo& info_;
};

class TypeRegistry {
public:
    template <class T> ComponentTypeBuilder<T> Add() {
        auto info = std::make_unique<ComponentTypeInfo>();
        info->name = T::kTypeName;
        info->create = [] { return std::make_unique<T>(); };
        info->find = [](const GameObject& o) -> Component* { return o.GetComponent<T>(); };
        ComponentTypeInfo& ref = *info;
        types_[ref.name] = std::move(info);
        return ComponentTypeBuilder<T>(ref);
    }
    const ComponentTypeInfo* Find(std::string_view name) const;
    std::vector<std::string> Names() const;

private:
    std::map<std::string, std::unique_ptr<ComponentTypeInfo>, std::less<>> types_;
};

/// Registers the engine layer's own components (UI elements, canvas, camera).
void RegisterEngineComponents(TypeRegistry& registry);

} // namespace td
