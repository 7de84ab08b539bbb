// libFuzzer target over the MPS reader and the instance data built from its
// model: any bytes must give a model or an error, never a crash, a hang or a
// leak. Input that is not gzip data is compressed first, so the fuzzer works
// on MPS text; gzip input goes in as it is, for the decoder.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/src/mps/instance_data.h"
#include "dataset/src/mps/parser.h"
#include "tests/fuzz/reader_input.h"

namespace {

std::string gzip(const std::uint8_t* data, std::size_t size) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    __builtin_trap();
  std::string out(deflateBound(&z, size) + 64, '\0');
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) __builtin_trap();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvolin;
  const bool is_gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  std::string compressed = is_gzip ? std::string() : gzip(data, size);
  fuzz::MemorySource source(
      is_gzip ? data : reinterpret_cast<const std::uint8_t*>(compressed.data()),
      is_gzip ? size : compressed.size());
  auto model = dataset::read_mps(source);
  if (model.ok()) (void)dataset::build_mps_instance_data(model.value());
  return 0;
}
