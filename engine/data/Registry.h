#pragma once
// The one registry in which each component type and each asset type declares its designer
// fields (with their limits) and each component type its bindable operations, with their
// types. The designer-data loader reads scene objects and asset files through it, so a field
// is declared once and checked and reported the same way wherever it stands; the registry
// itself knows no file format (a FieldReader supplies the values).
//
//   registry.Add<GameScoreAndTimer>()
//       .Field("TimeOver", &GameScoreAndTimer::TimeOver)
//       .Operation("AddScore", &GameScoreAndTimer::AddScore);
//   registry.AddAsset<GameSettings>()
//       .Field("MaxRoundTime", &GameSettings::MaxRoundTime, InRange(1, 3600));
//
// Field types understood: bool, int32, float, double, std::string, Vec2, Vec3, Color, Color32,
// enums with EnumNames, Weak<GameObject>, Weak<SomeComponent>, pointers to assets with
// AssetKind, std::vector of those, named lists (std::vector<std::pair<std::string, T>>, an
// object in the data), Binding / response slots, and records with a ReadDesignerValue overload.
// A record that holds references (objects, components, bindings, assets) also gives a
// RepointDesignerValue(record, const SceneCopyMap&) overload, so that CopyScene points them at
// the copies.
// Operations take up to two arguments of bool, int32, float, double or std::string.

#include "engine/core/FunctionRef.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/data/Binding.h"
#include "engine/data/DesignerTraits.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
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

/// Limits of one designer value, declared with its field. A value outside them is a load
/// error that names the file, the place and the limit. Combine with |:
///   .Field("spacing", &BoardBuilder::spacing, InRange(-100, 100) | NotZero())
struct FieldRules {
    /// Numbers, each component of a vector, each entry of a list of numbers.
    double min = -HUGE_VAL;
    double max = HUGE_VAL;
    bool nonZero = false;
    /// The data must give the field.
    bool required = false;
    /// Lists: at least one entry.
    bool notEmpty = false;
    /// References, and each entry of a list of references.
    bool notNull = false;
    /// Strings: the name of a regular file inside the data folder.
    bool dataFile = false;
    /// Names of an open set (tile kinds' colour classes): a new name declares a value.
    bool declares = false;
    /// Strings: a text shown to the player, in which {Setting} stands for a setting's value.
    bool settingsText = false;
    /// Live texts: the values the game fills in at run time ("rank name"), and the one among
    /// them whose number picks the plural form.
    const char* liveValues = nullptr;
    const char* counter = nullptr;
    /// What a number counts, for the settings reference ("s", "points"); not a limit.
    const char* unit = nullptr;

    FieldRules operator|(const FieldRules& o) const {
        FieldRules r = *this;
        r.min = std::max(min, o.min);
        r.max = std::min(max, o.max);
        r.nonZero |= o.nonZero;
        r.required |= o.required;
        r.notEmpty |= o.notEmpty;
        r.notNull |= o.notNull;
        r.dataFile |= o.dataFile;
        r.settingsText |= o.settingsText;
        r.declares |= o.declares;
        if (o.unit) r.unit = o.unit;
        if (o.liveValues) r.liveValues = o.liveValues;
        if (o.counter) r.counter = o.counter;
        return r;
    }
    /// The same limits for one entry of a list.
    FieldRules ForEntry() const {
        FieldRules r = *this;
        r.required = r.notEmpty = false;
        return r;
    }
};
inline FieldRules InRange(double min, double max) {
    FieldRules r;
    r.min = min;
    r.max = max;
    return r;
}
inline FieldRules NotZero() {
    FieldRules r;
    r.nonZero = true;
    return r;
}
inline FieldRules Required() {
    FieldRules r;
    r.required = true;
    return r;
}
inline FieldRules NotEmpty() {
    FieldRules r;
    r.notEmpty = true;
    return r;
}
inline FieldRules NotNull() {
    FieldRules r;
    r.notNull = true;
    return r;
}
/// A link the game needs to work: a scene without it is a load error, not a round that never
/// ends.
inline FieldRules RequiredLink() {
    return Required() | NotNull();
}
inline FieldRules DataFile() {
    FieldRules r;
    r.dataFile = true;
    return r;
}
/// A player's text that may name settings: "-{TimeLostWhenMissclicked} s" shows "-3 s" with
/// the shipped data. "{}" is left for the component's own number; "{{" and "}}" are braces.
inline FieldRules SettingsText() {
    FieldRules r;
    r.settingsText = true;
    return r;
}
/// An open set's name field that may declare a new value.
inline FieldRules Declares() {
    FieldRules r;
    r.declares = true;
    return r;
}
inline FieldRules Unit(const char* unit) {
    FieldRules r;
    r.unit = unit;
    return r;
}

