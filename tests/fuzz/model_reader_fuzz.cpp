// libFuzzer target over the model schema's decoder and the model reader: any
// bytes must give a model value or an error, never a crash, a hang or a leak.
// A value read is written again and the bytes read once more, which must not
// crash either (a rewritten table may be refused: it can be smaller than the
// one read, and with it the reader's budget).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protobuf/model_protobuf.h"
#include "util/depth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvolin::protobuf;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto model = model_from_protobuf(bytes);
  if (!model.ok()) return 0;
  try {
    auto again = model_to_protobuf(model.value());
    if (again.ok()) (void)model_from_protobuf(again.value());
  } catch (const tarvolin::DepthLimitError&) {
    // Too deep to write is a refusal, as it is for any other walk.
  }
  return 0;
}
