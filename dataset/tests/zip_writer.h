// Zip archives written by the tests, with members stored, deflated,
// bzip2-compressed or zstd-compressed (a zstd frame of raw blocks, which
// needs no compressor).
#pragma once

#include <bzlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dataset/tests/fixtures.h"

namespace tarvolin::dataset::testing {

// The enumerator values are the zip compression method codes written into both headers.
enum class ZipMethod : std::uint16_t { Stored = 0, Deflate = 8, Bzip2 = 12, Zstd = 93 };

struct ZipMember {
  std::string name;
  std::string content;
  ZipMethod method = ZipMethod::Stored;
  // When set, the lowest bit of the recorded CRC is flipped, so it no longer matches the content.
  bool corrupt_crc = false;
  // When not zero, the content is this many zero bytes, deflated piece by
  // piece so that a huge member costs the test little memory.
  std::uint32_t zeros = 0;
};

// `count` zero bytes as raw deflate data, and their CRC-32.
inline std::pair<std::string, std::uint32_t> deflated_zeros(std::uint32_t count) {
  // Negative window bits make zlib emit raw deflate with no zlib header, which is the form zip
  // members hold.
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // A single 1 MiB zero buffer serves as input for every piece, so memory stays bounded whatever
  // `count` is.
  const std::string piece(1 << 20, '\0');
  std::string out;
  uLong crc = crc32(0, nullptr, 0);
  char buffer[1 << 16];
  std::uint32_t left = count;
  int flush = Z_NO_FLUSH;
  // The loop runs at least once. With count 0, the first pass feeds 0 bytes with Z_FINISH and so
  // still ends the stream.
  while (flush != Z_FINISH) {
    const auto n = static_cast<uInt>(std::min<std::uint32_t>(left, static_cast<std::uint32_t>(piece.size())));
    left -= n;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), n);
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = n;
    // A completely filled output buffer may leave output pending, so deflate is called again until
    // some room is left.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return {out, static_cast<std::uint32_t>(crc)};
}

// Zip fields are little-endian: put16(out, 0x0800) appends 0x00 then 0x08.
inline void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::string bzip2(const std::string& text) {
  // Room above the input size so that incompressible text still fits. `size` starts at this
  // capacity, and the buffer is then shrunk to the written length.
  std::string out(text.size() + text.size() / 100 + 700, '\0');
  unsigned int size = static_cast<unsigned int>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned int>(text.size()), 9, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2 failed");
  out.resize(size);
  return out;
}

// One frame: magic, a header with a 1 MB window, then raw blocks.
inline std::string zstd_raw(const std::string& text) {
  std::string out;
  put32(out, 0xFD2FB528u);
  out.push_back(0x00);                    // no checksum, no content size
  out.push_back(static_cast<char>(0x50));  // window 2^20
  // Each block header is 3 bytes: the size shifted left by 3, with bit 0 marking the last block
  // and zero type bits for a raw block. For example, a last block of 100 bytes gives (100 << 3) |
  // 1 = 0x321.
  std::size_t at = 0;
  // The do-while emits one empty last block for empty text, so the frame is never left without
  // blocks.
  do {
    const std::size_t n = std::min<std::size_t>(text.size() - at, 65536);
    const bool last = at + n == text.size();
    const std::uint32_t header = (static_cast<std::uint32_t>(n) << 3) | (last ? 1u : 0u);
    out.push_back(static_cast<char>(header & 0xFF));
    out.push_back(static_cast<char>((header >> 8) & 0xFF));
    out.push_back(static_cast<char>((header >> 16) & 0xFF));
    out.append(text, at, n);
    at += n;
  } while (at < text.size());
  return out;
}

// Local headers and data are appended to `out`, while central directory entries collect in
// `central`, which follows the last member's data. Each local header's offset is taken before it
// is written.
inline std::string zip_archive(const std::vector<ZipMember>& members) {
  std::string out, central;
  for (const ZipMember& m : members) {
    std::string data = m.content;
    if (m.method == ZipMethod::Deflate) data = deflated(m.content, -MAX_WBITS);
    if (m.method == ZipMethod::Bzip2) data = bzip2(m.content);
    if (m.method == ZipMethod::Zstd) data = zstd_raw(m.content);
    // The CRC and the uncompressed size always describe the original content, whatever method
    // compresses it.
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.content.data()), static_cast<uInt>(m.content.size())));
    std::uint32_t size = static_cast<std::uint32_t>(m.content.size());
    // A zeros member replaces the content's data, CRC and size, and at 204 forces the Deflate
    // method.
    if (m.zeros != 0) {
      std::tie(data, crc) = deflated_zeros(m.zeros);
      size = m.zeros;
    }
    if (m.corrupt_crc) crc ^= 1;
    const auto offset = static_cast<std::uint32_t>(out.size());
    const ZipMethod method = m.zeros != 0 ? ZipMethod::Deflate : m.method;
    // The version needed to extract is 10 for stored members and 63 for every other method.
    const std::uint16_t version = method == ZipMethod::Stored ? 10 : 63;
    auto common = [&](std::string& s) {
      put16(s, version);
      put16(s, 0x0800);  // UTF-8 names
      put16(s, static_cast<std::uint16_t>(method));
      put16(s, 0);
      put16(s, 0x21);
      put32(s, crc);
      // The compressed size, then the uncompressed size; the extra field length written below is
      // 0.
      put32(s, static_cast<std::uint32_t>(data.size()));
      put32(s, size);
      put16(s, static_cast<std::uint16_t>(m.name.size()));
      put16(s, 0);
    };
    put32(out, 0x04034b50);
    common(out);
    out += m.name;
    out += data;
    put32(central, 0x02014b50);
    put16(central, 0x031E);  // made by: Unix
    common(central);
    // The comment length, disk number and internal attributes are all zero.
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    // The external attributes carry a Unix mode in their high 16 bits: a directory mode for names
    // ending in '/', a regular file mode otherwise.
    put32(central, (m.name.back() == '/' ? 040755u : 0100644u) << 16);
    put32(central, offset);
    central += m.name;
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  // The end of central directory record has zero disk numbers, the entry count twice, and the
  // central directory's size and offset. The fields are 16 and 32 bits wide, with no zip64.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(members.size()));
  put16(out, static_cast<std::uint16_t>(members.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

}  // namespace tarvolin::dataset::testing