/// The message for a number outside rules, or empty when it is inside.
std::string RangeProblem(double value, const FieldRules& rules);
/// A number as the messages show it: whole numbers without exponent or point, others in the
/// fewest digits that read back as the same number (0.9, not 0.899999976).
std::string FormatNumber(double value);
/// A 32-bit float in the fewest digits that read back as it, as the designer wrote it.
std::string FormatNumber(float value);
/// " (did you mean "X"?)" when name is a small edit away from one known name (case aside),
/// else empty: for the messages about a name the data does not know.
std::string DidYouMean(std::string_view name, const std::vector<std::string>& known);

/// The limits as the settings reference shows them ("1 to 3600", "not 0"); empty for none.
std::string DescribeRules(const FieldRules& rules);

/// What the settings reference says of a field's type and of one value of it.
struct FieldDescription {
    std::string type;
    std::string value;
};

struct FieldInfo;
struct OperationInfo;
class FieldReader;
struct LiveText;

namespace detail {
/// A pointer to a member (data or function) kept as its bytes, so that the registry holds one
/// plain function per class and member type that gets the member back, instead of a
/// std::function per field and operation.
class MemberBytes {
public:
    MemberBytes() = default;
    template <class M> static MemberBytes Of(M member) {
        static_assert(Fits<M>());
        return MemberBytes(&member, sizeof member);
    }
    template <class M> static constexpr bool Fits() {
        return std::is_member_pointer_v<M> && sizeof(M) <= kSize;
    }
    template <class M> M As() const {
        M member;
        std::memcpy(&member, bytes_, sizeof member);
        return member;
    }

private:
    // From a pointer whose type was checked with Fits where it was known.
    MemberBytes(const void* member, std::size_t size) { std::memcpy(bytes_, member, size); }
    friend void AddField(std::vector<FieldInfo>&, const char*, const FieldRules*,
                         void (*)(void*, FieldReader&, const FieldInfo&),
                         FieldDescription (*)(const void*, const FieldInfo&),
                         void (*)(void*, const SceneCopyMap&, const FieldInfo&), const char*,
                         const void*, std::size_t);
    friend void AddOperation(std::vector<OperationInfo>&, const char*,
                             std::initializer_list<ValueType>,
                             void (*)(Component&, const std::vector<Value>&, const OperationInfo&),
                             const void*, std::size_t);

    // A pointer to a member function is two words in the ABIs we build for.
    static constexpr std::size_t kSize = 2 * sizeof(void*);
    unsigned char bytes_[kSize] = {};
};
} // namespace detail

struct OperationInfo {
    std::string name;
    std::vector<ValueType> args;
    /// Calls the operation on c (of the type that declared it) with values of the types in
    /// args.
    void Invoke(Component& c, const std::vector<Value>& values) const { call(c, values, *this); }

