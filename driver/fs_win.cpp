// The host file system behind the FileSystem interface on Windows, through
// the Windows API with wide-character names.
//
// Files are written straight through WriteFile, without the writer thread
// of the other hosts: WriteFile copies into the system's cache and returns,
// and its lazy writer does the disk work. Every file is opened so that others may read it while the run holds
// it, and nobody else may write, rename or delete it: Kaldur can read its
// configuration during a run but never sees a file change under it. A file
// that another program holds open without sharing cannot be replaced; the
// call fails with the system's reason (LastErrorText).
#if defined(_WIN32)

#include "driver/fs_win.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "driver/cp437.h"
#include "driver/fs.h"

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
// hold passwords is private from its first byte.
class OwnerOnly {
public:
    OwnerOnly() {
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
        ok = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
             AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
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
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    return Failed(false);
}

bool HardLink(const std::wstring& existing, const std::wstring& link) {
    if (CreateHardLinkW(link.c_str(), existing.c_str(), nullptr)) return true;
    return Failed(false);
}

bool SyncHandle(void* handle) {
    if (FlushFileBuffers(static_cast<HANDLE>(handle))) return true;
    return Failed(false);
}

bool CopySecurity(const std::wstring& from, const std::wstring& to, bool owner) {
    // The descriptor travels whole, with its control bits: a list that
    // inherits nothing from the directory stays so.
    auto copy = [&](SECURITY_INFORMATION what) {
        DWORD n = 0;
        GetFileSecurityW(from.c_str(), what, nullptr, 0, &n);
        std::vector<unsigned char> sd(n);
        if (n == 0 || !GetFileSecurityW(from.c_str(), what, sd.data(), n, &n)) return Failed(false);
        if (!SetFileSecurityW(to.c_str(), what, sd.data())) return Failed(false);
        return true;
    };
    bool ok = copy(DACL_SECURITY_INFORMATION);
    if (owner) ok = copy(OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION) && ok;
    DWORD fromAttr = GetFileAttributesW(from.c_str()), toAttr = GetFileAttributesW(to.c_str());
    if (fromAttr != INVALID_FILE_ATTRIBUTES && toAttr != INVALID_FILE_ATTRIBUTES &&
        (fromAttr & FILE_ATTRIBUTE_READONLY) != (toAttr & FILE_ATTRIBUTE_READONLY)) {
        DWORD attr = (toAttr & ~FILE_ATTRIBUTE_READONLY) | (fromAttr & FILE_ATTRIBUTE_READONLY);
        if (!SetFileAttributesW(to.c_str(), attr)) ok = Failed(false);
    }
    return ok;
}

bool RunLock::acquire(const std::wstring& path) {
    release();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           OwnerOnly().attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failed(false);
    // The locked range lies far beyond any data, so that reading the file
    // is never refused.
    OVERLAPPED at{};
    at.OffsetHigh = 0x40000000;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        Failed(false);
        CloseHandle(h);
        return false;
    }
    handle_ = h;
    return true;
}

void RunLock::release() {
    if (!handle_) return;
    CloseHandle(static_cast<HANDLE>(handle_));  // closing the handle drops its locks
    handle_ = nullptr;
}

}  // namespace winfs

namespace {

using winfs::Failed;
using winfs::WideName;

class WinFile : public File {
public:
    explicit WinFile(HANDLE h) : h_(h) {}
    ~WinFile() override {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    long read(void* buf, std::size_t n) override {
        // One call reads at most what a long and a DWORD can count.
        DWORD want = static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30));
        DWORD got = 0;
        if (!ReadFile(h_, buf, want, &got, nullptr)) {
            if (GetLastError() == ERROR_HANDLE_EOF) return 0;
            return Failed(-1L);
        }
        return static_cast<long>(got);
    }
    bool write(const void* buf, std::size_t n) override {
        const char* p = static_cast<const char*>(buf);
        while (n > 0) {
            DWORD chunk = static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30));
            DWORD done = 0;
            if (!WriteFile(h_, p, chunk, &done, nullptr)) return Failed(false);
            if (done == 0) {
                winfs::tLastError = ERROR_WRITE_FAULT;
                return false;
            }
            p += done;
            n -= done;
        }
        return true;
    }
    bool seek(std::uint64_t pos) override {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(pos);
        if (SetFilePointerEx(h_, to, nullptr, FILE_BEGIN)) return true;
        return Failed(false);
    }
    // Nothing is buffered in the program: WriteFile has handed every byte
    // to the system already.
    bool flush() override { return true; }
    bool close() override {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        if (CloseHandle(h)) return true;
        return Failed(false);
    }

