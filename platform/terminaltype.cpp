/*
 * Loads the terminfo entry that TERM names, tests two of its string capabilities and frees the
 * entry again, reporting failure as text rather than printing it.
 */
#include "platform/terminaltype.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

namespace kovaterm {
namespace {

bool hasString(const char* name) {
    const char* value = tigetstr(name);
    // tigetstr gives -1 cast to a pointer for a name that is no string capability, and null for
    // one the terminal lacks; neither may be dereferenced.
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

} // namespace

std::string terminalTypeProblem(int outputFd) {
    const char* term = std::getenv("TERM");
    const std::string quoted = std::string("\"") + (term ? term : "") + "\"";
    int status = 0;
    // Passing &status makes setupterm return an error here; given a null pointer, it would print
    // its own message and exit.
    if (setupterm(nullptr, outputFd, &status) != OK)
        return "cannot use the terminal type " + quoted;
    const bool usable = hasString("cup") && hasString("clear");
    // The entry is detached from cur_term before it is freed, so that cur_term is not left
    // pointing at freed memory.
    TERMINAL* loaded = cur_term;
    set_curterm(nullptr);
    del_curterm(loaded);
    if (!usable)
        return "the terminal type " + quoted + " cannot place the cursor or clear the screen";
    return {};
}

} // namespace kovaterm