    using CallFn = void (*)(Component& c, const std::vector<Value>& values,
                            const OperationInfo& self);
    CallFn call = nullptr;
    detail::MemberBytes method;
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
                                     Component* (*find)(const GameObject&)) = 0;
    virtual void* ReadAsset(std::string_view kind) = 0;
    /// Targets for a slot with these argument types.
    virtual std::vector<BoundTarget> ReadTargets(const std::vector<ValueType>& slotArgs) = 0;
    /// Calls read once per array element, positioned on it.
    virtual void ForEach(FunctionRef<void()> read) = 0;
    /// Positions on a member of a record; absent members are skipped (the field keeps its
    /// value) unless required.
    virtual void Member(std::string_view key, FunctionRef<void()> read, bool required = false) = 0;
    /// Rejects record members that are not in the list.
    virtual void AllowMembers(const std::vector<std::string>& keys) = 0;
    /// Calls read once per member of an object, positioned on its value, in name order.
    virtual void ForEachMember(FunctionRef<void(const std::string& key)> read) = 0;
    /// Fails unless name is a regular file inside the data folder.
    virtual void CheckDataFile(const std::string& name) = 0;
    /// Whether this load's data declared name in the open set (see Declares).
    virtual bool Knows(std::string_view set, std::string_view name) = 0;
    /// Declares name in the open set for the rest of this load; fails outside asset files.
    virtual void Declare(std::string_view set, std::string_view name) = 0;
    /// text with each {Setting} replaced by that setting's value (see SettingsText); fails on
    /// a name that is no setting.
    virtual std::string ExpandSettings(const std::string& text) = 0;
    /// A live text (LiveText.h) in the data's language, its settings filled in; fails on a
    /// ${name} that rules.liveValues lacks.
    virtual LiveText ReadLiveText(const FieldRules& rules) = 0;
    [[noreturn]] virtual void Fail(const std::string& message) = 0;
    /// Fails at one element of the array the reader is on.
    [[noreturn]] virtual void FailAt(std::size_t index, const std::string& message) = 0;
};

class TypeRegistry;

template <class T> void ReadValue(FieldReader& reader, T& value, const FieldRules& rules = {});

struct FieldInfo {
    std::string name;
    FieldRules rules;
    /// Reads the field of object: a Component* for component types, the asset for asset types.
    void Read(void* object, FieldReader& reader) const { read(object, reader, *this); }

    using ReadFn = void (*)(void* object, FieldReader& reader, const FieldInfo& self);
    ReadFn read = nullptr;
    detail::MemberBytes member;
    /// The field's type and its value in object (as for Read), for the settings reference.
    FieldDescription Describe(const void* object) const { return describe(object, *this); }
    using DescribeFn = FieldDescription (*)(const void* object, const FieldInfo& self);
    DescribeFn describe = nullptr;
    /// One line for the settings reference: what the field does.
    std::string meaning;
    /// Points what the field of a copy (a component or an asset, as for Read) refers to
    /// (objects, components, targets, assets copied with it) at the copies in map; null for a
    /// field that refers to nothing of the kind.
    using RepointFn = void (*)(void* object, const SceneCopyMap& map, const FieldInfo& self);
    RepointFn repoint = nullptr;
};

struct ComponentTypeInfo {
    std::string name;
    std::uint32_t typeIndex = 0; // its ComponentType's
    std::unique_ptr<Component> (*create)() = nullptr;
    Component* (*find)(const GameObject&) = nullptr;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* FindField(std::string_view field) const;
    /// Operations of that name, any signature.
    std::vector<const OperationInfo*> FindOperations(std::string_view operation) const;
};

/// An asset type: a plain record of designer values, owned by the loaded data and referenced
/// by name (AssetKind<A>::name) from scene fields and other assets.
struct AssetTypeInfo {
    std::string kind;
    /// A new asset with its initial values and the given name.
    std::shared_ptr<void> (*create)(const std::string& name) = nullptr;
    std::vector<FieldInfo> fields;
    /// Set when the data writes an asset as one bare value (a sprite as its file name).
    std::optional<FieldInfo> value;
    /// Rules across fields, run after they are read; a message, at the asset's place.
    std::vector<std::function<std::optional<std::string>(const void* asset)>> checks;
    /// For each check, the fields it reads; none: it may read any.
    std::vector<std::vector<std::string>> checkFields;
    /// What the checks require, one line each, for the settings reference.
    std::vector<std::string> rules;
    /// A copy of one asset of the kind (null for a kind that cannot be copied).
    std::shared_ptr<void> (*copy)(const void* asset) = nullptr;
    /// Its assets change as a game runs (an event's listeners): each game copied from the same
    /// loaded data gets copies of its own (AssetStore::CopyPerGame).
    bool perGame = false;

    const FieldInfo* FindField(std::string_view field) const;
};

