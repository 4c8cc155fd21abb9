/*
 * Gathers references to the system's three implementations; the returned Platform owns none.
 */
#include "platform/platform.h"

Platform systemPlatform() {
    return {systemInputFiles(), systemSaveFileSystem(), systemFileLocking()};
}
