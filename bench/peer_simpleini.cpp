// SimpleIni: loads the whole file into memory; writers change it there and save it back. For
// many reads it loads the file once and answers from memory, its real strength. Built from
// its header alone, with this program's optimisation.
#include "peers.h"

#define SI_NO_CONVERSION  // byte strings, as the profile files hold
#define SI_IMPLEMENTATION // Debian's header keeps the template bodies behind this
#include <SimpleIni.h>
#include <climits>

namespace kova_bench {
namespace {

bool readEntry(const std::string& file, const std::string& section, const std::string& entry,
               std::string& value) {
    CSimpleIniA ini;
    if (ini.LoadFile(file.c_str()) < 0) return false;
    const char* found = ini.GetValue(section.c_str(), entry.c_str(), nullptr);
    if (!found) return false;
    value.assign(found);
    return true;
}

std::string listNames(const std::string& file, const std::string& section) {
    CSimpleIniA ini;
    if (ini.LoadFile(file.c_str()) < 0) return "";
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(section.c_str(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder()); // file order, as the other libraries give it
    std::string names;
    for (const auto& key : keys) {
        names += key.pItem;
        names += '\r';
    }
    return names;
}

std::optional<long> readInt(const std::string& file, const std::string& section,
                            const std::string& entry) {
    CSimpleIniA ini;
    if (ini.LoadFile(file.c_str()) < 0) return std::nullopt;
    const long value = ini.GetLongValue(section.c_str(), entry.c_str(), LONG_MIN);
    if (value == LONG_MIN) return std::nullopt;
    return value;
}

bool writeEntry(const std::string& file, const std::string& section, const std::string& entry,
                const std::string& value) {
    CSimpleIniA ini;
    if (ini.LoadFile(file.c_str()) < 0) return false;
    if (ini.SetValue(section.c_str(), entry.c_str(), value.c_str()) < 0) return false;
    return ini.SaveFile(file.c_str()) >= 0;
}

bool eraseSection(const std::string& file, const std::string& section) {
    CSimpleIniA ini;
    if (ini.LoadFile(file.c_str()) < 0) return false;
    if (!ini.Delete(section.c_str(), nullptr)) return false;
    return ini.SaveFile(file.c_str()) >= 0;
}

void* hold(const std::string& file) {
    auto* ini = new CSimpleIniA;
    if (ini->LoadFile(file.c_str()) < 0) {
        delete ini;
        return nullptr;
    }
    return ini;
}

bool readHeld(void* held, const std::string& section, const std::string& entry,
              std::string& value) {
    const char* found =
        static_cast<CSimpleIniA*>(held)->GetValue(section.c_str(), entry.c_str(), nullptr);
    if (!found) return false;
    value.assign(found);
    return true;
}

void release(void* held) {
    delete static_cast<CSimpleIniA*>(held);
}

} // namespace

Peer simpleIniPeer() {
    return {"SimpleIni", true,         readEntry, listNames, readInt,
            writeEntry,  eraseSection, hold,      readHeld,  release};
}

} // namespace kova_bench
