#include "platform/long_path.h"

#include <vector>

namespace longpath {

namespace {

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool StartsExtended(std::wstring_view p) {
    return p.size() >= 4 && IsSep(p[0]) && IsSep(p[1]) && (p[2] == L'?' || p[2] == L'.') && IsSep(p[3]);
}

// A path that names its drive ("C:") or share ("\\server\share") first.
bool IsUnc(std::wstring_view p) { return p.size() >= 2 && IsSep(p[0]) && IsSep(p[1]); }
bool HasDrive(std::wstring_view p) { return p.size() >= 2 && IsLetter(p[0]) && p[1] == L':'; }

// The length of the drive ("C:") or share ("\\server\share") a full path
// starts with.
std::size_t RootLength(std::wstring_view p) {
    if (!IsUnc(p)) return HasDrive(p) ? 2 : 0;
    std::size_t at = 2;
    for (int names = 0; names < 2; ++names) {
        while (at < p.size() && !IsSep(p[at])) ++at;
        if (names == 0 && at < p.size()) ++at;
    }
    return at;
}

// The current directory without an extended prefix of its own.
std::wstring NormalForm(std::wstring_view dir) {
    if (dir.size() >= 8 && StartsExtended(dir) && dir[2] == L'?' && Upper(dir[4]) == L'U' && Upper(dir[5]) == L'N' &&
        Upper(dir[6]) == L'C' && IsSep(dir[7]))
        return L"\\\\" + std::wstring(dir.substr(8));
    if (StartsExtended(dir) && dir[2] == L'?') return std::wstring(dir.substr(4));
    return std::wstring(dir);
}

}  // namespace

std::wstring ExtendedPath(std::wstring_view name, std::wstring_view currentDir) {
    if (StartsExtended(name) || name.empty()) return std::wstring(name);
    const std::wstring dir = NormalForm(currentDir);
    // The full path, before its names are normalised.
    std::wstring full;
    if (IsUnc(name) || (HasDrive(name) && name.size() > 2 && IsSep(name[2]))) {
        full = name;
    } else if (HasDrive(name)) {
        // "X:name": from the current directory where it is on drive X; the
        // current directory of another drive is not known here, its root
        // is taken.
        full = HasDrive(dir) && Upper(dir[0]) == Upper(name[0]) ? dir + L"\\" : std::wstring(name.substr(0, 2)) + L"\\";
        full += name.substr(2);
    } else if (IsSep(name[0])) {
        full = dir.substr(0, RootLength(dir));
        full += name;
    } else {
        full = dir + L"\\";
        full += name;
    }
    const std::size_t rootLen = RootLength(full);
    std::wstring root = full.substr(0, rootLen);
    for (wchar_t& c : root)
        if (c == L'/') c = L'\\';
    const bool endsInSep = IsSep(full.back());

    std::vector<std::wstring_view> names;
    const std::wstring_view rest = std::wstring_view(full).substr(rootLen);
    for (std::size_t at = 0; at < rest.size();) {
        std::size_t end = at;
        while (end < rest.size() && !IsSep(rest[end])) ++end;
        std::wstring_view part = rest.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == L".") continue;
        if (part == L"..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.push_back(part);
    }
    // What the system drops from names: a single trailing dot of any name,
    // and every trailing dot and blank of the last one (unless the path
    // ends in a separator).
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::wstring_view& part = names[i];
        if (i + 1 == names.size() && !endsInSep) {
            while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.remove_suffix(1);
        } else if (part.size() >= 2 && part.back() == L'.' && part[part.size() - 2] != L'.') {
            part.remove_suffix(1);
        }
    }
    if (!names.empty() && names.back().empty()) names.pop_back();

    std::wstring normal = root;
    for (std::wstring_view part : names) {
        normal += L'\\';
        normal += part;
    }
    // A trailing separator stays: it may say the name is a directory's.
    if (names.empty() || endsInSep) normal += L'\\';
    if (normal.size() < kShortPathLimit) return std::wstring(name);
    return IsUnc(normal) ? L"\\\\?\\UNC\\" + normal.substr(2) : L"\\\\?\\" + normal;
}

}  // namespace longpath
