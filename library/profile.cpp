// kova::Profile: under Dialect::classic each member checks its names, makes one classic call
// and turns the call's result and the error flag into a value and an error code; under the
// other dialects it calls the core's routines of that dialect (library/dialects.h) and
// records their status in the error flag as a public function does.
#include "library/common.h"
#include "library/configdialect.h"
#include "library/dialects.h"

#include <kova/kovad.h>
#include <kova/profile.h>

namespace kova {
namespace {

// Error codes compare their categories by address, so two codes with the same number are equal
// only if both refer to one Category object. errorCategory() holds that object, and codes must be
// built through it.
class Category final : public std::error_category {
  public:
    const char* name() const noexcept override { return "kova"; }
    std::string message(int value) const override {
        if (value == 0) return "Success";
        // The range test comes before the cast because narrowing to sixteen bits would wrap: 65597
        // is 65536 + 61 and would otherwise be given the text of error 61.
        if (value < INT16_MIN || value > INT16_MAX) return detail::errorText(0);
        return detail::errorText(static_cast<std::int16_t>(value));
    }
};

// No entry string can be this default: a CR ends every line, so GPPS hands it back only
// when the file, the section or the entry is missing.
const std::string missing = "\r";
// Built by count, since a std::string made from the literal "\0" would stop at the zero byte and
// be empty. As the value of a WPPS call it asks for the entry to be erased, which is why set()
// refuses it as text.
const std::string nul(1, '\0');

std::string text(std::string_view view) {
    return std::string(view);
}

// Names that the classic calls would read as another mode, or refuse without an error
// number.
bool usableName(std::string_view name) {
    return !name.empty() && !detail::beginsWithSemicolon(name);
}

// The error the last classic call left, or `otherwise` when it left none.
std::error_code flagged(Error otherwise = Error::illegalFunctionCall) {
    // The fallback code matters after a write that did not return -1 yet left the flag at 0: a
    // code made from 0 would read as success and hide the failure.
    const auto flag = errorFlag();
    return make_error_code(flag != 0 ? static_cast<Error>(flag) : otherwise);
}

std::error_code illegal() {
    return make_error_code(Error::illegalFunctionCall);
}

// The items of a GPPS listing (each followed by CR) made into a vector by make(item), or an
// empty vector with the error set.
template <typename Item, typename Make>
std::vector<Item> listing(const std::string& section, const std::string& defaultText,
                          const std::string& filename, std::error_code& error, Make make) {
    std::string list;
    const auto count = GPPS(section, "", defaultText, list, filename);
    // The flag is tested before the count, so that a failed call is not taken for an empty
    // listing.
    if (errorFlag() != 0) {
        error = flagged();
        return {};
    }
    std::vector<Item> items;
    if (count == 0) return items;
    items.reserve(static_cast<std::size_t>(count));
    const std::string_view rest = list;
    std::size_t from = 0;
    // Each pass takes the text up to the next CR. For "a\rb\r" the CRs at 1 and 3 give "a" and
    // "b", then from is 4 and the search ends. Two CRs in a row give an empty item, and text
    // behind the last CR would not be taken.
    for (auto cr = rest.find('\r'); cr != std::string_view::npos; cr = rest.find('\r', from)) {
        items.push_back(make(rest.substr(from, cr - from)));
        from = cr + 1;
    }
    return items;
}

std::string whole(std::string_view item) {
    return std::string(item);
}

// A line "name=string" of a section listing.
Entry entryOf(std::string_view line) {
    // Only the first "=" splits the line, so "a=b=c" becomes the name "a" and the value "b=c".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return {std::string(line), ""};
    return {std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))};
}

// Under a dialect other than classic.

detail::Dialect core(Dialect dialect) {
    // The cast goes by number, so the enumerators of the public and the core's Dialect must keep
    // equal values.
    return static_cast<detail::Dialect>(dialect);
}

// Records status as a public function does and gives the error it leaves (none for 0 and
// for nothing to erase, unless a failed close left one in the flag).
std::error_code recorded(detail::Status status) {
    // The result is taken from the flag and not from status, so callers clear the flag before
    // their work; an error still standing there would be reported as theirs. Only a flag above 0
    // counts, so writtenUnder() looks at the status itself to see that there was nothing to erase.
    detail::recordError(status);
    const auto flag = errorFlag();
    if (flag > 0) return make_error_code(static_cast<Error>(flag));
    return {};
}

