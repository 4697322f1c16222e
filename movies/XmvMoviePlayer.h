#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "movies/MovieInterfaces.h"
#include "movies/MoviePlayer.h"
#include "movies/MovieSubtitles.h"
#include "scene/NiPointer.h"

namespace xmv {
class XmvDecoder;
}
namespace zov::ni {
class NiCamera;
class NiScreenPolygon;
class NiSourceTexture;
}  // namespace zov::ni
namespace zov::render::xd3d {
class XD3DResource;
}

namespace zov::game::app {

class App;

// Plays one XMV movie full screen: feeds the decoder from two packet buffers, picks the audio
// track by language, decodes each due frame straight into a YUY2 texture of the emulated
// device and draws it with a screen polygon through its own camera.
class XmvMoviePlayer : public MoviePlayer {
 public:
  XmvMoviePlayer(App* app, MovieService* service);
  ~XmvMoviePlayer() override;

  bool AcquireDevice() override;
  bool Open(const char* name) override;
  void Update() override;
  void Close();

  // By the text database's language: english 0, german 1, french 2, spanish 3, italian 4.
  int SelectAudioTrack() const;
  // The movie stream's volume in hundredths of a decibel for a category gain.
  static std::int32_t MovieVolume(float gain);
  // The game sound's gain of category 0, where movies play.
  float CategoryGain() const;

  const MovieSubtitles* Subtitles() const { return subtitles_.get(); }
  xmv::XmvDecoder* Decoder() const { return decoder_.get(); }
  render::xd3d::XD3DResource* DeviceTexture() const { return deviceTexture_; }

 private:
  int GetBuffer(std::uint8_t** data, std::uint32_t* size);
  int RequestRead(std::uint64_t offset, std::uint32_t size);
  void ClearToBlack();
  void Draw();
  // Gives back what the open movie holds: the device texture, the decoder (its sound
  // streams stopped first), the file, the buffers and the subtitles.
  void ReleaseMovie();

  App* app_;
  MovieService* service_;
  render::xd3d::XD3DDevice* device_ = nullptr;
  ni::NiPointer<ni::NiSourceTexture> texture_;
  ni::NiPointer<ni::NiCamera> camera_;
  ni::NiPointer<ni::NiScreenPolygon> polygon_;
  std::unique_ptr<MovieFile> file_;
  render::xd3d::XD3DResource* deviceTexture_ = nullptr;
  std::unique_ptr<xmv::XmvDecoder> decoder_;
  std::uint32_t width_ = 0, height_ = 0, trackCount_ = 0;
  std::vector<std::uint8_t> buffers_[2];
  std::uint32_t lengths_[2] = {};
  int filled_ = -1, free_ = -1, handed_ = -1;
  bool noFrameYet_ = true;
  std::unique_ptr<MovieSubtitles> subtitles_;
};

}  // namespace zov::game::app
