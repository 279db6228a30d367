#pragma once
// The player's texts in one language: the English texts of the designer data (the message
// ids) and their translations, as tools/po.py compiles them from po/LL.po. Without one, or
// for a text it lacks, the game shows the English text as written.
//
// The compiled table is one JSON object:
//   {"language": "ru", "plural": "n%10==1 && n%100!=11 ? 0 : ...", "decimal": ",",
//    "messages": {"No thanks": "Нет, спасибо", "+{TimeGainedOnVideoWatched} s": ["…", "…", "…"]}}
// A message with a number has one form per plural case of the language; "plural" is the
// language's gettext rule that picks the form for a number n.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace td {

/// Parsed once at start-up and only read afterwards; shared by the data that uses it.
class Catalogue {
public:
    /// The table, or nothing and the problem (what and where) when it cannot be read.
    static std::shared_ptr<const Catalogue> Parse(std::string_view table, std::string& error);

    /// The language's code as the table names it ("pt_BR").
    const std::string& Language() const { return language_; }
    /// The translation of msgid, its form for n when it has plural forms; msgid itself when
    /// the table has none.
    std::string Text(const std::string& msgid, std::optional<std::int64_t> n = {}) const;
    /// All forms of msgid's translation (one per plural case, or one); none when it lacks one.
    const std::vector<std::string>* Forms(const std::string& msgid) const;
    /// Which plural form n takes (0 for a language without plurals).
    int PluralForm(std::int64_t n) const;
    /// What separates a number's whole part from its fraction ("1,5"): the table's "decimal".
    char DecimalSeparator() const { return decimal_; }

    struct Node; // a parsed plural rule

private:
    std::string language_;
    char decimal_ = '.';
    std::shared_ptr<const Node> plural_;
    std::map<std::string, std::vector<std::string>, std::less<>> messages_;
};

/// Checks a gettext plural rule ("n != 1", "(n%10==1 && n%100!=11 ? 0 : 1)"): the problem, or
/// nothing when it reads.
std::optional<std::string> PluralRuleProblem(std::string_view rule);

/// A language code as the "Language" preference keeps it: its letters as the four bytes of a
/// 32-bit number ("pt_BR" -> 'p' 't' 'B' 'R'), 0 for none (the system's language).
std::int32_t PackLanguage(std::string_view code);
/// The code of a packed preference ("pt_BR"), or empty when the number is none.
std::string UnpackLanguage(std::int32_t packed);

/// The language to show out of those there are (codes as "pt_BR"), for the languages the
/// player prefers in order (as "pt-BR", "pt_BR.UTF-8", "fr"): the first that is there, else
/// the first whose language without its region is ("pt-PT" -> "pt", or "pt_BR" as the only
/// Portuguese), else "en".
std::string ChooseLanguage(const std::vector<std::string>& wanted,
                           const std::vector<std::string>& available);

/// The desktop's wanted languages from the environment as gettext reads it: LANGUAGE (a list
/// with colons) when the locale is not C, then the first set of LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> SystemLanguages(const char* language, const char* lcAll,
                                         const char* lcMessages, const char* lang);

} // namespace td