// The names a read takes: the writer's refusals under config, usable names under windows.
detail::Status readRefusal(Dialect dialect, std::string_view section,
                           std::optional<std::string_view> entry) {
    // A read has no value to check, so nullopt stands in its place.
    if (dialect == Dialect::config) return detail::configRefusal(section, entry, std::nullopt);
    // Blanks are trimmed before the test, so that "  " is refused as empty and " ;x" as beginning
    // with a semicolon.
    if (!usableName(detail::trimmedBlanks(section)) ||
        (entry && !usableName(detail::trimmedBlanks(*entry))))
        return detail::err::illegalFunctionCall;
    return detail::status::ok;
}

// Reads one entry under config or windows. A missing entry gives nullopt with no error, a failure
// gives nullopt with the error set; callers that must tell them apart look at error.
std::optional<std::string> valueUnder(Dialect dialect, const std::string& filename,
                                      std::string_view section, std::string_view entry,
                                      std::error_code& error) {
    detail::clearError();
    std::optional<std::string> value;
    auto status = readRefusal(dialect, section, entry);
    // A status of 0 means success, so a refused name skips the lookup and its refusal is what gets
    // recorded.
    if (!status) status = detail::dialectValue(core(dialect), filename, section, entry, value);
    error = recorded(status);
    // The flag can hold an error although the lookup itself succeeded, as after a failed close, so
    // a value already found is dropped here.
    if (error) value.reset();
    return value;
}

// The items of a listing, each put into the vector by make(items, name, value, equals) from
// strings of its own.
template <typename Item, typename Make> class Collected final : public detail::ListSink {
  public:
    explicit Collected(Make make) : make_(make) {}
    // The views may point into a read buffer that the next line overwrites, so the strings are
    // copied before returning. Returning true asks for the next item; false would end the listing
    // early.
    bool item(std::string_view name, std::string_view value, bool equals) override {
        make_(items, text(name), text(value), equals);
        return true;
    }
    std::vector<Item> items;

  private:
    Make make_;
};

// Lists the sections when section is null, else the lines of that section. make decides what
// becomes of each line and may leave it out. namesOnly reaches only the config reader; under
// windows make is handed the values too and has to ignore them.
template <typename Item, typename Make>
std::vector<Item> listingUnder(Dialect dialect, const std::string& filename,
                               const std::string_view* section, std::error_code& error, Make make,
                               bool namesOnly = false) {
    detail::clearError();
    detail::Status status =
        section ? readRefusal(dialect, *section, std::nullopt) : detail::status::ok;
    std::vector<Item> items;
    if (!status && dialect == Dialect::config) {
        // The core's own items, their strings moved into the result; the vector is the
        // thread's and keeps its storage.
        static thread_local std::vector<detail::ConfigItem> found;
        bool present = false;
        status = section ? detail::listConfigSection(filename, *section, found, present, namesOnly)
                         : detail::listConfigSections(filename, found);
        if (!status) {
            items.reserve(found.size());
            // The strings are moved out, which leaves found with emptied items until the next
            // listing on this thread fills it again.
            for (auto& item : found)
                make(items, std::move(item.name), std::move(item.value), item.equals);
        }
    } else if (!status) {
        Collected<Item, Make> sink(make);
        bool present = false;
        status = section ? detail::dialectSection(core(dialect), filename, *section, sink, present)
                         : detail::dialectSections(core(dialect), filename, sink);
        items = std::move(sink.items);
    }
    error = recorded(status);
    // Items collected before a failure are thrown away, so a caller does not get a partial
    // listing.
    if (error) return {};
    return items;
}

// The erasing and writing calls: false when there was nothing to erase.
bool writtenUnder(Dialect dialect, const std::string& filename, std::string_view section,
                  std::optional<std::string_view> entry, std::optional<std::string_view> value,
                  std::error_code& error) {
    detail::clearError();
    detail::Status status = detail::status::ok;
    // Only windows names are tested here; those under config go to dialectWrite() as they stand.
    if (dialect == Dialect::windows && (!usableName(detail::trimmedBlanks(section)) ||
                                        (entry && !usableName(detail::trimmedBlanks(*entry)))))
        status = detail::err::illegalFunctionCall;
    if (!status) status = detail::dialectWrite(core(dialect), filename, section, entry, value);
    error = recorded(status);
    return !error && status != detail::err::nothingToErase;
}

// The result is kept in a variable, so call must return something other than void; the set() forms
// return a dummy 0 for this reason. The error is looked at before the result is handed on.
template <typename Call> auto orThrow(Call call) {
    std::error_code error;
    auto result = call(error);
    if (error) throw std::system_error(error);
    return result;
}

} // namespace

const std::error_category& errorCategory() noexcept {
    // A local static is built once, on first use, even when several threads arrive together, and
    // it is ready for code that runs during static initialization elsewhere.
    static const Category category;
    return category;
}

