/*
 * Records the size and CRC-32 of each Kaldur file an export reads, and reads those records back on
 * import. Both directions meet in run.exported: the export fills it while writing the lines, the
 * import from the information block, and ExportedLineOf looks files up there by name. The written
 * form and the parser have to change together, since the parser accepts nothing looser than what
 * is written.
 */
#include "app/fingerprint.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/fs.h"
#include "sections/registry.h"
#include "store/changed.h"
#include "text/line_reader.h"
#include "text/text_out.h"

namespace {

constexpr std::string_view kExported = "Exported ";

}  // namespace

std::vector<std::string> ExportedFileNames(std::int32_t mask) {
    // The setup file comes first whatever the mask: with only the bit of FAREAS set, the list is
    // SETUP.FIX, FAREAS.FIX, FAREAS.IDX.
    std::vector<std::string> names{"SETUP.FIX"};
    for (const DatabaseEntry* d : Databases())
        if ((mask >> d->bit) & 1) {
            names.push_back(std::string(d->base) + ".FIX");
            names.push_back(std::string(d->base) + ".IDX");
        }
    return names;
}

std::string ExportedLine(const ExportedFile& f) {
    char tail[64];
    // Zero padding matters, because the parser wants exactly eight digits: 0x1A2B becomes
    // 00001A2B.
    std::snprintf(tail, sizeof tail, "=%llu bytes, CRC-32 %08X", static_cast<unsigned long long>(f.size),
                  static_cast<unsigned>(f.crc));
    return std::string(kExported) + f.name + tail;
}

bool ParseExportedLine(std::string_view key, std::string_view value, ExportedFile& f) {
    if (key.size() <= kExported.size() || key.substr(0, kExported.size()) != kExported) return false;
    f.name.assign(key.substr(kExported.size()));
    // Lookups compare names exactly and in capitals, so a hand-edited name is raised first.
    for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "17884 bytes, CRC-32 1A2B3C4D", exactly.
    const char* p = value.data();
    const char* end = p + value.size();
    auto [q, ec] = std::from_chars(p, end, f.size);
    if (ec != std::errc() || q == p) return false;
    constexpr std::string_view kMid = " bytes, CRC-32 ";
    // The length is tested first, which keeps the view of the middle part inside the value.
    if (static_cast<std::size_t>(end - q) != kMid.size() + 8 || std::string_view(q, kMid.size()) != kMid) return false;
    q += kMid.size();
    for (const char* h = q; h < end; ++h)
        if (!std::isxdigit(static_cast<unsigned char>(*h))) return false;
    auto [r, ec2] = std::from_chars(q, end, f.crc, 16);
    return ec2 == std::errc() && r == end;
}

void WriteExportedLines(Run& run, std::int32_t mask) {
    TextOut& out = *run.fpOutput;
    for (const std::string& name : ExportedFileNames(mask)) {
        // Tells a file that is absent, which is passed over silently, from one that is there but
        // cannot be read.
        bool unreadable = false;
        const auto f = Fingerprint(run.fs, run.kaldurFile(name), name, &unreadable);
        if (f) {
            out.line(ExportedLine(*f));
            run.exported.push_back(*f);
        }
        else if (unreadable)
            run.error("cannot read " + name + run.reason() +
                     " to note its size and CRC-32; an import of this text will not see changes made to it");
    }
}

void ReadInformationBlock(Run& run) {
    LineReader& in = *run.fpInput;
    run.section = "KALDUR.INI INFO";
    run.concerns.clear();
    for (; !in.atTitle() && !in.atEnd(); in.GetLine()) {
        if (in.szKey.size() < kExported.size() || !equalsNoCase(in.szKey.substr(0, kExported.size()), kExported))
            continue;
        run.exportedLines = true;
        ExportedFile f;
        if (ParseExportedLine(in.szKey, in.szOption, f) && ExportedLineOf(run, f.name) == nullptr)
            run.exported.push_back(f);
        else
            run.warn("an \"Exported\" line of another form, or given twice; not read");
    }
    run.section.clear();
}

const ExportedFile* ExportedLineOf(const Run& run, std::string_view name) {
    for (const ExportedFile& f : run.exported)
        if (f.name == name) return &f;
    // A found pointer points into the vector and does not survive a later push_back.
    return nullptr;
}
