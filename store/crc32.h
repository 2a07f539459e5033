// The standard CRC-32 (the reflected polynomial 0xEDB88320, initial value
// and final XOR 0xFFFFFFFF: the checksum zlib and PKZIP compute), used to
// tell whether a Kaldur file changed after an export read it.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues `crc` (0 for the first block) over n bytes: feeding a file in
// blocks gives the CRC-32 of the whole.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t n);

// A file's size and CRC-32, computed a block at a time.
class Crc32Sum {
public:
    void add(const void* data, std::size_t n) {
        crc_ = Crc32(crc_, data, n);
        size_ += n;
    }
    std::uint32_t crc() const { return crc_; }
    std::uint64_t size() const { return size_; }

private:
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
};