std::optional<std::string> Profile::get(std::string_view section, std::string_view entry,
                                        std::error_code& error) const {
    error.clear();
    if (dialect_ != Dialect::classic) return valueUnder(dialect_, filename_, section, entry, error);
    if (!usableName(section) || !usableName(entry)) {
        error = illegal();
        return std::nullopt;
    }
    std::string value;
    const auto length = GPPS(text(section), text(entry), missing, value, filename_);
    if (errorFlag() != 0) {
        error = flagged();
        return std::nullopt;
    }
    // Both tests are needed to tell a missing entry from an empty one. An entry "a=" also has
    // length 0, but leaves value empty instead of "\r", and is returned as an empty string.
    if (length == 0 && value == missing) return std::nullopt;
    return value;
}

std::string Profile::get(std::string_view section, std::string_view entry,
                         std::string_view fallback, std::error_code& error) const {
    error.clear();
    if (dialect_ != Dialect::classic) {
        auto value = valueUnder(dialect_, filename_, section, entry, error);
        // valueUnder() gives nullopt both for a missing entry and for a failure, so fallback
        // covers the two; error tells which it was.
        return value ? std::move(*value) : text(fallback);
    }
    if (!usableName(section) || !usableName(entry)) {
        error = illegal();
        return text(fallback);
    }
    std::string value;
    GPPS(text(section), text(entry), text(fallback), value, filename_);
    if (errorFlag() != 0) {
        error = flagged();
        return text(fallback);
    }
    return value;
}

std::optional<std::int16_t> Profile::getInt(std::string_view section, std::string_view entry,
                                            std::error_code& error) const {
    // get() picks the dialect and sets error, so this form needs no branch of its own. A failed
    // read comes back as nullopt and leaves by the next line with its error kept.
    const auto value = get(section, entry, error);
    if (!value || value->empty()) return std::nullopt;
    const auto number = detail::convertInteger(*value);
    if (!number) {
        // The conversion happens after the read has finished, so the overflow is put into the flag
        // by hand; flagged() then reads it back, and errorFlag() agrees with the code returned.
        detail::recordError(detail::err::overflow);
        error = flagged();
    }
    return number;
}

std::int16_t Profile::getInt(std::string_view section, std::string_view entry,
                             std::int16_t fallback, std::error_code& error) const {
    error.clear();
    if (dialect_ != Dialect::classic) {
        const auto value = getInt(section, entry, error);
        // With a fallback of 5, a missing entry, an empty one and the text "40000" all give 5, but
        // only the last sets error.
        return value && !error ? *value : fallback;
    }
    if (!usableName(section) || !usableName(entry)) {
        error = illegal();
        return fallback;
    }
    const auto value = GPPI(text(section), text(entry), fallback, filename_);
    if (errorFlag() != 0) error = flagged();
    return value;
}

void Profile::set(std::string_view section, std::string_view entry, std::string_view value,
                  std::error_code& error) const {
    error.clear();
    if (dialect_ != Dialect::classic) {
        writtenUnder(dialect_, filename_, section, entry, value, error);
        return;
    }
    // These tests keep a write from turning into an erase. An empty entry with an empty value
    // would be the very call that erase(section) makes, and a value of one zero byte the one that
    // erase(section, entry) makes.
    if (!usableName(section) || !usableName(entry) || entry == nul || value == nul) {
        error = illegal();
        return;
    }
    // WPPS reports success as -1; anything else is a failure.
    if (WPPS(text(section), text(entry), text(value), filename_) != -1) error = flagged();
}

void Profile::set(std::string_view section, std::string_view entry, std::int16_t number,
                  std::error_code& error) const {
    error.clear();
    if (dialect_ != Dialect::classic) {
        // The number is written in plain decimal, such as "8080" or "-5". The temporary string
        // lives until the call returns, so the view made of it stays valid throughout.
        writtenUnder(dialect_, filename_, section, entry, std::to_string(number), error);
        return;
    }
    if (!usableName(section) || !usableName(entry) || entry == nul) {
        error = illegal();
        return;
    }
    if (WPPI(text(section), text(entry), number, filename_) != -1) error = flagged();
}

bool Profile::erase(std::string_view section, std::string_view entry,
                    std::error_code& error) const {
    error.clear();
    if (dialect_ != Dialect::classic)
        return writtenUnder(dialect_, filename_, section, entry, std::nullopt, error);
    if (!usableName(section) || !usableName(entry) || entry == nul) {
        error = illegal();
        return false;
    }
    if (WPPS(text(section), text(entry), nul, filename_) == -1) return true;
    // Nothing to erase is an answer and not a failure: the result is false and error stays clear.
    // Any other flag is passed on as an error.
    if (errorFlag() != static_cast<std::int16_t>(Error::nothingToErase)) error = flagged();
    return false;
}