namespace detail {
template <class T> struct IsWeak : std::false_type {};
template <class T> struct IsWeak<Weak<T>> : std::true_type { using Type = T; };
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type { using Type = T; };
template <class T> struct IsNamedList : std::false_type {};
template <class T> struct IsNamedList<std::vector<std::pair<std::string, T>>> : std::true_type {
    using Type = T;
};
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
concept HasRuledReader = requires(FieldReader& r, T& v, const FieldRules& rules) {
    ReadDesignerValue(r, v, rules);
};
template <class T>
concept HasDescription = requires(const T& v) {
    { DescribeDesignerValue(v) } -> std::same_as<FieldDescription>;
};
template <class T>
concept IsEnum = std::is_enum_v<T> && requires {
    EnumNames<T>::names;
};
template <class T>
concept IsAssetPointer = std::is_pointer_v<T> && requires {
    AssetKind<std::remove_cv_t<std::remove_pointer_t<T>>>::name;
};
template <class T>
concept HasRepoint = requires(T& v, const SceneCopyMap& map) {
    RepointDesignerValue(v, map);
};

/// Whether a value of the type may refer to scene objects, components or assets, so that a
/// copy of a scene must point it at the copies. A record with a reader of its own says so by
/// a RepointDesignerValue overload.
template <class T> constexpr bool HoldsReferences() {
    if constexpr (IsWeak<T>::value || IsAssetPointer<T> || IsBinding<T> || HasRepoint<T>)
        return true;
    else if constexpr (IsNamedList<T>::value)
        return HoldsReferences<typename IsNamedList<T>::Type>();
    else if constexpr (IsVector<T>::value)
        return HoldsReferences<typename IsVector<T>::Type>();
    else
        return false;
}
} // namespace detail

/// Points a value's references at what map gives for them (see FieldInfo::repoint).
template <class T> void RepointValue(T& value, const SceneCopyMap& map) {
    if constexpr (std::is_same_v<T, Weak<GameObject>>) {
        value = Weak<GameObject>(map.Object(value.Get()));
    } else if constexpr (detail::IsWeak<T>::value) {
        using C = typename detail::IsWeak<T>::Type;
        value = T(static_cast<C*>(map.Copy(value.Get())));
    } else if constexpr (detail::IsAssetPointer<T>) {
        value = static_cast<T>(map.Other(value));
    } else if constexpr (detail::IsBinding<T>) {
        value.Repoint([&](const Component* c) { return map.Copy(c); });
    } else if constexpr (detail::IsNamedList<T>::value) {
        for (auto& entry : value)
            RepointValue(entry.second, map);
    } else if constexpr (detail::IsVector<T>::value) {
        for (auto& entry : value)
            RepointValue(entry, map);
    } else if constexpr (detail::HasRepoint<T>) {
        RepointDesignerValue(value, map);
    }
}

