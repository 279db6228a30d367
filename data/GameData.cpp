#include "data/GameData.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace td {

using json = nlohmann::json;

namespace {

/// Thrown inside the loader only; turned into the returned message at its edge.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string TypeName(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_array()) return "an array";
    return "an object";
}

std::string EscapePointer(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

/// Reads a whole JSON file; parse errors name the line and column.
json ParseFile(const std::filesystem::path& file, const std::string& shown) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw DataError(shown + ": cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        std::size_t byte = e.byte == 0 ? 0 : e.byte - 1;
        int line = 1, column = 1;
        for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string what = e.what();
        auto pos = what.find("parse error");
        auto colon = what.find(": ", pos == std::string::npos ? 0 : pos);
        std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
        throw DataError(shown + ":" + std::to_string(line) + ":" + std::to_string(column) +
                        ": not valid JSON: " + reason);
    }
}

/// A position in one file's JSON with its pointer path, for messages.
class Cursor {
public:
    Cursor(std::string file, const json& value) : file_(std::move(file)), value_(&value) {}
    const json& Value() const { return *value_; }
    const std::string& Path() const { return path_; }
    [[noreturn]] void Fail(const std::string& message) const {
        throw DataError(file_ + ": " + (path_.empty() ? "/" : path_) + ": " + message);
    }
    Cursor At(std::string_view key) const {
        Cursor c = *this;
        c.value_ = &(*value_)[std::string(key)];
        c.path_ += "/" + EscapePointer(key);
        return c;
    }
    Cursor At(std::size_t index) const {
        Cursor c = *this;
        c.value_ = &(*value_)[index];
        c.path_ += "/" + std::to_string(index);
        return c;
    }
    const json& Expect(json::value_t type, const char* what) const {
        bool ok =
            value_->type() == type || (type == json::value_t::number_float && value_->is_number());
        if (!ok) Fail("expected " + std::string(what) + ", found " + TypeName(*value_));
        return *value_;
    }
    void ExpectObject() const { Expect(json::value_t::object, "an object"); }
    void OnlyKeys(const std::set<std::string>& allowed) const {
        ExpectObject();
        for (auto& [key, v] : value_->items())
            if (!allowed.count(key)) At(key).Fail("unknown member " + Quote(key));
    }
    bool Has(std::string_view key) const {
        return value_->is_object() && value_->contains(std::string(key));
    }
    const std::string& File() const { return file_; }

private:
    std::string file_;
    const json* value_;
    std::string path_;
};

float ReadFloat(const Cursor& c) {
    return float(c.Expect(json::value_t::number_float, "a number").get<double>());
}

std::int32_t ReadInt(const Cursor& c) {
    const json& v = c.Value();
    if (!v.is_number_integer()) c.Fail("expected a whole number, found " + TypeName(v));
    auto n = v.get<std::int64_t>();
    if (n < INT32_MIN || n > INT32_MAX) c.Fail("number out of range");
    return std::int32_t(n);
}

// ---- Scene reading -----------------------------------------------------------------------

struct ObjectSource {
    Cursor cursor;
    GameObject* object;
};

class SceneBuilder;

class JsonFieldReader : public FieldReader {
public:
    JsonFieldReader(SceneBuilder& builder, Cursor cursor) : builder_(builder), cursor_(cursor) {}

