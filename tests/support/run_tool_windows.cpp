#include "support/run_tool.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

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
    const std::unique_ptr<InheritedHandle> err = openStream(errPath, streams.errorAppendedTo);
    const HANDLE process =
        startProcess(program, arguments, workingDirectory, in.get(), out->get(), err->get());
    // A run that never ends (a spinning loop) is ended after five minutes, as by SIGKILL.
    int status = 128 + 9;
    if (WaitForSingleObject(process, 5 * 60 * 1000) == WAIT_OBJECT_0) {
        status = exitStatusOf(process);
    } else {
        TerminateProcess(process, 128 + 9);
        WaitForSingleObject(process, 10 * 1000);
    }
    CloseHandle(process);
    return status;
}
