/*
 * Turns a compiled translation table into texts that can be looked up, and picks the language to
 * show. Parse checks the JSON table and has RuleParser turn its plural rule into a tree of Node;
 * Text later evaluates that tree for a number to choose among a message's forms. Parse hands out
 * the finished catalogue as const, and lookups do not change it. The remaining functions work on
 * language codes alone: SystemLanguages lists what the environment asks for, ChooseLanguage
 * matches such a list against the codes there are, and PackLanguage and UnpackLanguage convert a
 * code to and from a number.
 */
#include "data/Catalogue.h"

#include "engine/data/JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace td {

using json = nlohmann::json;

// ---- Plural rules ----------------------------------------------------------------------
// gettext's rules are C expressions of n: ?:, ||, &&, comparisons, + - * / %, !, parentheses.

struct Catalogue::Node {
    enum class Op { Number, N, Not, Binary, Choice } op = Op::Number;
    std::string binary; // the operator of a Binary node
    std::int64_t value = 0;
    // Not uses a, Binary a and b, and Choice a as its condition with b and c as the two results.
    // Eval follows them without a null check, so the parser has to fill those its op uses.
    std::shared_ptr<const Node> a, b, c;

    std::int64_t Eval(std::int64_t n) const {
        switch (op) {
        case Op::Number:
            return value;
        case Op::N:
            return n;
        case Op::Not:
            return !a->Eval(n);
        case Op::Choice:
            return a->Eval(n) ? b->Eval(n) : c->Eval(n);
        case Op::Binary:
            break;
        }
        // These two return before x and y are computed, so the right side is evaluated only when
        // the left does not decide, as in C.
        if (binary == "&&") return a->Eval(n) && b->Eval(n);
        if (binary == "||") return a->Eval(n) || b->Eval(n);
        std::int64_t x = a->Eval(n), y = b->Eval(n);
        if (binary == "==") return x == y;
        if (binary == "!=") return x != y;
        if (binary == "<") return x < y;
        if (binary == ">") return x > y;
        if (binary == "<=") return x <= y;
        if (binary == ">=") return x >= y;
        if (binary == "+") return x + y;
        if (binary == "-") return x - y;
        if (binary == "*") return x * y;
        // A zero divisor gives 0, since integer division by zero is undefined behaviour. "n / (n -
        // 1)" is thus 0 for n = 1.
        if (binary == "/") return y ? x / y : 0;
        return y ? x % y : 0; // "%"
    }
};

namespace {

class RuleParser {
public:
    explicit RuleParser(std::string_view text) : text_(text) {}

    // Accepts only a text that is used up to its end: "n 1" parses the n and then fails on the 1
    // left over.
    template <class NodeType> std::shared_ptr<const NodeType> Parse() {
        auto node = Choice<NodeType>();
        Skip();
        if (at_ != text_.size()) Fail("unexpected \"" + std::string(text_.substr(at_)) + "\"");
        return node;
    }

private:
    template <class T> using P = std::shared_ptr<const T>;

    // The part after the colon is again a whole choice, so rules chain to the right: "n==1 ? 0 :
    // n<5 ? 1 : 2" reads as n==1 ? 0 : (n<5 ? 1 : 2) and gives 1 for n = 3.
    template <class T> P<T> Choice() {
        auto cond = Binary<T>(0);
        if (!Eat("?")) return cond;
        auto yes = Choice<T>();
        if (!Eat(":")) Fail("a ? without its :");
        auto no = Choice<T>();
        auto node = std::make_shared<T>();
        node->op = T::Op::Choice;
        node->a = cond;
        node->b = yes;
        node->c = no;
        return node;
    }

