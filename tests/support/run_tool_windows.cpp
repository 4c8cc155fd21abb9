#include "support/run_tool.h"

#include <windows.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/wide_path_windows.h"
#include "support/windows_start.h"

namespace {

// A handle that the child inherits, closed when it goes out of scope.
class InheritedHandle {
  public:
    InheritedHandle(const std::string& path, DWORD access, DWORD disposition) {
        SECURITY_ATTRIBUTES attributes{};
        attributes.nLength = sizeof(attributes);
        attributes.bInheritHandle = TRUE;
        handle = CreateFileW(wideText(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~InheritedHandle() { CloseHandle(handle); }
    InheritedHandle(const InheritedHandle&) = delete;
    InheritedHandle& operator=(const InheritedHandle&) = delete;
    HANDLE get() const { return handle; }

  private:
    HANDLE handle;
};

}  // namespace

int runCapturing(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingDirectory, const ToolLimits& limits,
                 const ToolStreams& streams, const std::string& outPath,
                 const std::string& errPath) {
    if (limits.fileSizeBytes || limits.addressSpaceBytes) {
        // A test that needs a limit must skip on Windows; running it without one would pass
        // for the wrong reason.
        throw std::logic_error("ToolLimits are POSIX-only");
    }
    const InheritedHandle in("NUL", GENERIC_READ, OPEN_EXISTING);
    const auto openStream = [](const std::string& capture, const std::string& appended) {
        return appended.empty()
                   ? std::make_unique<InheritedHandle>(capture, GENERIC_WRITE, CREATE_ALWAYS)
                   : std::make_unique<InheritedHandle>(appended, FILE_APPEND_DATA, OPEN_EXISTING);
    };
    const std::unique_ptr<InheritedHandle> out = openStream(outPath, streams.outputAppendedTo);
    std::unique_ptr<InheritedHandle> err;
    HANDLE pipeRead = nullptr;
    HANDLE pipeWrite = nullptr;
    if (streams.errorThroughPipe) {
        SECURITY_ATTRIBUTES attributes{};
        attributes.nLength = sizeof(attributes);
        attributes.bInheritHandle = TRUE;
        if (!CreatePipe(&pipeRead, &pipeWrite, &attributes, 0) ||
            !SetHandleInformation(pipeRead, HANDLE_FLAG_INHERIT, 0)) {
            throw std::runtime_error("cannot make a pipe");
        }
    } else {
        err = openStream(errPath, streams.errorAppendedTo);
    }
    HANDLE process = nullptr;
    try {
        process = startProcess(program, arguments, workingDirectory, in.get(), out->get(),
                               streams.errorThroughPipe ? pipeWrite : err->get());
    } catch (...) {
        if (streams.errorThroughPipe) {
            CloseHandle(pipeRead);
            CloseHandle(pipeWrite);
        }
        throw;
    }
    // The pipe is read to its end on a thread of its own while the run is waited for; the end
    // comes when the run and every process that inherited the pipe are gone.
    std::string errorText;
    std::thread reader;
    if (streams.errorThroughPipe) {
        CloseHandle(pipeWrite);
        reader = std::thread([pipeRead, &errorText] {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(pipeRead, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                errorText.append(buffer, got);
            }
        });
    }
    // A run that never ends (a spinning loop) is ended after five minutes, as by SIGKILL.
    int status = 128 + 9;
    if (WaitForSingleObject(process, 5 * 60 * 1000) == WAIT_OBJECT_0) {
        status = exitStatusOf(process);
    } else {
        TerminateProcess(process, 128 + 9);
        WaitForSingleObject(process, 10 * 1000);
    }
    CloseHandle(process);
    if (reader.joinable()) {
        reader.join();
        CloseHandle(pipeRead);
        std::ofstream(errPath, std::ios::binary) << errorText;
    }
    return status;
}
