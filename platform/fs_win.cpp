// The host file system behind the FileSystem interface on Windows, through
// the Windows API with wide-character names.
//
// Files are written straight through WriteFile, without the writer thread
// of the other hosts: WriteFile copies into the system's cache and returns,
// and its lazy writer does the disk work. Every file is opened so that
// others may read it while the run holds it, and nobody else may write,
// rename or delete it: Kaldur can read its configuration during a run but
// never sees a file change under it. A file that another program holds open
// without sharing cannot be replaced; the call fails with the system's
// reason.
#if defined(_WIN32)

#include "platform/fs_win.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/cp437.h"
#include "platform/fs.h"
#include "platform/long_path.h"

#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif

namespace winfs {

namespace {

thread_local DWORD tLastError = 0;

// Records the reason of a failed call and passes its result on.
template <typename T>
T Failed(T result) {
    tLastError = GetLastError();
    return result;
}

std::wstring FromUtf8(std::string_view s, bool strict) {
    if (s.empty()) return {};
    DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    int n = MultiByteToWideChar(CP_UTF8, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// A security descriptor that gives the current user, and nobody else, full
// access, with nothing inherited from the directory: a new file that may
// hold passwords is private from its first byte. A directory passes the
// same list on to what is made in it.
class OwnerOnly {
public:
    explicit OwnerOnly(bool directory = false) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD n = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &n);
        user_.resize(n);
        bool ok = n > 0 && GetTokenInformation(token, TokenUser, user_.data(), n, &n);
        CloseHandle(token);
        if (!ok) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        PACL acl = reinterpret_cast<PACL>(acl_.data());
        const DWORD inherit = directory ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
        ok = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
             AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, sid) &&
             InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) &&
             SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        if (!ok) return;
        sa_.nLength = sizeof sa_;
        sa_.lpSecurityDescriptor = &sd_;
        sa_.bInheritHandle = FALSE;
        valid_ = true;
    }
    SECURITY_ATTRIBUTES* attributes() { return valid_ ? &sa_ : nullptr; }

private:
    std::vector<unsigned char> user_;
    std::vector<unsigned char> acl_;  // DWORD-aligned by the allocator
    SECURITY_DESCRIPTOR sd_{};
    SECURITY_ATTRIBUTES sa_{};
    bool valid_ = false;
};

}  // namespace

std::wstring WideName(std::string_view name) {
    if (IsAscii(name)) return std::wstring(name.begin(), name.end());
    // Name by name: a directory from the command line (UTF-8) may hold a
    // name from the text (code page 437).
    std::wstring wide;
    while (!name.empty()) {
        std::size_t cut = name.find_first_of("\\/");
        std::string_view part = name.substr(0, cut);
        if (IsAscii(part)) {
            wide.append(part.begin(), part.end());
        } else if (std::wstring w = FromUtf8(part, true); !w.empty()) {
            wide += w;
        } else {
            std::string utf8;
            for (unsigned char c : part) AppendUtf8FromCp437(utf8, c);
            wide += FromUtf8(utf8, false);
        }
        if (cut == std::string_view::npos) break;
        wide += static_cast<wchar_t>(name[cut]);
        name.remove_prefix(cut + 1);
    }
    return wide;
}

std::wstring SystemName(std::string_view name) {
    std::wstring wide = WideName(name);
    auto sep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const bool full = wide.size() >= 3 && ((wide[1] == L':' && sep(wide[2])) || (sep(wide[0]) && sep(wide[1])));
    // Normalising a full name only shortens it: a short one stays as it is.
    if (full && wide.size() < longpath::kShortPathLimit) return wide;
    std::wstring current;
    if (!full) {
        const DWORD n = GetCurrentDirectoryW(0, nullptr);
        current.resize(n);
        current.resize(n ? GetCurrentDirectoryW(n, current.data()) : 0);
    }
    return longpath::ExtendedPath(wide, current);
}

