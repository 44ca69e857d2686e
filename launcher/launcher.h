#pragma once

#include <string>

// The launcher's steps: where the main program is, where the desktop is, the shortcut,
// and starting the main program without waiting for it. Every failure is silent.
namespace VaruLauncher {

// The launcher's own folder + "bin/VaruPC".
std::string mainProgramPath();
// The user's desktop folder, or "" when it cannot be determined.
std::string desktopFolder();
// The user's data folder: $XDG_DATA_HOME, by default ~/.local/share; "" without a home.
std::string dataFolder();
bool folderExists(const std::string &path);
// Writes (or overwrites) the shortcut to program in folder; false when it could not.
bool writeShortcut(const std::string &folder, const std::string &program);
// The application menu's entry: VaruPC.desktop in <data>/applications, and the icon beside
// the program copied into the user's hicolor theme as "varupc"; false when it could not.
bool writeMenuEntry(const std::string &data, const std::string &program);
// The Exec value that starts program: quoted, with what the quoting and the desktop
// entry's string rules reserve escaped, and '%' doubled.
std::string execValue(const std::string &program);
// Starts program detached, with this process's environment and folder.
bool startDetached(const std::string &program);

} // namespace VaruLauncher
