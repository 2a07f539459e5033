#include "sections/databases/shared_keys.h"

#include <cstring>
#include <string>

#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "formats/types.h"

void ExportSystemsCodec::write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const {
    const auto* f = static_cast<const std::uint8_t*>(rec) + d.off;
    const std::size_t n = std::min<std::size_t>(run.stAF_CFG.FEnumSystems, d.size / sizeof(ExportEntry));
    for (std::size_t i = 0; i < n; ++i) {
        ExportEntry e;
        std::memcpy(&e, f + i * sizeof e, sizeof e);
        if (e.Address.Zone != 0) ExportSystemOut(out, key, e);
    }
}

static_assert(alignof(ExportEntry) == 1, "export systems are read in place in the record");

std::string ExportSystemsCodec::read(Run& run, const KeyDef& d, std::string_view value, void* rec,
                                     KeyState& st) const {
    const std::size_t room =
        std::min<std::size_t>(room_ ? room_ : run.stAF_CFG.FEnumSystems, d.size / sizeof(ExportEntry));
    std::size_t& i = st.at(d);
    if (i < room) {
        // The field is an array of packed entries (alignment 1): each is
        // read in place, so that no copy of it is reloaded whole right after
        // the reading stored it in parts.
        ExportEntry& e = reinterpret_cast<ExportEntry*>(static_cast<std::uint8_t*>(rec) + d.off)[i];
        if (!ExportSystemIn(e, value, mask_))
            StoredOtherwise(run, d.key, value, "is not an address and six status letters such as 2:280/1 SR-S--",
                            ExportSystemText(e));
    } else if (i == room) {
        run.warn(std::string(d.key) + ": more than " +
                 (room_ ? std::to_string(room) : "\"Number of systems\" (" + std::to_string(room) + ")") +
                 " export systems in this record; the rest ignored");
    }
    ++i;
    return {};
}

std::string OriginName(const Run& run, unsigned n) {
    if (n == 0) return "Random Origin Line";
    // Numbers are one-based, so n = 1 reads Origin[0].
    if (n <= std::size(run.stAF_CFG.Origin)) return std::string(run.stAF_CFG.Origin[n - 1].view());
    return "Unknown";
}

void CheckedHexCodec::write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const {
    WriteCodec<Codec::Hex>(run, out, d, key, rec);
}

std::string CheckedHexCodec::read(Run& run, const KeyDef& d, std::string_view value, void* rec,
                                  KeyState& st) const {
    if (ReadHexValue(run, d.key, static_cast<std::uint8_t*>(rec) + d.off, d.size, st.at(d), value)) return {};
    const std::string what = std::string(d.key) + ": \"" + std::string(value) + "\" is not a run of hexadecimal digit pairs";
    if (refuse_) return what;
    run.warn(what + "; the rest of the blob stays zero");
    return {};
}