std::string ByteName(std::wstring_view name) {
    if (name.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string ErrorText(unsigned long code) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring w(buf ? buf : L"", n);
    if (buf) LocalFree(buf);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.'))
        w.pop_back();
    if (w.empty()) return "system error " + std::to_string(code);
    return ByteName(w);
}

unsigned long LastError() { return tLastError; }
std::string LastErrorText() { return ErrorText(tLastError); }

bool ReplaceFile(const std::wstring& from, const std::wstring& to) {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    const DWORD error = GetLastError();
    const DWORD attr = GetFileAttributesW(to.c_str());
    if (error != ERROR_ACCESS_DENIED || attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_READONLY) ||
        (attr & FILE_ATTRIBUTE_DIRECTORY)) {
        tLastError = error;
        return false;
    }
    // Windows refuses to replace a read-only file. The flag is taken off for
    // the rename and given back to the old file through a handle that still
    // reaches it after the rename, under its backup name.
    HANDLE old = CreateFileW(to.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = SetFileAttributesW(to.c_str(), attr & ~FILE_ATTRIBUTE_READONLY) && MoveFileExW(from.c_str(), to.c_str(), flags);
    if (!ok) tLastError = GetLastError();
    if (old != INVALID_HANDLE_VALUE) {
        FILE_BASIC_INFO info{};  // times of zero are left as they are
        info.FileAttributes = attr;
        SetFileInformationByHandle(old, FileBasicInfo, &info, sizeof info);
        CloseHandle(old);
    } else if (!ok) {
        SetFileAttributesW(to.c_str(), attr);
    }
    return ok;
}

bool HardLink(const std::wstring& existing, const std::wstring& link) {
    if (CreateHardLinkW(link.c_str(), existing.c_str(), nullptr)) return true;
    return Failed(false);
}

bool SyncHandle(void* handle) {
    if (FlushFileBuffers(static_cast<HANDLE>(handle))) return true;
    return Failed(false);
}

namespace {

// The privilege that lets a process give files any owner (an
// administrator's process holds it, disabled): enabled once, when a file's
// owner is to be copied.
bool EnableRestorePrivilege() {
    static const bool enabled = [] {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
        TOKEN_PRIVILEGES tp{};
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        bool ok = LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &tp.Privileges[0].Luid) &&
                  AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
        CloseHandle(token);
        return ok;
    }();
    return enabled;
}

}  // namespace

bool CopySecurity(const std::wstring& from, const std::wstring& to, bool owner) {
    // The descriptor travels whole, with its control bits: a list that
    // inherits nothing from the directory stays so. A drive that keeps no
    // lists (FAT, exFAT) has none to pass on.
    auto copy = [&](SECURITY_INFORMATION what) {
        DWORD n = 0;
        GetFileSecurityW(from.c_str(), what, nullptr, 0, &n);
        std::vector<unsigned char> sd(n);
        if (n == 0 || !GetFileSecurityW(from.c_str(), what, sd.data(), n, &n) ||
            !SetFileSecurityW(to.c_str(), what, sd.data())) {
            const DWORD why = GetLastError();
            if (why == ERROR_NOT_SUPPORTED || why == ERROR_INVALID_FUNCTION) return true;
            tLastError = why;
            return false;
        }
        return true;
    };
    bool ok = copy(DACL_SECURITY_INFORMATION);
    if (owner && !copy(OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION)) {
        // Giving a file away takes the privilege to restore files; without
        // it the new file stays the process's own, as on other hosts.
        const DWORD why = tLastError;
        const bool refused = why == ERROR_INVALID_OWNER || why == ERROR_PRIVILEGE_NOT_HELD || why == ERROR_ACCESS_DENIED;
        if (!refused) ok = false;
        else if (EnableRestorePrivilege()) copy(OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION);
    }
    DWORD fromAttr = GetFileAttributesW(from.c_str()), toAttr = GetFileAttributesW(to.c_str());
    if (fromAttr != INVALID_FILE_ATTRIBUTES && toAttr != INVALID_FILE_ATTRIBUTES &&
        (fromAttr & FILE_ATTRIBUTE_READONLY) != (toAttr & FILE_ATTRIBUTE_READONLY)) {
        DWORD attr = (toAttr & ~FILE_ATTRIBUTE_READONLY) | (fromAttr & FILE_ATTRIBUTE_READONLY);
        if (!SetFileAttributesW(to.c_str(), attr)) ok = Failed(false);
    }
    return ok;
}

