// How a name becomes one that Windows opens whatever its length. A path of
// MAX_PATH (260) characters or more, full, fails in the classic calls unless
// it is given in the extended form "\\?\C:\..." ("\\?\UNC\server\share\..."
// for a share), which the system passes on as it stands: it must then be
// full and normalised by the caller. Pure string work, so that it is the
// same, and tested, on every host; fs_win.cpp applies it to every name.
#pragma once

#include <string>
#include <string_view>

namespace longpath {

// From this full length on a name takes the extended form: a directory's
// name must leave room for a file name of 8.3 characters within MAX_PATH.
inline constexpr std::size_t kShortPathLimit = 248;

// The name as the system should be given it, with `currentDir` the full
// current directory. Names already in an extended or device form
// ("\\?\", "\\.\") stay as they are, and so does every name whose full form
// is shorter than kShortPathLimit, so that short names keep the meaning the
// system gives them (device names such as NUL included). A longer one is
// made full the way the system would: "/" read as "\", a relative name
// taken from the current directory, a name starting with "\" from its
// drive or share, "X:name" from the current directory on that drive (or
// its root on another), "." and empty names dropped, ".." going up (never
// above the drive or share), and the trailing dots and blanks the system
// drops from a last name, or one dot from any other, dropped too; a
// trailing separator stays.
std::wstring ExtendedPath(std::wstring_view name, std::wstring_view currentDir);

}  // namespace longpath
