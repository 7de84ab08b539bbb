// libFuzzer target over the QPLIB reader and the instance data built from
// its record: any bytes must give an instance or an error, never a crash, a
// hang or a leak.
#include <cstddef>
#include <cstdint>

#include "dataset/src/qplib_format/instance_data.h"
#include "dataset/src/qplib_format/parser.h"
#include "tests/fuzz/reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvolin;
  fuzz::MemorySource source(data, size);
  auto instance = dataset::parse_qplib(source);
  if (!instance.ok()) return 0;
  dataset::apply_infinity(instance.value());
  (void)dataset::build_qplib_instance_data(instance.value());
  return 0;
}
