// Contents: errors and files - cursors - the field reader - scene objects - bindings -
// asset files - entry points.

#include "data/GameData.h"

#include "engine/core/Scene.h"
#include "engine/data/JsonText.h"
#include "engine/data/LiveText.h"
#include "engine/data/Registry.h"
#include "events/GameEvent.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace td {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// ---- Errors and files --------------------------------------------------------------------

/// Thrown inside the loader only; caught where reading can go on with the next item. A
/// silent one follows from an error already reported.
struct DataError : std::runtime_error {
    DataError(const std::string& message, bool silentError = false)
        : std::runtime_error(message), silent(silentError) {}
    bool silent;
};

/// Collects the errors of one load, in the order they are found.
class Errors {
public:
    /// Runs read; an error it throws is kept and reading goes on after it.
    template <class F> void Guard(F&& read) {
        // Only DataError is caught. Another exception, such as one of nlohmann's own for a missing
        // key, passes through and ends the load, so code inside read has to check before it
        // accesses the JSON directly. A silent error stops this item but leaves Count unchanged.
        try {
            read();
        } catch (const DataError& e) {
            if (!e.silent) list_.push_back(e.what());
        }
    }
    void Add(std::string message) { list_.push_back(std::move(message)); }
    std::size_t Count() const { return list_.size(); }
    // Moves the list out, so ask for Count before this call and not after it.
    std::vector<std::string> Take() { return std::move(list_); }

private:
    std::vector<std::string> list_;
};

// Objects nest this deep at most; deeper data is refused before the walks down the tree
// (transforms, destruction) could use up the stack.
constexpr int kMaxObjectDepth = 100;
constexpr int kMaxIncludeDepth = 8;

std::vector<std::string> FieldNames(const std::vector<FieldInfo>& fields) {
    std::vector<std::string> out;
    for (const FieldInfo& f : fields)
        out.push_back(f.name);
    return out;
}

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string TypeName(const json& v);

/// What was found where something else was expected: its type, and a plain value as written
/// (a long text cut short).
std::string Found(const json& v) {
    if (v.is_null() || v.is_array() || v.is_object()) return TypeName(v);
    std::string shown = v.dump();
    // Floats go through FormatNumber instead of the JSON dump, so that a message shows them as the
    // rest of the program writes numbers.
    if (v.is_number_float()) shown = FormatNumber(v.get<double>());
    // A longer text keeps 37 characters and gets three dots, which makes 40 again.
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    return TypeName(v) + " (" + shown + ")";
}

std::string TypeName(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_array()) return "an array";
    return "an object";
}

// Writes a key as one step of a JSON pointer. Without the escapes a key "a/b" would read as two
// steps; here it becomes "a~1b". Each character is looked at once, so the tilde of an escape is
// not escaped again.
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

// Compares whole path components, not text, so "/data2/x" does not count as inside "/data". The
// folder itself counts as inside. Both paths should be resolved before the call, since ".." and
// links are not followed here.
bool IsInside(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue; // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return true;
}

