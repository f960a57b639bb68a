// kova::Profile over the classic calls: each member checks its names, makes one call and
// turns the call's result and the error flag into a value and an error code.
#include "library/common.h"

#include <kova/kovad.h>
#include <kova/profile.h>

namespace kova {
namespace {

class Category final : public std::error_category {
  public:
    const char* name() const noexcept override { return "kova"; }
    std::string message(int value) const override {
        switch (value) {
        case 0:
            return "Success";
        case static_cast<int>(Error::nothingToErase):
            return "Nothing to erase";
        case static_cast<int>(Error::illegalFunctionCall):
            return "Illegal function call";
        default:
            return detail::errorText(static_cast<std::int16_t>(value));
        }
    }
};

// No entry string can be this default: a CR ends every line, so GPPS hands it back only
// when the file, the section or the entry is missing.
const std::string missing = "\r";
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
    if (errorFlag() != 0) {
        error = flagged();
        return {};
    }
    std::vector<Item> items;
    if (count == 0) return items;
    items.reserve(static_cast<std::size_t>(count));
    const std::string_view rest = list;
    std::size_t from = 0;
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
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return {std::string(line), ""};
    return {std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))};
}

template <typename Call> auto orThrow(Call call) {
    std::error_code error;
    auto result = call(error);
    if (error) throw std::system_error(error);
    return result;
}

} // namespace

const std::error_category& errorCategory() noexcept {
    static const Category category;
    return category;
}

std::optional<std::string> Profile::get(std::string_view section, std::string_view entry,
                                        std::error_code& error) const {
    error.clear();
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
    if (length == 0 && value == missing) return std::nullopt;
    return value;
}

std::string Profile::get(std::string_view section, std::string_view entry,
                         std::string_view fallback, std::error_code& error) const {
    error.clear();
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
    const auto value = get(section, entry, error);
    if (!value || value->empty()) return std::nullopt;
    const auto number = detail::convertInteger(*value);
    if (!number) {
        detail::recordError(detail::err::overflow);
        error = flagged();
    }
    return number;
}

std::int16_t Profile::getInt(std::string_view section, std::string_view entry,
                             std::int16_t fallback, std::error_code& error) const {
    error.clear();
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
    if (!usableName(section) || !usableName(entry) || entry == nul || value == nul) {
        error = illegal();
        return;
    }
    if (WPPS(text(section), text(entry), text(value), filename_) != -1) error = flagged();
}

void Profile::set(std::string_view section, std::string_view entry, std::int16_t number,
                  std::error_code& error) const {
    error.clear();
    if (!usableName(section) || !usableName(entry) || entry == nul) {
        error = illegal();
        return;
    }
    if (WPPI(text(section), text(entry), number, filename_) != -1) error = flagged();
}

bool Profile::erase(std::string_view section, std::string_view entry,
                    std::error_code& error) const {
    error.clear();
    if (!usableName(section) || !usableName(entry) || entry == nul) {
        error = illegal();
        return false;
    }
    if (WPPS(text(section), text(entry), nul, filename_) == -1) return true;
    if (errorFlag() != static_cast<std::int16_t>(Error::nothingToErase)) error = flagged();
    return false;
}

bool Profile::erase(std::string_view section, std::error_code& error) const {
    error.clear();
    if (!usableName(section)) {
        error = illegal();
        return false;
    }
    if (WPPS(text(section), "", "", filename_) == -1) return true;
    if (errorFlag() != static_cast<std::int16_t>(Error::nothingToErase)) error = flagged();
    return false;
}

std::vector<std::string> Profile::sections(std::error_code& error) const {
    error.clear();
    return listing<std::string>("", "", filename_, error, whole);
}

std::vector<std::string> Profile::names(std::string_view section, std::error_code& error) const {
    error.clear();
    if (!usableName(section)) {
        error = illegal();
        return {};
    }
    return listing<std::string>(text(section), "*", filename_, error, whole);
}

std::vector<Entry> Profile::entries(std::string_view section, std::error_code& error) const {
    error.clear();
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
