#include "platform/link_protection.h"

#include <fstream>

namespace {

constexpr std::uint32_t sticky = 01000;
constexpr std::uint32_t writableByAll = 0002;

}  // namespace

bool mayFollowLink(bool protectedLinks, const LinkPlace& place, std::uint32_t user) {
    if (!protectedLinks || place.linkOwner == user) {
        return true;
    }
    if ((place.directoryMode & (sticky | writableByAll)) != (sticky | writableByAll)) {
        return true;
    }
    return place.linkOwner == place.directoryOwner;
}

bool systemProtectsLinks() {
#if defined(__linux__)
    static const bool protects = [] {
        std::ifstream setting("/proc/sys/fs/protected_symlinks");
        int value = 1;
        if (!(setting >> value)) {
            return true;  // what cannot be read is taken as the distributions' default
        }
        return value >= 1;
    }();
    return protects;
#else
    return false;
#endif
}
