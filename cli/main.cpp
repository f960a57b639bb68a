// kova: the profile library on the command line. Each command checks its arguments and
// the file first, so that reading never creates or changes a file and every failure is
// one line on standard error naming the action, the file and the reason in words.
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/failures.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <kova/kovad.h>
#include <langinfo.h>
#include <string>
#include <vector>

#ifndef KOVA_VERSION
#define KOVA_VERSION "unknown"
#endif

namespace {

using namespace kova::cli;

void chooseCodePage(Encoding encoding) {
    if (encoding == Encoding::fromLocale) {
        std::setlocale(LC_CTYPE, "");
        const char* charset = nl_langinfo(CODESET);
        encoding = charset && std::strcmp(charset, "UTF-8") == 0 ? Encoding::utf8 : Encoding::cp437;
    }
    kova::setCodePage(encoding == Encoding::utf8 ? kova::CodePage::utf8 : kova::CodePage::cp437);
}

int run(const Arguments& a) {
    if (a.show == Show::help) {
        emit(usageText());
        return done;
    }
    if (a.show == Show::version) {
        emit("kova " KOVA_VERSION "\n");
        return done;
    }
    chooseCodePage(a.encoding);
    if (a.durability) kova::setDurability(*a.durability);
    if (a.lockTimeout) kova::setLockTimeout(*a.lockTimeout);
    return a.command->run(a);
}

} // namespace

int main(int argc, char** argv) {
    const ParseResult parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return fail(badUsage, parsed.error + " (see kova --help)");
    int status = run(parsed.arguments);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        status = fail(fileFailure, std::string("cannot write the output: ") + std::strerror(errno));
    return status;
}
