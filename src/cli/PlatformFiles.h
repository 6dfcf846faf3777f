#pragma once

// The few operating-system calls the renderer makes about files, terminals and interrupts,
// for POSIX and for Windows. Paths are UTF-8 on both.
#if ! defined (_WIN32)
 #include <signal.h>
#endif

#include <cstddef>
#include <string>
#include <vector>

namespace vendrasolith::cli::platform
{
/** Whether standard error is a terminal (progress and the closing summary are shown there). */
bool stderrIsTerminal();

/** The command line's arguments after the program name, as UTF-8 (Windows hands programs
    its arguments in the local code page, which cannot spell every file name). */
std::vector<std::string> utf8Arguments (int argc, char* argv[]);

/** Removes the pending temporary file, if any, when the program is interrupted (Ctrl-C, a
    terminating signal, the console closing), then lets the interruption end the program. */
void removePendingTemporaryOnInterrupt();

/** Holds interruptions off while the pending temporary is created or retired, so that the
    clean-up never sees a file without its name or a name without its file. */
class InterruptsHeld
{
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld (const InterruptsHeld&) = delete;
    InterruptsHeld& operator= (const InterruptsHeld&) = delete;

private:
#if ! defined (_WIN32)
    sigset_t previous {};
#endif
};

/** Creates a new, empty file named after the pattern with its trailing "XXXXXX" replaced,
    records it as the pending temporary and returns its name; an empty name and the error's
    text in `error` if it cannot. Call with interrupts held. */
std::string createPendingTemporary (const std::string& pattern, std::string& error);
/** The temporary is no longer pending (moved into place, or removed). Call with interrupts held. */
void clearPendingTemporary();
/** Longest path createPendingTemporary takes. */
std::size_t maxTemporaryPathLength();

bool removeFile (const std::string& path);
/** Writes the file's (or folder's) data through to the disk, as far as the system allows. */
void syncToDisk (const std::string& path);
/** Whether new files can be made in the folder; the reason in `error` if not. */
bool folderIsWritable (const std::string& folder, std::string& error);
/** Gives a file made private by createPendingTemporary the permissions any new file gets. */
void giveNewFilePermissions (const std::string& path);
/** Moves `from` onto `to`, replacing any file there; the reason in `error` if it cannot. */
bool moveReplacing (const std::string& from, const std::string& to, std::string& error);
} // namespace vendrasolith::cli::platform
