/*
 * Packs payloads into fixed-size signed blocks and unpacks them again. Building writes the length
 * and payload into a zeroed block and signs it last, because the digest covers both. Loading goes
 * the other way: read the file, compare the digest, then take the payload out by its stored
 * length.
 */
#include "app/SaveBlock.h"

#include <cstring>

#include "app/SaveStorage.h"

namespace zov::game::app {
namespace {

constexpr std::size_t DigestSize = 20;

bool Digest(SaveStorage& storage, const std::vector<std::uint8_t>& block, std::uint8_t digest[DigestSize]) {
  // Keeps the subtraction below from wrapping; a full block hashes 4096 - 20 = 4076 bytes.
  if (block.size() < DigestSize) return false;
  const std::uint32_t handle = storage.CalculateSignatureBegin();
  if (!storage.CalculateSignatureUpdate(handle, block.data(), static_cast<std::uint32_t>(block.size() - DigestSize))) {
    // Pairs the Begin even after a failed update; the digest it gives is not used.
    storage.CalculateSignatureEnd(handle, digest);
    return false;
  }
  return storage.CalculateSignatureEnd(handle, digest);
}

// Needs at least four bytes, which the caller's size check ensures. Bytes 2C 01 00 00 give 44 +
// 256 = 300.
std::uint32_t StoredLength(const std::vector<std::uint8_t>& block) {
  return static_cast<std::uint32_t>(block[0]) | static_cast<std::uint32_t>(block[1]) << 8 |
         static_cast<std::uint32_t>(block[2]) << 16 | static_cast<std::uint32_t>(block[3]) << 24;
}

}  // namespace

bool BuildSaveBlock(SaveStorage& storage, const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& block) {
  // Clearing first leaves the output empty on failure, but it also means payload and block must be
  // different vectors.
  block.clear();
  if (payload.size() > SaveBlockMaxPayload) return false;
  std::vector<std::uint8_t> built(SaveBlockSize, 0);
  const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) built[i] = static_cast<std::uint8_t>(length >> (8 * i));
  if (!payload.empty()) std::memcpy(built.data() + 4, payload.data(), payload.size());
  if (!SignSaveBlock(storage, built)) return false;
  block = std::move(built);
  return true;
}

// The digest goes to a local buffer first, so a failure leaves the block unchanged.
bool SignSaveBlock(SaveStorage& storage, std::vector<std::uint8_t>& block) {
  std::uint8_t digest[DigestSize];
  if (!Digest(storage, block, digest)) return false;
  std::memcpy(block.data() + block.size() - DigestSize, digest, DigestSize);
  return true;
}

bool VerifySaveBlock(SaveStorage& storage, const std::vector<std::uint8_t>& block) {
  std::uint8_t digest[DigestSize];
  return Digest(storage, block, digest) &&
         std::memcmp(block.data() + block.size() - DigestSize, digest, DigestSize) == 0;
}

bool SaveBlockPayload(const std::vector<std::uint8_t>& block, std::vector<std::uint8_t>& payload) {
  payload.clear();
  if (block.size() != SaveBlockSize) return false;
  const std::uint32_t length = StoredLength(block);
  // The limit is 4096 - 4 - 20 = 4072, so the copy below cannot run into the digest.
  if (length > SaveBlockMaxPayload) return false;
  payload.assign(block.begin() + 4, block.begin() + 4 + length);
  return true;
}

std::int32_t ReadSaveBlock(SaveStorage& storage, const std::string& path, std::vector<std::uint8_t>& out) {
  out.clear();
  const std::uint32_t handle = storage.CreateFile(path, OpenExisting);
  if (handle == InvalidSaveHandle) return SaveBlockNotFound;
  if (storage.GetFileSize(handle) != SaveBlockSize) {
    storage.CloseHandle(handle);
    return SaveBlockWrongSize;
  }
  const bool read = storage.ReadFile(handle, SaveBlockSize, out) && out.size() == SaveBlockSize;
  storage.CloseHandle(handle);
  if (!read) {
    out.clear();
    return SaveBlockReadFailed;
  }
  return SaveBlockRead;
}

SaveBlockLoad LoadSaveBlock(SaveStorage& storage, const std::string& path, std::vector<std::uint8_t>& payload) {
  payload.clear();
  std::vector<std::uint8_t> block;
  switch (ReadSaveBlock(storage, path, block)) {
    case SaveBlockRead: break;
    case SaveBlockNotFound: return SaveBlockLoad::NotFound;
    case SaveBlockWrongSize: return SaveBlockLoad::Damaged;
    default: return SaveBlockLoad::ReadFailed;
  }
  // The digest is compared before the stored length is used, and a failure of either leaves the
  // payload empty.
  if (!VerifySaveBlock(storage, block) || !SaveBlockPayload(block, payload)) return SaveBlockLoad::Damaged;
  return SaveBlockLoad::Loaded;
}

}  // namespace zov::game::app
