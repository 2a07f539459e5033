// The host file system behind the FileSystem interface.
#include "driver/fs.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

class StdFile : public File {
public:
    explicit StdFile(std::FILE* f) : f_(f) {}
    ~StdFile() override {
        if (f_) std::fclose(f_);
    }
    long read(void* buf, std::size_t n) override {
        std::size_t got = std::fread(buf, 1, n, f_);
        if (got < n && std::ferror(f_)) return -1;
        return static_cast<long>(got);
    }
    bool write(const void* buf, std::size_t n) override {
        return std::fwrite(buf, 1, n, f_) == n;
    }
    bool seek(std::uint64_t pos) override {
        std::clearerr(f_);
#if defined(_WIN32)
        return _fseeki64(f_, static_cast<long long>(pos), SEEK_SET) == 0;
#else
        return fseeko(f_, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
    }
    bool flush() override { return std::fflush(f_) == 0; }
    bool close() override {
        std::FILE* f = f_;
        f_ = nullptr;
        return std::fclose(f) == 0;
    }

private:
    std::FILE* f_;
};

}  // namespace

RealFs::RealFs(std::string root) : root_(std::move(root)) {}

std::string RealFs::path(const std::string& name) const {
    fs::path p(name);
    if (p.is_absolute() || root_.empty() || root_ == ".") return name;
    return (fs::path(root_) / p).string();
}

std::unique_ptr<File> RealFs::open(const std::string& name, OpenMode mode) {
    std::string p = path(name);
    bool created = false;
    if (mode == OpenMode::WritePrivate) {
        std::error_code ec;
        created = !fs::exists(p, ec);
    }
    std::FILE* f = std::fopen(p.c_str(), mode == OpenMode::Read ? "rb" : "wb");
    if (!f) return nullptr;
    // Every reader and writer of a run moves whole chunks through its own
    // buffer: a stdio buffer in between would only copy each byte once more
    // and split a large write in two.
    std::setvbuf(f, nullptr, _IONBF, 0);
    if (created) {
        // The text carries passwords: a new one is for its owner's eyes only.
        std::error_code ec;
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    }
    return std::make_unique<StdFile>(f);
}

bool RealFs::rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(path(from), path(to), ec);
    return !ec;
}

bool RealFs::remove(const std::string& name) {
    std::error_code ec;
    return fs::remove(path(name), ec) && !ec;
}

long long RealFs::size(const std::string& name) {
    std::error_code ec;
    auto n = fs::file_size(path(name), ec);
    return ec ? -1 : static_cast<long long>(n);
}

bool RealFs::exists(const std::string& name) {
    std::error_code ec;
    return fs::exists(path(name), ec);
}

std::string RealFs::resolve(const std::string& name) {
    std::error_code ec;
    if (fs::exists(path(name), ec)) return name;
    fs::path p(name);
    fs::path dir = p.parent_path();
    std::string want = p.filename().string();
    auto same = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    fs::directory_iterator it(path(dir.empty() ? std::string(".") : dir.string()), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string have = it->path().filename().string();
        if (same(have, want)) return dir.empty() ? have : (dir / have).string();
    }
    return name;
}

void RealFs::copyPermissions(const std::string& from, const std::string& to) {
    std::error_code ec;
    auto st = fs::status(path(from), ec);
    if (ec) return;
    fs::permissions(path(to), st.permissions(), fs::perm_options::replace, ec);
}
