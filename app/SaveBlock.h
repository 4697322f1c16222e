#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zov::game::app {

class SaveStorage;

// Every file the game keeps on the memory card is one 4096-byte block: the payload length
// (u32, little-endian), the payload, zero bytes, and in the last 20 bytes the SHA-1 of all
// the bytes before it. The digest is taken through the storage's signature operations.
inline constexpr std::size_t SaveBlockSize = 4096;
inline constexpr std::size_t SaveBlockMaxPayload = 4072;
inline constexpr std::size_t SaveBlockSignedSize = 4076;

// ReadSaveBlock's results, which the memory-card flows tell apart.
inline constexpr std::int32_t SaveBlockWrongSize = 0;
inline constexpr std::int32_t SaveBlockReadFailed = 1;
inline constexpr std::int32_t SaveBlockNotFound = 2;
inline constexpr std::int32_t SaveBlockRead = 3;

enum class SaveBlockLoad { Loaded, NotFound, ReadFailed, Damaged };

// A signed block holding `payload`; false for a payload over 4072 bytes or a failed digest.
bool BuildSaveBlock(SaveStorage& storage, const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& block);
// Writes the digest of all bytes but the last 20 into the last 20.
bool SignSaveBlock(SaveStorage& storage, std::vector<std::uint8_t>& block);
// True when the last 20 bytes are the digest of the bytes before them.
bool VerifySaveBlock(SaveStorage& storage, const std::vector<std::uint8_t>& block);
// The payload of a 4096-byte block. False when the stored length runs past the payload
// area, which only a damaged or forged file holds.
bool SaveBlockPayload(const std::vector<std::uint8_t>& block, std::vector<std::uint8_t>& payload);

// Reads the whole file at a save path: SaveBlockRead with exactly 4096 bytes, or one of the
// other results with `out` empty.
std::int32_t ReadSaveBlock(SaveStorage& storage, const std::string& path, std::vector<std::uint8_t>& out);
// Reads, checks the size, the digest and the length, and gives the payload of a sound block.
SaveBlockLoad LoadSaveBlock(SaveStorage& storage, const std::string& path, std::vector<std::uint8_t>& payload);

}  // namespace zov::game::app
