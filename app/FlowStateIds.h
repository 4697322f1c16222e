#pragma once
#include <cstdint>

namespace zov::game::app {

// The fixed id of every memory-card flow state (FlowState::stateId). A prompt class made
// for more than one text has one id per text.
enum FlowStateId : std::uint32_t {
  // Boot check.
  kBEntryPoint = 0x2A45D4,
  kBInsufficientSpace = 0x2A45FC,
  kBMaxSaves = 0x2A4580,
  kBExitPoint = 0x2A456C,
  // Extras load.
  kElEntryPoint = 0x2A4670,
  kElLoadFailed = 0x2A4698,
  kElExitPoint = 0x2A4648,
  // Options load.
  kOlEntryPoint = 0x2A4B00,
  kOlLoadOptions = 0x2A4AC4,
  kOlLoadOptionsFailed = 0x2A4B28,
  kOlExitPoint = 0x2A4AB0,
  // Options save.
  kOsEntryPoint = 0x2A4C7C,
  kOsConfirmOptions = 0x2A4CA4,
  kOsIsCardFull = 0x2A4B64,
  kOsSaveOptions = 0x2A4B98,
  kOsMessagePromptFailed = 0x2A4BC0,  // "MEMCARD_054"
  kOsMessagePromptSaved = 0x2A4BAC,   // "MEMCARD_007"
  kOsMessagePromptCardFull = 0x2A4B78,  // "MEMCARD_003"
  kOsExitPoint = 0x2A4BE0,
  // Confirmation.
  kCbEntryPoint = 0x2A4D00,
  kCbConfirmPrompt = 0x2A4D24,
  kCbExitPoint = 0x2A4CDC,
  // In-game save.
  kIsEntryPoint = 0x2A4818,
  kIsIsCardFull = 0x2A477C,
  kIsLoadGames = 0x2A46E0,
  kIsSavegameListPrompt = 0x2A46F4,
  kIsConfirmOverwritePrompt = 0x2A4840,
  kIsSaving = 0x2A4748,
  kIsMessagePromptFailed = 0x2A4734,  // "MEMCARD_006", "MEMCARD_055"
  kIsMessagePromptSaved = 0x2A4708,   // "MEMCARD_007"
  kIsExitPoint = 0x2A46CC,
  // Load.
  kLEntryPoint = 0x2A4A4C,
  kLLoadGames = 0x2A48E0,
  kLSavegameListPrompt = 0x2A48F4,
  kLNoGamesFoundPrompt = 0x2A493C,
  kLLoadConfirmPrompt = 0x2A4A74,
  kLLoad = 0x2A4908,
  kLCorruptLoadFailedPrompt = 0x2A491C,
  kLDeleteFailedPrompt = 0x2A495C,
  kLExitPoint = 0x2A48A4,
  kFlExitPoint = 0x2A48B8,
  kIlExitPoint = 0x2A48CC,
};

}  // namespace zov::game::app
