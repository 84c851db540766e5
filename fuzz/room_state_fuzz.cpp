// Fuzzes the state decoder: the first input byte picks whether the rest is a full state, a
// patch on top of a captured full state, or a reflection handshake.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "room_fuzz_seed_state.h"
#include "runtime/room/room_codec.h"
#include "runtime/room/schema_state.h"

namespace {

std::shared_ptr<const zf::SchemaTypes> Types() {
  static const auto types = [] {
    auto t = zf::ReadReflection(zf::fuzz::kHandshake, sizeof zf::fuzz::kHandshake, nullptr);
    return std::make_shared<const zf::SchemaTypes>(t ? *t : zf::SchemaTypes{});
  }();
  return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  std::string error;
  if (mode == 0) {
    zf::SchemaState s(Types());
    zf::StateChanges changes;
    s.Apply(data, size, &changes, &error);
    (void)s.view().size();
  } else if (mode == 1) {
    zf::SchemaState s(Types());
    s.Apply(zf::fuzz::kFullState, sizeof zf::fuzz::kFullState, nullptr, &error);
    s.Watch(~uint64_t{0});
    zf::StateChanges changes;
    s.Apply(data, size, &changes, &error);
    // A second patch must work on whatever the first left behind.
    s.Apply(data, size, &changes, &error);
    zf::StateChanges diff;
    zf::SchemaState fresh(Types());
    zf::SchemaState::Diff(*Types(), fresh.view(), s.view(), ~uint64_t{0}, diff);
  } else {
    auto t = zf::ReadReflection(data, size, &error);
    if (t) {
      zf::SchemaState s(std::make_shared<const zf::SchemaTypes>(*t));
      s.Apply(zf::fuzz::kFullState, sizeof zf::fuzz::kFullState, nullptr, &error);
    }
  }
  return 0;
}
