// The commands of kova as one table: each row gives the parser its name and operands, --help
// its usage lines, the checks of the options its forms, and the run its handler. A new
// command is a row here (with a bit of Form for the options that go with it) and its
// handler.
#pragma once

#include "cli/arguments.h"

#include <cstddef>
#include <span>
#include <string>

namespace kova::cli {

// The forms of the commands. An option row lists the forms it goes with.
enum Form : unsigned {
    getEntry = 1U << 0,   // get FILE SECTION ENTRY
    getSection = 1U << 1, // get FILE SECTION
    getFile = 1U << 2,    // get FILE
    namesForm = 1U << 3,
    setForm = 1U << 4,
    delForm = 1U << 5,
    mergeForm = 1U << 6,
    anyForm = ~0U,
};

// One usage of a command: a line of --help.
struct CommandForm {
    Form form;
    std::size_t operands; // the operands (FILE included) that make it; 0: any count
    const char* usage;    // "kova get FILE SECTION ENTRY"
    const char* does;     // what it does, for --help; lines split at '\n'
};

struct CommandRow {
    const char* name;
    std::size_t fewest; // operands, FILE included
    std::size_t most;
    const char* synopsis; // the usage said with "too few arguments"
    std::span<const CommandForm> forms;
    // A check of the operand count in place of fewest and most (set --list takes any number
    // of items): the error in words, empty when the count is right. nullptr: fewest, most.
    std::string (*checkCount)(const Arguments&);
    int (*run)(const Arguments&);
};

std::span<const CommandRow> commandTable();

// The form that the command and its operands make.
Form formOf(const Arguments& a);

// "get FILE SECTION ENTRY and set": the forms of a mask, as the options' messages name them
// (a command of one form by its name, the others by their usage).
std::string formNames(unsigned forms);

} // namespace kova::cli
