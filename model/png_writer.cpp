/*
 * Encodes a raster image as a PNG stream: the signature, then the IHDR, IDAT and IEND chunks in
 * that order. WritePng gathers all rows in memory, compresses them in one call and sends them as a
 * single IDAT chunk, while WriteChunk frames each chunk with its length and checksum. Write errors
 * are not checked one by one but read from the stream's state at the end.
 */
#include "png_writer.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace torvella {

namespace {

void PutU32(std::vector<unsigned char>& v, std::uint32_t x) {
  // Most significant byte first, whatever the machine's own order: 300 becomes 0, 0, 1, 44.
  for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<unsigned char>(x >> shift));
}

void WriteChunk(std::ostream& out, const char* type, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> head;
  PutU32(head, static_cast<std::uint32_t>(data.size()));
  out.write(reinterpret_cast<const char*>(head.data()), 4);
  out.write(type, 4);
  if (!data.empty()) out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // The checksum covers the type and the data but not the length.
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  // A null buffer would make zlib return its start value instead.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  std::vector<unsigned char> tail;
  PutU32(tail, static_cast<std::uint32_t>(crc));
  out.write(reinterpret_cast<const char*>(tail.data()), 4);
}

}  // namespace

bool WritePng(const TRasterImage& image, std::ostream& out) {
  const int w = image.Width(), h = image.Height();
  // The signature holds line-end bytes, so the stream must be in binary mode.
  static constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.write(reinterpret_cast<const char*>(kSignature.data()), kSignature.size());

  std::vector<unsigned char> header;
  PutU32(header, static_cast<std::uint32_t>(w));
  PutU32(header, static_cast<std::uint32_t>(h));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  WriteChunk(out, "IHDR", header);

  std::vector<unsigned char> raw;
  // One filter byte per row and three bytes per pixel: 2 x 2 pixels take 2 * (1 + 6) = 14 bytes.
  raw.reserve(static_cast<std::size_t>(h) * (1 + 3 * static_cast<std::size_t>(w)));
  for (int y = 0; y < h; ++y) {
    // Filter type 0: the row's bytes follow unfiltered.
    raw.push_back(0);
    const std::uint32_t* row = image.Row(y);
    for (int x = 0; x < w; ++x) {
      // Red sits in bits 16 to 23, green and blue below it; the top byte is dropped.
      raw.push_back(static_cast<unsigned char>(row[x] >> 16));
      raw.push_back(static_cast<unsigned char>(row[x] >> 8));
      raw.push_back(static_cast<unsigned char>(row[x]));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
  // compress2 has replaced the upper bound in packedSize with the length it really wrote.
  packed.resize(packedSize);
  WriteChunk(out, "IDAT", packed);
  WriteChunk(out, "IEND", {});
  // Flushing first lets a failure to pass on buffered bytes show in the result.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace torvella
