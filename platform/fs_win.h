// The Windows side of the file-system interface: how the program's byte
// names become the system's wide names, and the system calls RealFs is made
// of on Windows. Only Windows builds include this header.
#pragma once

#if defined(_WIN32)

#include <string>
#include <string_view>

namespace winfs {

// The program's names are bytes: names from the text are code page 437 (the
// UTF8 option turns the text's UTF-8 into code page 437 before a name is
// stored), names from the command line and from directory listings are
// UTF-8. Each name of a path (between "\" or "/") that is valid UTF-8 is
// therefore read as UTF-8, any other as code page 437, so that a directory
// given on the command line may hold a name from the text. Plain ASCII reads
// the same either way; a code page 437 name that happens to be valid UTF-8
// (a box-drawing byte 0xC2 to 0xDF followed by an accented letter) is read
// as UTF-8.
std::wstring WideName(std::string_view name);
// The name the system is given for one of the program's names: WideName's,
// in the extended form "\\?\..." where its full form is too long for the
// classic calls (platform/long_path.h), from the current directory where
// it is relative.
std::wstring SystemName(std::string_view name);
// A wide name as the program's bytes: UTF-8, which WideName reads back
// unchanged.
std::string ByteName(std::wstring_view name);

// The system's text for an error code (FormatMessage, in the user's
// language), without its line break; "system error N" where it has none.
std::string ErrorText(unsigned long code);
// The code of the last file operation of this thread that failed, and its text.
unsigned long LastError();
std::string LastErrorText();

// Replaces `to` by `from` in one step (MoveFileEx with replace-existing),
// returning only once the rename is on the disk (write-through). Windows has
// no way to flush a directory: the write-through rename is what makes the
// new name durable. A read-only `to` is replaced too, as on other hosts,
// where only the directory's permission counts; the replaced file keeps its
// read-only flag under any other name it has (its backup).
bool ReplaceFile(const std::wstring& from, const std::wstring& to);
// A second name for an existing file (a backup that costs no copy).
bool HardLink(const std::wstring& existing, const std::wstring& link);
// Writes everything the system holds for the file out to the disk.
bool SyncHandle(void* handle);
// Gives `to` the access control list of `from`, and its read-only flag;
// with `owner`, also its owner and group where the process may give files
// away (with the privilege to restore files, which an administrator's
// process may enable; without it `to` stays the process's own). False when
// something else could not be copied.
bool CopySecurity(const std::wstring& from, const std::wstring& to, bool owner);

// An advisory lock over a whole run: an exclusive byte-range lock, far
// beyond the data, on a file opened for reading and writing, so that the
// file itself stays readable (it may say who holds the lock). The system
// drops the lock when the holder ends, however it ends.
class RunLock {
public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock() { release(); }
    // False when another process holds the lock (LastError() is then
    // ERROR_LOCK_VIOLATION, and `holder`, when given, gets the first bytes
    // of the file) or the file cannot be opened. The lock taken is always on
    // the file the name holds at that moment: a file removed by the run
    // that held it is let go and the name tried again. Where the file cannot
    // be opened for writing, an existing one is locked for reading
    // (writable() is then false); where there is none either, LastError() is
    // ERROR_FILE_NOT_FOUND.
    bool acquire(const std::wstring& path, std::string* holder = nullptr);
    // Removes the file, while still holding it when `remove`, then lets go.
    void release(bool remove = false);
    void* handle() const { return handle_; }
    bool writable() const { return writable_; }

private:
    void* handle_ = nullptr;
    bool writable_ = false;
    std::wstring path_;
};

}  // namespace winfs

#endif
