#pragma once
// A player's text that the game fills with values at run time, as "${name}: #${rank}": the
// values are named with a $ so that they stay apart from the settings ({MaxRoundTime}), which
// the loader fills in. The data gives the English text; the loader brings its translation,
// with one form per plural case of the language when one of the values counts.

#include "engine/data/Registry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace td {

struct LiveText {
    LiveText() = default;
    LiveText(std::string text) : forms{std::move(text)} {}

    /// The text in the data's language: one form, or one per plural case.
    std::vector<std::string> forms;
    /// Which form a count takes; none: the first.
    std::function<int(std::int64_t)> pluralForm;

    using Values = std::initializer_list<std::pair<std::string_view, std::string_view>>;
    /// The text with each ${name} replaced by its value; count picks the plural form. A name
    /// without a value stays as it is written.
    std::string Fill(Values values, std::optional<std::int64_t> count = {}) const;
};

/// "rank name best": the values a LiveText field fills (the loader refuses others); counter,
/// when given, is the one whose number picks the plural form.
inline FieldRules LiveValues(const char* names, const char* counter = nullptr) {
    FieldRules r;
    r.liveValues = names;
    r.counter = counter;
    return r;
}

void ReadDesignerValue(FieldReader& reader, LiveText& text, const FieldRules& rules);
FieldDescription DescribeDesignerValue(const LiveText& text);

} // namespace td
