/*
 * Gives the launcher per-platform ways to find the main program beside it, find the desktop and
 * data folders, write a shortcut or menu entry, and start the program detached. On Windows the
 * shortcut is a shell link saved through COM. Elsewhere the shortcut and menu entry are
 * freedesktop .desktop files written aside, then renamed into place. Paths are UTF-8 std::string
 * throughout, widened only for Windows calls.
 */
#include "launcher.h"

#ifdef _WIN32
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

namespace VaruLauncher {

namespace {
std::wstring widen(const std::string &text)
{
    // UTF-8 never gives more UTF-16 units than it has bytes, so size plus one always fits. n
    // counts the terminator, hence n - 1, and 0 on failure.
    std::wstring out(text.size() + 1, L'\0');
    const int n
        = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], static_cast<int>(out.size()));
    out.resize(n > 0 ? n - 1 : 0);
    return out;
}
std::string narrow(const wchar_t *text)
{
    // Allows four UTF-8 bytes per character of a MAX_PATH path. The zeroed buffer reads as empty
    // if the conversion fails.
    char buffer[MAX_PATH * 4] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof(buffer), nullptr, nullptr);
    return buffer;
}
} // namespace

std::string mainProgramPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Climbs from the launcher's own file to its folder, then appends bin\VaruPC.exe below it.
    PathAppendW(path, L"..");
    PathAppendW(path, L"\\bin\\VaruPC.exe");
    return narrow(path);
}

std::string desktopFolder()
{
    wchar_t path[MAX_PATH] = {};
    LPITEMIDLIST list = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list))) {
        SHGetPathFromIDListW(list, path);
        CoTaskMemFree(list);
    }
    return narrow(path);
}