    // Levels from the loosest: || && (== !=) (< > <= >=) (+ -) (* / %).
    template <class T> P<T> Binary(int level) {
        static const std::vector<std::vector<std::string>> kLevels = {
            {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/", "%"}};
        if (level == int(kLevels.size())) return Unary<T>();
        auto left = Binary<T>(level + 1);
        // Joins the operators of one level from left to right. The right side is read one level
        // tighter, so a further operator of this level comes back to the loop: "9-4-3" becomes
        // (9-4)-3 = 2, not 9-(4-3) = 8.
        for (;;) {
            std::string found;
            for (const std::string& op : kLevels[std::size_t(level)])
                if (Peek(op)) {
                    found = op;
                    break;
                }
            if (found.empty()) return left;
            Eat(found);
            auto node = std::make_shared<T>();
            node->op = T::Op::Binary;
            node->binary = found;
            node->a = left;
            node->b = Binary<T>(level + 1);
            left = node;
        }
    }

    // Binds tighter than the binary operators, so "!n==0" is (!n)==0. A parenthesis starts again
    // at Choice, the loosest level.
    template <class T> P<T> Unary() {
        if (Eat("!")) {
            auto node = std::make_shared<T>();
            node->op = T::Op::Not;
            node->a = Unary<T>();
            return node;
        }
        if (Eat("(")) {
            auto inner = Choice<T>();
            if (!Eat(")")) Fail("a ( without its )");
            return inner;
        }
        Skip();
        auto node = std::make_shared<T>();
        if (at_ < text_.size() && text_[at_] == 'n') {
            ++at_;
            node->op = T::Op::N;
            return node;
        }
        std::size_t start = at_;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
            node->value = node->value * 10 + (text_[at_++] - '0');
        if (at_ == start || at_ - start > 9)
            Fail(at_ < text_.size() ? "unexpected \"" + std::string(text_.substr(at_)) + "\""
                                    : "the rule ends too soon");
        return node;
    }

    void Skip() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }
    // Skips blanks even when op is not there, so at_ may move on a false result. At the end of the
    // text substr still gives an empty view, so no bounds check is needed.
    bool Peek(std::string_view op) {
        Skip();
        if (text_.substr(at_, op.size()) != op) return false;
        // "<" is not the start of "<=", nor "!" of "!=".
        if (op.size() == 1 && at_ + 1 < text_.size() && text_[at_ + 1] == '=' &&
            (op == "<" || op == ">" || op == "!" || op == "="))
            return false;
        return true;
    }
    bool Eat(std::string_view op) {
        if (!Peek(op)) return false;
        at_ += op.size();
        return true;
    }
    [[noreturn]] void Fail(const std::string& what) {
        throw std::invalid_argument("the plural rule \"" + std::string(text_) + "\": " + what);
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<std::string> PluralRuleProblem(std::string_view rule) {
    try {
        RuleParser(rule).Parse<Catalogue::Node>();
        return std::nullopt;
    } catch (const std::invalid_argument& e) {
        return std::string(e.what());
    }
}

// ---- The table -------------------------------------------------------------------------

std::shared_ptr<const Catalogue> Catalogue::Parse(std::string_view table, std::string& error) {
    // The loader's parser: the page carries one copy of nlohmann's, not this one's as well.
    JsonText parsed = ParseJson(std::string(table));
    json& doc = parsed.value;
    auto fail = [&](const std::string& what) {
        error = what;
        return nullptr;
    };
    if (!parsed.ok || !doc.is_object()) return fail("the table is not a JSON object");
    auto out = std::make_shared<Catalogue>();
    if (!doc.contains("language") || !doc["language"].is_string() ||
        doc["language"].get<std::string>().empty())
        return fail("/language: needs the language's code");
    out->language_ = doc["language"].get<std::string>();
    std::string where = "the " + out->language_ + " table: ";
    // A table without a rule gets "0", which puts every number in the first form.
    std::string rule = doc.value("plural", std::string("0"));
    try {
        out->plural_ = RuleParser(rule).Parse<Node>();
    } catch (const std::invalid_argument& e) {
        return fail(where + "/plural: " + e.what());
    }
    if (doc.contains("decimal")) {
        const json& d = doc["decimal"];
        // The size counts bytes and decimal_ holds one char, so a separator that takes several
        // bytes in UTF-8 is refused.
        if (!d.is_string() || d.get<std::string>().size() != 1)
            return fail(where + "/decimal: needs one character, as \",\"");
        out->decimal_ = d.get<std::string>()[0];
    }
    if (!doc.contains("messages") || !doc["messages"].is_object())
        return fail(where + "/messages: needs an object of the texts");
    for (auto& [id, value] : doc["messages"].items()) {
        std::vector<std::string> forms;
        if (value.is_string()) forms.push_back(value.get<std::string>());
        if (value.is_array())
            for (const json& form : value)
                if (form.is_string()) forms.push_back(form.get<std::string>());
        // Comparing the sizes finds list entries that are no text, which the loop passed over:
        // ["a", 3] leaves one form for two entries. An empty list or a value of another type
        // leaves none. Each stored message therefore has at least one form, which Text relies on
        // when it computes the last index.
        if (forms.empty() || (value.is_array() && forms.size() != value.size()))
            return fail(where + "/messages/" + id + ": needs a text or a list of texts");
        out->messages_[id] = std::move(forms);
    }
    return out;
}

int Catalogue::PluralForm(std::int64_t n) const {
    return plural_ ? int(plural_->Eval(n)) : 0;
}

std::string Catalogue::Text(const std::string& msgid, std::optional<std::int64_t> n) const {
    auto it = messages_.find(msgid);
    if (it == messages_.end()) return msgid;
    const auto& forms = it->second;
    // A rule may go below zero: "n-1" gives -1 for n = 0, which would be a huge index as a size_t,
    // so it counts as form 0. Without a number the first form is taken.
    std::size_t form = n ? std::size_t(std::max(0, PluralForm(*n))) : 0;
    // A form the rule names but the table lacks reads as the last one there is.
    return forms[std::min(form, forms.size() - 1)];
}

// ---- Choosing ---------------------------------------------------------------------------

std::int32_t PackLanguage(std::string_view code) {
    std::string letters;
    for (char c : code)
        if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
    // More than four letters do not fit the four bytes, so "zh_Hant" with its six gives 0, the
    // same as no language.
    if (letters.empty() || letters.size() > 4) return 0;
    std::uint32_t packed = 0;
    // Missing letters become zero bytes at the low end, which keeps the first letter in the top
    // byte: "en" becomes 0x656E0000.
    for (std::size_t i = 0; i < 4; ++i)
        packed = packed << 8 | (i < letters.size() ? std::uint8_t(letters[i]) : 0u);
    return std::int32_t(packed);
}

std::string UnpackLanguage(std::int32_t packed) {
    std::string letters;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((std::uint32_t(packed) >> shift) & 0xFF);
        if (c == 0) break;
        if (!std::isalpha(static_cast<unsigned char>(c))) return {};
        letters += c;
    }
    // Packing dropped the separator, so four letters are split into two of language and two of
    // region: 0x70744252 reads "ptBR" and becomes "pt_BR". Three letters stay together, and a
    // single one counts as no code.
    if (letters.size() == 4) return letters.substr(0, 2) + "_" + letters.substr(2);
    return letters.size() >= 2 ? letters : std::string();
}

namespace {

/// "pt-BR", "pt_BR.UTF-8@euro" -> {"pt", "BR"}; languages in lower case, regions in upper.
std::pair<std::string, std::string> SplitCode(std::string_view code) {
    std::string language, region;
    std::size_t i = 0;
    for (; i < code.size() && std::isalpha(static_cast<unsigned char>(code[i])); ++i)
        language += char(std::tolower(static_cast<unsigned char>(code[i])));
    // The region ends at the first character that is neither a letter nor a digit, so "zh-Hant-TW"
    // gives {"zh", "HANT"} and drops the rest.
    if (i < code.size() && (code[i] == '-' || code[i] == '_'))
        for (++i; i < code.size() && std::isalnum(static_cast<unsigned char>(code[i])); ++i)
            region += char(std::toupper(static_cast<unsigned char>(code[i])));
    return {language, region};
}

} // namespace

// The player's order outranks an exact match: wanting "pt-PT" and then "fr" where "pt_BR" and "fr"
// are available gives "pt_BR", because a wanted language is settled with any region before the
// next one is looked at. The result is spelled as in available.
std::string ChooseLanguage(const std::vector<std::string>& wanted,
                           const std::vector<std::string>& available) {
    for (const std::string& want : wanted) {
        auto [language, region] = SplitCode(want);
        if (language.empty()) continue;
        std::string exact = region.empty() ? language : language + "_" + region;
        std::string sameLanguage;
        for (const std::string& have : available) {
            auto [haveLanguage, haveRegion] = SplitCode(have);
            if (haveLanguage != language) continue;
            std::string full = haveRegion.empty() ? haveLanguage : haveLanguage + "_" + haveRegion;
            if (full == exact) return have;
            // The language as such first ("pt"), else any of its regions.
            if (sameLanguage.empty() || haveRegion.empty()) sameLanguage = have;
        }
        if (!sameLanguage.empty()) return sameLanguage;
    }
    // Returned without looking whether available holds it.
    return "en";
}

std::vector<std::string> SystemLanguages(const char* language, const char* lcAll,
                                         const char* lcMessages, const char* lang) {
    // An empty variable counts as unset, so an empty LC_ALL lets LC_MESSAGES decide.
    std::string locale;
    for (const char* v : {lcAll, lcMessages, lang})
        if (v && *v) {
            locale = v;
            break;
        }
    std::vector<std::string> out;
    // gettext ignores LANGUAGE under the C locale, which means "no translation".
    bool plain = locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
    // With no locale set at all plain is false, so LANGUAGE still counts.
    if (language && *language && !plain) {
        std::string list = language;
        // Splits at the colons and skips empty entries: "de::fr" gives "de" and "fr". After the
        // last entry start becomes the size plus one, which ends the loop.
        for (std::size_t start = 0; start <= list.size();) {
            std::size_t colon = list.find(':', start);
            if (colon == std::string::npos) colon = list.size();
            if (colon > start) out.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
    if (!locale.empty() && !plain) out.push_back(locale);
    return out;
}

} // namespace td
