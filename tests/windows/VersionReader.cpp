// Reads a DLL's version resource through Windows' own calls, as Explorer and hosts do, and
// checks it: VersionReader <dll> <file version a.b.c.d> <CompanyName> <FileDescription>
// <FileVersion> <ProductName> <ProductVersion>. Prints what differs; exit code 1 if anything does.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::wstring wide (const char* text)
{
    // The first call, with length -1, counts the terminating null too, so "abc" gives 4; the
    // second call fills the buffer and the resize drops that null.
    const int length = MultiByteToWideChar (CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result ((size_t) length, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text, -1, result.data(), length);
    result.resize ((size_t) length - 1);
    return result;
}

std::string narrow (const wchar_t* text)
{
    // Same two-call sizing as wide, in the other direction: the count includes the null that
    // resize then removes.
    const int length = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result ((size_t) length, '\0');
    WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.resize ((size_t) length - 1);
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    // Expects the program name plus seven arguments; a wrong count exits with 2, kept apart from
    // the 1 that means a mismatch.
    if (argc != 8)
    {
        std::fprintf (stderr, "usage: %s dll fileversion company description fileversion product productversion\n", argv[0]);
        return 2;
    }

    const auto path = wide (argv[1]);
    DWORD handle = 0;
    // A size of zero means the file has no version resource or could not be read; the handle is
    // not used further.
    const DWORD size = GetFileVersionInfoSizeW (path.c_str(), &handle);
    std::vector<unsigned char> block (size);
    if (size == 0 || ! GetFileVersionInfoW (path.c_str(), 0, size, block.data()))
    {
        std::fprintf (stderr, "%s has no version resource (error %lu)\n", argv[1], GetLastError());
        return 1;
    }

    int failures = 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" yields the fixed-size block that holds the numeric versions.
    if (! VerQueryValueW (block.data(), L"\\", reinterpret_cast<void**> (&fixed), &length) || fixed == nullptr)
    {
        std::fprintf (stderr, "no fixed file information\n");
        ++failures;
    }
    else
    {
        const auto version = std::to_string (HIWORD (fixed->dwFileVersionMS)) + "." + std::to_string (LOWORD (fixed->dwFileVersionMS))
                           + "." + std::to_string (HIWORD (fixed->dwFileVersionLS)) + "." + std::to_string (LOWORD (fixed->dwFileVersionLS));
        std::printf ("file version %s\n", version.c_str());
        // Compared as text, so the expected version must be written with all four parts and no
        // padding.
        if (version != argv[2])
            ++failures;
    }

    // US English, Unicode: the one translation the resource declares.
    const char* keys[] = { "CompanyName", "FileDescription", "FileVersion", "ProductName", "ProductVersion" };
    for (int i = 0; i < 5; ++i)
    {
        const auto query = L"\\StringFileInfo\\040904b0\\" + wide (keys[i]);
        wchar_t* value = nullptr;
        // A missing string becomes "(none)", which fails against any expected value other than
        // that text.
        const std::string found = VerQueryValueW (block.data(), query.c_str(), reinterpret_cast<void**> (&value), &length) && value != nullptr
                                    ? narrow (value) : std::string ("(none)");
        std::printf ("%s \"%s\"\n", keys[i], found.c_str());
        if (found != argv[3 + i])
        {
            std::fprintf (stderr, "%s is \"%s\", expected \"%s\"\n", keys[i], found.c_str(), argv[3 + i]);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