    bool ReadBool() override {
        return cursor_.Expect(json::value_t::boolean, "true or false").get<bool>();
    }
    std::int64_t ReadInteger(std::int64_t min, std::int64_t max) override {
        const json& v = cursor_.Value();
        if (!v.is_number_integer()) cursor_.Fail("expected a whole number, found " + TypeName(v));
        auto n = v.get<std::int64_t>();
        if (n < min || n > max) cursor_.Fail("number out of range");
        return n;
    }
    double ReadNumber() override {
        return cursor_.Expect(json::value_t::number_float, "a number").get<double>();
    }
    std::string ReadString() override {
        return cursor_.Expect(json::value_t::string, "a string").get<std::string>();
    }
    std::vector<double> ReadNumbers(std::size_t count) override {
        const json& v = cursor_.Expect(json::value_t::array, "an array of numbers");
        if (v.size() != count)
            cursor_.Fail("expected " + std::to_string(count) + " numbers, found " +
                         std::to_string(v.size()));
        std::vector<double> out;
        for (std::size_t i = 0; i < count; ++i) {
            if (!v[i].is_number()) cursor_.At(i).Fail("expected a number, found " + TypeName(v[i]));
            out.push_back(v[i].get<double>());
        }
        return out;
    }
    int ReadEnum(const std::vector<std::string>& names) override {
        std::string s = ReadString();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == s) return int(i);
        std::string list;
        for (auto& n : names)
            list += (list.empty() ? "" : ", ") + n;
        cursor_.Fail("unknown value " + Quote(s) + " (expected one of " + list + ")");
    }
    GameObject* ReadObject() override;
    Component* ReadComponent(std::string_view typeName,
                             const std::function<Component*(const GameObject&)>& find) override;
    void* ReadAsset(std::string_view kind) override;
    std::vector<BoundTarget> ReadTargets(const std::vector<ValueType>& slotArgs) override;
    void ForEach(const std::function<void()>& read) override {
        const json& v = cursor_.Expect(json::value_t::array, "an array");
        Cursor saved = cursor_;
        for (std::size_t i = 0; i < v.size(); ++i) {
            cursor_ = saved.At(i);
            read();
        }
        cursor_ = saved;
    }
    void Member(std::string_view key, const std::function<void()>& read, bool required) override {
        cursor_.ExpectObject();
        if (!cursor_.Has(key)) {
            if (required) cursor_.Fail("missing member " + Quote(key));
            return;
        }
        Cursor saved = cursor_;
        cursor_ = saved.At(key);
        read();
        cursor_ = saved;
    }
    void AllowMembers(const std::vector<std::string>& keys) override {
        cursor_.OnlyKeys(std::set<std::string>(keys.begin(), keys.end()));
    }
    [[noreturn]] void Fail(const std::string& message) override { cursor_.Fail(message); }

private:
    SceneBuilder& builder_;
    Cursor cursor_;
};

class SceneBuilder {
public:
    SceneBuilder(const GameData& data, const TypeRegistry& registry, std::string file)
        : data_(data), registry_(registry), file_(std::move(file)) {}

    const GameData& data_;
    const TypeRegistry& registry_;
    std::string file_;
    std::map<std::string, GameObject*> ids_;
    std::vector<std::pair<Cursor, Component*>> pendingFields_;

    GameObject* ObjectById(const Cursor& c, const std::string& id) const {
        auto it = ids_.find(id);
        if (it == ids_.end()) c.Fail("no object with id " + Quote(id));
        return it->second;
    }

