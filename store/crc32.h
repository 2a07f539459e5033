// The standard CRC-32 (the reflected polynomial 0xEDB88320, initial value
// and final XOR 0xFFFFFFFF: the checksum zlib and PKZIP compute), used to
// tell whether a Kaldur file changed after an export read it.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues `crc` (0 for the first block) over n bytes: feeding a file in
// blocks gives the CRC-32 of the whole.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t n);

// The CRC-32 of two blocks one after the other, from the CRC-32 of each
// and the second one's length: blocks summed apart (on several threads)
// give the sum of the whole.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

// A file's size and CRC-32, computed a block at a time.
class Crc32Sum {
public:
    void add(const void* data, std::size_t n) {
        crc_ = Crc32(crc_, data, n);
        size_ += n;
    }
    // Adds a block summed apart: its CRC-32 and length.
    void addSum(std::uint32_t crc, std::uint64_t n) {
        crc_ = Crc32Combine(crc_, crc, n);
        size_ += n;
    }
    std::uint32_t crc() const { return crc_; }
    std::uint64_t size() const { return size_; }

private:
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
};
