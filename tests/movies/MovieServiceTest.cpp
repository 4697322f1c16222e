/*
 * Checks how the movie service gets its codec section, clock, sound streams and files. The section
 * tests build an executable image, damage one field at a time and expect an empty result. The
 * sound tests hand the service a backend that logs each stream call, then compare the whole log,
 * so the order of calls counts too. Time is tested first as plain arithmetic on counter values and
 * then through a clock that the test moves by hand. The last test writes a small game copy to a
 * temporary directory and reads a movie from it through the service.
 */
#include "movies/MovieService.h"

#include <gtest/gtest.h>

#include <SDL3/SDL_timer.h>

#include <cstring>

#include "audio/sound/SoundBackend.h"
#include "tests/audio/sound/RecordingBackend.h"
#include "gamedata/GameSource.h"
#include "movies/BackendStream.h"
#include "movies/ExtractCodecSection.h"
#include "tests/fixtures/ArchiveBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/fixtures/XmvCodecSection.h"

namespace zov::platform {
namespace {

using fixtures::XbeBuilder;
using fixtures::XmvCodecSection;

// The file offset of the section header whose virtual address is `address`.
std::size_t SectionHeader(const std::vector<std::uint8_t>& xbe, std::uint32_t address) {
  // Headers are 56 bytes each with the virtual address at offset 4. The scan runs to the end of
  // the file without using the section count, and 0 means not found, since the file's own header
  // lies there.
  for (std::size_t at = XbeBuilder::kSectionHeadersOffset; at + 56 <= xbe.size(); at += 56) {
    std::uint32_t value;
    std::memcpy(&value, xbe.data() + at + 4, 4);
    if (value == address) return at;
  }
  return 0;
}

TEST(ExtractCodecSectionTest, CopiesTheSectionOrLeavesItEmpty) {
  const XmvCodecSection codec;
  XbeBuilder builder;
  builder.PlaceU32(0x20000, 1);
  codec.AddTo(builder);
  const std::vector<std::uint8_t> xbe = builder.Build();
  // Filled beforehand to show that the old contents are replaced and not appended to.
  std::vector<std::uint8_t> section = {1, 2, 3};
  ASSERT_TRUE(ExtractCodecSection(section, xbe));
  ASSERT_EQ(section.size(), 0x27BACu);
  EXPECT_TRUE(std::equal(codec.Raw().begin(), codec.Raw().end(), section.begin()));
  // The last 0x40 bytes, from 0x27B6C to 0x27BAC, are zero padding added after the section's own
  // size.
  EXPECT_TRUE(std::all_of(section.begin() + 0x27B6C, section.end(), [](std::uint8_t b) { return b == 0; }));

  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
  };
  std::vector<Case> cases;
  cases.push_back({"511 bytes", std::vector<std::uint8_t>(xbe.begin(), xbe.begin() + 511)});
  std::vector<std::uint8_t> file = xbe;
  file[0] = 'Y';
  cases.push_back({"no magic", file});
  file = xbe;
  const std::size_t header = SectionHeader(file, 0x264400);
  ASSERT_NE(header, 0u);
  // One byte more than the section's virtual size of 0x27B6C; offset 16 of the header holds the
  // raw size.
  const std::uint32_t tooLarge = 0x27B6D;
  std::memcpy(file.data() + header + 16, &tooLarge, 4);
  cases.push_back({"raw size above the virtual size", file});
  file = xbe;
  // Offset 12 holds where the raw bytes start. Here that is exactly the end of the file, so not
  // one byte of the section can be read.
  const std::uint32_t beyond = static_cast<std::uint32_t>(xbe.size());
  std::memcpy(file.data() + header + 12, &beyond, 4);
  cases.push_back({"raw bytes beyond the file", file});
  file = xbe;
  std::uint32_t raw;
  std::memcpy(&raw, file.data() + header + 12, 4);
  // The headers remain valid and only the first byte of the content differs, so finding the
  // address is not enough: the content is compared as well.
  file[raw] = 0x90;
  cases.push_back({"other first bytes", file});
  file = xbe;
  const std::uint32_t hugeCount = 0xFFFFFFFF;
  // The section count at 0x11C becomes the largest possible, and the wanted address is overwritten
  // so that no header matches. The search must stop at the end of the file and not trust the
  // count.
  std::memcpy(file.data() + 0x11C, &hugeCount, 4);
  std::memcpy(file.data() + header + 4, &hugeCount, 4);
  cases.push_back({"no such section among very many headers", file});
  for (const Case& c : cases) {
    // Starts non-empty, so the check also proves that a failed call clears the vector.
    section = {1};
    EXPECT_FALSE(ExtractCodecSection(section, c.file)) << c.what;
    EXPECT_TRUE(section.empty()) << c.what;
  }
}

TEST(MovieServiceTest, FieldClockCountsFieldsOf5994Hz) {
  for (std::uint64_t frequency : {1000ull, 10000000ull, 1000000000ull, 2400000000ull}) {
    EXPECT_EQ(MovieService::FieldsIn(frequency, frequency), 59u) << frequency;  // one second: 59, odd
    // Fields come at 60000 / 1001 per second, so a minute gives 3596.4, rounded down. One second
    // gives 59.94 and hence 59.
    EXPECT_EQ(MovieService::FieldsIn(60 * frequency, frequency), 3596u) << frequency;
    EXPECT_EQ(MovieService::FieldsIn(frequency - 1, frequency), 59u) << frequency;
  }
  // Four days at 1 GHz: the plain 64-bit product would overflow; the result is exact.
  const std::uint64_t frequency = 1000000000ull, elapsed = 4ull * 86400 * frequency + 123456789;
  // Computed in 128 bits as the reference: about 3.456e14 ticks times 60000 is 2.07e19, above the
  // 64-bit limit of 1.84e19.
  const unsigned __int128 exact = static_cast<unsigned __int128>(elapsed) * 60000 / (frequency * 1001);
  EXPECT_EQ(MovieService::FieldsIn(elapsed, frequency), static_cast<std::uint64_t>(exact));
  // A frequency of zero yields no fields instead of a division by zero.
  EXPECT_EQ(MovieService::FieldsIn(5, 0), 0u);
}

// Writes each call into a log owned by the backend. The pointer is not owned, so the backend must
// outlive its streams, whose destructor writes there too.
class FakeSoundStream : public sound::SoundStream {
 public:
  explicit FakeSoundStream(std::vector<std::string>* log) : log_(log) {}
  ~FakeSoundStream() override { log_->push_back("destroy"); }
  std::uint32_t Process(const void*, std::uint32_t bytes, std::uint32_t*, std::uint32_t*, std::uint32_t context) override {
    log_->push_back("process " + std::to_string(bytes) + " " + std::to_string(context));
    return 0;
  }
  std::uint32_t Pause(std::uint32_t mode) override {
    log_->push_back("pause " + std::to_string(mode));
    // A value with the top bit set, so the test can see it come back unchanged as a negative
    // 32-bit result.
    return 0x80004005;
  }
  std::uint32_t Discontinuity() override {
    log_->push_back("discontinuity");
    return 0;
  }
  std::uint32_t Flush() override {
    log_->push_back("flush");
    return 0;
  }
  std::uint32_t GetStatus() override { return 0x10000; }
  void SetVolume(std::int32_t v) override { log_->push_back("volume " + std::to_string(v)); }