    std::unique_ptr<GameObject> Build(const Cursor& c) {
        c.OnlyKeys(
            {"id", "name", "active", "position", "rotation", "scale", "components", "children"});
        auto object = std::make_unique<GameObject>();
        if (c.Has("name")) object->SetName(c.At("name").Expect(json::value_t::string, "a string"));
        if (c.Has("id")) {
            std::string id = c.At("id").Expect(json::value_t::string, "a string");
            if (ids_.count(id)) c.At("id").Fail("the id " + Quote(id) + " is used twice");
            ids_[id] = object.get();
            if (!c.Has("name")) object->SetName(id);
        }
        if (c.Has("active"))
            object->SetActive(c.At("active").Expect(json::value_t::boolean, "true or false"));
        auto vec3 = [&](std::string_view key, Vec3& out) {
            if (!c.Has(key)) return;
            Cursor v = c.At(key);
            const json& a = v.Expect(json::value_t::array, "an array of 3 numbers");
            if (a.size() != 3) v.Fail("expected 3 numbers");
            for (std::size_t i = 0; i < 3; ++i)
                if (!a[i].is_number()) v.At(i).Fail("expected a number, found " + TypeName(a[i]));
            out = {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()};
        };
        vec3("position", object->localPosition);
        Vec3 euler{};
        vec3("rotation", euler);
        object->localRotation = Quat::Euler(euler.x, euler.y, euler.z);
        vec3("scale", object->localScale);
        if (c.Has("components")) {
            Cursor list = c.At("components");
            const json& a = list.Expect(json::value_t::array, "an array");
            for (std::size_t i = 0; i < a.size(); ++i) {
                Cursor comp = list.At(i);
                comp.OnlyKeys({"type", "fields", "enabled"});
                if (!comp.Has("type")) comp.Fail("missing member \"type\"");
                std::string type = comp.At("type").Expect(json::value_t::string, "a string");
                const ComponentTypeInfo* info = registry_.Find(type);
                if (!info) comp.At("type").Fail("unknown component type " + Quote(type));
                Component& created = object->Attach(info->create());
                if (comp.Has("enabled"))
                    created.SetEnabled(
                        comp.At("enabled").Expect(json::value_t::boolean, "true or false"));
                if (comp.Has("fields")) {
                    Cursor fields = comp.At("fields");
                    fields.ExpectObject();
                    for (auto& [key, value] : fields.Value().items()) {
                        if (!info->FindField(key))
                            fields.At(key).Fail("no field " + Quote(key) + " on " + type);
                        pendingFields_.push_back({fields.At(key), &created});
                    }
                }
            }
        }
        if (c.Has("children")) {
            Cursor list = c.At("children");
            const json& a = list.Expect(json::value_t::array, "an array");
            for (std::size_t i = 0; i < a.size(); ++i)
                object->AddChild(Build(list.At(i)));
        }
        return object;
    }

    void SetFields() {
        for (auto& [cursor, component] : pendingFields_) {
            std::string key = cursor.Path().substr(cursor.Path().rfind('/') + 1);
            const ComponentTypeInfo* info = registry_.Find(component->TypeName());
            JsonFieldReader reader(*this, cursor);
            info->FindField(key)->read(*component, reader);
        }
    }
};

GameObject* JsonFieldReader::ReadObject() {
    if (cursor_.Value().is_null()) return nullptr;
    return builder_.ObjectById(cursor_, ReadString());
}

Component*
JsonFieldReader::ReadComponent(std::string_view typeName,
                               const std::function<Component*(const GameObject&)>& find) {
    if (cursor_.Value().is_null()) return nullptr;
    std::string id = ReadString();
    GameObject* object = builder_.ObjectById(cursor_, id);
    Component* c = find(*object);
    if (!c) cursor_.Fail("object " + Quote(id) + " has no component " + std::string(typeName));
    return c;
}

void* JsonFieldReader::ReadAsset(std::string_view kind) {
    if (cursor_.Value().is_null()) return nullptr;
    std::string name = ReadString();
    const GameData& d = builder_.data_;
    auto find = [&](auto& map) -> void* {
        auto it = map.find(name);
        if (it == map.end())
            cursor_.Fail("no asset " + Quote(name) + " of kind " + std::string(kind));
        return it->second.get();
    };
    if (kind == "GameSettings") return find(d.settings);
    if (kind == "GameCell") return find(d.cells);
    if (kind == "GameEvent") return find(d.events);
    if (kind == "Sprite") return find(d.sprites);
    cursor_.Fail("assets of kind " + std::string(kind) + " cannot be referenced");
}

std::string Signature(const std::vector<ValueType>& args) {
    std::string s = "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        s += (i ? ", " : "") + std::string(ToString(args[i]));
    return s + ")";
}

