/*
 * Fills the ${name} places of a text in one pass from left to right, so a value that itself holds
 * "${x}" is shown as written and not filled again.
 */
#include "engine/data/LiveText.h"

#include <algorithm>

namespace td {

std::string LiveText::Fill(Values values, std::optional<std::int64_t> count) const {
    if (forms.empty()) return {};
    // A negative form becomes 0, and one past the end falls back to the last: with two forms, form
    // 2 takes index 1.
    std::size_t form = count && pluralForm ? std::size_t(std::max(0, pluralForm(*count))) : 0;
    const std::string& text = forms[std::min(form, forms.size() - 1)];
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t close = std::string::npos;
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{')
            close = text.find('}', i + 2);
        // A lone $ or a ${ that is never closed is copied as plain text, one character at a time.
        if (close == std::string::npos) {
            out += text[i];
            continue;
        }
        std::string_view name(text.data() + i + 2, close - i - 2);
        auto value = std::find_if(values.begin(), values.end(),
                                  [&](const auto& v) { return v.first == name; });
        if (value == values.end())
            out.append(text, i, close - i + 1);
        else
            out += value->second;
        i = close;
    }
    return out;
}

void ReadDesignerValue(FieldReader& reader, LiveText& text, const FieldRules& rules) {
    text = reader.ReadLiveText(rules);
}

FieldDescription DescribeDesignerValue(const LiveText& text) {
    return {"text", "\"" + (text.forms.empty() ? std::string() : text.forms.front()) + "\""};
}

} // namespace td