namespace detail {
/// Points the field of object (as for ReadMember) at the copies in map.
template <class T, class M>
void RepointMember(void* object, const SceneCopyMap& map, const FieldInfo& field) {
    T* self;
    if constexpr (std::is_base_of_v<Component, T>)
        self = static_cast<T*>(static_cast<Component*>(object));
    else
        self = static_cast<T*>(object);
    RepointValue(self->*field.member.As<M>(), map);
}

/// The field of object (a Component* of class T, or an asset of class T) at the member
/// pointer M that field keeps.
template <class T, class M>
void ReadMember(void* object, FieldReader& reader, const FieldInfo& field) {
    T* self;
    if constexpr (std::is_base_of_v<Component, T>)
        self = static_cast<T*>(static_cast<Component*>(object));
    else
        self = static_cast<T*>(object);
    ReadValue(reader, self->*field.member.As<M>(), field.rules);
}

template <class T> FieldDescription DescribeValue(const T& value);

template <class T, class M>
FieldDescription DescribeMember(const void* object, const FieldInfo& field) {
    const T* self;
    if constexpr (std::is_base_of_v<Component, T>)
        self = static_cast<const T*>(static_cast<const Component*>(object));
    else
        self = static_cast<const T*>(object);
    return DescribeValue(self->*field.member.As<M>());
}

// Out of line, so that each declaration in the registration code is a call with few
// arguments, not a copy of the code that builds an entry: rules null for none, the member
// pointer by address.
void AddField(std::vector<FieldInfo>& fields, const char* name, const FieldRules* rules,
              FieldInfo::ReadFn read, FieldInfo::DescribeFn describe, FieldInfo::RepointFn repoint,
              const char* meaning, const void* member, std::size_t size);
void AddOperation(std::vector<OperationInfo>& operations, const char* name,
                  std::initializer_list<ValueType> args, OperationInfo::CallFn call,
                  const void* method, std::size_t size);
// A build that has no settings reference to write (the page) keeps no field meanings: they
// were a sixth of the page's wasm data.
template <class T, class M>
void AddMember(std::vector<FieldInfo>& fields, const char* name, M member, const FieldRules* rules,
               [[maybe_unused]] const char* meaning) {
    static_assert(MemberBytes::Fits<M>());
#ifdef TILEDRIFT_NO_SETTINGS_REFERENCE
    meaning = nullptr;
#endif
    using F = std::remove_reference_t<decltype(std::declval<T&>().*member)>;
    FieldInfo::RepointFn repoint = nullptr;
    if constexpr (HoldsReferences<F>()) repoint = &RepointMember<T, M>;
    AddField(fields, name, rules, &ReadMember<T, M>, &DescribeMember<T, M>, repoint, meaning,
             &member, sizeof member);
}

template <class T, class B, class R, class... A, std::size_t... I>
void CallMethod(Component& c, R (B::*fn)(A...), const std::vector<Value>& values,
                std::index_sequence<I...>) {
    (static_cast<T&>(c).*fn)(std::get<std::decay_t<A>>(values[I])...);
}
/// Calls the operation op keeps, a method of T or of a base B, on c.
template <class T, class B, class R, class... A>
void CallOperation(Component& c, const std::vector<Value>& values, const OperationInfo& op) {
    CallMethod<T>(c, op.method.As<R (B::*)(A...)>(), values, std::index_sequence_for<A...>{});
}

template <class... Args> void ReadBinding(FieldReader& reader, Binding<Args...>& binding) {
    std::vector<ValueType> slot{ValueTypeOf<Args>()...};
    for (BoundTarget& target : reader.ReadTargets(slot)) {
        const OperationInfo* op = target.operation;
        bool useConstants = target.useConstants;
        std::vector<Value> constants = target.constants;
        binding.AddTarget(
            target.component, [op, useConstants, constants](Component& c, Args... args) {
                op->Invoke(c, useConstants ? constants : std::vector<Value>{Value(args)...});
            });
    }
}
} // namespace detail

namespace detail {
inline void CheckNumber(FieldReader& reader, const FieldRules& rules, double value) {
    std::string problem = RangeProblem(value, rules);
    if (!problem.empty()) reader.Fail(problem);
}
/// A designer number as a 32-bit float; a value a float cannot hold is refused, not made
/// infinite.
inline float NarrowToFloat(double value, FunctionRef<void(const std::string&)> fail) {
    if (!(std::fabs(value) <= double(FLT_MAX)))
        fail("the number " + FormatNumber(value) + " is too large for a 32-bit float");
    return float(value);
}
template <std::size_t N>
std::array<float, N> ReadFloats(FieldReader& reader, const FieldRules& rules) {
    auto n = reader.ReadNumbers(N);
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = NarrowToFloat(n[i], [&](const std::string& m) { reader.FailAt(i, m); });
        std::string problem = RangeProblem(n[i], rules);
        if (!problem.empty()) reader.FailAt(i, problem);
    }
    return out;
}
} // namespace detail