// Both numbers start at 1. The column counts bytes, so a character of several bytes in UTF-8 moves
// it by more than one. An offset beyond the text gives the position of its end.
std::pair<int, int> LineAndColumn(const std::string& text, std::size_t byte) {
    int line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

/// Reads a whole JSON file (or takes the files' parsed document); parse errors name the line
/// and column.
std::shared_ptr<const json> ParseFile(const DataFiles& files, const fs::path& file,
                                      const std::string& shown) {
    // A document parsed beforehand is used as it is, with no file check and no reading.
    // ParsedFiles only keeps documents that parsed, so there is no error to report for it.
    if (auto kept = files.Kept(file)) return std::static_pointer_cast<const json>(kept);
    // Checked before opening: a FIFO or a device would block or never end.
    std::string problem = files.FileProblem(file);
    if (!problem.empty()) throw DataError(shown + ": cannot be read: " + problem);
    std::string text;
    if (!files.Read(file, text)) throw DataError(shown + ": cannot be read");
    auto at = [&](std::size_t byte) {
        auto [line, column] = LineAndColumn(text, byte);
        return shown + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
    };
    JsonText parsed = ParseJson(text);
    if (parsed.ok) return std::make_shared<const json>(std::move(parsed.value));
    if (parsed.numberTooLarge) {
        // The byte offset lies at the end of the number, so its length is taken off to point at
        // its first digit: a five-character token that ends at 12 starts at 7. The comparison
        // keeps the unsigned subtraction from wrapping.
        std::size_t start =
            parsed.byte >= parsed.token.size() ? parsed.byte - parsed.token.size() : 0;
        throw DataError(at(start) + "the number " + parsed.token + " is too large");
    }
    if (!parsed.repeatedKey.empty()) {
        // The reported offsets count from 1 while LineAndColumn takes an index from 0, hence the
        // subtraction here and in the calls below. The message names both places, the repeated key
        // and its first use.
        auto [line, column] = LineAndColumn(text, parsed.firstKeyByte - 1);
        throw DataError(at(parsed.byte - 1) + parsed.message + " (first at line " +
                        std::to_string(line) + ", column " + std::to_string(column) + ")");
    }
    if (parsed.trailingBytes)
        throw DataError(at(parsed.byte - 1) + "not valid JSON: " + parsed.message);
    const std::string& what = parsed.message;
    // The library's message starts with its own error code, line and column. Everything up to the
    // first ": " after "parse error" is cut, because the place is already written in front by at.
    // A message without that separator is kept whole.
    auto pos = what.find("parse error");
    auto colon = what.find(": ", pos == std::string::npos ? 0 : pos);
    std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
    throw DataError(at(parsed.byte == 0 ? 0 : parsed.byte - 1) + "not valid JSON: " + reason);
}

// ---- Cursors -----------------------------------------------------------------------------

/// A position in one file's JSON with its pointer path, for messages. The path and the names
/// are a chain of the steps taken, shared by the cursors made from it and spelled out only for
/// a message: most reads never need one.
class Cursor {
public:
    // Keeps only a pointer to value, so the document has to outlive this cursor and the cursors
    // made from it. The steps are shared and live as long as the last of them.
    Cursor(std::string file, const json& value)
        : steps_(std::make_shared<Steps>()), value_(&value) {
        steps_->file = std::move(file);
    }
    const json& Value() const { return *value_; }
    std::string Path() const {
        std::string path;
        // The chain runs from the innermost step outwards, so each key is put in front of the
        // path. Steps that only rename the place add nothing: the path stays the real position in
        // the file.
        for (const Step* s = step_; s; s = s->parent)
            if (s->entered) path.insert(0, "/" + EscapePointer(s->key));
        return path;
    }
    /// Inside a scene object, the place by the names of objects, components and fields
    /// ("Board/BoardBuilder/Width") before the path.
    std::string Where() const {
        std::string path = Path();
        if (path.empty()) path = "/";
        std::string names = Names();
        if (names.empty()) return steps_->file + ": " + path + ": ";
        return steps_->file + ": " + names + " (" + path + "): ";
    }
    std::string Names() const {
        // Goes up to the nearest step that names the place and collects the keys entered since,
        // innermost first, which is why they are joined in reverse. A place named
        // "Board/BoardBuilder" and then entered at "Width" gives "Board/BoardBuilder/Width". Names
        // given further out are replaced, not joined.
        std::vector<const std::string*> keys;
        for (const Step* s = step_; s; s = s->parent) {
            if (!s->entered) {
                if (s->key.empty()) return {};
                std::string names = s->key;
                for (auto it = keys.rbegin(); it != keys.rend(); ++it)
                    names += "/" + **it;
                return names;
            }
            keys.push_back(&s->key);
        }
        return {};
    }
    /// The same place, named so from here on.
    Cursor Named(std::string names) const {
        Cursor c = *this;
        c.step_ = &steps_->taken.emplace_back(Step{step_, std::move(names), false});
        return c;
    }
    [[noreturn]] void Fail(const std::string& message) const { throw DataError(Where() + message); }
    // The key has to exist: value_->at throws nlohmann's exception otherwise, which Guard does not
    // catch. Call Has first, or pass a key taken from the object itself.
    Cursor At(std::string_view key) const {
        Cursor c = *this;
        c.value_ = &value_->at(key);
        c.step_ = &steps_->taken.emplace_back(Step{step_, std::string(key), true});
        return c;
    }
    Cursor At(std::size_t index) const {
        Cursor c = *this;
        c.value_ = &value_->at(index);
        c.step_ = &steps_->taken.emplace_back(Step{step_, std::to_string(index), true});
        return c;
    }
    const json& Expect(json::value_t type, const char* what) const {
        // Asking for number_float accepts whole numbers too, since 5 is a fine value for a
        // fractional field. The other types have to match exactly.
        bool ok =
            value_->type() == type || (type == json::value_t::number_float && value_->is_number());
        if (!ok) Fail("expected " + std::string(what) + ", found " + Found(*value_));
        return *value_;
    }
    void ExpectObject() const { Expect(json::value_t::object, "an object"); }
    void OnlyKeys(const std::vector<std::string>& allowed) const {
        ExpectObject();
        // Stops at the first unknown member. Callers run it before they read anything, so a
        // misspelled optional member is reported instead of being taken as absent.
        for (auto& [key, v] : value_->items())
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
                At(key).Fail("unknown member " + Quote(key) + DidYouMean(key, allowed));
    }
    bool Has(std::string_view key) const { return value_->is_object() && value_->contains(key); }
    const std::string& File() const { return steps_->file; }

private:
    /// A step into a member or an index (entered), or a new name for the place (names).
    struct Step {
        const Step* parent;
        std::string key; // the member or index; the names when not entered
        bool entered;
    };
    /// Every step taken from one document's cursor, kept as long as a cursor from it is.
    struct Steps {
        std::string file;
        // A deque, because appending to it leaves the earlier elements where they are. Cursors and
        // steps point at them, and the growth of a vector would leave those pointers dangling.
        std::deque<Step> taken;
    };

    std::shared_ptr<Steps> steps_; // one load reads on one thread
    const json* value_;
    const Step* step_ = nullptr; // null at the document
};

/// How an object is named in places: its name, else its id, else its index among its
/// siblings.
std::string ObjectLabel(const json& object, std::size_t index) {
    for (const char* key : {"name", "id"})
        if (object.is_object() && object.contains(key) && object[key].is_string() &&
            !object[key].get_ref<const std::string&>().empty())
            return object[key].get<std::string>();
    // Counts from 0, so the third sibling without a name or an id is "#2".
    return "#" + std::to_string(index);
}

/// A whole number of the data, without the wrap of an unsigned 64-bit value to a signed one.
std::int64_t ReadWhole(const Cursor& c, std::int64_t min, std::int64_t max) {
    const json& v = c.Value();
    // A number written with a point or an exponent is a float to nlohmann's parser, so 3.0 is
    // refused here although its value is whole.
    if (!v.is_number_integer()) c.Fail("expected a whole number, found " + Found(v));
    bool fits = v.is_number_unsigned()
                    ? v.get<std::uint64_t>() <= std::uint64_t(max)
                    : v.get<std::int64_t>() >= min && v.get<std::int64_t>() <= max;
    if (!fits) {
        // The conversion to double serves the message alone; the test above is done on integers,
        // where large values stay exact.
        double value =
            v.is_number_unsigned() ? double(v.get<std::uint64_t>()) : double(v.get<std::int64_t>());
        c.Fail("number out of range: " + RangeProblem(value, InRange(double(min), double(max))));
    }
    return v.get<std::int64_t>();
}

// ---- The field reader --------------------------------------------------------------------

class SceneBuilder;

/// What every read of one load shares.
struct LoadContext {
    // The registry, the data and the files are held by reference and have to outlive each read
    // that uses the context. While asset files are read, data is the very object being filled, so
    // later files see the assets of earlier ones.
    const TypeRegistry& registry;
    const GameData& data;
    fs::path root;
    const DataFiles& files;
    /// Where the asset files may declare names of open sets; null while reading a scene.
    GameData* declaring = nullptr;
};

// Gives the value at cursor_ to the field descriptions that ask for it. The nested reads move
// cursor_ to an element or a member, call back and move it back. Objects and components are looked
// up through scene_, which is null for asset files. A reader is made for one value and is dropped
// when a read throws.
class JsonFieldReader : public FieldReader {
public:
    JsonFieldReader(const LoadContext& context, Cursor cursor, SceneBuilder* scene)
        : context_(context), cursor_(cursor), scene_(scene) {}

    bool ReadBool() override {
        return cursor_.Expect(json::value_t::boolean, "true or false").get<bool>();
    }
    std::int64_t ReadInteger(std::int64_t min, std::int64_t max) override {
        return ReadWhole(cursor_, min, max);
    }
    double ReadNumber() override {
        return cursor_.Expect(json::value_t::number_float, "a number").get<double>();
    }
    std::string ReadString() override {
        return cursor_.Expect(json::value_t::string, "a string").get<std::string>();
    }
    std::vector<double> ReadNumbers(std::size_t count) override {
        const json& v = cursor_.Expect(json::value_t::array, "an array of numbers");
        // The count has to match exactly; a vector of three refuses two numbers as well as four.
        if (v.size() != count)
            cursor_.Fail("expected " + std::to_string(count) + " numbers, found " +
                         std::to_string(v.size()));
        std::vector<double> out;
        for (std::size_t i = 0; i < count; ++i) {
            if (!v[i].is_number()) cursor_.At(i).Fail("expected a number, found " + Found(v[i]));
            out.push_back(v[i].get<double>());
        }
        return out;
    }
    int ReadEnum(const std::vector<std::string>& names) override {
        std::string s = ReadString();
        // The result is the position in names, so the order of the names has to match what the
        // caller maps the index to. The comparison is exact, including case.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == s) return int(i);
        std::string list;
        for (auto& n : names)
            list += (list.empty() ? "" : ", ") + n;
        // A close match is suggested alone; the whole list of values is only shown when nothing
        // comes near.
        std::string near = DidYouMean(s, names);
        cursor_.Fail("unknown value " + Quote(s) +
                     (near.empty() ? " (expected one of " + list + ")" : near));
    }
    GameObject* ReadObject() override;
    Component* ReadComponent(std::string_view typeName,
                             Component* (*find)(const GameObject&)) override;
    void* ReadAsset(std::string_view kind) override;
    std::vector<BoundTarget> ReadTargets(const std::vector<ValueType>& slotArgs) override;
    void ForEach(FunctionRef<void()> read) override {
        const json& v = cursor_.Expect(json::value_t::array, "an array");
        // The callback reads through this same reader, so cursor_ itself has to stand on the
        // element while it runs. When the callback throws, cursor_ stays there, which does no harm
        // because the error leaves the reader for good.
        Cursor saved = cursor_;
        for (std::size_t i = 0; i < v.size(); ++i) {
            cursor_ = saved.At(i);
            read();
        }
        cursor_ = saved;
    }
    void ForEachMember(FunctionRef<void(const std::string& key)> read) override {
        cursor_.ExpectObject();
        Cursor saved = cursor_;
        for (auto& [key, value] : saved.Value().items()) {
            cursor_ = saved.At(key);
            read(key);
        }
        cursor_ = saved;
    }
    void Member(std::string_view key, FunctionRef<void()> read, bool required) override {
        cursor_.ExpectObject();
        // An absent optional member returns without calling read, so the target keeps the value it
        // had.
        if (!cursor_.Has(key)) {
            if (required) cursor_.Fail("missing member " + Quote(key));
            return;
        }
        Cursor saved = cursor_;
        cursor_ = saved.At(key);
        read();
        cursor_ = saved;
    }
    void AllowMembers(const std::vector<std::string>& keys) override { cursor_.OnlyKeys(keys); }
    void CheckDataFile(const std::string& name) override {
        std::string problem = DataFileProblem(context_.root, name, context_.files);
        if (!problem.empty()) cursor_.Fail(problem);
    }
    std::string ExpandSettings(const std::string& msgid) override;
    LiveText ReadLiveText(const FieldRules& rules) override;
    /// text with its settings' names replaced by their values, decimal between the whole part
    /// and the fraction; the ${values} in live are left for the game to fill.
    std::string ExpandNames(const std::string& text, char decimal = '.',
                            const std::vector<std::string>* live = nullptr);
    void TellSource(const std::string& msgid, bool counts);
    // Answers from the names declared so far. A name used in one asset file therefore has to be
    // declared in the same file before its use, or in a file that is read earlier.
    bool Knows(std::string_view set, std::string_view name) override {
        auto it = context_.data.declaredNames.find(set);
        return it != context_.data.declaredNames.end() && it->second.count(name) != 0;
    }
    void Declare(std::string_view set, std::string_view name) override {
        // The context of a scene has no declaring data, so a scene can use the names of a set but
        // not add to it.
        if (!context_.declaring) cursor_.Fail("only the asset files declare new names");
        context_.declaring->declaredNames[std::string(set)].insert(std::string(name));
    }
    [[noreturn]] void Fail(const std::string& message) override { cursor_.Fail(message); }
    [[noreturn]] void FailAt(std::size_t index, const std::string& message) override {
        // The index may not fit the data, for instance when the value is no array. The error then
        // names the field as a whole instead of one of its elements.
        if (cursor_.Value().is_array() && index < cursor_.Value().size())
            cursor_.At(index).Fail(message);
        cursor_.Fail(message);
    }

private:
    SceneBuilder& Scene() const {
        if (!scene_) cursor_.Fail("asset files cannot name scene objects");
        return *scene_;
    }

    const LoadContext& context_;
    Cursor cursor_;
    SceneBuilder* scene_;
};

// ---- Scene objects -----------------------------------------------------------------------

class SceneBuilder {
public:
    SceneBuilder(const LoadContext& context, Errors& errors) : context_(context), errors_(errors) {}

    const LoadContext& context_;
    Errors& errors_;
    // The pointers do not own their objects. Those belong to their parents or to the lists in
    // SceneReading::State, which live as long as the builder. One map serves all the files of a
    // load, so ids are shared between them.
    std::map<std::string, GameObject*> ids_;
    /// Fields read once every object exists, since they may name any of them.
    struct PendingField {
        Cursor cursor;
        Component* component;
        const FieldInfo* field;
    };
    std::vector<PendingField> pendingFields_;
    // Set fields are counted, not erased, so the entries keep their place and FieldsLeft is a
    // plain difference.
    std::size_t nextField_ = 0; // the first not yet set

    GameObject* ObjectById(const Cursor& c, const std::string& id) const {
        auto it = ids_.find(id);
        if (it == ids_.end()) {
            std::vector<std::string> known;
            for (auto& entry : ids_)
                known.push_back(entry.first);
            c.Fail("no object with id " + Quote(id) + DidYouMean(id, known));
        }
        return it->second;
    }

    /// An object made from the data, without its children: the list of those (when it has
    /// one) for the caller to build in turn, each with names as its parent.
    struct Built {
        std::unique_ptr<GameObject> object;
        std::optional<Cursor> children;
        std::string names;
    };

    /// Throws only before the object exists: once made it is returned, whatever its parts
    /// say, so that ids and pending fields never point at a freed object.
    /// c: the object at index among its siblings; parent: the names of the objects above it.
    Built Build(const Cursor& at, std::size_t index, const std::string& parent, int depth) {
        std::string label = ObjectLabel(at.Value(), index);
        const Cursor c = at.Named(parent.empty() ? label : parent + "/" + label);
        if (depth > kMaxObjectDepth)
            c.Fail("objects nest more than " + std::to_string(kMaxObjectDepth) +
                   " levels deep through \"children\"");
        // An unknown member throws before the object is made, so this object and everything below
        // it is left out and only this error is reported for it.
        c.OnlyKeys(
            {"id", "name", "active", "position", "rotation", "scale", "components", "children"});
        Built built{std::make_unique<GameObject>(), std::nullopt, c.Names()};
        GameObject& object = *built.object;
        // Each part has its own guard, so a bad position does not hide the errors of the
        // components. Within ReadObjectFields the first error ends the reading of the remaining
        // members.
        errors_.Guard([&] { ReadObjectFields(c, object); });
        if (c.Has("components")) {
            errors_.Guard([&] {
                Cursor list = c.At("components");
                const json& a = list.Expect(json::value_t::array, "an array");
                // The outer guard covers a list that is no array; the inner one lets the remaining
                // components be read when one of them fails.
                for (std::size_t i = 0; i < a.size(); ++i)
                    errors_.Guard([&] {
                        const json& comp = a[i];
                        // Only a label for messages, chosen before the component is checked. A
                        // component without a readable type is called by its index, such as "#0",
                        // and AttachComponent then reports what is wrong with it.
                        std::string type =
                            comp.is_object() && comp.contains("type") && comp["type"].is_string()
                                ? comp["type"].get<std::string>()
                                : "#" + std::to_string(i);
                        AttachComponent(list.At(i).Named(c.Names() + "/" + type), object);
                    });
            });
        }
        if (c.Has("children")) {
            errors_.Guard([&] {
                Cursor list = c.At("children");
                list.Expect(json::value_t::array, "an array");
                // Stores where the list is and builds nothing yet. SceneReading turns the children
                // into pieces of work, so the depth of the data does not become depth of recursion
                // and the reading can pause between objects.
                built.children = list;
            });
        }
        return built;
    }

    std::size_t FieldsLeft() const { return pendingFields_.size() - nextField_; }
    /// Sets the next pending field; false when none is left.
    bool SetNextField() {
        if (nextField_ == pendingFields_.size()) return false;
        // The index moves on before the field is read, so a field that fails is not tried again.
        // The result is still true, since it tells that there was something to do and not that it
        // went well.
        const PendingField& pending = pendingFields_[nextField_++];
        errors_.Guard([&] {
            JsonFieldReader reader(context_, pending.cursor, this);
            pending.field->Read(pending.component, reader);
        });
        return true;
    }

private:
    void ReadObjectFields(const Cursor& c, GameObject& object) {
        if (c.Has("name")) object.SetName(c.At("name").Expect(json::value_t::string, "a string"));
        if (c.Has("id")) {
            std::string id = c.At("id").Expect(json::value_t::string, "a string");
            // Checked before the entry is written, so the first object keeps the id. The test
            // covers templates and included files as well, because they are built by the same
            // builder.
            if (ids_.count(id)) c.At("id").Fail("the id " + Quote(id) + " is used twice");
            ids_[id] = &object;
            // The id doubles as the name when the data gives none, whatever order the two members
            // are written in.
            if (!c.Has("name")) object.SetName(id);
        }
        if (c.Has("active"))
            object.SetActive(c.At("active").Expect(json::value_t::boolean, "true or false"));
        // A missing member leaves out as it was, so the object keeps its default. The limit holds
        // for both signs: a position may lie between -100000 and 100000.
        auto vec3 = [&](std::string_view key, Vec3& out, double limit) {
            if (!c.Has(key)) return;
            JsonFieldReader reader(context_, c.At(key), this);
            ReadValue(reader, out, InRange(-limit, limit));
        };
        vec3("position", object.localPosition, 100000);
        // Starts at zero, so an object without a rotation gets the quaternion of three zero
        // angles.
        Vec3 euler{};
        vec3("rotation", euler, 3600);
        object.localRotation = Quat::Euler(euler.x, euler.y, euler.z);
        vec3("scale", object.localScale, 1000);
    }

    void AttachComponent(const Cursor& comp, GameObject& object) {
        comp.OnlyKeys({"type", "fields", "enabled"});
        if (!comp.Has("type")) comp.Fail("missing member \"type\"");
        std::string type = comp.At("type").Expect(json::value_t::string, "a string");
        const ComponentTypeInfo* info = context_.registry.Find(type);
        if (!info)
            comp.At("type").Fail("unknown component type " + Quote(type) +
                                 DidYouMean(type, context_.registry.Names()));
        // The component joins the object before its fields are read. References from other
        // objects, or from its own fields, can therefore find it once the pending fields are set.
        Component& created = object.Attach(info->create());
        if (comp.Has("enabled"))
            created.SetEnabled(comp.At("enabled").Expect(json::value_t::boolean, "true or false"));
        // Takes over the component's names, so a message reads "Board/BoardBuilder/Width" without
        // a "fields" in between, while the pointer path still shows the real position. Without a
        // "fields" member it is the component itself, and is not used to look up any field.
        Cursor fields = comp.Has("fields") ? comp.At("fields").Named(comp.Names()) : comp;
        if (comp.Has("fields")) {
            fields.ExpectObject();
            for (auto& [key, value] : fields.Value().items()) {
                const FieldInfo* field = info->FindField(key);
                if (!field) {
                    // Added to the list rather than thrown, so the other fields of the component
                    // are still noted and checked.
                    errors_.Add(fields.At(key).Where() + "no field " + Quote(key) + " on " + type +
                                DidYouMean(key, FieldNames(info->fields)));
                    continue;
                }
                // Only noted here. The value may name an object that comes later in the file or in
                // an include, so it is read by SetNextField when all objects exist.
                pendingFields_.push_back({fields.At(key), &created, field});
            }
        }
        // Looks only at whether the field is written. A required field whose value turns out wrong
        // gets its own error later, when it is read.
        for (const FieldInfo& f : info->fields)
            if (f.rules.required && !(comp.Has("fields") && fields.Has(f.name)))
                errors_.Add(comp.Where() + "missing field " + Quote(f.name) + " of " + type);
    }
};

GameObject* JsonFieldReader::ReadObject() {
    // A null in the data says on purpose that there is no object; an id that matches none is an
    // error instead.
    if (cursor_.Value().is_null()) return nullptr;
    return Scene().ObjectById(cursor_, ReadString());
}

Component* JsonFieldReader::ReadComponent(std::string_view typeName,
                                          Component* (*find)(const GameObject&)) {
    if (cursor_.Value().is_null()) return nullptr;
    std::string id = ReadString();
    GameObject* object = Scene().ObjectById(cursor_, id);
    // The field's own lookup decides whether the object has a fitting component; typeName is used
    // for the message alone.
    Component* c = find(*object);
    if (!c) cursor_.Fail("object " + Quote(id) + " has no component " + std::string(typeName));
    return c;
}

void* JsonFieldReader::ReadAsset(std::string_view kind) {
    if (cursor_.Value().is_null()) return nullptr;
    std::string name = cursor_.Expect(json::value_t::string, "an asset name").get<std::string>();
    if (void* asset = context_.data.assets.Find(kind, name)) return asset;
    if (!context_.registry.FindAsset(kind))
        cursor_.Fail("assets of kind " + std::string(kind) + " cannot be referenced");
    // The file of this kind failed and its error is already in the list. A silent error drops this
    // reference without a second message; otherwise each use of the kind would add one more.
    if (context_.data.unreadKinds.count(kind)) throw DataError(cursor_.Where(), true);
    cursor_.Fail("no asset " + Quote(name) + " of kind " + std::string(kind) +
                 DidYouMean(name, context_.data.assets.Names(kind)));
}

/// Whether a text has a letter to translate ("0", "+{}" have none); settings' names aside.
bool HasWords(const std::string& text) {
    bool inName = false;
    for (unsigned char c : text) {
        if (c == '{') inName = true;
        // Bytes from 0x80 up belong to characters outside ASCII in UTF-8, and all of them count as
        // letters. "+{Time}" has none, because the name in braces is passed over, while "{Time} s"
        // has its s.
        if (!inName && (std::isalpha(c) || c >= 0x80)) return true;
        if (c == '}') inName = false;
    }
    return false;
}

/// The number of the first setting a text names, for its plural form: fractions count as the
/// next whole number (1.5 seconds are plural wherever 2 are).
std::optional<std::int64_t> CountOf(const std::string& expanded, const std::string& msgid) {
    // Looks for the first brace that opens a setting's name. The loop steps over "{{", which is a
    // literal brace, and over "{}", which is the component's own number and is not known yet.
    std::size_t open = msgid.find('{');
    while (open != std::string::npos && open + 1 < msgid.size() &&
           (msgid[open + 1] == '{' || msgid[open + 1] == '}'))
        open = msgid.find('{', open + 2);
    if (open == std::string::npos) return std::nullopt;
    // The expanded text starts like the id up to the setting's place.
    std::size_t at = 0;
    // A doubled brace takes two characters in the id but one in the expanded text, so at counts it
    // once. For "+{Time} s" expanded to "+5 s" both stand at 1, and the number read there is 5.
    for (std::size_t i = 0; i < open; ++i, ++at)
        if ((msgid[i] == '{' || msgid[i] == '}') && i + 1 < open && msgid[i + 1] == msgid[i]) ++i;
    char* end = nullptr;
    if (at >= expanded.size()) return std::nullopt;
    double value = std::strtod(expanded.c_str() + at, &end);
    if (end == expanded.c_str() + at || !std::isfinite(value)) return std::nullopt;
    // The sign is dropped and a fraction rounds up, so 0.5 counts as 1 and -3 as 3.
    return std::int64_t(std::ceil(std::fabs(value)));
}

void JsonFieldReader::TellSource(const std::string& msgid, bool counts) {
    // Without a list to fill, as when no one collects the texts, this does nothing.
    if (!context_.data.sourceTexts) return;
    std::string where = cursor_.Where();
    // Where ends in ": " for a message to follow; the two characters are cut to leave the place
    // alone.
    if (where.size() >= 2) where.resize(where.size() - 2);
    context_.data.sourceTexts->push_back({msgid, where, counts});
}

std::string JsonFieldReader::ExpandSettings(const std::string& msgid) {
    const Catalogue* language = context_.data.language.get();
    // A text without letters is not looked up or collected for translation. It still gets the
    // language's decimal separator, so "{Time}" can show as 1,5.
    if (!HasWords(msgid)) return ExpandNames(msgid, language ? language->DecimalSeparator() : '.');
    // Expanded with a point whatever the language, because CountOf reads the number back with
    // strtod. In the C locale that would stop at the comma of "1,5" and choose the form for 1
    // instead of the one for 2.
    std::string english = ExpandNames(msgid);
    std::optional<std::int64_t> count = CountOf(english, msgid);
    TellSource(msgid, count.has_value());
    if (!language) return english;
    // Gives the id back when the table lacks the text, so an untranslated text is expanded again,
    // this time with the language's separator.
    std::string translated = language->Text(msgid, count);
    // A translation names the settings the English text does; one that names others fails here
    // as a text of the data would.
    return ExpandNames(translated, language->DecimalSeparator());
}

LiveText JsonFieldReader::ReadLiveText(const FieldRules& rules) {
    std::string msgid = ReadString();
    std::vector<std::string> live;
    // The names come as one text with spaces between them, and a null pointer means there are
    // none. Several spaces in a row give no empty name, and the min calls keep the last step from
    // going past the end.
    for (std::string_view rest = rules.liveValues ? rules.liveValues : ""; !rest.empty();) {
        std::size_t end = std::min(rest.find(' '), rest.size());
        if (end > 0) live.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    const std::shared_ptr<const Catalogue>& language = context_.data.language;
    char decimal = language ? language->DecimalSeparator() : '.';
    LiveText out;
    // Expanded even when a translation will replace it, so a wrong name in the English text is
    // reported in any language.
    std::string english = ExpandNames(msgid, decimal, &live);
    const std::vector<std::string>* forms = nullptr;
    if (HasWords(msgid)) {
        TellSource(msgid, rules.counter != nullptr);
        if (language) forms = language->Forms(msgid);
    }
    if (!forms) {
        out.forms = {english};
        return out;
    }
    for (const std::string& form : *forms)
        out.forms.push_back(ExpandNames(form, decimal, &live));
    // The rule is only needed when the text counts something and there are several forms to choose
    // from. The function holds its own copy of the shared pointer, so the catalogue stays alive as
    // long as the text does.
    if (rules.counter && forms->size() > 1)
        out.pluralForm = [language](std::int64_t n) { return language->PluralForm(n); };
    return out;
}

// Copies the text and replaces the names in braces: with a setting of 1.5 and a decimal of ',',
// "+{Time} s" becomes "+1,5 s". "{{" and "}}" become single braces, and "{}" and "${name}" stay
// for later. Anything else in braces that is no setting fails at the place of the text.
std::string JsonFieldReader::ExpandNames(const std::string& text, char decimal,
                                         const std::vector<std::string>* live) {
    const char* kind = AssetKind<GameSettings>::name;
    auto names = [&] {
        std::string list;
        for (const std::string& n : *live)
            list += (list.empty() ? "${" : ", ${") + n + "}";
        return list;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Tested before the plain brace, which would take the name after "${" for a setting. Such
        // a name may hold letters and digits only, so any other character before the closing brace
        // is an error.
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            std::size_t close = i + 2;
            while (close < text.size() && std::isalnum(static_cast<unsigned char>(text[close])))
                ++close;
            if (close == text.size() || text[close] != '}')
                cursor_.Fail("the text " + Quote(text) + " opens a ${ without its }");
            std::string name = text.substr(i + 2, close - i - 2);
            if (!live || live->empty())
                cursor_.Fail("the text " + Quote(text) + " names ${" + name +
                             "}, a value filled in as it is shown, but this text has none");
            if (std::find(live->begin(), live->end(), name) == live->end())
                cursor_.Fail("the text " + Quote(text) + " names ${" + name +
                             "}, which this text does not fill: it has " + names() +
                             DidYouMean(name, *live));
            // Copies the whole "${name}" unchanged. Setting i to the closing brace lets the loop
            // go on right after it.
            out.append(text, i, close - i + 1);
            i = close;
            continue;
        }
        bool twice = i + 1 < text.size() && text[i + 1] == c;
        if ((c == '{' || c == '}') && twice) {
            out += c;
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        std::size_t close = text.find('}', i);
        if (close == std::string::npos)
            cursor_.Fail("the text " + Quote(text) + " opens a { without its }");
        std::string name = text.substr(i + 1, close - i - 1);
        if (name.empty()) { // the component's own number
            out += "{}";
            i = close;
            continue;
        }
        // Catches a live value written without its dollar sign, to say what to write instead of
        // only that no such setting exists.
        if (live && std::find(live->begin(), live->end(), name) != live->end())
            cursor_.Fail("the text " + Quote(text) + " names {" + name +
                         "}, which is no setting: the value filled in as it is shown is ${" + name +
                         "}");
        // "Field" for the one settings asset, "Asset.Field" to pick one of several.
        std::vector<std::string> assets = context_.data.assets.Names(kind);
        // The asset may be left out only when there is exactly one. With several, a name without a
        // dot finds none, and the message below shows how to write it.
        std::string assetName = assets.size() == 1 ? assets.front() : "", field = name;
        if (auto dot = name.find('.'); dot != std::string::npos) {
            assetName = name.substr(0, dot);
            field = name.substr(dot + 1);
        }
        const AssetTypeInfo* type = context_.registry.FindAsset(kind);
        const void* asset = context_.data.assets.Find(kind, assetName);
        // Comes before the test for a missing asset: when the settings file itself could not be
        // read, its error is enough and the texts stay silent.
        if (context_.data.unreadKinds.count(kind)) throw DataError(cursor_.Where(), true);
        if (!asset)
            cursor_.Fail("the text " + Quote(text) + " names {" + name + "}, but " +
                         (assets.size() > 1 ? "there are several settings assets: write {" +
                                                  assets.front() + "." + field + "}"
                                            : "there is no settings asset " + Quote(assetName)));
        const FieldInfo* info = type ? type->FindField(field) : nullptr;
        if (!info)
            cursor_.Fail("the text " + Quote(text) + " names {" + name + "}, which is no setting" +
                         (type ? DidYouMean(field, FieldNames(type->fields)) : ""));
        std::string value = info->Describe(asset).value;
        // Changes the points of the value only; points in the text around it are left alone.
        if (decimal != '.') std::replace(value.begin(), value.end(), '.', decimal);
        out += value;
        i = close;
    }
    return out;
}

// ---- Bindings ----------------------------------------------------------------------------

std::string Signature(const std::vector<ValueType>& args) {
    std::string s = "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        s += (i ? ", " : "") + std::string(ToString(args[i]));
    return s + ")";
}

std::vector<BoundTarget> JsonFieldReader::ReadTargets(const std::vector<ValueType>& slotArgs) {
    std::vector<BoundTarget> out;
    ForEach([&] {
        // A copy of the cursor at this target, so the lookups below can step into its members
        // without moving the reader.
        Cursor t = cursor_;
        t.OnlyKeys({"object", "component", "operation", "args"});
        for (const char* key : {"object", "component", "operation"})
            if (!t.Has(key)) t.Fail("a target needs " + Quote(key));
        std::string id = t.At("object").Expect(json::value_t::string, "a string");
        std::string type = t.At("component").Expect(json::value_t::string, "a string");
        std::string opName = t.At("operation").Expect(json::value_t::string, "a string");
        GameObject* object = Scene().ObjectById(t.At("object"), id);
        const ComponentTypeInfo* info = context_.registry.Find(type);
        if (!info)
            t.At("component")
                .Fail("unknown component type " + Quote(type) +
                      DidYouMean(type, context_.registry.Names()));
        Component* component = info->find(*object);
        if (!component) t.At("component").Fail("object " + Quote(id) + " has no component " + type);
        // One name may stand for several operations with different arguments; which of them is
        // meant is decided below.
        auto candidates = info->FindOperations(opName);
        if (candidates.empty()) {
            std::vector<std::string> known;
            for (const OperationInfo& op : info->operations)
                known.push_back(op.name);
            t.At("operation")
                .Fail("no operation " + Quote(opName) + " on " + type + DidYouMean(opName, known));
        }
        // The null operation marks that no candidate has fitted yet, and both branches test it
        // afterwards.
        BoundTarget target{component, nullptr, false, {}};
        if (t.Has("args")) {
            Cursor argsCursor = t.At("args");
            const json& args = argsCursor.Expect(json::value_t::array, "an array");
            // With constants in the data, the first candidate whose number and types of arguments
            // fit is taken, so the order of the candidates decides between an integer and a
            // fractional one for a value such as 5. The values start afresh for each candidate, so
            // a half-fitting one leaves nothing behind.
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
                    case ValueType::Int: {
                        auto whole = JsonInt32(a);
                        fits = whole.has_value();
                        if (fits) values.emplace_back(*whole);
                        break;
                    }
                    case ValueType::Float:
                        // The bound is tested on the double, before the conversion: a value beyond
                        // the range of float cannot be stored as one, so it does not fit here.
                        fits = a.is_number() && std::fabs(a.get<double>()) <= double(FLT_MAX);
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
            // Without constants the slot hands over its own arguments, so the types have to be the
            // same one for one. There is no conversion here, unlike for constants, where a whole
            // number also fits a fractional argument.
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

/// An asset file: its records are assets of one kind, either the whole document or one
/// member of it.
struct AssetFile {
    const char* file;
    const char* kind;
    /// The member that holds the records; none when the document itself does.
    const char* member;
    /// Other members the document may have, read by the file's own step.
    std::vector<std::string> otherMembers;
};

/// In reading order: a file's references name assets of the files before it.
const AssetFile kAssetFiles[] = {
    {"settings.json", "GameSettings", nullptr, {}},     {"events.json", "GameEvent", nullptr, {}},
    {"sprites.json", "Sprite", "sprites", {}},          {"kinds.json", "GameCell", nullptr, {}},
    {"sounds.json", "SoundGroup", "groups", {"buses"}}, {"texts.json", "PlayerText", "texts", {}},
};

std::shared_ptr<void> ReadAssetRecord(const LoadContext& context, Errors& errors,
                                      const AssetTypeInfo& type, const Cursor& c,
                                      const std::string& name) {
    std::shared_ptr<void> asset = type.create(name);
    std::size_t before = errors.Count();
    // A type registered as a single value takes the whole record as that value, with no members
    // and no rules across fields.
    if (type.value) {
        errors.Guard([&] {
            JsonFieldReader reader(context, c, nullptr);
            type.value->Read(asset.get(), reader);
        });
        // Returned also when reading failed. The asset is then in the store under its name, and
        // references to it do not add errors of their own.
        return asset;
    }
    std::set<std::string> failed;
    errors.Guard([&] {
        c.ExpectObject();
        for (auto& [key, value] : c.Value().items()) {
            Cursor field = c.At(key);
            const FieldInfo* info = type.FindField(key);
            // Guard reports nothing back, so a grown count is how a failed field is noticed. Its
            // name goes into failed for the rules below.
            std::size_t fieldBefore = errors.Count();
            if (!info) {
                errors.Add(field.Where() + "unknown member " + Quote(key) +
                           DidYouMean(key, FieldNames(type.fields)));
                continue;
            }
            errors.Guard([&] {
                JsonFieldReader reader(context, field, nullptr);
                info->Read(asset.get(), reader);
            });
            if (errors.Count() != fieldBefore) failed.insert(key);
        }
        for (const FieldInfo& f : type.fields)
            if (f.rules.required && !c.Has(f.name)) {
                errors.Add(c.Where() + "missing member " + Quote(f.name));
                failed.insert(f.name);
            }
    });
    // Rules across fields only judge values that were read; one that names its fields goes on
    // beside the errors of the others.
    for (std::size_t i = 0; i < type.checks.size(); ++i) {
        const auto& fields = type.checkFields[i];
        // A rule that names no fields needs a record without any error. One that names two fields
        // still runs when a third was wrong, so its problem is reported in the same load.
        bool readWell = fields.empty() ? errors.Count() == before
                                       : std::none_of(fields.begin(), fields.end(),
                                                      [&](auto& f) { return failed.count(f); });
        // A record that is no object has been reported already and would only be judged by its
        // defaults.
        if (!readWell || !c.Value().is_object()) continue;
        if (auto problem = type.checks[i](asset.get())) errors.Add(c.Where() + *problem);
    }
    return asset;
}

void ReadSounds(const Cursor& root, GameData& out, Errors& errors) {
    if (root.Has("buses")) {
        errors.Guard([&] {
            Cursor b = root.At("buses");
            const json& a = b.Expect(json::value_t::array, "an array");
            for (std::size_t i = 0; i < a.size(); ++i)
                errors.Guard([&] {
                    out.sounds.buses.push_back(
                        b.At(i).Expect(json::value_t::string, "a bus name").get<std::string>());
                });
        });
    }
    // Needs the groups in the store and the buses read, since it checks the one against the other.
    // A group may have no bus. The group is copied into sounds either way; a bus that is not
    // listed is an error of the load.
    for (const std::string& name : out.assets.Names("SoundGroup")) {
        const SoundGroup& group = *out.Find<SoundGroup>(name);
        const auto& buses = out.sounds.buses;
        if (!group.bus.empty() && std::find(buses.begin(), buses.end(), group.bus) == buses.end())
            errors.Add(root.At("groups").At(name).At("bus").Where() + "no bus " + Quote(group.bus));
        out.sounds.groups[name] = group;
    }
}

void ReadAssetFile(const LoadContext& context, const AssetFile& file, GameData& out,
                   Errors& errors) {
    std::string shown = (context.root / file.file).generic_string();
    // A game may show no texts beyond its scene.
    if (std::string_view(file.kind) == "PlayerText" &&
        context.files.FileProblem(context.root / file.file) == "no such file")
        return;
    const AssetTypeInfo* type = context.registry.FindAsset(file.kind);
    if (!type) {
        // A front end that did not register the type: say so instead of reading nothing.
        errors.Add(shown + ": no asset type " + file.kind + " is registered");
        // Marks the kind so that references to its assets stay silent; this one message explains
        // them all.
        out.unreadKinds.insert(file.kind);
        return;
    }
    // The count before the file tells afterwards whether its frame was readable. Beyond that test
    // doc is not null and the member that holds the records is an object, so the code below does
    // not check again.
    std::size_t before = errors.Count();
    std::shared_ptr<const json> doc;
    errors.Guard([&] {
        doc = ParseFile(context.files, context.root / file.file, shown);
        Cursor root(shown, *doc);
        if (!file.member) {
            root.ExpectObject();
            return;
        }
        std::vector<std::string> allowed = file.otherMembers;
        allowed.push_back(file.member);
        root.OnlyKeys(allowed);
        // Sounds may have no groups; sprites must say which there are.
        if (!root.Has(file.member) && std::string_view(file.kind) == "Sprite")
            root.Fail("missing member " + Quote(file.member));
        if (root.Has(file.member)) root.At(file.member).ExpectObject();
    });
    if (errors.Count() != before) {
        out.unreadKinds.insert(file.kind);
        return;
    }
    Cursor root(shown, *doc);
    if (file.member && root.Has(file.member)) root = root.At(file.member);
    // False only when the file should hold its records in a member and that member is missing.
    // Without the test the document's other members would be read as records: a sounds file with
    // nothing but "buses" would get a group of that name.
    if (!file.member || !root.Path().empty())
        for (auto& [name, value] : root.Value().items())
            out.assets.Add(file.kind, name,
                           ReadAssetRecord(context, errors, *type, root.At(name), name));
    // Starts again at the document, since root may have moved into "groups" and the buses stand
    // beside it.
    if (std::string_view(file.kind) == "SoundGroup") ReadSounds(Cursor(shown, *doc), out, errors);
}

void ReadConfig(const DataFiles& files, const fs::path& folder, GameData& out, Errors& errors) {
    std::string shown = (folder / "config.json").generic_string();
    // The file is optional, and without it config stays as it is. A file that is there but cannot
    // be read is an error.
    if (files.FileProblem(folder / "config.json") == "no such file") return;
    errors.Guard([&] {
        std::shared_ptr<const json> doc = ParseFile(files, folder / "config.json", shown);
        Cursor root(shown, *doc);
        root.ExpectObject();
        for (auto& item : doc->items()) {
            const std::string& key = item.key(); // clang 14 cannot capture a structured binding
            errors.Guard(
                [&] { out.config[key] = root.At(key).Expect(json::value_t::string, "a string"); });
        }
    });
}

} // namespace

// ---- Entry points ------------------------------------------------------------------------

void* AssetStore::Find(std::string_view kind, std::string_view name) const {
    auto k = kinds_.find(kind);
    // An unknown kind and an unknown name give the same null; ReadAsset tells them apart for its
    // messages.
    if (k == kinds_.end()) return nullptr;
    auto it = k->second.find(name);
    return it == k->second.end() ? nullptr : it->second.get();
}

std::vector<std::string> AssetStore::Names(std::string_view kind) const {
    std::vector<std::string> out;
    auto k = kinds_.find(kind);
    if (k != kinds_.end())
        for (auto& [name, asset] : k->second)
            out.push_back(name);
    return out;
}

void AssetStore::Add(const std::string& kind, const std::string& name,
                     std::shared_ptr<void> asset) {
    // An asset already stored under this kind and name is replaced.
    kinds_[kind][name] = std::move(asset);
}

// Gives this store its own copies of the assets a game changes, and of those that refer to other
// assets. It works in two passes: first everything is copied and noted in map, then the references
// inside the copies are turned to the new assets. One pass would not do, since an asset may refer
// to a kind that is only copied later.
void AssetStore::CopyPerGame(const TypeRegistry& registry, SceneCopyMap& map) {
    std::vector<
        std::pair<const AssetTypeInfo*, std::map<std::string, std::shared_ptr<void>, std::less<>>*>>
        referring;
    for (auto& [kind, assets] : kinds_) {
        const AssetTypeInfo* type = registry.FindAsset(kind);
        if (!type || !type->copy) continue;
        bool refers = std::any_of(type->fields.begin(), type->fields.end(),
                                  [](const FieldInfo& f) { return f.repoint != nullptr; }) ||
                      (type->value && type->value->repoint);
        // Kinds that are neither kept per game nor refer to others stay shared. A kind that only
        // refers is copied too, because turning its references in place would change them for the
        // other owners.
        if (!type->perGame && !refers) continue;
        for (auto& [name, asset] : assets) {
            std::shared_ptr<void> copy = type->copy(asset.get());
            map.Add(asset.get(), copy.get());
            asset = std::move(copy);
        }
        // The pointer leads into kinds_, which stays valid because neither pass adds or removes a
        // kind.
        if (refers) referring.emplace_back(type, &assets);
    }
    for (auto& [type, assets] : referring)
        for (auto& [name, asset] : *assets) {
            for (const FieldInfo& field : type->fields)
                if (field.repoint) field.repoint(asset.get(), map, field);
            if (type->value && type->value->repoint)
                type->value->repoint(asset.get(), map, *type->value);
        }
}

GameEvent* GameData::Event(std::string_view name) const {
    return assets.Find<GameEvent>(name);
}

std::string GameData::Config(std::string_view key, std::string fallback) const {
    auto it = config.find(key);
    return it == config.end() ? fallback : it->second;
}

// A file that is missing or does not parse is not kept and gives false. ParseFile then finds
// nothing here, reads the file itself and reports the error with its line and column.
bool ParsedFiles::Keep(const fs::path& path) {
    std::string text;
    if (!files_.FileProblem(path).empty() || !files_.Read(path, text)) return false;
    JsonText parsed = ParseJson(text);
    if (!parsed.ok) return false;
    // Only ParseFile reads these back, as the documents they are.
    documents_[path.lexically_normal().generic_string()] =
        std::make_shared<const json>(std::move(parsed.value));
    return true;
}

std::shared_ptr<const void> ParsedFiles::Kept(const fs::path& path) const {
    // Has to build the key as Keep does. Normalizing the path lets "data/./a.json" find what was
    // kept as "data/a.json"; links are not resolved.
    auto it = documents_.find(path.lexically_normal().generic_string());
    return it == documents_.end() ? nullptr : it->second;
}

void RegisterDataAssets(TypeRegistry& registry) {
    // Registered as one value and not by fields, so a text in the file is written directly after
    // its name, without an object around it.
    registry.AddAsset<PlayerText>().Value(&PlayerText::text, SettingsText());
    registry.AddAsset<SoundGroup>()
        .Field(
            "bus", &SoundGroup::bus,
            "bus that mutes the group with others (the music switch mutes \"Music\"); empty: none")
        .Field("volume", &SoundGroup::volume, InRange(0, 1), "loudness, 1 as recorded")
        .Field("pitch", &SoundGroup::pitch, InRange(0.25, 4), "playback speed, 1 as recorded")
        .Field("loop", &SoundGroup::loop, "plays again from the start until stopped")
        .Field("variations", &SoundGroup::variations, DataFile(),
               "the group's sounds by variation name, each an audio file");
}

std::string DataFileProblem(const fs::path& root, const std::string& name, const DataFiles& files) {
    // The first of two tests: this one goes by the name, before the disk is asked, and the one at
    // the end by where the file really lies. An empty result means the file may be used.
    auto resolved = ResolveAssetPath(root, name);
    if (!resolved) return "the file name " + Quote(name) + " leaves the assets folder";
    std::string problem = files.FileProblem(*resolved);
    if (problem == "no such file") return "no file " + Quote(name);
    if (!problem.empty()) return "the file " + Quote(name) + " " + problem;
    // A link may lead out of the folder although the name stays in it.
    std::optional<fs::path> real = files.RealPath(*resolved, problem);
    // The root is resolved as well, since it may itself be reached through a link, and a real path
    // would then not start with it. When the first resolution failed this one is skipped, so
    // problem still holds its reason.
    std::optional<fs::path> realRoot = real ? files.RealPath(root, problem) : std::nullopt;
    if (!realRoot) return "the file " + Quote(name) + " cannot be read (" + problem + ")";
    if (!IsInside(*real, *realRoot))
        return "the file " + Quote(name) + " is a link that leaves the assets folder";
    return {};
}

struct GameDataReading::State {
    // The same data is passed for reading and for declaring, which is what lets asset files add
    // names to open sets.
    State(const TypeRegistry& registry, const fs::path& folder, GameData& data,
          const DataFiles& files)
        : out(data), context{registry, data, folder, files, &data} {}
    GameData& out;
    LoadContext context;
    Errors errors;
    std::size_t next = 0; // the asset file to read next; one past them: the build's settings
};

GameDataReading::GameDataReading(const TypeRegistry& registry, const fs::path& folder,
                                 GameData& out, const DataFiles& files)
    : state_(std::make_unique<State>(registry, folder, out, files)) {
    if (!files.IsFolder(folder)) {
        state_->errors.Add(folder.generic_string() + ": not a data folder");
        // One past the last step, so Continue has nothing to do and Finish returns this error
        // alone. The root of out is not set in that case.
        state_->next = std::size(kAssetFiles) + 1;
        return;
    }
    // Scenes read later take their folder from here, for included files and for the files their
    // fields name.
    out.root = folder;
}

GameDataReading::~GameDataReading() = default;

bool GameDataReading::Continue(FunctionRef<bool()> goOn) {
    State& st = *state_;
    constexpr std::size_t kFiles = std::size(kAssetFiles);
    // The steps up to kFiles - 1 are the asset files in their order, and step kFiles is the
    // configuration. goOn is asked after a step, so each call gets at least one file done, however
    // soon it is told to stop.
    while (st.next <= kFiles) {
        if (st.next < kFiles)
            ReadAssetFile(st.context, kAssetFiles[st.next], st.out, st.errors);
        else
            ReadConfig(st.context.files, st.context.root, st.out, st.errors);
        ++st.next;
        if (!goOn()) break;
    }
    return st.next > kFiles;
}

std::vector<std::string> GameDataReading::Finish() {
    // Does whatever Continue has left, so it may be called at once or after any number of pauses.
    Continue([] { return true; });
    return state_->errors.Take();
}

std::vector<std::string> ReadGameData(const TypeRegistry& registry, const fs::path& folder,
                                      GameData& out, const DataFiles& files) {
    return GameDataReading(registry, folder, out, files).Finish();
}

std::optional<std::string> LoadGameData(const TypeRegistry& registry, const fs::path& folder,
                                        GameData& out, const DataFiles& files) {
    auto errors = ReadGameData(registry, folder, out, files);
    if (errors.empty()) return std::nullopt;
    // Only the first error; use ReadGameData for all of them.
    return errors.front();
}

struct SceneReading::State {
    // The builder keeps references to context and errors, so both have to stand before it among
    // the members, and a State must not be copied or moved. It is held through a pointer for its
    // whole life.
    State(const GameData& data, const TypeRegistry& registry, const DataFiles& files)
        : context{registry, data, data.root, files}, builder(context, errors) {}
    Errors errors;
    LoadContext context;
    SceneBuilder builder;
    // The finished objects wait here until Finish. When the load has errors they are destroyed
    // with the State and never enter the scene.
    std::vector<std::unique_ptr<GameObject>> objects, templates;
    // The documents stay alive until the fields are set: cursors point into them.
    std::vector<std::shared_ptr<const json>> documents;
    // Each file is read once however often it is named, so includes that name each other or
    // the same file many times cost no more than the files themselves.
    std::set<fs::path> seen;

    /// A piece of the reading still to do. Pieces are done last in, first out, so that a file's
    /// templates, objects (each before its children) and includes come in the order they are
    /// written, each include's whole before the next.
    struct Work {
        enum Kind { File, List, Includes, Include, Object } kind;
        std::optional<Cursor> at{};   // File: none
        fs::path path{};              // File
        int depth = 0;                // of includes (File, Includes, Include) or objects (Object)
        bool templates = false;       // List, Object: a file's templates, not its objects
        std::size_t index = 0;        // Object: among its siblings
        GameObject* parent = nullptr; // Object: null at a file's top
        std::string parentNames{};    // Object
    };
    std::vector<Work> todo;

    bool FirstTime(const fs::path& path) {
        std::string problem;
        std::optional<fs::path> real = context.files.RealPath(path, problem);
        // A path that cannot be resolved counts as new, so that reading it gets to report the
        // problem. Real paths make two names of one file count as the same.
        return !real || seen.insert(*real).second;
    }
    /// A list's items, the first on top.
    void PushItems(const Cursor& list, std::size_t count, Work item) {
        // Pushes from the last to the first, so the first is popped first. Testing before the
        // decrement makes a count of 0 push nothing.
        for (std::size_t i = count; i-- > 0;) {
            item.at = list.At(i);
            item.index = i;
            todo.push_back(item);
        }
    }
    void Do(Work w) {
        switch (w.kind) {
        case Work::File: {
            std::string shown = w.path.generic_string();
            documents.push_back(ParseFile(context.files, w.path, shown));
            Cursor root(shown, *documents.back());
            root.OnlyKeys({"include", "objects", "templates"});
            // Pushed first and therefore done last. The loop then pushes the objects and the
            // templates on top of it, so the order of work is templates, objects, includes, each
            // list with everything below it before the next.
            todo.push_back({.kind = Work::Includes, .at = root, .depth = w.depth});
            for (bool t : {false, true})
                if (root.Has(t ? "templates" : "objects"))
                    todo.push_back({.kind = Work::List,
                                    .at = root.At(t ? "templates" : "objects"),
                                    .templates = t});
            return;
        }
        case Work::List: {
            const json& a = w.at->Expect(json::value_t::array, "an array");
            PushItems(*w.at, a.size(), {.kind = Work::Object, .templates = w.templates});
            return;
        }
        case Work::Includes: {
            if (!w.at->Has("include")) return;
            Cursor list = w.at->At("include");
            const json& a = list.Expect(json::value_t::array, "an array of file names");
            PushItems(list, a.size(), {.kind = Work::Include, .depth = w.depth});
            return;
        }
        case Work::Include: {
            const Cursor& item = *w.at;
            std::string name = item.Expect(json::value_t::string, "a file name");
            std::string problem = DataFileProblem(context.data.root, name, context.files);
            if (!problem.empty()) item.Fail(problem);
            fs::path included = *ResolveAssetPath(context.data.root, name);
            // A file that was read before is skipped without an error, which also ends includes
            // that lead back to themselves. The test comes before the one for the depth, so such a
            // circle does not count as nesting too deeply.
            if (!FirstTime(included)) return;
            // The scene file has depth 0 and each include adds one. A file at depth 8 may still
            // include others, which get depth 9; an include of a new file from there fails.
            if (w.depth > kMaxIncludeDepth) item.Fail("includes nest too deeply");
            todo.push_back({.kind = Work::File, .path = included, .depth = w.depth + 1});
            return;
        }
        case Work::Object: {
            SceneBuilder::Built built = builder.Build(*w.at, w.index, w.parentNames, w.depth);
            // Taken before the pointer is moved. The object itself stays where it is, so the
            // reference is good for the children's parent in any of the branches.
            GameObject& made = *built.object;
            if (w.parent)
                w.parent->AddChild(std::move(built.object));
            else
                (w.templates ? templates : objects).push_back(std::move(built.object));
            // The children are pushed only after the object has its owner, so the parent they
            // point to lives on. They come off the stack before the object's next sibling.
            if (built.children) {
                PushItems(*built.children, built.children->Value().size(),
                          {.kind = Work::Object,
                           .depth = w.depth + 1,
                           .templates = w.templates,
                           .parent = &made,
                           .parentNames = built.names});
            }
            return;
        }
        }
    }
};

SceneReading::SceneReading(const GameData& data, const TypeRegistry& registry, const fs::path& file,
                           const DataFiles& files)
    : state_(std::make_unique<State>(data, registry, files)) {
    // Called to note the scene file as seen; its result does not matter. An include that names the
    // scene file again is then skipped.
    state_->FirstTime(file);
    state_->todo.push_back({.kind = State::Work::File, .path = file});
}

SceneReading::~SceneReading() = default;

bool SceneReading::Continue(FunctionRef<bool()> goOn) {
    State& st = *state_;
    for (;;) {
        // Fields are set only once the stack is empty, for then all objects of all files are built
        // and an id can be looked up whatever file it stands in.
        if (!st.todo.empty()) {
            // Moved out before the pop, because Do pushes onto the same vector and would
            // invalidate a reference to its last element.
            State::Work w = std::move(st.todo.back());
            st.todo.pop_back();
            // The guard goes around one piece. A file that does not parse or an object that cannot
            // be built costs its own part, and the rest is still read for more errors.
            st.errors.Guard([&] { st.Do(std::move(w)); });
        } else if (!st.builder.SetNextField()) {
            return true;
        }
        // The step just done may have been the last, so the answer is worked out and not simply
        // false.
        if (!goOn()) return st.todo.empty() && st.builder.FieldsLeft() == 0;
    }
}

std::vector<std::string> SceneReading::Finish(Scene& scene) {
    State& st = *state_;
    Continue([] { return true; });
    // Any error leaves the scene untouched: nothing has been handed over yet, so there is no
    // half-built scene to undo.
    if (st.errors.Count() > 0) return st.errors.Take();
    for (auto& t : st.templates)
        scene.AddTemplate(std::move(t));
    for (auto& o : st.objects)
        scene.Adopt(std::move(o));
    return {};
}

std::vector<std::string> ReadScene(const GameData& data, const TypeRegistry& registry, Scene& scene,
                                   const fs::path& file, const DataFiles& files) {
    return SceneReading(data, registry, file, files).Finish(scene);
}

// Sets one field from a number through the same reader the files use, so types and ranges are
// checked alike. A whole value is passed as an integer: 5.0 becomes 5, which an integer field
// accepts, while 0.5 stays a fraction and is refused by it. The rules across fields are not run
// here; CheckAssetRules does that.
std::optional<std::string> SetAssetField(const TypeRegistry& registry, std::string_view kind,
                                         void* asset, const std::string& field, double value) {
    const AssetTypeInfo* type = registry.FindAsset(kind);
    const FieldInfo* info = type ? type->FindField(field) : nullptr;
    if (!info) return "no field " + Quote(field) + " on " + std::string(kind);
    // The value as the data would write it: whole numbers without a point.
    json doc = value == std::floor(value) && std::fabs(value) < 9e18 ? json(std::int64_t(value))
                                                                     : json(value);
    Cursor cursor(field, doc);
    // A number names no file.
    GameData none;
    // Static, because the context keeps only a reference, and one empty set of files serves every
    // call.
    static const MemoryFiles noFiles;
    LoadContext context{registry, none, {}, noFiles};
    try {
        JsonFieldReader reader(context, cursor, nullptr);
        info->Read(asset, reader);
    } catch (const DataError& e) {
        std::string message = e.what();
        // The field's name stands in for a file here, so the place reads "Speed: /: " for a field
        // Speed. It is cut off and replaced by "Speed: ", as the path says nothing for a single
        // value.
        std::string where = cursor.Where();
        return field + ": " +
               (message.rfind(where, 0) == 0 ? message.substr(where.size()) : message);
    }
    return std::nullopt;
}

std::optional<std::string> CheckAssetRules(const TypeRegistry& registry, std::string_view kind,
                                           const void* asset) {
    // An unknown kind has no rules and so no problem. Otherwise the rules run in their order and
    // the first problem found is returned.
    if (const AssetTypeInfo* type = registry.FindAsset(kind))
        for (auto& check : type->checks)
            if (auto problem = check(asset)) return problem;
    return std::nullopt;
}

std::optional<std::string> LoadScene(const GameData& data, const TypeRegistry& registry,
                                     Scene& scene, const fs::path& file, const DataFiles& files) {
    auto errors = ReadScene(data, registry, scene, file, files);
    if (errors.empty()) return std::nullopt;
    // Only the first error; the scene has then received nothing. ReadScene gives the whole list.
    return errors.front();
}

} // namespace td
