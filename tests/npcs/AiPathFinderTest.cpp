/*
 * Checks net lookup and path search on small hand-built nets, where the expected route can be
 * worked out on paper, then on thousands of seeded random nets. Node, Grid and RandomNet build the
 * nets, and PathIndices turns a record chain into node indices that can be compared. A search runs
 * as SetNet, Start, then Find repeated while it reports stopped. Find writes measured link lengths
 * into the net itself, so two searches over one net share them. ReferenceSearch follows the same
 * rules with plain vectors and must agree with the finder call by call, not just on the final
 * path.
 */
#include "npcs/AiPathFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace zov::game {
namespace {

// LinkCount takes the full size of the list, but the 8 slots bound what is copied, so a longer
// list gives a count larger than the links stored.
AiNetNode Node(float x, float y, float z, std::vector<std::int32_t> links) {
  AiNetNode node;
  node.Position = ni::NiPoint3{x, y, z};
  node.LinkCount = static_cast<std::uint32_t>(links.size());
  for (std::size_t i = 0; i < links.size() && i < 8; ++i) node.Links[i].Link = links[i];
  return node;
}

// A w x h grid 10 units apart, each node linked to its up to 8 neighbours.
AiNet Grid(int w, int h) {
  // Node (x, z) has index z * w + x, so in a 3 x 3 grid node 4 is the centre. An inner node gets
  // exactly 8 links and fills its slots; a corner gets 3.
  AiNet net;
  for (int z = 0; z < h; ++z) {
    for (int x = 0; x < w; ++x) {
      std::vector<std::int32_t> links;
      for (int dz = -1; dz <= 1; ++dz) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, nz = z + dz;
          if ((dx != 0 || dz != 0) && nx >= 0 && nx < w && nz >= 0 && nz < h) links.push_back(nz * w + nx);
        }
      }
      net.Nodes.push_back(Node(10.0f * static_cast<float>(x), 0, 10.0f * static_cast<float>(z), links));
    }
  }
  return net;
}

// The chain Find returns starts at the start node and leads to the goal through Parent, so the
// indices come out in walking order. A null head gives an empty list. The index is a pointer
// difference, so the records must point into this very net.
std::vector<std::size_t> PathIndices(const AiNet& net, const PathRecord* head) {
  std::vector<std::size_t> path;
  // The size limit ends the walk after 401 records, so a chain that loops fails a comparison
  // instead of hanging the test.
  for (const PathRecord* r = head; r != nullptr && path.size() <= 400; r = r->Parent) {
    path.push_back(static_cast<std::size_t>(r->Node - net.Nodes.data()));
  }
  return path;
}