bool writeShortcut(const std::string &folder, const std::string &program)
{
    // COM is set up for the shell link and released on every path before returning.
    CoInitialize(nullptr);
    bool saved = false;
    IShellLinkW *link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
            reinterpret_cast<void **>(&link)))) {
        link->SetPath(widen(program).c_str());
        link->SetDescription(L"Shortcut");
        link->SetShowCmd(SW_SHOW);
        IPersistFile *file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            saved = SUCCEEDED(file->Save(widen(folder + "\\VaruPC.lnk").c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return saved;
}

bool startDetached(const std::string &program)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may modify its command line, so it gets a writable empty buffer rather than a
    // literal.
    wchar_t commandLine[1] = {L'\0'};
    if (!CreateProcessW(widen(program).c_str(), commandLine, nullptr, nullptr, TRUE, 0, nullptr,
            nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The Start menu's entry is the installer's; the desktop shortcut is the launcher's.
std::string dataFolder()
{
    return std::string();
}

bool writeMenuEntry(const std::string &, const std::string &)
{
    return false;
}

bool folderExists(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string execValue(const std::string &program)
{
    return "\"" + program + "\"";
}

} // namespace VaruLauncher

#else

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VaruLauncher {

namespace {

std::string folderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Writes path whole under a temporary name, then gives it its name.
bool writeFile(const std::string &path, const std::string &content, mode_t mode)
{
    // A partly written file is never seen under path, and rename() replaces an existing file in
    // one step.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc | std::ios::binary);
        if (!file || !(file << content) || !file.flush())
            return false;
    }
    // The mode is set before the rename, so the file appears with it.
    chmod(temporary.c_str(), mode);
    return rename(temporary.c_str(), path.c_str()) == 0;
}

bool makeFolders(const std::string &path)
{
    // Creates each prefix ending at a slash and then the whole path, so "/a/b" tries "/a" and then
    // "/a/b". An existing folder is accepted, and starting at 1 skips the empty prefix of an
    // absolute path.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

std::string entry(const std::string &program, const std::string &icon, const char *comment)
{
    return std::string("[Desktop Entry]\n") + "Type=Application\n" + "Name=VaruPC\n"
        + "Comment=" + comment + "\n" + "Exec=" + execValue(program) + "\n" + "Icon=" + icon + "\n"
        + "Terminal=false\n" + "Categories=Development;\n";
}

} // namespace

std::string mainProgramPath()
{
    char self[PATH_MAX] = {};
    // readlink() does not terminate the text, so the string is built from the length n.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // Without /proc, falls back to a path relative to the working folder.
    if (n <= 0)
        return "bin/VaruPC";
    return folderOf(std::string(self, static_cast<size_t>(n))) + "/bin/VaruPC";
}

std::string desktopFolder()
{
    const char *home = getenv("HOME");
    if (!home || !*home)
        return std::string();
    // The freedesktop user folders: XDG_DESKTOP_DIR="$HOME/Desktop" in user-dirs.dirs.
    const char *config = getenv("XDG_CONFIG_HOME");
    const std::string dirs
        = (config && *config ? std::string(config) : std::string(home) + "/.config")
        + "/user-dirs.dirs";
    std::ifstream file(dirs);
    std::string line;
    while (std::getline(file, line)) {
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With HOME=/home/u, "$HOME/Desktop" becomes "/home/u/Desktop". A value that still is not
        // absolute is skipped.
        if (value.rfind("$HOME", 0) == 0)
            value = std::string(home) + value.substr(5);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return std::string(home) + "/Desktop";
}

std::string execValue(const std::string &program)
{
    // Inside the quotes '"', '`', '$' and '\\' take a backslash; the value is then a string,
    // whose backslashes are doubled again; '%' starts a field code unless doubled.
    std::string out = "\"";
    // For example /opt/a$b/VaruPC is written as "/opt/a\\$b/VaruPC", and each backslash in the
    // path becomes four.
    for (char c : program) {
        if (c == '\\')
            out += "\\\\\\\\";
        else if (c == '"' || c == '`' || c == '$')
            out += std::string("\\\\") + c;
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out + "\"";
}

bool folderExists(const std::string &path)
{
    struct stat info { };
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string dataFolder()
{
    const char *data = getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used; otherwise the default under HOME applies, and an
    // empty text when HOME is unset.
    if (data && *data == '/')
        return data;
    const char *home = getenv("HOME");
    return home && *home ? std::string(home) + "/.local/share" : std::string();
}

bool writeShortcut(const std::string &folder, const std::string &program)
{
    if (folder.empty())
        return false;
    // The desktop file is made executable (0755) and names its icon by its path beside the
    // program.
    return writeFile(folder + "/VaruPC.desktop",
        entry(program, folderOf(program) + "/VaruPC.png", "Shortcut"), 0755);
}

bool writeMenuEntry(const std::string &data, const std::string &program)
{
    if (data.empty())
        return false;
    const std::string applications = data + "/applications";
    const std::string icons = data + "/icons/hicolor/256x256/apps";
    // A missing icon file reads as empty, so no icon is written.
    std::ifstream icon(folderOf(program) + "/VaruPC.png", std::ios::binary);
    const std::string image(
        (std::istreambuf_iterator<char>(icon)), std::istreambuf_iterator<char>());
    // The menu entry is still written when the icon is not, but the result is then false.
    const bool iconWritten
        = !image.empty() && makeFolders(icons) && writeFile(icons + "/varupc.png", image, 0644);
    return makeFolders(applications)
        && writeFile(applications + "/VaruPC.desktop",
            entry(program, "varupc", "Harden, sign and channel-pack Android APKs"), 0644)
        && iconWritten;
}

bool startDetached(const std::string &program)
{
    // Two forks: the program is nobody's child here and never a zombie of ours.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The first child starts a new session, and its own child runs the program. That
        // grandchild is orphaned as soon as the first child exits.
        setsid();
        if (fork() == 0) {
            execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
            // Exits with 127 when exec fails, using _exit so the copied process runs no exit
            // handlers.
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    // Reaps only the first child. Success is judged by whether the program file is executable, not
    // by whether the exec worked.
    waitpid(child, &status, 0);
    return access(program.c_str(), X_OK) == 0;
}

} // namespace VaruLauncher

#endif