std::vector<BoundTarget> JsonFieldReader::ReadTargets(const std::vector<ValueType>& slotArgs) {
    std::vector<BoundTarget> out;
    ForEach([&] {
        Cursor t = cursor_;
        t.OnlyKeys({"object", "component", "operation", "args"});
        for (const char* key : {"object", "component", "operation"})
            if (!t.Has(key)) t.Fail("a target needs " + Quote(key));
        std::string id = t.At("object").Expect(json::value_t::string, "a string");
        std::string type = t.At("component").Expect(json::value_t::string, "a string");
        std::string opName = t.At("operation").Expect(json::value_t::string, "a string");
        GameObject* object = builder_.ObjectById(t.At("object"), id);
        const ComponentTypeInfo* info = builder_.registry_.Find(type);
        if (!info) t.At("component").Fail("unknown component type " + Quote(type));
        Component* component = info->find(*object);
        if (!component) t.At("component").Fail("object " + Quote(id) + " has no component " + type);
        auto candidates = info->FindOperations(opName);
        if (candidates.empty())
            t.At("operation").Fail("no operation " + Quote(opName) + " on " + type);
        BoundTarget target{component, nullptr, false, {}};
        if (t.Has("args")) {
            Cursor argsCursor = t.At("args");
            const json& args = argsCursor.Expect(json::value_t::array, "an array");
            for (const OperationInfo* op : candidates) {
                if (op->args.size() != args.size()) continue;
                std::vector<Value> values;
                bool fits = true;
                for (std::size_t i = 0; i < args.size() && fits; ++i) {
                    const json& a = args[i];
                    switch (op->args[i]) {
                    case ValueType::Bool:
                        fits = a.is_boolean();
                        if (fits) values.emplace_back(a.get<bool>());
                        break;
                    case ValueType::Int:
                        fits = a.is_number_integer() && a.get<std::int64_t>() >= INT32_MIN &&
                               a.get<std::int64_t>() <= INT32_MAX;
                        if (fits) values.emplace_back(std::int32_t(a.get<std::int64_t>()));
                        break;
                    case ValueType::Float:
                        fits = a.is_number();
                        if (fits) values.emplace_back(a.get<float>());
                        break;
                    case ValueType::Double:
                        fits = a.is_number();
                        if (fits) values.emplace_back(a.get<double>());
                        break;
                    case ValueType::String:
                        fits = a.is_string();
                        if (fits) values.emplace_back(a.get<std::string>());
                        break;
                    }
                }
                if (fits) {
                    target.operation = op;
                    target.useConstants = true;
                    target.constants = std::move(values);
                    break;
                }
            }
            if (!target.operation)
                argsCursor.Fail("the arguments do not fit " + type + "." + opName +
                                Signature(candidates.front()->args));
        } else {
            for (const OperationInfo* op : candidates)
                if (op->args == slotArgs) target.operation = op;
            if (!target.operation)
                t.At("operation")
                    .Fail("operation " + type + "." + opName + " takes " +
                          Signature(candidates.front()->args) + ", the slot gives " +
                          Signature(slotArgs));
        }
        out.push_back(std::move(target));
    });
    return out;
}

// ---- Asset files -------------------------------------------------------------------------

std::string Shown(const std::filesystem::path& folder, const char* name) {
    return (folder / name).generic_string();
}

