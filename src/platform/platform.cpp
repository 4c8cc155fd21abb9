#include "platform/platform.h"

Platform systemPlatform() {
    return {systemInputFiles(), systemFileSystem(), systemFileLocking()};
}
