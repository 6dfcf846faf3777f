/*
 * Supplies the operating-system parts of the command-line tool: UTF-8 arguments, terminal
 * detection, folder checks, and output temporaries that do not outlive an interrupt. Windows and
 * POSIX each implement the same functions. A temporary's name sits in a fixed buffer with a flag,
 * so a console control handler (Windows) or signal handler (POSIX) can delete it when the program
 * is stopped. InterruptsHeld keeps that handler away while the name, the flag or the file change:
 * on Windows it takes the handler's lock, and on POSIX it blocks the termination signals.
 * Temporaries are created exclusively, synced and then moved over the target.
 */
#include "PlatformFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

#if defined (_WIN32)
 #define WIN32_LEAN_AND_MEAN
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <mutex>
 #include <windows.h>
 #include <shellapi.h>
 #include <io.h>
#else
 #include <fcntl.h>
 #include <signal.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace vendrasolith::cli::platform
{
#if defined (_WIN32)
//==============================================================================
namespace
{
std::wstring wide (const std::string& text)
{
    if (text.empty())
        return {};
    // The first call only measures; an empty string is returned earlier because a zero-length
    // conversion fails.
    const int length = MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), nullptr, 0);
    std::wstring result ((size_t) length, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), result.data(), length);
    return result;
}

std::string utf8 (const wchar_t* text)
{
    // Passing -1 counts the terminator, so a length of 1 or less means empty or failed, and the
    // resize drops the terminator.
    const int length = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string result ((size_t) length, '\0');
    WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.resize ((size_t) length - 1);
    return result;
}

std::string lastErrorText()
{
    wchar_t* message = nullptr;
    const DWORD code = GetLastError();
    FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                    nullptr, code, 0, reinterpret_cast<wchar_t*> (&message), 0, nullptr);
    std::string text = message != nullptr ? utf8 (message) : "error " + std::to_string (code);
    LocalFree (message);
    // System messages end in ".\r\n"; trimming them lets callers append the text after "reason: ".
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text;
}

// The temporary being written, for the console handler, which runs on a thread of its own:
// the lock keeps it from reading the name while it changes.
wchar_t pendingTemporary[32768] {};
bool hasPendingTemporary = false;
std::mutex pendingLock;

BOOL WINAPI removeTemporaryAndEnd (DWORD)
{
    const std::lock_guard<std::mutex> held (pendingLock);
    if (hasPendingTemporary)
        DeleteFileW (pendingTemporary);
    hasPendingTemporary = false;
    // Clearing the flag keeps a second event from deleting again; FALSE passes the event on so the
    // program ends.
    return FALSE; // the default handler ends the program
}
} // namespace

bool stderrIsTerminal() { return _isatty (_fileno (stderr)) != 0; }

std::vector<std::string> utf8Arguments (int argc, char* argv[])
{
    int count = 0;
    // The wide command line is used because argv holds the ANSI code page; element 0, the program,
    // is skipped as argv + 1 is.
    wchar_t** arguments = CommandLineToArgvW (GetCommandLineW(), &count);
    if (arguments == nullptr)
        return std::vector<std::string> (argv + 1, argv + argc);
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back (utf8 (arguments[i]));
    LocalFree (arguments);
    return result;
}

void removePendingTemporaryOnInterrupt()
{
    // A function-local static installs the handler only once, however many OutputFiles are made.
    static const bool installed = SetConsoleCtrlHandler (removeTemporaryAndEnd, TRUE) != 0;
    (void) installed;
}

// The console handler takes the same lock, so it waits until this scope ends.
InterruptsHeld::InterruptsHeld() { pendingLock.lock(); }
InterruptsHeld::~InterruptsHeld() { pendingLock.unlock(); }

std::size_t maxTemporaryPathLength() { return 32000; }

std::string createPendingTemporary (const std::string& pattern, std::string& error)
{
    auto name = wide (pattern);
    // The stem drops the six placeholder characters at the end of the pattern.
    const auto stem = name.substr (0, name.size() - 6);
    static unsigned counter = GetCurrentProcessId() * 7919u;
    static constexpr wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        // The process id seeds the counter and the tick count is mixed in, so concurrent runs try
        // different names.
        auto value = (counter += 104729u) ^ (unsigned) GetTickCount();
        name = stem;
        // Six base-36 digits, lowest first: for example, a value of 37 gives "bbaaaa".
        for (int i = 0; i < 6; ++i, value /= 36)
            name += letters[value % 36];
        // CREATE_NEW fails if the name is taken, as mkstemp's O_EXCL does.
        const HANDLE file = CreateFileW (name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            CloseHandle (file);
            // The buffer starts zeroed and one slot is left free, so the copied name stays
            // terminated.
            wcsncpy (pendingTemporary, name.c_str(), std::size (pendingTemporary) - 1);
            hasPendingTemporary = true;
            return utf8 (name.c_str());
        }
        // Only a name clash earns another try; any other error, or 1000 clashes, ends the search.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    error = lastErrorText();
    return {};
}

