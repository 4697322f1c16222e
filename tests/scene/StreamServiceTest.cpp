// The stream request queue: its trace over the pumps for single, shared, missing,
// re-armed and abandoned requests.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "scene/NiStream.h"
#include "scene/StreamService.h"
#include "tests/fixtures/NifWriter.h"

namespace zov::stream {
namespace {

using Lines = std::vector<std::string>;

// Names the files of its script one per question, then answers false. Records whether
// each delivery saw a stream, and how many objects it held.
class ScriptedClient : public Client {
 public:
  explicit ScriptedClient(std::deque<std::string> paths) : paths_(std::move(paths)) {}

  bool OnStreamStep(Request& request) override {
    if (request.GetState() != Request::kNew) {
      ni::NiStream* stream = request.GetStream();
      deliveries.push_back(stream ? static_cast<int>(stream->GetObjects().size()) : -1);
    }
    if (paths_.empty()) return false;
    request.SetPath(paths_.front());
    paths_.pop_front();
    return true;
  }
  void OnStreamProgress(Request&, float progress) override {
    EXPECT_EQ(progress, 0.0f);
    ++progressCalls;
  }

  std::vector<int> deliveries;  // object counts; -1: no stream
  int progressCalls = 0;

 private:
  std::deque<std::string> paths_;
};

// A file reader over an in-memory folder of NIF files, counting its reads.
struct Files {
  Files() {
    fixtures::NifWriter one;
    one.Node({}, {});
    files["a.nif"] = one.Finish({0});
    fixtures::NifWriter two;
    two.Node({}, {1});
    two.Node({}, {});
    files["b c.nif"] = two.Finish({0});
  }
  Service::FileReader Reader() {
    return [this](const std::string& path, std::vector<std::uint8_t>& bytes) {
      ++reads;
      const auto found = files.find(path);
      if (found == files.end()) return false;
      bytes = found->second;
      return true;
    };
  }
  std::map<std::string, std::vector<std::uint8_t>> files;
  int reads = 0;
};

TEST(StreamServiceTest, OneFileTakesThreePumps) {
  Files files;
  Lines trace;
  Service service(files.Reader(), &trace);
  ScriptedClient client({"a.nif"});
  std::shared_ptr<Request> request = service.Enqueue(&client, "Session", "Level 1");
  EXPECT_FALSE(service.IsIdle());
  service.Pump();
  EXPECT_EQ(request->GetState(), Request::kRead);
  service.Pump();
  EXPECT_EQ(request->GetState(), Request::kParsed);
  request.reset();  // the requester lets go; the request finishes all the same
  service.Pump();
  EXPECT_EQ(trace, (Lines{"REQ 1 Session Level_1 0", "PATH 1 a.nif 1", "RET0 1 1 a.nif 1",
                          "OPEN 1 a.nif 1", "GC 1 3"}));
  EXPECT_TRUE(client.deliveries.empty());

  // Kept by its requester, it is delivered in the third pump and then leaves the queue.
  trace.clear();
  ScriptedClient kept({"a.nif"});
  request = service.Enqueue(&kept, "Stage", "");
  for (int i = 0; i < 3; ++i) service.Pump();
  EXPECT_EQ(trace, (Lines{"REQ 2 Stage - 3", "PATH 2 a.nif 4", "RET0 2 1 a.nif 4", "OPEN 2 a.nif 4",
                          "LOAD 2 a.nif current 6", "RET 2 0 - 6", "DONE 2 6"}));
  EXPECT_EQ(kept.deliveries, std::vector<int>{1});
  EXPECT_EQ(kept.progressCalls, 2);  // opened, parsed; none after the last delivery
  EXPECT_EQ(request->GetState(), Request::kDone);
  EXPECT_TRUE(service.IsIdle());
  EXPECT_EQ(service.GetQueueLength(), 1u);  // still held here
  EXPECT_EQ(service.GetCurrentStream(), nullptr);
}

TEST(StreamServiceTest, RequestsForTheSameFileShareOneRead) {
  Files files;
  files.files["B C.nif"] = files.files["b c.nif"];
  Lines trace;
  Service service(files.Reader(), &trace);
  ScriptedClient first({"b c.nif"});
  ScriptedClient second({"B C.nif"});
  auto a = service.Enqueue(&first, "CharacterDef", "hero");
  auto b = service.Enqueue(&second, "CharacterDef", "hero copy");
  for (int i = 0; i < 3; ++i) service.Pump();
  EXPECT_EQ(files.reads, 1);
  EXPECT_EQ(trace, (Lines{"REQ 1 CharacterDef hero 0", "REQ 2 CharacterDef hero_copy 0",
                          "PATH 1 b_c.nif 1", "RET0 1 1 b_c.nif 1", "PATH 2 B_C.nif 1",
                          "RET0 2 1 B_C.nif 1", "OPEN 1 b_c.nif 1", "LOAD 1 b_c.nif current 3",
                          "RET 1 0 - 3", "DONE 1 3", "LOAD 2 B_C.nif shared 3", "RET 2 0 - 3",
                          "DONE 2 3"}));
  EXPECT_EQ(first.deliveries, std::vector<int>{2});
  EXPECT_EQ(second.deliveries, std::vector<int>{2});
  EXPECT_TRUE(service.IsIdle());
}

TEST(StreamServiceTest, RefusalsMissingFilesAndRearming) {
  Files files;
  Lines trace;
  Service service(files.Reader(), &trace);
  ScriptedClient refuses({});
  ScriptedClient missing({"gone.nif"});
  ScriptedClient twoFiles({"a.nif", "b c.nif"});
  auto r = service.Enqueue(&refuses, "ExplosionDef", "boom");
  auto m = service.Enqueue(&missing, "Stage", "s");
  auto t = service.Enqueue(&twoFiles, "Session", "t");
  service.Pump();
  EXPECT_EQ(r->GetState(), Request::kDone);
  EXPECT_EQ(m->GetState(), Request::kMissing);
  EXPECT_EQ(missing.progressCalls, 1);
  for (int i = 0; i < 6; ++i) service.Pump();
  EXPECT_EQ(twoFiles.deliveries, (std::vector<int>{1, 2}));
  EXPECT_TRUE(service.IsIdle());
  EXPECT_EQ(trace, (Lines{"REQ 1 ExplosionDef boom 0", "REQ 2 Stage s 0", "REQ 3 Session t 0",
                          "RET0 1 0 - 1", "DONE 1 1", "PATH 2 gone.nif 1", "RET0 2 1 gone.nif 1",
                          "PATH 3 a.nif 1", "RET0 3 1 a.nif 1", "OPEN 2 gone.nif 1", "MISSING 2 1",
                          "OPEN 3 a.nif 2", "LOAD 3 a.nif current 4", "PATH 3 b_c.nif 4",
                          "RET 3 1 b_c.nif 4", "OPEN 3 b_c.nif 5", "LOAD 3 b_c.nif current 7",
                          "RET 3 0 - 7", "DONE 3 7"}));
  EXPECT_EQ(missing.deliveries.size(), 0u);
}

TEST(StreamServiceTest, AbandonedRequestsTakeOnlyTheirOwnStream) {
  Files files;
  Lines trace;
  Service service(files.Reader(), &trace);
  ScriptedClient owner({"a.nif"});
  ScriptedClient bystander({"b c.nif"});
  auto a = service.Enqueue(&owner, "Stage", "a");
  auto b = service.Enqueue(&bystander, "Stage", "b");
  service.Pump();  // a opened; b waits
  b.reset();
  service.Pump();  // a's file parsed; b dropped: a's stream stays
  EXPECT_NE(service.GetCurrentStream(), nullptr);
  service.Pump();
  EXPECT_EQ(owner.deliveries, std::vector<int>{1});

  // The owner itself abandoned in state 2: its stream goes with it.
  ScriptedClient dropped({"a.nif"});
  auto c = service.Enqueue(&dropped, "Stage", "c");
  service.Pump();
  service.Pump();
  EXPECT_EQ(c->GetState(), Request::kParsed);
  trace.clear();
  c.reset();
  service.Pump();
  EXPECT_EQ(trace, Lines{"GC 3 6"});
  EXPECT_EQ(service.GetCurrentStream(), nullptr);
  EXPECT_TRUE(dropped.deliveries.empty());
}

// A request that finished while its requester held it leaves the queue at the first pump
// after the requester lets go, whether it was delivered or its file was missing.
TEST(StreamServiceTest, FinishedRequestsLeaveOnceReleased) {
  Files files;
  Lines trace;
  Service service(files.Reader(), &trace);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ScriptedClient done({"a.nif"});
    ScriptedClient missing({"gone.nif"});
    auto d = service.Enqueue(&done, "Frontend", "-");
    auto m = service.Enqueue(&missing, "Frontend", "-");
    for (int i = 0; i < 4; ++i) service.Pump();
    ASSERT_EQ(d->GetState(), Request::kDone);
    ASSERT_EQ(m->GetState(), Request::kMissing);
    EXPECT_EQ(service.GetQueueLength(), 2u);
    d.reset();
    m.reset();
    trace.clear();
    service.Pump();
    EXPECT_EQ(service.GetQueueLength(), 0u);
    EXPECT_EQ(trace, Lines{"GC " + std::to_string(2 * round + 2) + " " + std::to_string(5 * round + 5)})
        << "only the unfinished one is traced as abandoned";
  }
}

// A client that lets go of its request as it dies, as the game's clients do; a call that
// reaches it after its death is counted here instead of landing in freed memory. On its
// first question or its first delivery it may make another client die.
class MortalClient : public ScriptedClient {
 public:
  using ScriptedClient::ScriptedClient;
  bool OnStreamStep(Request& request) override {
    if (dead) {
      ++callsAfterDeath;
      return false;
    }
    const bool delivery = request.GetState() != Request::kNew;
    if (victim != nullptr && delivery == killAtDelivery) {
      victim->Die();
      victim = nullptr;
    }
    return ScriptedClient::OnStreamStep(request);
  }
  void OnStreamProgress(Request& request, float progress) override {
    if (dead) {
      ++callsAfterDeath;
      return;
    }
    ScriptedClient::OnStreamProgress(request, progress);
  }
  void Die() {
    request.reset();
    dead = true;
  }

