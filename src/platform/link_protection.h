// The system's protection of symbolic links in shared directories, as the program's own walk
// along a chain of links (InputFiles::findFile) must apply it, since it reads the links itself
// instead of letting the system follow them.
//
// Linux, when its setting fs.protected_symlinks is 1 or more, follows a link in a sticky
// directory that all may write (/tmp, say) only when the link belongs to the user who follows
// it or to the directory's owner; the superuser is no exception. Another user's link there
// could point a victim's run at any file of the victim's. Elsewhere the rule is the same where
// the system has it; on a system without it every link is followed.
#pragma once

#include <cstdint>

struct LinkPlace {
    std::uint32_t linkOwner;
    std::uint32_t directoryOwner;
    std::uint32_t directoryMode;  // the permission bits with the sticky bit (st_mode & 07777)
};

// Whether `user` may follow the link so, when the system's protection is `protectedLinks`.
bool mayFollowLink(bool protectedLinks, const LinkPlace& place, std::uint32_t user);
