/*
 * Holds the constant table of commands and translates between command lines, form bits and words.
 * The parser takes names and operand limits from a row, and the help its forms. formOf turns a
 * parsed command into one Form bit to test against the options' masks, and formNames turns such a
 * mask back into words for a message.
 */
#include "cli/commands.h"

#include "cli/handlers.h"

#include <string_view>
#include <vector>

namespace kova::cli {
namespace {

// The operand counts must differ from each other, as they are all that formOf has to tell these
// forms apart.
constexpr CommandForm getForms[] = {
    {getEntry, 3, "kova get FILE SECTION ENTRY", "print the entry string and a line end"},
    {getSection, 2, "kova get FILE SECTION", "print the section's entry lines, entry=string"},
    {getFile, 1, "kova get FILE", "print the section names, one a line"},
};
constexpr CommandForm namesForms[] = {
    {namesForm, 0, "kova names FILE SECTION", "print the section's entry names, one a line"},
};
constexpr CommandForm setForms[] = {
    {setForm, 0, "kova set FILE SECTION ENTRY VALUE",
     "set the entry (file, section and entry are created)"},
};
constexpr CommandForm delForms[] = {
    {delForm, 0, "kova del FILE SECTION [ENTRY]", "erase the entry, or the whole section"},
};
constexpr CommandForm mergeForms[] = {
    {mergeForm, 0, "kova merge FILE [SECTION]",
     "set each entry=string line of standard input; without\n"
     "SECTION, [section] lines choose the section. All lines\n"
     "are written as one: a failure or a crash part way\n"
     "leaves the file as it was (not under --durability none)"},
};

// set takes one VALUE, or with --list any number of items.
std::string setCount(const Arguments& a) {
    const std::size_t n = a.operands.size();
    // n includes FILE, SECTION and ENTRY, so with --list three operands are enough and mean no
    // items.
    if (a.listDelim ? n >= 3 : n == 4) return {};
    // With --list only n below 3 gets here, so testing against 4 says "too few" in that case as
    // well.
    return std::string(n < 4 ? "too few" : "too many") +
           " arguments; usage: kova set FILE SECTION ENTRY VALUE";
}

constexpr CommandRow commands[] = {
    {"get", 1, 3, "kova get FILE [SECTION [ENTRY]]", getForms, nullptr, runGet},
    {"names", 2, 2, "kova names FILE SECTION", namesForms, nullptr, runNames},
    {"set", 4, 4, "kova set FILE SECTION ENTRY VALUE", setForms, setCount, runSet},
    {"del", 2, 3, "kova del FILE SECTION [ENTRY]", delForms, nullptr, runDel},
    {"merge", 1, 2, "kova merge FILE [SECTION] < LINES", mergeForms, nullptr, runMerge},
};

} // namespace

// The span covers a static array, so pointers to its rows stay valid for the whole run.
std::span<const CommandRow> commandTable() {
    return commands;
}

Form formOf(const Arguments& a) {
    // "get" with two operands gives getSection; a form with 0 matches at once. a.command must not
    // be nullptr.
    for (const auto& form : a.command->forms)
        if (form.operands == 0 || form.operands == a.operands.size()) return form.form;
    return a.command->forms.front().form;
}

std::string formNames(unsigned forms) {
    std::vector<std::string> names;
    // Names come in table order, not bit order: getFile | getSection | namesForm gives "get FILE
    // SECTION, get FILE and names". The substr(5) below cuts "kova " off, so each usage has to
    // begin with it.
    for (const auto& command : commands)
        for (const auto& form : command.forms)
            if ((forms & form.form) != 0)
                names.push_back(command.forms.size() == 1
                                    ? std::string(command.name)
                                    : std::string(std::string_view(form.usage).substr(5)));
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

} // namespace kova::cli