TEST(AiNetTest, NearestNodeTakesTheLaterOfEqualsAndNullWhenEmpty) {
  AiNet net;
  EXPECT_EQ(net.NearestNode(ni::NiPoint3{0, 0, 0}), nullptr);
  // The origin is 1 away from nodes 0 and 1, and the later one is expected. The point at x = 3 is
  // 2 away from node 1 at x = 1 and from node 2 at x = 5, and again the later wins.
  net.Nodes = {Node(-1, 0, 0, {}), Node(1, 0, 0, {}), Node(5, 0, 0, {})};
  struct Case {
    ni::NiPoint3 point;
    std::size_t expected;
  } cases[] = {{{0, 0, 0}, 1}, {{-3, 0, 0}, 0}, {{3, 0, 0}, 2}, {{2, 0, 0}, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(net.NearestNode(c.point), &net.Nodes[c.expected]) << c.point.x;
  }
}

TEST(AiPathFinderTest, GoalAtTheStartIsTheSingleStartRecord) {
  AiNet net = Grid(3, 3);
  AiPathFinder finder;
  finder.SetNet(&net);
  finder.Start(&net.Nodes[4], &net.Nodes[4]);
  // Set to true beforehand, so the check below proves that Find itself writes false.
  bool stopped = true;
  const PathRecord* head = finder.Find(stopped, 10);
  ASSERT_NE(head, nullptr);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(head->Node, &net.Nodes[4]);
  EXPECT_EQ(head->Parent, nullptr);
  // A found path stays until the next start.
  EXPECT_EQ(finder.Find(stopped, 0), head);
}

TEST(AiPathFinderTest, LinkLengthIsMeasuredOnceAndSharedThroughTheNet) {
  // 0 -> 1 -> 3 and 0 -> 2 -> 3 both measure 20 (with equal F the later pushed record
  // is popped first) until the stored length of 0 -> 2 is raised; a new search then reads
  // the stored length and takes the other route.
  AiNet net;
  // Nodes 1 and 2 both get F = 10 + 10 * 10 = 110. Node 2 is pushed second and popped first, and
  // it then reaches the goal with F = 20, below the 110 of node 1, which is therefore left
  // unexpanded.
  net.Nodes = {Node(0, 0, 0, {1, 2}), Node(10, 0, 0, {3}), Node(0, 0, 10, {3}), Node(10, 0, 10, {})};
  AiPathFinder finder;
  finder.SetNet(&net);
  finder.Start(&net.Nodes[0], &net.Nodes[3]);
  bool stopped = false;
  EXPECT_EQ(PathIndices(net, finder.Find(stopped, -1)), (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_FLOAT_EQ(net.Nodes[0].Links[1].Length, 10.0f);
  EXPECT_FLOAT_EQ(net.Nodes[2].Links[0].Length, 10.0f);
  EXPECT_FLOAT_EQ(net.Nodes[1].Links[0].Length, -1.0f);  // never expanded
  // Node 2 now gets F = 50 + 100 = 150 against 110 for node 1, so the second search expands node 1
  // first.
  net.Nodes[0].Links[1].Length = 50.0f;
  finder.Start(&net.Nodes[0], &net.Nodes[3]);
  EXPECT_EQ(PathIndices(net, finder.Find(stopped, -1)), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_FLOAT_EQ(net.Nodes[0].Links[1].Length, 50.0f);
}

TEST(AiPathFinderTest, SquaredHeuristicExpandsTheCloserLastNodeFirst) {
  // Via 1 the route is shorter so far (g 1) but ends 7 from the goal; via 2 it is longer
  // (g 8) but ends 1 from it: f = 1 + 49 against 8 + 1, so 2 is expanded first and its
  // longer route is the path, where the plain distance would have chosen 1 (1 + 7 < 8 + 1).
  AiNet net;
  net.Nodes = {Node(0, 0, 0, {1, 2}), Node(2, 0, 0, {3}), Node(8, 0, 0, {3}), Node(9, 0, 0, {})};
  // Lengths above zero are taken as stored and not measured, so they may differ from the
  // positions: node 1 lies 2 units from node 0 but costs 1 here. The heuristic still uses the
  // positions.
  net.Nodes[0].Links[0].Length = 1.0f;
  net.Nodes[0].Links[1].Length = 8.0f;
  net.Nodes[1].Links[0].Length = 1.0f;  // via 1: total 2
  net.Nodes[2].Links[0].Length = 1.0f;  // via 2: total 9
  AiPathFinder finder;
  finder.SetNet(&net);
  finder.Start(&net.Nodes[0], &net.Nodes[3]);
  bool stopped = false;
  EXPECT_EQ(PathIndices(net, finder.Find(stopped, -1)), (std::vector<std::size_t>{0, 2, 3}));
}

TEST(AiPathFinderTest, BudgetAndPoolBoundTheSearch) {
  AiNet net = Grid(32, 32);
  AiPathFinder finder;
  finder.SetNet(&net);
  // A goal at the far corner: the pool runs out long before the search could reach it.
  finder.Start(&net.Nodes[0], &net.Nodes[32 * 32 - 1]);
  bool stopped = false;
  EXPECT_EQ(finder.Find(stopped, 10), nullptr);
  EXPECT_TRUE(stopped);
  // The budget is tested after a node is closed and before it is counted down, so a budget of 10
  // closes 11 nodes.
  EXPECT_EQ(finder.ClosedCount(), 11);
  int calls = 1;
  // A stopped search resumes where it left off. The limit on calls keeps a search that never
  // finishes from hanging the test.
  while (stopped && calls < 1000) {
    finder.Find(stopped, 10);
    ++calls;
  }
  EXPECT_FALSE(stopped);
  EXPECT_LE(finder.UsedCount(), AiPathFinder::PoolSize);
  // Near goals still come through with a straight path.
  finder.Start(&net.Nodes[0], &net.Nodes[5]);
  // The goal lies in the first row, so the path runs along x. The search before it had used up the
  // pool, so this also shows that Start makes the records available again.
  EXPECT_EQ(PathIndices(net, finder.Find(stopped, -1)), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(AiPathFinderTest, DamagedLinksAreSkipped) {
  AiNet net;
  // With three nodes in the net, links -5 and 7 name no node. They must be passed over singly,
  // since the good link to node 1 sits behind them.
  net.Nodes = {Node(0, 0, 0, {-5, 7, 1}), Node(1, 0, 0, {2}), Node(2, 0, 0, {})};
  net.Nodes[1].LinkCount = 40;  // more than the 8 slots: only the 8 are read
  for (int i = 1; i < 8; ++i) net.Nodes[1].Links[i].Link = 99;
  // Read as a signed 32-bit number this count is -1, so a loop running while i < count does not
  // begin.
  net.Nodes[2].LinkCount = 0xFFFFFFFFu;  // negative: no links
  AiPathFinder finder;
  finder.SetNet(&net);
  finder.Start(&net.Nodes[0], &net.Nodes[2]);
  bool stopped = false;
  EXPECT_EQ(PathIndices(net, finder.Find(stopped, -1)), (std::vector<std::size_t>{0, 1, 2}));
  finder.Start(&net.Nodes[2], &net.Nodes[0]);
  // Node 2 has no links to follow, so the search ends with nothing open. Null with stopped false
  // means there is no path; null with stopped true means the budget ran out.
  EXPECT_EQ(finder.Find(stopped, -1), nullptr);
  EXPECT_FALSE(stopped);
}

// A plain search written straight from the rules, with linear scans, for comparison.
class ReferenceSearch {
 public:
  // node is an index into the net and parent an index into recs_, with -1 for the start. Indices
  // stay valid when the vector grows, where pointers would not.
  struct Rec {
    int node;
    float g, f;
    int parent;
  };
  ReferenceSearch(AiNet& net, int start, int goal) : net_(net), goal_(goal) {
    // The start gets f = 0 without its heuristic. No later f can be below 0, so a link back to the
    // start never replaces this record and its parent stays -1.
    recs_.push_back({start, 0, 0, -1});
    Push(0);
  }
  // Returns the path's node indices, or empty; sets stopped when the budget ran out.
  std::vector<std::size_t> Find(bool& stopped, int budget) {
    if (!found_.empty()) return found_;
    while (!open_.empty()) {
      const int best = open_[0];
      // The last entry takes the root's place and sinks to where it belongs. With a single entry
      // the heap is empty after the pop, which SiftDown checks for.
      open_[0] = open_.back();
      open_.pop_back();
      SiftDown(0);
      if (recs_[static_cast<std::size_t>(best)].node == goal_) {
        std::vector<std::size_t> path;
        // Parents lead from the goal back to the start, so inserting at the front gives the path
        // start first, the order PathIndices produces.
        for (int r = best; r >= 0; r = recs_[static_cast<std::size_t>(r)].parent) {
          path.insert(path.begin(), static_cast<std::size_t>(recs_[static_cast<std::size_t>(r)].node));
        }
        found_ = path;
        stopped = false;
        return found_;
      }
      // The record is closed only after its expansion, so meanwhile it is in neither list. A node
      // linked to itself thus gets a second record, which closing first would prevent, and the use
      // of the record pool would change.
      Expand(best);
      closed_.push_back(best);
      if (budget == 0) {
        stopped = true;
        return {};
      }
      if (budget > 0) --budget;
    }
    stopped = false;
    return {};
  }

 private:
  float F(int r) const { return recs_[static_cast<std::size_t>(r)].f; }
  void Push(int r) {
    open_.push_back(r);
    SiftUp(static_cast<int>(open_.size()) - 1, r);
  }
  void SiftUp(int place, int r) {
    // A record also rises past parents with an equal f, which is why the later pushed of two
    // equals is popped first. The ties in the random nets depend on this.
    while (place > 0 && !(F(open_[static_cast<std::size_t>((place - 1) / 2)]) < F(r))) {
      open_[static_cast<std::size_t>(place)] = open_[static_cast<std::size_t>((place - 1) / 2)];
      place = (place - 1) / 2;
    }
    open_[static_cast<std::size_t>(place)] = r;
  }
  void SiftDown(int place) {
    if (open_.empty()) return;
    const int r = open_[static_cast<std::size_t>(place)];
    const int n = static_cast<int>(open_.size());
    while (2 * place + 1 < n) {
      int c = 2 * place + 1;
      // On a tie the left child is taken, and below a record sinks only past a strictly smaller
      // child. Other tie rules would still make a valid heap but could pick other paths.
      if (c + 1 < n && F(open_[static_cast<std::size_t>(c)]) > F(open_[static_cast<std::size_t>(c + 1)])) ++c;
      if (!(F(r) > F(open_[static_cast<std::size_t>(c)]))) break;
      open_[static_cast<std::size_t>(place)] = open_[static_cast<std::size_t>(c)];
      place = c;
    }
    open_[static_cast<std::size_t>(place)] = r;
  }
  void Expand(int r) {
    // A copy is needed, because Add may grow recs_ and leave a reference into it dangling.
    const Rec rec = recs_[static_cast<std::size_t>(r)];
    AiNetNode& node = net_.Nodes[static_cast<std::size_t>(rec.node)];
    const auto count = static_cast<std::int32_t>(node.LinkCount);
    for (std::int32_t i = 0; i < count && i < 8; ++i) {
      const std::int32_t link = node.Links[i].Link;
      if (link < 0 || static_cast<std::size_t>(link) >= net_.Nodes.size()) continue;
      const AiNetNode& other = net_.Nodes[static_cast<std::size_t>(link)];
      // A length of zero or less counts as not yet measured. The result is stored in the net, so
      // later expansions and searches read it instead of measuring again.
      if (node.Links[i].Length <= 0) {
        const ni::NiPoint3 d = other.Position - node.Position;
        node.Links[i].Length = std::sqrt(d.Dot(d));
      }
      const float g = rec.g + node.Links[i].Length;
      const ni::NiPoint3 h = net_.Nodes[static_cast<std::size_t>(goal_)].Position - other.Position;
      Add({link, g, g + h.Dot(h), r});
    }
  }
  // A node that is already known is replaced only by a strictly lower f. The record keeps its
  // index, so records that name it as parent now follow its new route, though their own g is not
  // recomputed.
  void Add(const Rec& c) {
    for (std::size_t i = 0; i < closed_.size(); ++i) {
      Rec& known = recs_[static_cast<std::size_t>(closed_[i])];
      if (known.node != c.node) continue;
      if (c.f < known.f) {
        // Overwriting comes before Push, since the heap places the record by its new f.
        known = c;
        const int r = closed_[i];
        closed_[i] = closed_.back();
        closed_.pop_back();
        Push(r);
      }
      return;
    }
    for (std::size_t i = 0; i < open_.size(); ++i) {
      Rec& known = recs_[static_cast<std::size_t>(open_[i])];
      if (known.node != c.node) continue;
      if (known.f > c.f) {
        known = c;
        // The f has just dropped, so the record can only need to move up.
        SiftUp(static_cast<int>(i), open_[i]);
      }
      return;
    }
    // With 200 records in use a new node is dropped, but known ones can still improve, and the
    // search goes on with what is open.
    if (recs_.size() >= 200) return;
    recs_.push_back(c);
    Push(static_cast<int>(recs_.size()) - 1);
  }

  AiNet& net_;
  int goal_;
  std::vector<Rec> recs_;
  std::vector<int> open_, closed_;
  std::vector<std::size_t> found_;
};

AiNet RandomNet(std::mt19937& rng) {
  // Sizes up to 320 include nets with more nodes than the 200 records allowed, so running out of
  // records is covered too.
  std::uniform_int_distribution<int> sizes(1, 320);
  const int n = sizes(rng);
  // Coarse positions make equal lengths and equal F values common, so ties are exercised.
  std::uniform_int_distribution<int> coord(0, 12);
  std::uniform_int_distribution<int> links(0, 8);
  std::uniform_int_distribution<int> pick(0, n - 1);
  AiNet net;
  for (int i = 0; i < n; ++i) {
    std::vector<std::int32_t> slots;
    const int count = links(rng);
    // Picks are independent, so a node may link to itself or hold the same link twice.
    for (int k = 0; k < count; ++k) slots.push_back(pick(rng));
    net.Nodes.push_back(Node(static_cast<float>(coord(rng)), static_cast<float>(coord(rng) % 3),
                             static_cast<float>(coord(rng)), slots));
  }
  return net;
}

TEST(AiPathFinderTest, MatchesAPlainSearchOnSeededNets) {
  std::mt19937 rng(39);
  int found = 0;
  for (int round = 0; round < 3000; ++round) {
    AiNet net = RandomNet(rng);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(net.Nodes.size()) - 1);
    const int start = pick(rng), goal = pick(rng);
    const int budget = (round % 2 == 0) ? -1 : 10;
    // The reference gets its own copy, so neither search reads link lengths the other has
    // measured.
    AiNet refNet = net;
    ReferenceSearch reference(refNet, start, goal);
    AiPathFinder finder;
    finder.SetNet(&net);
    finder.Start(&net.Nodes[static_cast<std::size_t>(start)], &net.Nodes[static_cast<std::size_t>(goal)]);
    bool stopped = true, refStopped = true;
    for (int call = 0; call < 100 && (stopped || refStopped); ++call) {
      const PathRecord* head = finder.Find(stopped, budget);
      const std::vector<std::size_t> expected = reference.Find(refStopped, budget);
      ASSERT_EQ(stopped, refStopped) << "round " << round << " call " << call;
      ASSERT_EQ(PathIndices(net, head), expected) << "round " << round << " call " << call;
      if (!expected.empty()) ++found;
    }
  }
  // Two searches that find nothing also agree, so this makes sure enough rounds compared a real
  // path. A round counts at most once, as a found path ends its loop.
  EXPECT_GT(found, 500);
}


// A script naming the net an agent already has sets it again: the finder must then search
// as a fresh one does, whatever its last search left. One finder lives through all rounds,
// so it also moves between nets of other sizes.
TEST(AiPathFinderTest, ANetSetAgainSearchesAsAFreshFinderDoes) {
  std::mt19937 rng(80);
  AiPathFinder reused;
  int found = 0;
  for (int round = 0; round < 1500; ++round) {
    AiNet net = RandomNet(rng);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(net.Nodes.size()) - 1);
    auto node = [&](int i) { return &net.Nodes[static_cast<std::size_t>(i)]; };
    // The previous round's net is gone by now, so the finder must be given the new one before it
    // starts.
    reused.SetNet(&net);
    reused.Start(node(pick(rng)), node(pick(rng)));
    bool stopped = false;
    reused.Find(stopped, round % 3 == 0 ? 10 : -1);  // a search left whole or halfway
    reused.SetNet(&net);
    EXPECT_EQ(reused.FoundPath, nullptr);
    EXPECT_EQ(reused.StartNode, nullptr);

    AiPathFinder fresh;
    fresh.SetNet(&net);
    const int start = pick(rng), goal = pick(rng);
    reused.Start(node(start), node(goal));
    fresh.Start(node(start), node(goal));
    const int budget = round % 2 == 0 ? -1 : 10;
    bool reusedStopped = true, freshStopped = true;
    for (int call = 0; call < 100 && (reusedStopped || freshStopped); ++call) {
      const PathRecord* mine = reused.Find(reusedStopped, budget);
      const PathRecord* theirs = fresh.Find(freshStopped, budget);
      ASSERT_EQ(reusedStopped, freshStopped) << "round " << round << " call " << call;
      ASSERT_EQ(PathIndices(net, mine), PathIndices(net, theirs)) << "round " << round << " call " << call;
      // Equal record counts show that nothing left by the earlier search takes up room in the
      // pool, which the paths alone might hide.
      ASSERT_EQ(reused.UsedCount(), fresh.UsedCount()) << "round " << round;
      if (theirs != nullptr) ++found;
    }
  }
  EXPECT_GT(found, 250);
}

}  // namespace
}  // namespace zov::game
