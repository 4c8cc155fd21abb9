/*
 * Decides from owners and mode bits alone, without asking the system anything.
 */
#include "platform/link_protection.h"

namespace {

constexpr std::uint32_t sticky = 01000;
constexpr std::uint32_t writableByAll = 0002;

}  // namespace

bool mayFollowLink(bool protectedLinks, const LinkPlace& place, std::uint32_t user) {
    if (!protectedLinks || place.linkOwner == user) {
        return true;
    }
    // Both bits must be set: 01777 goes on to the owner check, 0755 does not.
    if ((place.directoryMode & (sticky | writableByAll)) != (sticky | writableByAll)) {
        return true;
    }
    return place.linkOwner == place.directoryOwner;
}