private:
    HANDLE h_;
};

bool IsAbsolute(const std::string& name) {
    if (name.size() >= 2 && name[1] == ':') return true;  // C:\X, and C:X on that drive
    return !name.empty() && (name[0] == '\\' || name[0] == '/');
}

// The file's attributes, or INVALID_FILE_ATTRIBUTES (the reason recorded).
DWORD Attributes(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a == INVALID_FILE_ATTRIBUTES ? Failed(a) : a;
}

}  // namespace

RealFs::RealFs(std::string root) : root_(std::move(root)) {}

std::string RealFs::path(const std::string& name) const {
    if (IsAbsolute(name) || root_.empty() || root_ == ".") return name;
    char last = root_.back();
    return root_ + (last == '\\' || last == '/' ? "" : "\\") + name;
}

std::unique_ptr<File> RealFs::open(const std::string& name, OpenMode mode) {
    std::wstring p = WideName(path(name));
    const DWORD share = FILE_SHARE_READ;
    HANDLE h;
    if (mode == OpenMode::Read) {
        h = CreateFileW(p.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    } else {
        // An existing file keeps its own access control list; a new private
        // one gets the owner-only list from its creation on.
        winfs::OwnerOnly owner;
        SECURITY_ATTRIBUTES* sa = mode == OpenMode::WritePrivate ? owner.attributes() : nullptr;
        h = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, share, sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return Failed(std::unique_ptr<File>());
    return std::make_unique<WinFile>(h);
}

bool RealFs::rename(const std::string& from, const std::string& to) {
    return winfs::ReplaceFile(WideName(path(from)), WideName(path(to)));
}

// As on other hosts, the file's own read-only flag does not keep it from
// being removed (a backup of a read-only file is read-only too); an empty
// directory is removed as well.
bool RealFs::remove(const std::string& name) {
    std::wstring p = WideName(path(name));
    if (DeleteFileW(p.c_str())) return true;
    DWORD error = GetLastError();
    DWORD a = GetFileAttributesW(p.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
        if (RemoveDirectoryW(p.c_str())) return true;
        return Failed(false);
    }
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(p.c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
        if (DeleteFileW(p.c_str())) return true;
        error = GetLastError();
        SetFileAttributesW(p.c_str(), a);
    }
    winfs::tLastError = error;
    return false;
}

long long RealFs::size(const std::string& name) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(WideName(path(name)).c_str(), GetFileExInfoStandard, &d)) return Failed(-1LL);
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    return (static_cast<long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

bool RealFs::exists(const std::string& name) {
    return Attributes(WideName(path(name))) != INVALID_FILE_ATTRIBUTES;
}

// Windows matches names ignoring letter case by itself; what is left is to
// give back the name as the directory spells it, so that a replaced file
// keeps its spelling (setup.fix stays setup.fix).
std::string RealFs::resolve(const std::string& name) {
    // FindFirstFile would take these as wildcards; no file is named so.
    if (name.find_first_of("*?") != std::string::npos) return name;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(WideName(path(name)).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return name;
    FindClose(h);
    std::size_t cut = name.find_last_of("\\/:");
    std::string dir = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
    return dir + winfs::ByteName(found.cFileName);
}

void RealFs::copyPermissions(const std::string& from, const std::string& to) {
    winfs::CopySecurity(WideName(path(from)), WideName(path(to)), false);
}

#endif
