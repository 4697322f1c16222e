#include "script/Natives.h"

#include "script/NativeRegistry.h"
#include "script/Thread.h"

namespace zov::script {

namespace {

constexpr std::uint32_t kDetachIndex = 393;

}  // namespace

bool Call(NativeContext& context, const NativeInfo& row, std::uint32_t args) {
  if (row.cls == 0 && row.index == kDetachIndex) {
    DetachCurrentThread();
    return true;
  }
  // Every other native runs the code its family registered; rows without code answer false.
  NativeFunction function = RegisteredNative(row);
  return function != nullptr && function(context, row, args);
}

}  // namespace zov::script