 private:
  std::vector<std::string>* log_;
};

// The recording backend with streams that record into the test's own log.
class FakeBackend : public sound::RecordingBackend {
 public:
  // Keeps the format and the completion callback, so the test can look at one and call the other
  // as if a packet had finished. An empty format stands for a stream the backend cannot make.
  std::unique_ptr<sound::SoundStream> CreateStream(const std::vector<std::uint8_t>& f, PacketDone done) override {
    format = f;
    packetDone = std::move(done);
    if (f.empty()) return nullptr;
    return std::make_unique<FakeSoundStream>(&streamLog);
  }
  void CommitStreamStarts() override { streamLog.push_back("commit"); }
  void ProcessStreams() override { streamLog.push_back("process streams"); }

  std::vector<std::uint8_t> format;
  PacketDone packetDone;
  std::vector<std::string> streamLog;
};

// A PCM stream's description whose completed packets report their time into `reported`.
xmv::XmvAudioStreamDesc StreamReportingTime(std::uint64_t& reported) {
  xmv::XmvAudioStreamDesc desc;
  desc.format = {1, 0, 2, 0};
  // Captures by reference, so the caller's variable must live as long as any packet may still
  // complete.
  desc.packetDone = [&reported](std::uint32_t, std::uint32_t, std::uint64_t time) { reported = time; };
  return desc;
}

TEST(MovieServiceTest, StreamsGoThroughTheSoundBackend) {
  FakeBackend backend;
  // No game source and an empty executable: there is then neither a codec image nor a file to
  // open, but sound still works.
  MovieService service(nullptr, &backend, {});
  EXPECT_EQ(service.GetCodecImage(), nullptr);
  EXPECT_EQ(service.GetDevice(nullptr), nullptr);
  EXPECT_EQ(service.OpenFile("Video\\intro.xmv"), nullptr);
  EXPECT_EQ(service.GetPlatform(), static_cast<xmv::XmvPlatform*>(&service));
  EXPECT_EQ(service.GetRefreshRate(), 60u);
  EXPECT_GE(service.GetTimeFrequency(), 1000u);

  std::uint64_t reported = 0;
  xmv::XmvAudioStreamDesc desc = StreamReportingTime(reported);
  std::unique_ptr<xmv::XmvAudioStream> stream = service.CreateAudioStream(desc);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(backend.format, desc.format);
  // Without a handed clock the backend's packet time passes through unchanged.
  backend.packetDone(1, 0, 77);
  EXPECT_EQ(reported, 77u);
  std::uint32_t completed = 0, status = 0;
  const std::uint8_t data[8] = {};
  EXPECT_EQ(stream->Process({data, 8, &completed, &status, 5}), 0);
  EXPECT_EQ(stream->Pause(2), static_cast<std::int32_t>(0x80004005));
  stream->Discontinuity();
  // Both arguments are dropped on the way: the backend's stream sees a plain flush.
  stream->FlushEx(0, 1);
  stream->SetVolume(-250);
  EXPECT_EQ(stream->GetStatus(), 0x10000u);
  EXPECT_EQ(service.StartAudioStreams(), 0);
  service.PumpAudio();
  // Destroyed before the comparison, so that the end of the stream is the last entry in the log.
  stream.reset();
  EXPECT_EQ(backend.streamLog, (std::vector<std::string>{"process 8 5", "pause 2", "discontinuity", "flush", "volume -250",
                                                   "commit", "process streams", "destroy"}));
  desc.format.clear();
  EXPECT_EQ(service.CreateAudioStream(desc), nullptr);

  // Without a backend, starting and pumping the sound still succeed and do nothing, so a movie can
  // play silently.
  MovieService silent(nullptr, nullptr, {});
  EXPECT_EQ(silent.CreateAudioStream(desc), nullptr);
  EXPECT_EQ(silent.StartAudioStreams(), 0);
  silent.PumpAudio();
  std::uint32_t parity = 0, count = 0;
  // The call returns the same parity it stores. The macro takes its arguments by reference, so
  // parity is compared after the call has written it.
  EXPECT_EQ(silent.GetVideoField(&parity, &count), parity);
}

// A clock handed to the service times the movie alone: its counter, its 59.94 Hz fields from
// the service's start and the moments its sound packets complete move when that clock moves,
// never with the time that passes.
TEST(MovieServiceTest, AHandedClockTimesTheMovie) {
  std::uint64_t now = 5000;
  FakeBackend backend;
  // The clock reads the test's variable and counts a million ticks a second; the value at
  // construction, 5000, is where field counting starts.
  MovieService service(nullptr, &backend, {}, MovieClock{[&now] { return now; }, 1000000});
  EXPECT_EQ(service.GetTimeFrequency(), 1000000u);
  EXPECT_EQ(service.GetTime(), 5000u);
  std::uint32_t parity = 0, count = 99;
  // Longer than one field of about 16.7 ms, so a service that followed real time would count at
  // least one here.
  SDL_Delay(20);
  EXPECT_EQ(service.GetVideoField(&parity, &count), 2u);
  EXPECT_EQ(count, 0u);
  // Steps of a 60 Hz frame: a field each, but for the first, which falls short of one.
  for (std::uint32_t step = 1; step <= 4; ++step) {
    // A field lasts 16683.3 ticks, so this step falls 16.3 short. The totals 0.999, 1.998, 2.997
    // and 3.996 round down to 0, 1, 2 and 3.
    now += 16667;
    EXPECT_EQ(service.GetTime(), 5000u + 16667u * step);
    EXPECT_EQ(service.GetVideoField(&parity, &count), parity);
    EXPECT_EQ(count, step - 1) << step;
    // Odd field counts give parity 1 and even ones, zero included, give 2.
    EXPECT_EQ(parity, (step - 1) % 2 == 1 ? 1u : 2u) << step;
  }

  std::uint64_t reported = 0;
  xmv::XmvAudioStreamDesc desc = StreamReportingTime(reported);
  std::unique_ptr<xmv::XmvAudioStream> stream = service.CreateAudioStream(desc);
  ASSERT_NE(stream, nullptr);
  // The backend reports a time from the host's counter, and the service must replace it with the
  // handed clock's present value, 5000 + 4 * 16667 = 71668.
  backend.packetDone(1, 0, SDL_GetPerformanceCounter());
  EXPECT_EQ(reported, now);
}

TEST(MovieServiceTest, MovieFilesReadFromTheGameCopy) {
  fixtures::TempDir dir;
  std::vector<unsigned char> movie(1000);
  // A pattern in which neighbouring bytes differ, so a read from a wrong offset shows: byte 599 is
  // 5 and byte 600 is 8.
  for (std::size_t i = 0; i < movie.size(); ++i) movie[i] = static_cast<unsigned char>(i * 3);
  fixtures::WriteFile(dir / "game" / "Video" / "intro-NTSC.xmv", movie);
  XmvCodecSection codec;
  XbeBuilder builder;
  codec.AddTo(builder);
  std::vector<std::uint8_t> xbe = builder.Build();
  fixtures::ArchiveBuilder archive;
  archive.AddFile("a.txt", {1});
  const std::vector<std::uint8_t> sys = archive.Build();
  // The copy gets an archive and an executable beside the loose movie file, all written before
  // Open is called.
  fixtures::WriteFile(dir / "game" / fixtures::ArchiveBuilder::SysName(false), std::vector<unsigned char>(sys.begin(), sys.end()));
  fixtures::WriteFile(dir / "game" / "default.xbe", std::vector<unsigned char>(xbe.begin(), xbe.end()));
  GameSource source;
  std::string error;
  ASSERT_TRUE(source.Open((dir / "game").string(), error)) << error;
  MovieService service(&source, nullptr, xbe);
  ASSERT_NE(service.GetCodecImage(), nullptr);
  EXPECT_EQ(service.GetCodecImage()->size(), 0x27BACu);
  EXPECT_EQ(service.OpenFile("Video\\missing.xmv"), nullptr);
  // The game's backslash path has to find the file inside the Video directory on disk.
  std::unique_ptr<game::app::MovieFile> file = service.OpenFile("Video\\intro-NTSC.xmv");
  ASSERT_NE(file, nullptr);
  std::vector<std::uint8_t> buffer(600);
  EXPECT_EQ(file->Read(buffer.data(), 600), 600u);
  EXPECT_EQ(buffer[599], static_cast<std::uint8_t>(599 * 3));
  EXPECT_EQ(file->Read(buffer.data(), 600), 400u);  // short at the end
  EXPECT_EQ(buffer[0], static_cast<std::uint8_t>(600 * 3));
  EXPECT_EQ(file->Read(buffer.data(), 600), 0u);  // at the end
  // Seeking back works after the end has been reached: from 990, only 10 of the 1000 bytes are
  // left.
  file->Seek(990);
  EXPECT_EQ(file->Read(buffer.data(), 600), 10u);
  file->Seek(5000);  // beyond: every read gives nothing
  EXPECT_EQ(file->Read(buffer.data(), 600), 0u);
  EXPECT_EQ(file->Read(buffer.data(), 1), 0u);
}

}  // namespace
}  // namespace zov::platform