template <class T> void ReadValue(FieldReader& reader, T& value, const FieldRules& rules) {
    if constexpr (std::is_same_v<T, bool>) {
        value = reader.ReadBool();
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        value = std::int32_t(reader.ReadInteger(INT32_MIN, INT32_MAX));
        detail::CheckNumber(reader, rules, double(value));
    } else if constexpr (std::is_same_v<T, float>) {
        double d = reader.ReadNumber();
        value = detail::NarrowToFloat(d, [&](const std::string& m) { reader.Fail(m); });
        detail::CheckNumber(reader, rules, d);
    } else if constexpr (std::is_same_v<T, double>) {
        value = reader.ReadNumber();
        detail::CheckNumber(reader, rules, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        value = reader.ReadString();
        if (rules.dataFile) reader.CheckDataFile(value);
        if (rules.settingsText) value = reader.ExpandSettings(value);
    } else if constexpr (std::is_same_v<T, Vec2>) {
        auto n = detail::ReadFloats<2>(reader, rules);
        value = {n[0], n[1]};
    } else if constexpr (std::is_same_v<T, Vec3>) {
        auto n = detail::ReadFloats<3>(reader, rules);
        value = {n[0], n[1], n[2]};
    } else if constexpr (std::is_same_v<T, Color32> || std::is_same_v<T, Color>) {
        // Checked as numbers before narrowing, so 4294967296 is refused and does not wrap.
        auto n = reader.ReadNumbers(4);
        for (std::size_t i = 0; i < 4; ++i)
            if (n[i] < 0 || n[i] > 255 || n[i] != std::floor(n[i]))
                reader.FailAt(i, "colour channels are whole numbers from 0 to 255, found " +
                                     FormatNumber(n[i]));
        Color32 c{std::uint8_t(n[0]), std::uint8_t(n[1]), std::uint8_t(n[2]), std::uint8_t(n[3])};
        if constexpr (std::is_same_v<T, Color>)
            value = c.ToColor();
        else
            value = c;
    } else if constexpr (detail::HasRuledReader<T>) {
        ReadDesignerValue(reader, value, rules);
    } else if constexpr (detail::IsEnum<T>) {
        std::vector<std::string> names(std::begin(EnumNames<T>::names),
                                       std::end(EnumNames<T>::names));
        value = T(reader.ReadEnum(names));
    } else if constexpr (std::is_same_v<T, Weak<GameObject>>) {
        value = Weak<GameObject>(reader.ReadObject());
        if (rules.notNull && !value) reader.Fail("must name an object, found null");
    } else if constexpr (detail::IsWeak<T>::value) {
        using C = typename detail::IsWeak<T>::Type;
        value = T(static_cast<C*>(reader.ReadComponent(
            C::kTypeName, [](const GameObject& o) -> Component* { return o.GetComponent<C>(); })));
        if (rules.notNull && !value) reader.Fail("must name an object, found null");
    } else if constexpr (detail::IsAssetPointer<T>) {
        using A = std::remove_cv_t<std::remove_pointer_t<T>>;
        value = static_cast<T>(reader.ReadAsset(AssetKind<A>::name));
        if (rules.notNull && !value)
            reader.Fail("must name an asset of kind " + std::string(AssetKind<A>::name) +
                        ", found null");
    } else if constexpr (detail::IsNamedList<T>::value) {
        value.clear();
        reader.ForEachMember([&](const std::string& key) {
            value.emplace_back(key, typename detail::IsNamedList<T>::Type{});
            ReadValue(reader, value.back().second, rules.ForEntry());
        });
        if (rules.notEmpty && value.empty()) reader.Fail("must have at least one entry");
    } else if constexpr (detail::IsVector<T>::value) {
        value.clear();
        reader.ForEach([&] {
            value.emplace_back();
            ReadValue(reader, value.back(), rules.ForEntry());
        });
        if (rules.notEmpty && value.empty()) reader.Fail("must list at least one entry");
    } else if constexpr (detail::IsBinding<T>) {
        detail::ReadBinding(reader, value);
    } else if constexpr (detail::HasCustomReader<T>) {
        ReadDesignerValue(reader, value);
    } else {
        static_assert(sizeof(T) == 0, "this field type cannot be read from designer data");
    }
}

namespace detail {
template <class T> FieldDescription DescribeValue(const T& value) {
    auto numbers = [](std::initializer_list<float> n) {
        std::string s = "[";
        for (float f : n)
            s += (s.size() > 1 ? ", " : "") + FormatNumber(f);
        return s + "]";
    };
    if constexpr (HasDescription<T>) {
        return DescribeDesignerValue(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return {"true or false", value ? "true" : "false"};
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return {"whole number", FormatNumber(double(value))};
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        return {"number", FormatNumber(value)};
    } else if constexpr (std::is_same_v<T, std::string>) {
        return {"text", "\"" + value + "\""};
    } else if constexpr (std::is_same_v<T, Vec2>) {
        return {"[x, y]", numbers({value.x, value.y})};
    } else if constexpr (std::is_same_v<T, Vec3>) {
        return {"[x, y, z]", numbers({value.x, value.y, value.z})};
    } else if constexpr (std::is_same_v<T, Color32>) {
        return {"colour [r, g, b, a], 0 to 255",
                numbers({float(value.r), float(value.g), float(value.b), float(value.a)})};
    } else if constexpr (std::is_same_v<T, Color>) {
        auto c = [](float f) { return std::round(f * 255); };
        return {"colour [r, g, b, a], 0 to 255",
                numbers({c(value.r), c(value.g), c(value.b), c(value.a)})};
    } else if constexpr (IsEnum<T>) {
        std::string list;
        for (const char* n : EnumNames<T>::names)
            list += (list.empty() ? "one of " : ", ") + std::string(n);
        auto index = std::size_t(value);
        return {list, index < std::size(EnumNames<T>::names) ? EnumNames<T>::names[index] : "?"};
    } else if constexpr (std::is_same_v<T, Weak<GameObject>>) {
        return {"object id", value ? "(set)" : "null"};
    } else if constexpr (IsWeak<T>::value) {
        return {"id of an object with " + std::string(IsWeak<T>::Type::kTypeName),
                value ? "(set)" : "null"};
    } else if constexpr (IsAssetPointer<T>) {
        using A = std::remove_cv_t<std::remove_pointer_t<T>>;
        return {"name of a " + std::string(AssetKind<A>::name), value ? "(set)" : "null"};
    } else if constexpr (IsNamedList<T>::value) {
        auto entry = DescribeValue(typename IsNamedList<T>::Type{});
        return {"object of name: " + entry.type, value.empty() ? "{}" : "(set)"};
    } else if constexpr (IsVector<T>::value) {
        auto entry = DescribeValue(typename IsVector<T>::Type{});
        return {"list of " + entry.type, value.empty() ? "[]" : "(set)"};
    } else if constexpr (IsBinding<T>) {
        return {"list of targets {object, component, operation, args}", "[]"};
    } else {
        return {"record", "(see its members)"};
    }
}
} // namespace detail

template <class T> class ComponentTypeBuilder {
public:
    explicit ComponentTypeBuilder(ComponentTypeInfo& info) : info_(info) {}

    /// meaning: one line for the settings reference.
    template <class F, class B>
    ComponentTypeBuilder& Field(const char* name, F B::*member, const FieldRules& rules,
                                const char* meaning = nullptr) {
        return Add(name, member, &rules, meaning);
    }
    template <class F, class B>
    ComponentTypeBuilder& Field(const char* name, F B::*member, const char* meaning = nullptr) {
        return Add(name, member, nullptr, meaning);
    }

    template <class B, class R, class... A>
    ComponentTypeBuilder& Operation(const char* name, R (B::*fn)(A...)) {
        static_assert(std::is_base_of_v<B, T>);
        static_assert(sizeof...(A) <= 2, "operations take at most two arguments");
        static_assert(detail::MemberBytes::Fits<decltype(fn)>());
        detail::AddOperation(info_.operations, name, {ValueTypeOf<A>()...},
                             &detail::CallOperation<T, B, R, A...>, &fn, sizeof fn);
        return *this;
    }

private:
    template <class F, class B>
    ComponentTypeBuilder& Add(const char* name, F B::*member, const FieldRules* rules,
                              const char* meaning) {
        static_assert(std::is_base_of_v<B, T>);
        // Through T, as the loader hands over the component: B may be any base of it.
        F T::*own = member;
        detail::AddMember<T>(info_.fields, name, own, rules, meaning);
        return *this;
    }
    ComponentTypeInfo& info_;
};

template <class A> class AssetTypeBuilder {
public:
    explicit AssetTypeBuilder(AssetTypeInfo& info) : info_(info) {}

    /// meaning: one line for the settings reference.
    template <class F>
    AssetTypeBuilder& Field(const char* name, F A::*member, const FieldRules& rules,
                            const char* meaning = nullptr) {
        detail::AddMember<A>(info_.fields, name, member, &rules, meaning);
        return *this;
    }
    template <class F>
    AssetTypeBuilder& Field(const char* name, F A::*member, const char* meaning = nullptr) {
        detail::AddMember<A>(info_.fields, name, member, nullptr, meaning);
        return *this;
    }
    /// Its assets change as a game runs (an event's listeners): each game copied from the
    /// same loaded data gets copies of its own (CopyScene), where the others are shared.
    AssetTypeBuilder& CopiedPerGame() {
        info_.perGame = true;
        return *this;
    }
    /// The data writes the asset as this one value instead of a record of fields.
    template <class F> AssetTypeBuilder& Value(F A::*member, FieldRules rules = {}) {
        info_.value = FieldInfo{"",
                                rules | Required(),
                                &detail::ReadMember<A, F A::*>,
                                detail::MemberBytes::Of(member),
                                &detail::DescribeMember<A, F A::*>,
                                {},
                                nullptr};
        if constexpr (detail::HoldsReferences<F>())
            info_.value->repoint = &detail::RepointMember<A, F A::*>;
        return *this;
    }
    /// A rule across fields: check returns the problem, or nothing. rule says it in one line
    /// for the settings reference.
    AssetTypeBuilder& Check(std::function<std::optional<std::string>(const A&)> check,
                            const char* rule = nullptr) {
        return Check({}, std::move(check), rule);
    }
    /// The same for a rule that reads only these fields: it is judged, with the others' errors,
    /// whenever these were read well.
    AssetTypeBuilder& Check(std::initializer_list<const char*> fields,
                            std::function<std::optional<std::string>(const A&)> check,
                            const char* rule = nullptr) {
        info_.checks.push_back(
            [check](const void* asset) { return check(*static_cast<const A*>(asset)); });
        info_.checkFields.emplace_back(fields.begin(), fields.end());
        if (rule) info_.rules.push_back(rule);
        return *this;
    }

private:
    AssetTypeInfo& info_;
};

class TypeRegistry {
public:
    template <class T> ComponentTypeBuilder<T> Add() {
        return ComponentTypeBuilder<T>(AddType(
            T::kTypeName, []() -> std::unique_ptr<Component> { return std::make_unique<T>(); },
            [](const GameObject& o) -> Component* { return o.GetComponent<T>(); },
            ComponentTypeOf<T>().index));
    }
    const ComponentTypeInfo* Find(std::string_view name) const;
    /// The registered type of a component's class, or null.
    const ComponentTypeInfo* Find(const ComponentType& type) const;
    std::vector<std::string> Names() const;

    /// Declares an asset type, named by AssetKind<A>; a member `name`, if any, gets the
    /// asset's name in the data.
    template <class A> AssetTypeBuilder<A> AddAsset() {
        auto info = std::make_unique<AssetTypeInfo>();
        info->kind = AssetKind<A>::name;
        info->create = [](const std::string& name) {
            auto asset = std::make_shared<A>();
            if constexpr (requires(A & a) { a.name = name; }) asset->name = name;
            return std::shared_ptr<void>(std::move(asset));
        };
        if constexpr (std::is_copy_constructible_v<A>)
            info->copy = [](const void* asset) -> std::shared_ptr<void> {
                return std::make_shared<A>(*static_cast<const A*>(asset));
            };
        AssetTypeInfo& ref = *info;
        assets_[ref.kind] = std::move(info);
        return AssetTypeBuilder<A>(ref);
    }
    const AssetTypeInfo* FindAsset(std::string_view kind) const;
    /// The declared asset kinds, in name order.
    std::vector<std::string> AssetKinds() const;

private:
    // Out of line: one copy of the code that files a type, not one per type.
    ComponentTypeInfo& AddType(const char* name, std::unique_ptr<Component> (*create)(),
                               Component* (*find)(const GameObject&), std::uint32_t typeIndex);

    std::map<std::string, std::unique_ptr<ComponentTypeInfo>, std::less<>> types_;
    std::vector<const ComponentTypeInfo*> byTypeIndex_;
    std::map<std::string, std::unique_ptr<AssetTypeInfo>, std::less<>> assets_;
};

/// Copies a scene built from designer data and never loaded into `to` (empty), as if the same
/// data had been read into it: Scene::CopyInto, then every reference a registered field of a
/// copied component holds (objects, components, bindings' targets, assets that map holds copies
/// of) points at the copy. Only reads `from`.
void CopyScene(const TypeRegistry& registry, const Scene& from, Scene& to, SceneCopyMap& map);

/// Registers the engine layer's own components (UI elements, canvas, camera) and assets
/// (sprites).
void RegisterEngineComponents(TypeRegistry& registry);

} // namespace td