void LoadSettings(const std::filesystem::path& folder, GameData& out) {
    std::string shown = Shown(folder, "settings.json");
    json doc = ParseFile(folder / "settings.json", shown);
    Cursor root(shown, doc);
    root.ExpectObject();
    for (auto& [name, v] : doc.items()) {
        Cursor c = root.At(name);
        c.OnlyKeys({"MaxRoundTime", "TimeBetweenMoves", "MoveDuration", "CellGrowDuration",
                    "CountdownStartTime", "TimeWhenPowerupsCanSpawn", "ChanceOfPowerUp",
                    "TimeLostWhenMissclicked", "TimeGainedOnTimerPowerup",
                    "TimeGainedOnVideoWatched", "ScoreGainedPerCell",
                    "AdditionalScoreGainedWhenPowerup"});
        auto s = std::make_unique<GameSettings>();
        s->name = name;
        auto f = [&](const char* key, float& field) {
            if (c.Has(key)) field = ReadFloat(c.At(key));
        };
        auto i = [&](const char* key, std::int32_t& field) {
            if (c.Has(key)) field = ReadInt(c.At(key));
        };
        f("MaxRoundTime", s->MaxRoundTime);
        f("TimeBetweenMoves", s->TimeBetweenMoves);
        f("MoveDuration", s->MoveDuration);
        f("CellGrowDuration", s->CellGrowDuration);
        f("CountdownStartTime", s->CountdownStartTime);
        f("TimeWhenPowerupsCanSpawn", s->TimeWhenPowerupsCanSpawn);
        i("ChanceOfPowerUp", s->ChanceOfPowerUp);
        f("TimeLostWhenMissclicked", s->TimeLostWhenMissclicked);
        f("TimeGainedOnTimerPowerup", s->TimeGainedOnTimerPowerup);
        f("TimeGainedOnVideoWatched", s->TimeGainedOnVideoWatched);
        i("ScoreGainedPerCell", s->ScoreGainedPerCell);
        i("AdditionalScoreGainedWhenPowerup", s->AdditionalScoreGainedWhenPowerup);
        // What the game relies on; anything else is the designer's to tune.
        if (s->ChanceOfPowerUp < 1) c.At("ChanceOfPowerUp").Fail("must be at least 1");
        if (s->MaxRoundTime <= 0) c.At("MaxRoundTime").Fail("must be above 0");
        if (s->MoveDuration <= 0) c.At("MoveDuration").Fail("must be above 0");
        if (s->CellGrowDuration <= 0) c.At("CellGrowDuration").Fail("must be above 0");
        if (s->MoveDuration >= s->TimeBetweenMoves)
            c.Fail("MoveDuration must be shorter than TimeBetweenMoves");
        out.settings[name] = std::move(s);
    }
}

void LoadEvents(const std::filesystem::path& folder, GameData& out) {
    std::string shown = Shown(folder, "events.json");
    json doc = ParseFile(folder / "events.json", shown);
    Cursor root(shown, doc);
    root.ExpectObject();
    for (auto& [name, v] : doc.items()) {
        Cursor c = root.At(name);
        c.OnlyKeys(
            {"sentString", "sentInt", "sentSecondInt", "sentFloat", "sentDouble", "sentBool"});
        auto e = std::make_unique<GameEvent>();
        e->name = name;
        if (c.Has("sentString"))
            e->sentString = c.At("sentString").Expect(json::value_t::string, "a string");
        if (c.Has("sentInt")) e->sentInt = ReadInt(c.At("sentInt"));
        if (c.Has("sentSecondInt")) e->sentSecondInt = ReadInt(c.At("sentSecondInt"));
        if (c.Has("sentFloat")) e->sentFloat = ReadFloat(c.At("sentFloat"));
        if (c.Has("sentDouble"))
            e->sentDouble = c.At("sentDouble").Expect(json::value_t::number_float, "a number");
        if (c.Has("sentBool"))
            e->sentBool = c.At("sentBool").Expect(json::value_t::boolean, "true or false");
        out.events[name] = std::move(e);
    }
}

void LoadSprites(const std::filesystem::path& folder, GameData& out) {
    std::string shown = Shown(folder, "sprites.json");
    json doc = ParseFile(folder / "sprites.json", shown);
    Cursor root(shown, doc);
    root.OnlyKeys({"sprites"});
    if (!root.Has("sprites")) root.Fail("missing member \"sprites\"");
    Cursor list = root.At("sprites");
    list.ExpectObject();
    for (auto& [name, v] : list.Value().items()) {
        Cursor c = list.At(name);
        std::string file = c.Expect(json::value_t::string, "a file name");
        auto resolved = ResolveAssetPath(folder, file);
        if (!resolved) c.Fail("the file name " + Quote(file) + " leaves the assets folder");
        if (!std::filesystem::exists(*resolved)) c.Fail("no file " + Quote(file));
        out.sprites[name] = std::make_unique<Sprite>(Sprite{name, file});
    }
}

