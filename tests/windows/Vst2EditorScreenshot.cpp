// Opens the VST 2.4 DLL's editor in a window of its own, as a Windows host does, while audio
// runs, takes a screenshot of it and checks that it shows the skin: the editor's size, and an
// image rather than a blank or single-colour window. Under Wine the framework's paints reach
// the screen only once a repaint is forced, as a host's own window updates do.
//
//   Vst2EditorScreenshot [screenshot.bmp]
#include "Vst2Host.h"

#include <cstdio>
#include <fstream>
#include <map>

using namespace vst2test;

namespace
{
constexpr int kEditorWidth = 500, kEditorHeight = 380;

LRESULT CALLBACK hostWindowProc (HWND window, UINT message, WPARAM w, LPARAM l)
{
    return DefWindowProcW (window, message, w, l);
}

HWND makeHostWindow (int width, int height)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"VendrasolithTestHost";
    RegisterClassW (&windowClass);

    RECT frame { 0, 0, width, height };
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    AdjustWindowRect (&frame, style, FALSE);
    return CreateWindowW (windowClass.lpszClassName, L"Vendrasolith", style, 40, 40, frame.right - frame.left,
                          frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
}

/** Runs the window's messages and the editor's idle calls for a while, with audio between. */
void runFor (Instance& plugin, HWND window, int milliseconds, const Instance::Channels& block)
{
    const DWORD end = GetTickCount() + (DWORD) milliseconds;
    while (GetTickCount() < end)
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        plugin.dispatch (op::editIdle);
        plugin.process (block, 2, (int) block.front().size());
        RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep (20);
    }
}

/** The screen's pixels under the window's client area, as 0x00RRGGBB. */
std::vector<uint32_t> screenshot (HWND window, int width, int height)
{
    POINT origin { 0, 0 };
    ClientToScreen (window, &origin);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();

    std::vector<uint32_t> pixels ((size_t) width * (size_t) height);
    const auto* source = static_cast<const uint32_t*> (bits);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = source[i] & 0xffffffu;

    SelectObject (memory, previous);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return pixels;
}

void writeBmp (const char* path, const std::vector<uint32_t>& pixels, int width, int height)
{
    std::ofstream file (path, std::ios::binary);
    const auto put = [&file] (uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            file.put ((char) ((value >> (8 * i)) & 0xff));
    };
    const uint32_t dataBytes = (uint32_t) pixels.size() * 4;
    file.write ("BM", 2);
    put (54 + dataBytes, 4);
    put (0, 4);
    put (54, 4);
    put (40, 4);
    put ((uint32_t) width, 4);
    put ((uint32_t) -height, 4);
    put (1, 2);
    put (32, 2);
    put (0, 4);
    put (dataBytes, 4);
    put (2835, 4);
    put (2835, 4);
    put (0, 4);
    put (0, 4);
    for (const auto pixel : pixels)
        put (pixel, 4);
}
} // namespace

int main (int argc, char** argv)
{
    Instance plugin;
    if (plugin.effect == nullptr)
    {
        std::fprintf (stderr, "no plug-in from %s: %s\n", VENDRASOLITH_VST_PATH, libraryError().c_str());
        return 1;
    }
    plugin.setArrangement (arrangement::stereo, 2, arrangement::stereo, 2);
    plugin.start (256);

    EditorRect* rect = nullptr;
    plugin.dispatch (op::editGetRect, 0, 0, &rect);
    const int width = rect != nullptr ? rect->right - rect->left : 0;
    const int height = rect != nullptr ? rect->bottom - rect->top : 0;
    if (width != kEditorWidth || height != kEditorHeight)
    {
        std::fprintf (stderr, "the editor is %d x %d, expected %d x %d\n", width, height, kEditorWidth, kEditorHeight);
        return 1;
    }

    HWND window = makeHostWindow (width, height);
    if (plugin.dispatch (op::editOpen, 0, 0, window) == 0)
    {
        std::fprintf (stderr, "the editor did not open\n");
        return 1;
    }
    ShowWindow (window, SW_SHOWNORMAL);
    UpdateWindow (window);

    const auto block = noise (2, 256);
    runFor (plugin, window, 3000, block);
    const auto pixels = screenshot (window, width, height);
    if (argc > 1)
        writeBmp (argv[1], pixels, width, height);

    plugin.dispatch (op::editClose);
    DestroyWindow (window);

    // A skin is a picture: many colours, none of them covering most of the window.
    std::map<uint32_t, size_t> colours;
    size_t mostCommon = 0;
    for (const auto pixel : pixels)
        mostCommon = std::max (mostCommon, ++colours[pixel]);
    const double share = (double) mostCommon / (double) pixels.size();
    std::printf ("editor %d x %d: %zu colours, the most common on %.0f%% of the window\n", width, height, colours.size(), 100.0 * share);
    if (colours.size() < 500 || share > 0.5)
    {
        std::fprintf (stderr, "the screenshot does not show the skin\n");
        return 1;
    }
    return 0;
}
