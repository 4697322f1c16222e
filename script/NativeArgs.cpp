/*
 * Reads the strings and variables that a script passes by address, checking each address against
 * script memory before it is used.
 */
#include "script/NativeArgs.h"

#include "script/MemoryManager.h"
#include "script/Thread.h"

namespace zov::script {

NativeArgs::NativeArgs(std::uint32_t args)
    : args_(args), cells_(static_cast<std::uint8_t*>(FromVmAddr(args))) {}

const char* NativeArgs::StringAt(std::uint32_t address) {
  if (address == 0) return nullptr;
  const char* s = MemoryManager::Heap().ScriptString(address);
  if (s == nullptr) HaltCurrentThread("string outside script memory");
  return s;
}

std::uint32_t NativeArgs::Referenced(int i) const {
  const std::uint32_t address = Word(i);
  // All four bytes must lie in script memory, since the whole word is copied below.
  if (!MemoryManager::Heap().IsScriptRange(address, 4)) {
    HaltCurrentThread("object reference outside script memory");
    return 0;
  }
  std::uint32_t v;
  std::memcpy(&v, FromVmAddr(address), 4);
  return v;
}

}  // namespace zov::script