void LoadKinds(const std::filesystem::path& folder, GameData& out) {
    std::string shown = Shown(folder, "kinds.json");
    json doc = ParseFile(folder / "kinds.json", shown);
    Cursor root(shown, doc);
    root.ExpectObject();
    for (auto& [name, v] : doc.items()) {
        Cursor c = root.At(name);
        c.OnlyKeys({"sprite", "type", "color", "trigger"});
        auto cell = std::make_unique<GameCell>();
        cell->name = name;
        if (c.Has("sprite") && !c.At("sprite").Value().is_null()) {
            std::string s = c.At("sprite").Expect(json::value_t::string, "a sprite name");
            auto it = out.sprites.find(s);
            if (it == out.sprites.end()) c.At("sprite").Fail("no sprite " + Quote(s));
            cell->sprite = it->second.get();
        }
        if (c.Has("type")) {
            std::string t = c.At("type").Expect(json::value_t::string, "a cell type");
            bool found = false;
            for (std::size_t i = 0; i < EnumNames<CellType>::names.size(); ++i)
                if (t == EnumNames<CellType>::names[i]) {
                    cell->type = CellType(i);
                    found = true;
                }
            if (!found) c.At("type").Fail("unknown cell type " + Quote(t));
        }
        if (c.Has("color")) {
            Cursor col = c.At("color");
            const json& a = col.Expect(json::value_t::array, "an array of 4 numbers");
            if (a.size() != 4) col.Fail("expected 4 numbers");
            std::uint8_t ch[4];
            for (std::size_t i = 0; i < 4; ++i) {
                if (!a[i].is_number_integer() || a[i].get<int>() < 0 || a[i].get<int>() > 255)
                    col.At(i).Fail("colour channels are whole numbers from 0 to 255");
                ch[i] = std::uint8_t(a[i].get<int>());
            }
            cell->color = {ch[0], ch[1], ch[2], ch[3]};
        }
        if (c.Has("trigger") && !c.At("trigger").Value().is_null()) {
            std::string e = c.At("trigger").Expect(json::value_t::string, "an event name");
            auto it = out.events.find(e);
            if (it == out.events.end()) c.At("trigger").Fail("no event " + Quote(e));
            cell->trigger = it->second.get();
        }
        out.cells[name] = std::move(cell);
    }
}

void LoadSounds(const std::filesystem::path& folder, GameData& out) {
    std::string shown = Shown(folder, "sounds.json");
    json doc = ParseFile(folder / "sounds.json", shown);
    Cursor root(shown, doc);
    root.OnlyKeys({"buses", "groups"});
    if (root.Has("buses")) {
        Cursor b = root.At("buses");
        const json& a = b.Expect(json::value_t::array, "an array");
        for (std::size_t i = 0; i < a.size(); ++i)
            out.sounds.buses.push_back(b.At(i).Expect(json::value_t::string, "a bus name"));
    }
    if (!root.Has("groups")) return;
    Cursor groups = root.At("groups");
    groups.ExpectObject();
    for (auto& [name, v] : groups.Value().items()) {
        Cursor g = groups.At(name);
        g.OnlyKeys({"bus", "volume", "pitch", "loop", "variations"});
        SoundGroup group;
        if (g.Has("bus")) {
            group.bus = g.At("bus").Expect(json::value_t::string, "a bus name");
            if (std::find(out.sounds.buses.begin(), out.sounds.buses.end(), group.bus) ==
                out.sounds.buses.end())
                g.At("bus").Fail("no bus " + Quote(group.bus));
        }
        if (g.Has("volume")) group.volume = ReadFloat(g.At("volume"));
        if (g.Has("pitch")) group.pitch = ReadFloat(g.At("pitch"));
        if (g.Has("loop"))
            group.loop = g.At("loop").Expect(json::value_t::boolean, "true or false");
        if (g.Has("variations")) {
            Cursor vars = g.At("variations");
            vars.ExpectObject();
            for (auto& [vname, file] : vars.Value().items()) {
                Cursor fc = vars.At(vname);
                std::string f = fc.Expect(json::value_t::string, "a file name");
                auto resolved = ResolveAssetPath(folder, f);
                if (!resolved) fc.Fail("the file name " + Quote(f) + " leaves the assets folder");
                if (!std::filesystem::exists(*resolved)) fc.Fail("no file " + Quote(f));
                group.variations.push_back({vname, f});
            }
        }
        out.sounds.groups[name] = std::move(group);
    }
}

