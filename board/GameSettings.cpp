/*
 * Keeps the run's colour classes as a list of names in which a name's position is its CellType
 * value, and reads and describes such values for designer data. Reading accepts the built-in
 * classes and those the current load has declared; only a field whose rules allow it can add a new
 * one. Each access to the list takes its mutex.
 */
#include "board/GameSettings.h"

#include "engine/data/Registry.h"

#include <array>
#include <deque>
#include <mutex>

namespace td {

namespace {

constexpr const char* kCellTypeSet = "CellType";
constexpr std::array<const char*, 6> kBuiltIn{"BLUE",   "ORANGE", "PINK",
                                              "YELLOW", "BLACK",  "POWERUP"};

// Names by value; a deque keeps each name where it is as classes are added.
struct CellTypeTable {
    std::mutex mutex;
    // The first six must stay in the order of the enumerators, BLUE at 0 to POWERUP at 5. Names
    // are only ever appended, since removing one would renumber those after it.
    std::deque<std::string> names{"BLUE", "ORANGE", "PINK", "YELLOW", "BLACK", "POWERUP"};
};
CellTypeTable& Table() {
    static CellTypeTable table;
    return table;
}

} // namespace

const char* ToString(CellType type) {
    CellTypeTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto index = std::size_t(type);
    // The pointer stays good after the lock is released, because no stored name is moved or
    // changed. A negative value becomes a huge index and gives "?".
    return index < t.names.size() ? t.names[index].c_str() : "?";
}

std::optional<CellType> FindCellType(std::string_view name) {
    CellTypeTable& t = Table();
    std::lock_guard lock(t.mutex);
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == name) return CellType(i);
    return std::nullopt;
}

CellType DeclareCellType(std::string_view name) {
    CellTypeTable& t = Table();
    // One lock covers both search and append, so two threads declaring the same name get the same
    // value.
    std::lock_guard lock(t.mutex);
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == name) return CellType(i);
    t.names.emplace_back(name);
    // The first name after the six built-in ones makes the size 7 and gets value 6.
    return CellType(t.names.size() - 1);
}

std::vector<std::string> CellTypeNames() {
    CellTypeTable& t = Table();
    std::lock_guard lock(t.mutex);
    return {t.names.begin(), t.names.end()};
}

void ReadDesignerValue(FieldReader& reader, CellType& type, const FieldRules& rules) {
    std::string name = reader.ReadString();
    // The built-in classes, and those this load's kinds named; the table of all names only
    // numbers them.
    auto known = FindCellType(name);
    if (known && (*known <= CellType::POWERUP || reader.Knows(kCellTypeSet, name))) {
        type = *known;
        return;
    }
    std::vector<std::string> names(kBuiltIn.begin(), kBuiltIn.end());
    for (const std::string& n : CellTypeNames())
        if (reader.Knows(kCellTypeSet, n)) names.push_back(n);
    std::string near = DidYouMean(name, names);
    if (rules.declares) {
        // A slip of a known class would make a class that matches nothing else.
        if (!near.empty()) reader.Fail("unknown colour class \"" + name + "\"" + near);
        bool plain = !name.empty() && name.size() <= 64;
        for (char c : name)
            plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        if (!plain)
            reader.Fail("a new colour class is named in capitals, digits and _ (up to 64), found "
                        "\"" +
                        name + "\"");
        // Needed even when an earlier load left the name in the table: DeclareCellType then
        // returns its old value.
        reader.Declare(kCellTypeSet, name);
        type = DeclareCellType(name);
        return;
    }
    std::string list;
    for (auto& n : names)
        list += (list.empty() ? "" : ", ") + n;
    reader.Fail("unknown value \"" + name + "\"" +
                (near.empty() ? " (expected one of " + list + ")" : near));
}

FieldDescription DescribeDesignerValue(const CellType& type) {
    return {"colour class: BLUE, ORANGE, PINK, YELLOW, BLACK, POWERUP or one a kind names",
            ToString(type)};
}

} // namespace td
