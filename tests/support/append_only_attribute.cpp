/*
 * Reads the inode flags of a place through a descriptor, changes the append-only bit alone and
 * writes them back.
 */
#include "support/append_only_attribute.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

int setAppendOnly(const std::filesystem::path& place, AppendOnly attribute) {
    const int descriptor = ::open(place.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return errno;
    }
    int flags = 0;
    int error = 0;
    if (::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0) {
        error = errno;
    } else {
        flags = attribute == AppendOnly::set ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        error = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
    }
    ::close(descriptor);
    // The error was taken from errno before close, which could have overwritten it.
    return error;
}
