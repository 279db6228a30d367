/*
 * Builds the Markdown page of settings as one string from the declarations in a TypeRegistry. For
 * each asset kind, and then each component type, it makes a fresh instance to read the default
 * values from and lets it go again. Table writes the fields of both, Signature the operations of
 * components, and Cell keeps text from breaking a table row. The page follows the order in which
 * the registry lists its names.
 */
#include "app/common/Describe.h"

#include "engine/data/Registry.h"

#include <memory>

namespace td {

namespace {

// A table cell: a pipe would end it early.
std::string Cell(std::string text) {
    // The search goes on two characters later because the pipe now sits at at + 1 and would be
    // found again without end. In "a|b" the pipe at 1 becomes "\|", and the search resumes at 3,
    // on the b.
    for (std::size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2))
        text.replace(at, 1, "\\|");
    return text;
}

// fresh supplies the Default column. It is untyped, so it must point to an instance of the type
// that fields were declared for.
void Table(std::string& out, const std::vector<FieldInfo>& fields, const void* fresh) {
    out += "| Field | Meaning | Type | Unit | Default | Range |\n";
    out += "| --- | --- | --- | --- | --- | --- |\n";
    for (const FieldInfo& f : fields) {
        FieldDescription d = f.Describe(fresh);
        out += "| `" + f.name + "` | " + Cell(f.meaning.empty() ? "-" : f.meaning) + " | " +
               Cell(d.type) + " | " + (f.rules.unit ? f.rules.unit : "") + " | `" + Cell(d.value) +
               "` | " + Cell(DescribeRules(f.rules)) + " |\n";
    }
}

std::string Signature(const OperationInfo& op) {
    std::string s = op.name + "(";
    for (std::size_t i = 0; i < op.args.size(); ++i)
        s += (i ? ", " : "") + std::string(ToString(op.args[i]));
    return s + ")";
}

} // namespace

std::string DescribeSettings(const TypeRegistry& registry) {
    std::string out =
        "# Designer settings\n\n"
        "Every type that the designer data can hold, with its fields. Written by\n"
        "`tiledrift-headless --describe > docs/settings.md` from the declarations in the code;\n"
        "a test fails when this page and the command differ, so change the code and run it.\n\n"
        "Defaults are the values of a new asset or component; the shipped data in `assets/` may\n"
        "set others. A field outside its range is refused by `tiledrift-headless --check`.\n"
        "A text may name a setting of the round in braces, `\"-{TimeLostWhenMissclicked} s\"`,\n"
        "and shows its value; `{{` and `}}` stand for a brace itself. Such a text is in English\n"
        "and is also its own message id for the translations in `po/`: after changing one, run\n"
        "`tools/po.py update` (see the README's \"Languages\"). The texts shown outside the\n"
        "game (the page's messages, the menu entry, the store's) are PlayerText in texts.json.\n\n"
        "## Assets\n\n"
        "Named records in the data folder's files, referenced by name.\n";
    for (const std::string& kind : registry.AssetKinds()) {
        const AssetTypeInfo* info = registry.FindAsset(kind);
        std::shared_ptr<void> fresh = info->create("");
        out += "\n### " + kind + "\n\n";
        // A kind with a value is written in the data as that single value, so it gets one sentence
        // and no field table.
        if (info->value) {
            FieldDescription d = info->value->Describe(fresh.get());
            out += "Written as one value: " + d.type;
            std::string rules = DescribeRules(info->value->rules);
            out += rules.empty() ? ".\n" : " (" + rules + ").\n";
            continue;
        }
        Table(out, info->fields, fresh.get());
        for (const std::string& rule : info->rules)
            out += "\nAnd: " + rule + ".\n";
    }
    out +=
        "\n## Components\n\n"
        "Parts of scene objects, under `\"components\"` with their `\"fields\"`. Operations are\n"
        "what bindings (event responses, button clicks) may call.\n";
    for (const std::string& name : registry.Names()) {
        const ComponentTypeInfo* info = registry.Find(name);
        std::unique_ptr<Component> fresh = info->create();
        out += "\n### " + name + "\n\n";
        if (!info->fields.empty()) {
            // The pointer becomes a const void* as a Component pointer, so the field descriptions
            // have to convert it back from Component, not straight from the derived type.
            Table(out, info->fields, static_cast<const Component*>(fresh.get()));
            out += "\n";
        } else {
            out += "No fields.\n\n";
        }
        if (!info->operations.empty()) {
            out += "Operations:";
            for (std::size_t i = 0; i < info->operations.size(); ++i)
                out += std::string(i ? "," : "") + " `" + Signature(info->operations[i]) + "`";
            out += ".\n";
        }
    }
    return out;
}

} // namespace td
