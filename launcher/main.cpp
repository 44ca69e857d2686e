// VaruPC: refreshes the application menu's entry and, where a desktop folder exists, the
// desktop shortcut to the main program, then starts it. No window, no options; exits 0
// whatever happens.
#include "launcher.h"

#ifdef _WIN32
#include <windows.h>
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
#else
int main()
#endif
{
    const std::string program = VaruLauncher::mainProgramPath();
    VaruLauncher::writeMenuEntry(VaruLauncher::dataFolder(), program);
    const std::string desktop = VaruLauncher::desktopFolder();
    if (VaruLauncher::folderExists(desktop))
        VaruLauncher::writeShortcut(desktop, program);
    VaruLauncher::startDetached(program);
    return 0;
}