void clearPendingTemporary() { hasPendingTemporary = false; }

bool removeFile (const std::string& path) { return DeleteFileW (wide (path).c_str()) != 0; }

void syncToDisk (const std::string& path)
{
    // Folders cannot be flushed on Windows; a moved file's new name is written by the move.
    const HANDLE file = CreateFileW (wide (path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    FlushFileBuffers (file);
    CloseHandle (file);
}

bool folderIsWritable (const std::string& folder, std::string& error)
{
    const DWORD attributes = GetFileAttributesW (wide (folder).c_str());
    // Only existence is checked here.
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        error = lastErrorText();
        return false;
    }
    // Windows says whether a folder takes new files only when one is made: createPendingTemporary
    // reports it then.
    return true;
}

void giveNewFilePermissions (const std::string&) {}

bool moveReplacing (const std::string& from, const std::string& to, std::string& error)
{
    // MOVEFILE_WRITE_THROUGH returns only after the move has reached the disk.
    if (MoveFileExW (wide (from).c_str(), wide (to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    error = lastErrorText();
    return false;
}

#else
//==============================================================================
namespace
{
// The temporary being written, for the signal handler. Only async-signal-safe calls touch these.
char pendingTemporary[PATH_MAX + 1] {};
volatile sig_atomic_t hasPendingTemporary = 0;

extern "C" void removeTemporaryAndDie (int signalNumber)
{
    // The handler uses only unlink, signal and raise; it restores the default action and
    // re-raises, so the program ends with the signal's usual status.
    if (hasPendingTemporary)
        ::unlink (pendingTemporary);
    ::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
}

constexpr int terminationSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };
} // namespace

bool stderrIsTerminal() { return ::isatty (STDERR_FILENO) != 0; }

std::vector<std::string> utf8Arguments (int argc, char* argv[]) { return std::vector<std::string> (argv + 1, argv + argc); }

void removePendingTemporaryOnInterrupt()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    // No flags are set, so the handler is the only thing changed for each signal.
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    sigemptyset (&action.sa_mask);
    for (const int s : terminationSignals)
        ::sigaction (s, &action, nullptr);
}

InterruptsHeld::InterruptsHeld()
{
    sigset_t held;
    sigemptyset (&held);
    for (const int s : terminationSignals)
        sigaddset (&held, s);
    ::sigprocmask (SIG_BLOCK, &held, &previous);
}

InterruptsHeld::~InterruptsHeld() { ::sigprocmask (SIG_SETMASK, &previous, nullptr); }

std::size_t maxTemporaryPathLength() { return PATH_MAX; }

std::string createPendingTemporary (const std::string& pattern, std::string& error)
{
    // The caller has checked the pattern against PATH_MAX, and mkstemp replaces the X's in this
    // buffer in place.
    std::strcpy (pendingTemporary, pattern.c_str());
    const int fd = ::mkstemp (pendingTemporary);
    if (fd < 0)
    {
        error = std::strerror (errno);
        return {};
    }
    ::close (fd);
    hasPendingTemporary = 1;
    return pendingTemporary;
}

void clearPendingTemporary() { hasPendingTemporary = 0; }

bool removeFile (const std::string& path) { return ::unlink (path.c_str()) == 0; }

void syncToDisk (const std::string& path)
{
    // A read-only descriptor is enough for fsync, which lets this sync folders too.
    const int fd = ::open (path.c_str(), O_RDONLY);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

bool folderIsWritable (const std::string& folder, std::string& error)
{
    // Adding an entry to a folder needs both write and search permission on it.
    if (::access (folder.c_str(), W_OK | X_OK) == 0)
        return true;
    error = std::strerror (errno);
    return false;
}

void giveNewFilePermissions (const std::string& path)
{
    // mkstemp creates the file private to us.
    const mode_t mask = ::umask (0);
    ::umask (mask);
    ::chmod (path.c_str(), 0666 & ~mask);
}

bool moveReplacing (const std::string& from, const std::string& to, std::string& error)
{
    // rename replaces the target in one step, and the temporary always lies in the target's
    // folder.
    if (std::rename (from.c_str(), to.c_str()) == 0)
        return true;
    error = std::strerror (errno);
    return false;
}
#endif
} // namespace vendrasolith::cli::platform