namespace {

// The system's own identity of an open file: its volume and file index.
bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace

bool RunLock::acquire(const std::wstring& path, std::string* holder) {
    release();
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD why = ERROR_LOCK_VIOLATION;  // what kept the last try from the lock
    for (int tries = 0; tries < 100; ++tries) {
        if (tries > 0) Sleep(1);
        bool writable = true;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, OwnerOnly().attributes(),
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_ACCESS_DENIED) {
                tLastError = error;
                return false;
            }
            // A directory this process may not write in: an existing lock
            // file is still locked for reading.
            writable = false;
            h = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                if (GetLastError() == ERROR_FILE_NOT_FOUND) {
                    tLastError = ERROR_FILE_NOT_FOUND;
                    return false;
                }
                why = error;
                continue;  // the file may be on its way out, removed by the run that held it
            }
        }
        // The locked range lies far beyond any data, so that reading the file
        // is never refused.
        OVERLAPPED at{};
        at.OffsetHigh = 0x40000000;
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            tLastError = GetLastError();
            if (holder) {
                char buf[32];
                DWORD got = 0;
                if (ReadFile(h, buf, sizeof buf, &got, nullptr)) holder->assign(buf, got);
            }
            CloseHandle(h);
            return false;
        }
        // The run that held the lock removes the file as it ends: a lock
        // taken on a file that the name no longer holds guards nothing.
        HANDLE now = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool same = now != INVALID_HANDLE_VALUE && SameFile(h, now);
        if (now != INVALID_HANDLE_VALUE) CloseHandle(now);
        if (!same) {
            CloseHandle(h);
            continue;
        }
        handle_ = h;
        writable_ = writable;
        path_ = path;
        return true;
    }
    tLastError = why;
    return false;
}

void RunLock::release(bool remove) {
    if (!handle_) return;
    // Removed while still held: a run that opened the old file finds the
    // name gone once it has the lock, and starts over on a new file.
    if (remove && writable_) DeleteFileW(path_.c_str());
    CloseHandle(static_cast<HANDLE>(handle_));  // closing the handle drops its locks
    handle_ = nullptr;
}

}  // namespace winfs

namespace {

using winfs::SystemName;
using winfs::WideName;

// A failure's reason for the file system's error text (nullptr: nowhere
// but the thread's last error).
bool Fail(std::string* text, DWORD code) {
    winfs::tLastError = code;
    if (text) *text = winfs::ErrorText(code);
    return false;
}

// What a directory opened as a file, or measured as one, is said to be:
// Windows would only say "access denied".
bool FailIsDirectory(std::string* text) {
    winfs::tLastError = ERROR_DIRECTORY_NOT_SUPPORTED;
    if (text) *text = "Is a directory";
    return false;
}

// What an open handle is: a disk file or directory with its identity, or
// a device or pipe (Other). Windows has no owner ids nor sticky
// directories that the program judges.
FileInfo InfoOfHandle(HANDLE h) {
    FileInfo i;
    const DWORD type = GetFileType(h);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        i.kind = FileKind::Other;
        return i;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) return i;
    i.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
    i.id = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return i;
}

// The standard handles missing when the program started.
bool gClosedAtStart[2] = {false, false};

class WinFile : public File {
public:
    WinFile(HANDLE h, std::string* error) : h_(h), error_(error) {}
    ~WinFile() override {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    long read(void* buf, std::size_t n) override {
        // One call reads at most what a long and a DWORD can count.
        DWORD want = static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30));
        DWORD got = 0;
        if (!ReadFile(h_, buf, want, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) return 0;
            return Fail(error_, error), -1;
        }
        return static_cast<long>(got);
    }
    bool write(const void* buf, std::size_t n) override {
        const char* p = static_cast<const char*>(buf);
        while (n > 0) {
            DWORD chunk = static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30));
            DWORD done = 0;
            if (!WriteFile(h_, p, chunk, &done, nullptr)) return Fail(error_, GetLastError());
            if (done == 0) return Fail(error_, ERROR_WRITE_FAULT);
            p += done;
            n -= done;
        }
        return true;
    }
    bool seek(std::uint64_t pos) override {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(pos);
        return SetFilePointerEx(h_, to, nullptr, FILE_BEGIN) || Fail(error_, GetLastError());
    }
    // Nothing is buffered in the program: WriteFile has handed every byte
    // to the system already.
    bool flush() override { return true; }
    // A pipe or device has no disk to force anything onto (flushing a pipe
    // would wait for its reader).
    bool sync() override {
        return GetFileType(h_) != FILE_TYPE_DISK || winfs::SyncHandle(h_) || Fail(error_, winfs::LastError());
    }
    FileInfo info() override { return h_ == INVALID_HANDLE_VALUE ? FileInfo{} : InfoOfHandle(h_); }
    bool close() override {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) || Fail(error_, GetLastError());
    }

