// Names Windows is given: short ones as they stand, long ones full,
// normalised and in the extended form, from every kind of name.
#include "platform/long_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using longpath::ExtendedPath;
using longpath::kShortPathLimit;

struct PathCase {
    std::wstring name;
    std::wstring currentDir;
    std::wstring expected;
};

TEST(LongPathTest, LongNamesAreFullNormalisedAndExtendedShortOnesStay) {
    const std::wstring l(250, L'a');  // a name no full path holding it keeps short
    const std::wstring cwd = L"C:\\work";
    const PathCase cases[] = {
        // Short names, however written, as they stand: the system makes them full.
        {L"K.INI", cwd, L"K.INI"},
        {L"sub/../K.INI", cwd, L"sub/../K.INI"},
        {L"NUL", cwd, L"NUL"},
        {L"D:\\x\\FAREAS.FIX", cwd, L"D:\\x\\FAREAS.FIX"},
        // Already extended or a device: as they stand.
        {L"\\\\?\\C:\\" + l, cwd, L"\\\\?\\C:\\" + l},
        {L"\\\\.\\pipe\\x", cwd, L"\\\\.\\pipe\\x"},
        // Relative, from the current directory; "/" as "\", "." and empty
        // names dropped, ".." going up but never above the drive.
        {l, cwd, L"\\\\?\\C:\\work\\" + l},
        {L"sub/./x//../" + l, cwd, L"\\\\?\\C:\\work\\sub\\" + l},
        {L"..\\..\\..\\" + l, cwd, L"\\\\?\\C:\\" + l},
        {l, L"\\\\?\\C:\\work", L"\\\\?\\C:\\work\\" + l},
        // Full, on a drive or a share.
        {L"D:/kaldur/" + l, cwd, L"\\\\?\\D:\\kaldur\\" + l},
        {L"\\\\srv\\share\\" + l, cwd, L"\\\\?\\UNC\\srv\\share\\" + l},
        {L"\\\\srv\\share\\..\\..\\" + l, cwd, L"\\\\?\\UNC\\srv\\share\\" + l},
        // From the root of the current drive or share.
        {L"\\dir\\" + l, cwd, L"\\\\?\\C:\\dir\\" + l},
        {L"\\dir\\" + l, L"\\\\srv\\share\\work", L"\\\\?\\UNC\\srv\\share\\dir\\" + l},
        {l, L"\\\\?\\UNC\\srv\\share\\work", L"\\\\?\\UNC\\srv\\share\\work\\" + l},
        // "X:name": the current directory on its drive, else that drive's root.
        {L"c:" + l, cwd, L"\\\\?\\C:\\work\\" + l},
        {L"D:" + l, cwd, L"\\\\?\\D:\\" + l},
        // What the system drops: trailing dots and blanks of the last name,
        // one trailing dot of another.
        {l + L". .", cwd, L"\\\\?\\C:\\work\\" + l},
        {L"dir.\\dots..\\..." + l + L"\\", cwd, L"\\\\?\\C:\\work\\dir\\dots..\\..." + l + L"\\"},
    };
    for (const PathCase& c : cases) {
        EXPECT_TRUE(ExtendedPath(c.name, c.currentDir) == c.expected)
            << std::string(c.name.begin(), c.name.end()).substr(0, 40) << " in "
            << std::string(c.currentDir.begin(), c.currentDir.end());
    }
}

TEST(LongPathTest, TheExtendedFormStartsAtTheLimit) {
    const std::wstring cwd = L"C:\\w";  // "C:\w\" is 5 characters
    const std::wstring below(kShortPathLimit - 6, L'b'), at(kShortPathLimit - 5, L'b');
    EXPECT_TRUE(ExtendedPath(below, cwd) == below);
    EXPECT_TRUE(ExtendedPath(at, cwd) == L"\\\\?\\C:\\w\\" + at);
}

}  // namespace
