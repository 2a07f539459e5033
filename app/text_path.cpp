#include "app/text_path.h"

#include <ostream>
#include <set>
#include <vector>

#include "context/run.h"
#include "sections/registry.h"
#include "store/commit.h"

namespace {

// The directory that holds the file `name` ("." for a bare name).
std::string DirOf(const std::string& name) {
    const std::size_t slash = name.find_last_of(kHostDosPaths ? "/\\" : "/");
    if (slash == std::string::npos)
        return kHostDosPaths && name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : ".";
    if (slash == 0 || (kHostDosPaths && slash == 2 && name[1] == ':')) return name.substr(0, slash + 1);
    return name.substr(0, slash);
}

bool Exporting(const Run& run) { return (run.mode & kModeExport) != 0; }

int Refuse(Run& run, const std::string& why) {
    run.err << "tovanik: the text " << run.FileNameString << " " << why << "; nothing done\n";
    return kExitNoMode;
}

// The Kaldur file (in any letter case) or file of the program's own that
// is the very object `object`, empty when none is.
std::string KaldurFileThatIs(Run& run, const FileInfo& object) {
    if (object.kind == FileKind::Missing) return {};
    std::vector<std::string> names;
    for (const std::string& upper : KaldurFileNames(DatabaseCommitRules()))
        names.push_back(run.kaldurDir.empty() ? upper : run.kaldurDir + "/" + upper);
    // Found in any letter case, the directory listed once for them all.
    for (const std::string& name : run.fs.resolveAll(names)) {
        const FileInfo f = run.fs.info(name, true);
        if (f.kind != FileKind::Missing && f.id == object.id) return name;
    }
    return {};
}

// The first link on the way to the text that the system's rule for shared
// directories would not follow: one in a directory anyone may write in,
// with the sticky bit, owned neither by the directory's owner nor by the
// user running the program; said as the message names it. Empty when there
// is none.
std::string PlantedLink(Run& run, const std::vector<std::string>& chain) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const FileInfo dir = run.fs.info(DirOf(chain[i]), true);
        if (!dir.stickyShared) continue;
        const FileInfo link = run.fs.info(chain[i], false);
        if (link.kind == FileKind::Symlink && !link.ownedByProcess && link.owner != dir.owner)
            return chain[i] + ", a link made by user " + std::to_string(link.owner) +
                   ", who is neither the owner of its directory (which anyone may write in) nor the user "
                   "running tovanik";
    }
    return {};
}

}  // namespace

int CheckTextName(const Run& run) {
    const std::string& name = run.FileNameString;
    if (name.empty()) {
        run.err << "tovanik: the text's name is empty (\"\"); give the text file's name first\n";
        return kExitNoMode;
    }
    if (name != "-" && IsKaldurFileName(name, DatabaseCommitRules())) {
        run.err << "tovanik: the text cannot be named " << name << ", the name of one of Kaldur's files\n";
        return kExitNoMode;
    }
    return 0;
}

int JudgeText(Run& run, TextPlace& place) {
    const std::string& name = run.FileNameString;
    FileSystem& fs = run.fs;
    if (name == "-") {
        place.how = TextPlace::How::Standard;
        place.object = fs.standardInfo(Exporting(run) ? OpenMode::Write : OpenMode::Read);
        if (place.object.kind == FileKind::Missing) {
            run.err << (Exporting(run) ? "tovanik: cannot write the text to -: standard output"
                                       : "tovanik: cannot read the text from -: standard input")
                    << " was closed when tovanik started\n";
            return Exporting(run) ? kExitCannotCreate : kExitCannotOpen;
        }
    } else {
        const std::vector<std::string> chain = fs.linkChain(name);
        place.target = chain.back();
        place.object = fs.info(name, true);
        if (Exporting(run)) {
            if (std::string planted = PlantedLink(run, chain); !planted.empty())
                return Refuse(run, "leads through " + planted + "; not followed");
            switch (place.object.kind) {
            case FileKind::Directory:
                run.err << "tovanik: cannot create " << name << ": it is a directory\n";
                return kExitCannotCreate;
            case FileKind::Other: place.how = TextPlace::How::Stream; break;
            case FileKind::Regular:
                // A link the system makes itself (/dev/stdout) may name no
                // path that reaches the file.
                if (fs.info(place.target, true).id != place.object.id) {
                    run.err << "tovanik: cannot tell which file " << name << " leads to; nothing written\n";
                    return kExitCannotCreate;
                }
                place.how = TextPlace::How::File;
                break;
            default: place.how = TextPlace::How::File; break;
            }
        }
        if (IsKaldurFileName(place.target, DatabaseCommitRules())) {
            const FileInfo dir = fs.info(DirOf(place.target), true);
            const FileInfo kaldur = fs.info(run.kaldurDir.empty() ? std::string(".") : run.kaldurDir, true);
            if (dir.kind == FileKind::Directory && dir.id == kaldur.id)
                return Refuse(run, "leads to " + place.target +
                                       ", the name of one of Kaldur's files in the Kaldur directory");
        }
    }
    if (std::string same = KaldurFileThatIs(run, place.object); !same.empty())
        return Refuse(run, "is " + same + ", a file of the Kaldur directory");
    if (Exporting(run) && place.object.kind != FileKind::Missing) {
        const FileInfo out = fs.standardInfo(OpenMode::Write);
        place.onStandardOutput = out.kind != FileKind::Missing && out.id == place.object.id;
    }
    return 0;
}

int RefuseTextAt(Run& run, const TextPlace& place, const std::string& name) {
    const FileInfo f = run.fs.info(name, true);
    if (place.object.kind == FileKind::Missing || f.kind == FileKind::Missing || f.id != place.object.id) return 0;
    return Refuse(run, "is " + name + ", the BBS's list of file areas");
}