void LoadConfig(const std::filesystem::path& folder, GameData& out) {
    std::string shown = Shown(folder, "config.json");
    if (!std::filesystem::exists(folder / "config.json")) return;
    json doc = ParseFile(folder / "config.json", shown);
    Cursor root(shown, doc);
    root.ExpectObject();
    for (auto& [key, v] : doc.items())
        out.config[key] = root.At(key).Expect(json::value_t::string, "a string");
}

} // namespace

GameEvent* GameData::Event(std::string_view name) const {
    auto it = events.find(name);
    return it == events.end() ? nullptr : it->second.get();
}

std::string GameData::Config(std::string_view key, std::string fallback) const {
    auto it = config.find(key);
    return it == config.end() ? fallback : it->second;
}

std::optional<std::string> LoadGameData(const std::filesystem::path& folder, GameData& out) {
    try {
        if (!std::filesystem::is_directory(folder))
            return folder.generic_string() + ": not a data folder";
        out.root = folder;
        LoadSettings(folder, out);
        LoadEvents(folder, out);
        LoadSprites(folder, out);
        LoadKinds(folder, out);
        LoadSounds(folder, out);
        LoadConfig(folder, out);
        return std::nullopt;
    } catch (const DataError& e) {
        return std::string(e.what());
    } catch (const json::exception& e) {
        return folder.generic_string() + ": " + e.what();
    }
}

std::optional<std::string> LoadScene(const GameData& data, const TypeRegistry& registry,
                                     Scene& scene, const std::filesystem::path& file) {
    try {
        SceneBuilder builder(data, registry, file.generic_string());
        std::vector<std::unique_ptr<GameObject>> objects, templates;
        // The documents stay alive until the fields are set: cursors point into them.
        std::vector<std::unique_ptr<json>> documents;
        std::function<void(const std::filesystem::path&, int)> read =
            [&](const std::filesystem::path& path, int depth) {
                std::string shown = path.generic_string();
                documents.push_back(std::make_unique<json>(ParseFile(path, shown)));
                Cursor root(shown, *documents.back());
                root.OnlyKeys({"include", "objects", "templates"});
                for (const char* key : {"templates", "objects"}) {
                    if (!root.Has(key)) continue;
                    Cursor list = root.At(key);
                    const json& a = list.Expect(json::value_t::array, "an array");
                    for (std::size_t i = 0; i < a.size(); ++i)
                        (std::string(key) == "objects" ? objects : templates)
                            .push_back(builder.Build(list.At(i)));
                }
                if (!root.Has("include")) return;
                Cursor list = root.At("include");
                const json& a = list.Expect(json::value_t::array, "an array of file names");
                for (std::size_t i = 0; i < a.size(); ++i) {
                    Cursor item = list.At(i);
                    std::string name = item.Expect(json::value_t::string, "a file name");
                    auto resolved = ResolveAssetPath(data.root, name);
                    if (!resolved)
                        item.Fail("the file name " + Quote(name) + " leaves the assets folder");
                    if (!std::filesystem::exists(*resolved)) item.Fail("no file " + Quote(name));
                    if (depth > 8) item.Fail("includes nest too deeply");
                    read(*resolved, depth + 1);
                }
            };
        read(file, 0);
        builder.SetFields();
        for (auto& t : templates)
            scene.AddTemplate(std::move(t));
        for (auto& o : objects)
            scene.Adopt(std::move(o));
        return std::nullopt;
    } catch (const DataError& e) {
        return std::string(e.what());
    } catch (const json::exception& e) {
        return file.generic_string() + ": " + e.what();
    }
}

} // namespace td
