// The platform as the rooms above it are handed it: reading input files, saving a file and
// locking one, each behind an interface of its own (ninja's DiskInterface, LevelDB's Env). The
// entry point hands the rooms the system's own (`systemPlatform`); tests hand them a file
// system in memory that behaves as the system's, or a wrapper over either that fails where they
// choose.
//
// Every call that the program makes to the operating system is in this folder: the interfaces'
// implementations (one file per job and system), and the process-wide calls that nothing needs
// to fake (this_process.h: the standard streams, the process id, the signals of failed
// writes). The clean-up of a temporary file on exit and on signals
// (pending_file.h) is the system's side of SaveFileSystem's pending file.
#pragma once

#include "platform/file_locking.h"
#include "platform/input_files.h"
#include "platform/save_file_system.h"

struct Platform {
    InputFiles& reading;
    SaveFileSystem& saving;
    FileLocking& locking;
};

// The system's own reading, saving and locking.
Platform systemPlatform();