bool Profile::erase(std::string_view section, std::error_code& error) const {
    error.clear();
    if (dialect_ != Dialect::classic)
        return writtenUnder(dialect_, filename_, section, std::nullopt, std::nullopt, error);
    if (!usableName(section)) {
        error = illegal();
        return false;
    }
    // An empty entry together with an empty value asks WPPS to remove the whole section, so
    // section itself must have passed usableName() first.
    if (WPPS(text(section), "", "", filename_) == -1) return true;
    if (errorFlag() != static_cast<std::int16_t>(Error::nothingToErase)) error = flagged();
    return false;
}

std::vector<std::string> Profile::sections(std::error_code& error) const {
    error.clear();
    // A null section pointer asks listingUnder() for the section names.
    if (dialect_ != Dialect::classic)
        return listingUnder<std::string>(dialect_, filename_, nullptr, error,
                                         [](std::vector<std::string>& out, std::string&& name,
                                            std::string&&,
                                            bool) { out.push_back(std::move(name)); });
    return listing<std::string>("", "", filename_, error, whole);
}

std::vector<std::string> Profile::names(std::string_view section, std::error_code& error) const {
    error.clear();
    if (dialect_ != Dialect::classic)
        return listingUnder<std::string>(
            dialect_, filename_, &section, error,
            [](std::vector<std::string>& out, std::string&& name, std::string&&, bool equals) {
                // A line without "=" has no entry name, so it is left out here, whereas entries()
                // keeps it.
                if (equals) out.push_back(std::move(name));
            },
            true);
    if (!usableName(section)) {
        error = illegal();
        return {};
    }
    // The default "*" makes GPPS list the entry names alone; entries() passes an empty default to
    // get whole lines.
    return listing<std::string>(text(section), "*", filename_, error, whole);
}

std::vector<Entry> Profile::entries(std::string_view section, std::error_code& error) const {
    error.clear();
    if (dialect_ != Dialect::classic)
        return listingUnder<Entry>(
            dialect_, filename_, &section, error,
            [](std::vector<Entry>& out, std::string&& name, std::string&& value, bool) {
                // The equals argument is ignored, so a line without "=" appears as a name with an
                // empty value, just as entryOf() gives it under classic.
                out.push_back({std::move(name), std::move(value)});
            });
    if (!usableName(section)) {
        error = illegal();
        return {};
    }
    return listing<Entry>(text(section), "", filename_, error, entryOf);
}

// The throwing forms.

std::optional<std::string> Profile::get(std::string_view section, std::string_view entry) const {
    return orThrow([&](std::error_code& e) { return get(section, entry, e); });
}
std::string Profile::get(std::string_view section, std::string_view entry,
                         std::string_view fallback) const {
    // A failure throws, so here the fallback is returned only when something is missing, while the
    // error_code form returns it after a failure too.
    return orThrow([&](std::error_code& e) { return get(section, entry, fallback, e); });
}
std::optional<std::int16_t> Profile::getInt(std::string_view section,
                                            std::string_view entry) const {
    return orThrow([&](std::error_code& e) { return getInt(section, entry, e); });
}
std::int16_t Profile::getInt(std::string_view section, std::string_view entry,
                             std::int16_t fallback) const {
    return orThrow([&](std::error_code& e) { return getInt(section, entry, fallback, e); });
}
void Profile::set(std::string_view section, std::string_view entry, std::string_view value) const {
    orThrow([&](std::error_code& e) {
        set(section, entry, value, e);
        return 0;
    });
}
void Profile::set(std::string_view section, std::string_view entry, std::int16_t number) const {
    orThrow([&](std::error_code& e) {
        set(section, entry, number, e);
        return 0;
    });
}
bool Profile::erase(std::string_view section, std::string_view entry) const {
    // False still means that there was nothing to erase; only a real failure throws.
    return orThrow([&](std::error_code& e) { return erase(section, entry, e); });
}
bool Profile::erase(std::string_view section) const {
    return orThrow([&](std::error_code& e) { return erase(section, e); });
}
std::vector<std::string> Profile::sections() const {
    return orThrow([&](std::error_code& e) { return sections(e); });
}
std::vector<std::string> Profile::names(std::string_view section) const {
    return orThrow([&](std::error_code& e) { return names(section, e); });
}
std::vector<Entry> Profile::entries(std::string_view section) const {
    return orThrow([&](std::error_code& e) { return entries(section, e); });
}

} // namespace kova
