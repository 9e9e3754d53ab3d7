// git-tidewarden: the launcher of the worktree scanning tool. It accepts only the read-only
// commands "scan", "verify" and "--version", refuses any removal option, and replaces itself with
// the JavaScript runtime running the scanning script installed beside it. The environment is
// passed on unchanged; the process id, and with it the caller's process group, stays the same.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <unistd.h>

#ifndef VELMORA_NODE_EXECUTABLE
#define VELMORA_NODE_EXECUTABLE "/usr/bin/node"
#endif

namespace {

constexpr int refusedStatus = 64;
constexpr int launchFailedStatus = 127;
constexpr std::size_t pathBufferSize = 1024;

int fail(int status, const char* message)
{
    std::fputs(message, stderr);
    return status;
}

int failWithError(const char* format, int error)
{
    std::fprintf(stderr, format, std::strerror(error));
    return launchFailedStatus;
}

bool isRemovalOption(std::string_view argument)
{
    return argument.starts_with("--apply") || argument.starts_with("--yes") || argument == "-y";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc >= 2 ? std::string_view(argv[1]) : std::string_view();
    if (command != "scan" && command != "verify" && command != "--version")
        return fail(refusedStatus, "Viduza supports read-only scan, verify and version commands only\n");
    for (int i = 2; i < argc; ++i) {
        if (isRemovalOption(argv[i]))
            return fail(refusedStatus, "Viduza does not authorize file or branch removal\n");
    }

    char ownPath[pathBufferSize];
    const ssize_t length = ::readlink("/proc/self/exe", ownPath, sizeof ownPath - 1);
    if (length <= 0 || std::size_t(length) >= sizeof ownPath - 1)
        return fail(launchFailedStatus, "git-tidewarden could not resolve its bundled launcher path\n");
    ownPath[length] = '\0';

    char realPath[PATH_MAX];
    if (!::realpath(ownPath, realPath))
        return failWithError("git-tidewarden could not resolve its bundled launcher: %s\n", errno);
    if (std::strlen(realPath) >= pathBufferSize)
        return fail(launchFailedStatus, "git-tidewarden bundled helper path is too long\n");
    char* slash = std::strrchr(realPath, '/');
    if (!slash)
        return fail(launchFailedStatus, "git-tidewarden bundled launcher path is invalid\n");
    *slash = '\0';

    const char* runtimePath = VELMORA_NODE_EXECUTABLE;
    char scriptPath[pathBufferSize];
    const int written = std::snprintf(scriptPath, sizeof scriptPath, "%s/git-tidewarden.js", realPath);
    if (written < 0 || std::size_t(written) >= sizeof scriptPath || std::strlen(runtimePath) >= pathBufferSize)
        return fail(launchFailedStatus, "git-tidewarden bundled helper path is too long\n");

    std::vector<char*> arguments;
    try {
        arguments.reserve(std::size_t(argc) + 4);
        arguments.push_back(const_cast<char*>(runtimePath));
        arguments.push_back(const_cast<char*>("--jitless"));
        // Without it node warns on every start that --jitless turned WebAssembly off.
        arguments.push_back(const_cast<char*>("--no-expose-wasm"));
        arguments.push_back(scriptPath);
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
    } catch (...) {
        return fail(launchFailedStatus, "git-tidewarden could not allocate its argument list\n");
    }

    ::execv(runtimePath, arguments.data());
    return failWithError("git-tidewarden could not start its bundled runtime: %s\n", errno);
}
