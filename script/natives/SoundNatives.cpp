// Sound natives: the script's words go to the level's GameSound almost unchanged. Samples are
// sample handles and playing voices instance ids, both opaque numbers the script keeps;
// unknown ones are the sound layer's to ignore.
#include "audio/GameSound.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/LevelData.h"

namespace zov::script::natives {

namespace {

sound::GameSound* SoundOfLevel(NativeContext& context) {
  game::LevelData* level = context.level;
  return level != nullptr ? level->GetSound() : nullptr;
}

// ZsLoadSound (file name, streamed) -> handle: through the level's sound-load function.
bool ZsLoadSound(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  std::uint32_t handle = 0;
  if (level != nullptr && level->LoadSound) {
    const char* name = args.String(0);
    handle = level->LoadSound(name != nullptr ? name : "", args.Bool(1) ? 1u : 0u);
  }
  args.ReturnWord(handle);
  return true;
}

bool ZsIsPlayingSample(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  sound::GameSound* s = SoundOfLevel(context);
  args.ReturnBool(s != nullptr && s->IsSamplePlaying(args.Word(0)));
  return true;
}

bool ZsIsPlayingSound(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  sound::GameSound* s = SoundOfLevel(context);
  args.ReturnBool(s != nullptr && s->IsPlaying(args.Word(0)));
  return true;
}

// ZsPlaySound and ZsPlaySFX (handle, loop) -> id: a 2D voice among the effects.
bool ZsPlaySound(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  sound::GameSound* s = SoundOfLevel(context);
  args.ReturnWord(s != nullptr ? s->PlaySound(args.Word(0), args.Bool(1)) : 0u);
  return true;
}

bool ZsPlayResume(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (sound::GameSound* s = SoundOfLevel(context)) s->PlayResume(args.Word(0), args.Bool(1));
  return true;
}

// ZsPlay3DSFX (handle, target name, loop) -> id. The voice finds its target by name each
// time it needs it, through a function that holds its own copy of the name.
bool ZsPlay3DSfx(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  sound::GameSound* s = SoundOfLevel(context);
  std::uint32_t voice = 0;
  if (s != nullptr) {
    const char* name = args.String(1);
    voice = s->PlaySoundOnTarget(args.Word(0), name, args.Bool(2), SoundTargetFunction(context, name));
  }
  args.ReturnWord(voice);
  return true;
}

// ZsPlayMusic (handle) -> id: music always loops.
bool ZsPlayMusic(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  sound::GameSound* s = SoundOfLevel(context);
  args.ReturnWord(s != nullptr ? s->PlayMusic(args.Word(0), true) : 0u);
  return true;
}

bool ZsPlaySpeech(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  sound::GameSound* s = SoundOfLevel(context);
  args.ReturnWord(s != nullptr ? s->PlaySpeech(args.Word(0), args.Bool(1)) : 0u);
  return true;
}

bool ZsStopAllSounds(NativeContext& context, const NativeInfo&, std::uint32_t) {
  if (sound::GameSound* s = SoundOfLevel(context)) s->StopAllSounds();
  return true;
}

bool ZsStopSound(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (sound::GameSound* s = SoundOfLevel(context)) s->StopSound(args.Word(0));
  return true;
}

bool ZsStopSampleAll(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (sound::GameSound* s = SoundOfLevel(context)) s->StopSample(args.Word(0));
  return true;
}

// ZsSetVolumeSound to ZsSetMinRadiusSound (id, value).
bool ZsShapeVoice(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  sound::GameSound* s = SoundOfLevel(context);
  if (s == nullptr) return true;
  const std::uint32_t voice = args.Word(0);
  const float value = args.Float(1);
  switch (row.index) {
    case 97: s->SetVolume(voice, value); break;
    case 98: s->SetPitch(voice, value); break;
    case 99: s->SetPan(voice, value); break;
    case 100: s->SetRadius(voice, value); break;
    default: s->SetMinRadius(voice, value); break;
  }
  return true;
}

bool ZsSetReverb(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (sound::GameSound* s = SoundOfLevel(context)) s->SetReverb(args.String(0));
  return true;
}

// ZsStopAllOnTargetable (target name): every voice bound to the name's entry.
bool ZsStopAllOnTargetable(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (sound::GameSound* s = SoundOfLevel(context)) {
    const char* name = args.String(0);
    s->StopAllOnTarget(name, SoundOwnerFunction(context, name));
  }
  return true;
}

constexpr NativeEntry kSoundEntries[] = {
    {0, 85, ZsLoadSound},      {0, 86, ZsIsPlayingSample}, {0, 87, ZsIsPlayingSound},       {0, 88, ZsPlaySound},
    {0, 89, ZsPlayResume},     {0, 90, ZsPlaySound},       {0, 91, ZsPlay3DSfx},            {0, 92, ZsPlayMusic},
    {0, 93, ZsPlaySpeech},     {0, 94, ZsStopAllSounds},   {0, 95, ZsStopSound},            {0, 96, ZsStopSampleAll},
    {0, 97, ZsShapeVoice},     {0, 98, ZsShapeVoice},      {0, 99, ZsShapeVoice},           {0, 100, ZsShapeVoice},
    {0, 101, ZsShapeVoice},    {0, 102, ZsSetReverb},      {0, 103, ZsStopAllOnTargetable},
};

}  // namespace

std::span<const NativeEntry> SoundNatives() { return kSoundEntries; }

}  // namespace zov::script::natives