  std::shared_ptr<Request> request;
  MortalClient* victim = nullptr;
  bool killAtDelivery = true;
  bool dead = false;
  int callsAfterDeath = 0;
};

// A client dies during another client's call in the same pump: the queue calls it no more,
// whether it would next have been asked for its file, been handed the shared file, or had
// its progress call after its own delivery.
TEST(StreamServiceTest, AClientThatDiesDuringAnothersCallIsNotCalledAgain) {
  struct Case {
    const char* name;
    std::deque<std::string> killerFiles, victimFiles;
    bool killerFirst;     // the killer's request is queued first
    bool killAtDelivery;  // else at its first question
  };
  const Case cases[] = {
      {"delivery of a shared file", {"a.nif"}, {"a.nif"}, true, true},
      {"question", {"a.nif"}, {"b c.nif"}, true, false},
      {"progress after a re-armed delivery", {"a.nif"}, {"a.nif", "b c.nif"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files;
    Service service(files.Reader());
    MortalClient killer(c.killerFiles);
    MortalClient victim(c.victimFiles);
    killer.victim = &victim;
    killer.killAtDelivery = c.killAtDelivery;
    if (c.killerFirst) {
      killer.request = service.Enqueue(&killer, "Stage", "killer");
      victim.request = service.Enqueue(&victim, "Stage", "victim");
    } else {
      victim.request = service.Enqueue(&victim, "Stage", "victim");
      killer.request = service.Enqueue(&killer, "Stage", "killer");
    }
    for (int i = 0; i < 8; ++i) service.Pump();
    EXPECT_TRUE(victim.dead);
    EXPECT_EQ(victim.callsAfterDeath, 0);
    EXPECT_EQ(killer.deliveries, std::vector<int>{1});
    EXPECT_TRUE(service.IsIdle());
  }
}

TEST(StreamServiceTest, DeliveryCallbackTakesTheStream) {
  Files files;
  std::vector<std::string> kinds;
  std::unique_ptr<ni::NiStream> kept;
  Service service(files.Reader(), nullptr,
                  [&](Request& request, std::unique_ptr<ni::NiStream>& stream) {
                    kinds.push_back(request.GetKind());
                    kept = std::move(stream);
                  });
  EXPECT_TRUE(service.IsIdle());
  EXPECT_FALSE(service.IsTracing());
  ScriptedClient client({"a.nif"});
  auto request = service.Enqueue(&client, "Session", "x");
  for (int i = 0; i < 3; ++i) service.Pump();
  EXPECT_EQ(kinds, std::vector<std::string>{"Session"});
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetObjects().size(), 1u);
  EXPECT_EQ(service.GetCurrentStream(), nullptr);
}

TEST(StreamServiceTest, CurrentServiceAndDisplayPaths) {
  EXPECT_EQ(CurrentService(), nullptr);
  Service service({});
  CurrentService() = &service;
  EXPECT_EQ(CurrentService(), &service);
  CurrentService() = nullptr;
  EXPECT_EQ(DisplayPath(std::nullopt), "-");
  EXPECT_EQ(DisplayPath(std::string("a b  c")), "a_b__c");
  // Without a file reader every file is missing.
  ScriptedClient client({"a.nif"});
  auto request = service.Enqueue(&client, "Stage", "");
  service.Pump();
  EXPECT_EQ(request->GetState(), Request::kMissing);
  // A request without a client counts as answering false.
  auto orphan = service.Enqueue(nullptr, "Stage", "");
  service.Pump();
  EXPECT_EQ(orphan->GetState(), Request::kDone);
}

}  // namespace
}  // namespace zov::stream