private:
    HANDLE h_;
    std::string* error_;
};

bool IsAbsolute(const std::string& name) {
    if (name.size() >= 2 && name[1] == ':') return true;  // C:\X, and C:X on that drive
    return !name.empty() && (name[0] == '\\' || name[0] == '/');
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

RealFs::RealFs(std::string root) : root_(std::move(root)) {}

std::string RealFs::path(const std::string& name) const {
    if (IsAbsolute(name) || root_.empty() || root_ == ".") return name;
    char last = root_.back();
    return root_ + (last == '\\' || last == '/' ? "" : "\\") + name;
}

bool RealFs::failed(int err) { return Fail(&error_, static_cast<DWORD>(err)); }

std::unique_ptr<File> RealFs::open(const std::string& name, OpenMode mode) {
    std::wstring p = SystemName(path(name));
    const DWORD share = FILE_SHARE_READ;
    HANDLE h;
    if (mode == OpenMode::Read) {
        h = CreateFileW(p.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    } else if (mode == OpenMode::Stream) {
        // A device or pipe as it is; a pipe without its server end fails
        // at once.
        h = CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        // A file this creates gets the owner-only list from its first byte;
        // an existing file that Write truncates keeps its own list. Create
        // takes the name itself, a link included, so that an existing link
        // is never followed to a file elsewhere.
        winfs::OwnerOnly owner;
        const bool create = mode == OpenMode::Create;
        h = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, share, owner.attributes(),
                        create ? CREATE_NEW : CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | (create ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD a = GetFileAttributesW(p.c_str());
        if (error == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
            return FailIsDirectory(&error_), nullptr;
        return failed(static_cast<int>(error)), nullptr;
    }
    return std::make_unique<WinFile>(h, &error_);
}

bool RealFs::rename(const std::string& from, const std::string& to) {
    return winfs::ReplaceFile(SystemName(path(from)), SystemName(path(to))) || failed(static_cast<int>(winfs::LastError()));
}

// As on other hosts, the file's own read-only flag does not keep it from
// being removed (a backup of a read-only file is read-only too), and a
// directory is never removed; a link to one is.
bool RealFs::remove(const std::string& name) {
    std::wstring p = SystemName(path(name));
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return FailIsDirectory(&error_);
        return RemoveDirectoryW(p.c_str()) || failed(static_cast<int>(GetLastError()));
    }
    if (DeleteFileW(p.c_str())) return true;
    DWORD error = GetLastError();
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(p.c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
        if (DeleteFileW(p.c_str())) return true;
        error = GetLastError();
        SetFileAttributesW(p.c_str(), a);
    }
    return failed(static_cast<int>(error));
}

// The size of the file a name leads to, links followed.
long long RealFs::size(const std::string& name) {
    HANDLE h = CreateFileW(SystemName(path(name)).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed(static_cast<int>(GetLastError())), -1;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info);
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!ok) return failed(static_cast<int>(error)), -1;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FailIsDirectory(&error_), -1;
    return (static_cast<long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

bool RealFs::exists(const std::string& name) {
    return GetFileAttributesW(SystemName(path(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Windows matches names ignoring letter case by itself; what is left is to
// give back the name as the directory spells it, so that a replaced file
// keeps its spelling (setup.fix stays setup.fix).
std::string RealFs::resolve(const std::string& name) {
    // FindFirstFile would take these as wildcards; no file is named so.
    if (name.find_first_of("*?") != std::string::npos) return name;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(SystemName(path(name)).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return name;
    FindClose(h);
    std::size_t cut = name.find_last_of("\\/:");
    std::string dir = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
    return dir + winfs::ByteName(found.cFileName);
}

bool RealFs::link(const std::string& from, const std::string& to) {
    if (winfs::HardLink(SystemName(path(from)), SystemName(path(to)))) return true;
    // File systems without hard links (FAT, exFAT, some network shares) get
    // a copy; across drives, too.
    const DWORD error = winfs::LastError();
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_NOT_SAME_DEVICE ||
        error == ERROR_TOO_MANY_LINKS || error == ERROR_CALL_NOT_IMPLEMENTED)
        return copyFile(from, to);
    return failed(static_cast<int>(error));
}

// FlushFileBuffers needs a handle that may write; nothing is written
// through it.
bool RealFs::syncFile(const std::string& name) {
    HANDLE h = CreateFileW(SystemName(path(name)).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed(static_cast<int>(GetLastError()));
    const bool ok = winfs::SyncHandle(h);
    const DWORD error = GetLastError();
    CloseHandle(h);
    return ok || failed(static_cast<int>(error));
}

// Windows has no call that flushes a directory: a rename is made durable by
// its own write-through (rename above), and a file's new name is written
// with the file's metadata by FlushFileBuffers. Nothing is left to force.
bool RealFs::syncDir(const std::string&) { return true; }

bool RealFs::copyOwnership(const std::string& from, const std::string& to) {
    return winfs::CopySecurity(SystemName(path(from)), SystemName(path(to)), true) ||
           failed(static_cast<int>(winfs::LastError()));
}

FileKind RealFs::kind(const std::string& name) {
    const std::wstring p = SystemName(path(name));
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Only symbolic links and junctions lead elsewhere; other reparse
        // points (deduplicated or cloud files) are files like any other.
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(p.c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
            if (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)
                return FileKind::Symlink;
        }
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    if (a & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
    return FileKind::Regular;
}

// The file a link finally leads to, as the system names it once every link
// on the way is followed: an absolute name. A link that leads nowhere is
// taken as itself.
std::string RealFs::linkTarget(const std::string& name) {
    if (kind(name) != FileKind::Symlink) return name;
    HANDLE h = CreateFileW(SystemName(path(name)).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return name;
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    if (n >= final.size()) {
        final.resize(n);
        n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= final.size()) return name;
    final.resize(n);
    // "\\?\C:\X" is "C:\X", "\\?\UNC\host\share\X" is "\\host\share\X".
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        final = L"\\" + final.substr(7);
    else if (final.rfind(L"\\\\?\\", 0) == 0)
        final = final.substr(4);
    return winfs::ByteName(final);
}

FileInfo RealFs::info(const std::string& name, bool followLinks) {
    HANDLE h = CreateFileW(SystemName(path(name)).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed(static_cast<int>(GetLastError())), FileInfo{};
    FileInfo i = InfoOfHandle(h);
    CloseHandle(h);
    if (!followLinks && kind(name) == FileKind::Symlink) i.kind = FileKind::Symlink;
    return i;
}

// Windows follows a chain of links in one step: the name, and where it leads.
std::vector<std::string> RealFs::linkChain(const std::string& name) {
    std::string target = linkTarget(name);
    if (target == name) return {name};
    return {name, target};
}

FileInfo FileSystem::standardInfo(OpenMode mode) {
    const bool in = mode == OpenMode::Read;
    HANDLE h = GetStdHandle(in ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    if (gClosedAtStart[in ? 0 : 1] || h == nullptr || h == INVALID_HANDLE_VALUE) return {};
    return InfoOfHandle(h);
}

// The files the program opens never become standard handles on Windows:
// what is left is to remember which were missing.
void OpenClosedStandardStreams() {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE}) {
        HANDLE h = GetStdHandle(which);
        if (h == nullptr || h == INVALID_HANDLE_VALUE) gClosedAtStart[which == STD_INPUT_HANDLE ? 0 : 1] = true;
    }
}

namespace {

class WinLock : public Lock {
public:
    ~WinLock() override { run.release(true); }
    winfs::RunLock run;
};

}  // namespace

LockAttempt RealFs::lock(const std::string& name) {
    LockAttempt r;
    auto held = std::make_unique<WinLock>();
    std::string holder;
    if (held->run.acquire(SystemName(path(name)), &holder)) {
        if (held->run.writable()) {
            // Who holds the lock, for the message of another run.
            const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
            HANDLE h = static_cast<HANDLE>(held->run.handle());
            DWORD wrote = 0;
            if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(h))
                WriteFile(h, pid.data(), static_cast<DWORD>(pid.size()), &wrote, nullptr);
        }
        r.lock = std::move(held);
        return r;
    }
    const DWORD error = winfs::LastError();
    if (error == ERROR_FILE_NOT_FOUND) {
        // A directory this process cannot write in, without a lock file: no
        // run can change it.
        r.lock = std::make_unique<WinLock>();
        return r;
    }
    if (error == ERROR_LOCK_VIOLATION) {
        r.busy = true;
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r' || holder.back() == ' '))
            holder.pop_back();
        if (!holder.empty() && holder.find_first_not_of("0123456789") == std::string::npos)
            r.holder = "process " + holder;
    }
    failed(static_cast<int>(error));
    return r;
}

namespace {

// Nothing to hold: see holdFile.
class NoHold : public Lock {};

}  // namespace

// Windows locks a file by opening it without sharing (DOS share modes): an
// open that shares nothing fails while any other program has the file
// open. The run's own handle is closed again at once: Windows replaces no
// file that is open, so a handle kept would stop the run's own rename, and
// a program that opens the file later makes that rename fail, which the
// commit undoes like any other failure.
LockAttempt RealFs::holdFile(const std::string& name) {
    LockAttempt r;
    HANDLE h = CreateFileW(SystemName(path(name)).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        r.lock = std::make_unique<NoHold>();
        return r;
    }
    const DWORD error = GetLastError();
    r.busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    failed(static_cast<int>(error));
    return r;
}

long long RealFs::freeSpace(const std::string& name) {
    std::string p = path(name);
    const std::size_t cut = p.find_last_of("\\/");
    p = cut == std::string::npos ? std::string(".") : p.substr(0, cut + 1);
    ULARGE_INTEGER mine;
    if (!GetDiskFreeSpaceExW(SystemName(p).c_str(), &mine, nullptr, nullptr)) return -1;
    return static_cast<long long>(mine.QuadPart);
}

// An unnamed file in the user's temporary directory: private from its first
// byte and deleted by the system when closed, however the program ends.
std::unique_ptr<File> FileSystem::openTemporary() {
    wchar_t dir[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    if (n == 0 || n > MAX_PATH) return nullptr;
    static std::atomic<unsigned> counter{0};
    winfs::OwnerOnly owner;
    for (int tries = 0; tries < 100; ++tries) {
        const std::wstring name = std::wstring(dir, n) + L"tovanik-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++) + L".tmp";
        HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, owner.attributes(), CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) return std::make_unique<WinFile>(h, nullptr);
        if (GetLastError() != ERROR_FILE_EXISTS) return nullptr;
    }
    return nullptr;
}

// --- The scratch directory -------------------------------------------------

namespace {

// What the console handler removes: fixed storage, filled before the
// handler is set.
constexpr std::size_t kMaxScratch = 64, kMaxPath = MAX_PATH;
wchar_t gScratchDir[kMaxPath];
wchar_t gScratchFiles[kMaxScratch][kMaxPath];
std::size_t gScratchCount = 0;

void RemoveScratch() {
    for (std::size_t i = 0; i < gScratchCount; ++i) DeleteFileW(gScratchFiles[i]);
    if (gScratchDir[0]) RemoveDirectoryW(gScratchDir);
}

// Ctrl+C, Ctrl+Break and a closed console window end the program: its
// scratch files go first, as far as none of them is still open.
BOOL WINAPI OnConsoleEvent(DWORD) {
    RemoveScratch();
    return FALSE;  // the program then ends as it would have
}

bool CopyInto(wchar_t* to, const std::wstring& from) {
    if (from.size() >= kMaxPath) return false;
    from.copy(to, from.size());
    to[from.size()] = L'\0';
    return true;
}

}  // namespace

ScratchDir::ScratchDir(const std::vector<std::string>& names) {
    wchar_t tmp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
    if (n == 0 || n > MAX_PATH || names.size() > kMaxScratch) return;
    static std::atomic<unsigned> counter{0};
    winfs::OwnerOnly owner(true);
    std::wstring dir;
    for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
        dir = std::wstring(tmp, n) + L"tovanik-check-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(counter++);
        if (CreateDirectoryW(dir.c_str(), owner.attributes())) path_ = winfs::ByteName(dir);
        else if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
    if (path_.empty() || gScratchDir[0]) return;  // one scratch directory a run; a nested one is removed as an object only
    if (!CopyInto(gScratchDir, dir)) return;
    gScratchCount = 0;
    for (const std::string& name : names)
        if (CopyInto(gScratchFiles[gScratchCount], dir + L"\\" + WideName(name))) ++gScratchCount;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    const std::wstring dir = WideName(path_);
    if (dir == gScratchDir) {
        SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
        RemoveScratch();
        gScratchDir[0] = L'\0';
        gScratchCount = 0;
    }
    // Whatever else was made in it.
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((dir + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

#endif
