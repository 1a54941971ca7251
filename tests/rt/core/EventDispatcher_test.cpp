// Event flow through a chain of dispatchers: phases, stopping, cancelling, listener identity.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "tests/support/TestSupport.h"

namespace {

using Log = std::vector<std::string>;

// A dispatcher with a parent, as display objects have.
class Node : public rt::EventDispatcher {
public:
  Node(std::string name, Node* parent) : name(std::move(name)) { setEventParent(parent); }
  void setParent(Node* parent) { setEventParent(parent); }
  std::string name;
};

const char* phaseName(rt::EventPhase p) {
  switch (p) {
    case rt::EventPhase::Capturing: return "capture";
    case rt::EventPhase::AtTarget: return "target";
    case rt::EventPhase::Bubbling: return "bubble";
    default: return "none";
  }
}

// root > mid > leaf, each with two capture and two bubble listeners that log
// "<node>.<listener>:<phase>" and can run an action.
class ChainTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    root = std::make_shared<Node>("root", nullptr);
    mid = std::make_shared<Node>("mid", root.get());
    leaf = std::make_shared<Node>("leaf", mid.get());
  }
  void listenAll(const std::string& type) {
    for (Node* n : {root.get(), mid.get(), leaf.get()})
      for (bool capture : {true, false})
        for (int i = 1; i <= 2; ++i) {
          std::string id = n->name + "." + std::to_string(i);
          n->addEventListener(type, [this, id, n](rt::Event& e) {
            EXPECT_EQ(e.currentTarget(), n);
            EXPECT_EQ(e.target(), leaf.get());
            std::string entry = id + ":" + phaseName(e.eventPhase());
            log.push_back(entry);
            auto a = actions.find(entry);
            if (a != actions.end()) a->second(e);
          }, capture).release();
        }
  }
  std::shared_ptr<Node> root, mid, leaf;
  Log log;
  std::map<std::string, std::function<void(rt::Event&)>> actions;
};

TEST_F(ChainTest, PhasesRunCaptureTargetBubble) {
  listenAll("x");
  rt::Event bubbling("x", true);
  leaf->dispatchEvent(bubbling);
  EXPECT_EQ(log, (Log{"root.1:capture", "root.2:capture", "mid.1:capture", "mid.2:capture", "leaf.1:target",
                      "leaf.2:target", "mid.1:bubble", "mid.2:bubble", "root.1:bubble", "root.2:bubble"}));
  EXPECT_EQ(bubbling.currentTarget(), nullptr);
  EXPECT_EQ(bubbling.eventPhase(), rt::EventPhase::None);

  log.clear();
  rt::Event flat("x", false);
  leaf->dispatchEvent(flat);
  EXPECT_EQ(log, (Log{"root.1:capture", "root.2:capture", "mid.1:capture", "mid.2:capture", "leaf.1:target",
                      "leaf.2:target"}));
}

// An event that does not bubble, dispatched where the target itself has no listener: only the
// capture listeners above it may hear it, and they do from the first one added.
TEST_F(ChainTest, AFlatEventWithoutListenersOnItsTargetStillReachesCaptureListenersAbove) {
  const std::string type = "flat-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));  // never listened to
  rt::Event unheard(type, false);
  EXPECT_TRUE(leaf->dispatchEvent(unheard));
  EXPECT_EQ(unheard.target(), leaf.get());
  EXPECT_EQ(unheard.currentTarget(), nullptr);
  EXPECT_EQ(unheard.eventPhase(), rt::EventPhase::None);

  root->addEventListener(type, [this](rt::Event& e) {
    log.push_back(std::string("root:") + phaseName(e.eventPhase()));
    EXPECT_EQ(e.target(), leaf.get());
  }, true).release();
  mid->addEventListener(type, [this](rt::Event&) { log.push_back("mid:bubble"); }).release();  // not reached
  rt::Event heard(type, false);
  leaf->dispatchEvent(heard);
  EXPECT_EQ(log, (Log{"root:capture"}));
}

struct StopCase {
  const char* at;
  bool immediate;
  Log expected;
};

TEST_F(ChainTest, StopPropagationFinishesTheNodeStopImmediateDoesNot) {
  const StopCase cases[] = {
      {"root.1:capture", false, {"root.1:capture", "root.2:capture"}},
      {"root.1:capture", true, {"root.1:capture"}},
      {"leaf.1:target", false, {"root.1:capture", "root.2:capture", "mid.1:capture", "mid.2:capture",
                                "leaf.1:target", "leaf.2:target"}},
      {"leaf.1:target", true, {"root.1:capture", "root.2:capture", "mid.1:capture", "mid.2:capture",
                               "leaf.1:target"}},
      {"mid.2:bubble", false, {"root.1:capture", "root.2:capture", "mid.1:capture", "mid.2:capture",
                               "leaf.1:target", "leaf.2:target", "mid.1:bubble", "mid.2:bubble"}},
      {"mid.1:bubble", true, {"root.1:capture", "root.2:capture", "mid.1:capture", "mid.2:capture",
                              "leaf.1:target", "leaf.2:target", "mid.1:bubble"}},
  };
  listenAll("x");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.at) + (c.immediate ? " immediate" : ""));
    log.clear();
    actions.clear();
    bool immediate = c.immediate;
    actions[c.at] = [immediate](rt::Event& e) { immediate ? e.stopImmediatePropagation() : e.stopPropagation(); };
    rt::Event e("x", true);
    leaf->dispatchEvent(e);
    EXPECT_EQ(log, c.expected);
  }
  // The stop flags do not stick to the event: dispatching it again runs the whole path.
  log.clear();
  actions.clear();
  rt::Event again("x", true);
  again.stopImmediatePropagation();
  leaf->dispatchEvent(again);
  EXPECT_EQ(log.size(), 10u);
}

TEST_F(ChainTest, OnlyCancelableEventsCanBePrevented) {
  listenAll("x");
  actions["mid.1:bubble"] = [](rt::Event& e) { e.preventDefault(); };
  for (bool cancelable : {true, false}) {
    SCOPED_TRACE(cancelable);
    rt::Event e("x", true, cancelable);
    bool result = leaf->dispatchEvent(e);
    EXPECT_EQ(result, !cancelable);
    EXPECT_EQ(e.isDefaultPrevented(), cancelable);
  }
  // A copy for dispatching again starts fresh.
  rt::Event prevented("x", true, true);
  leaf->dispatchEvent(prevented);
  auto copy = prevented.clone();
  EXPECT_FALSE(copy->isDefaultPrevented());
  EXPECT_EQ(copy->target(), nullptr);
  actions.clear();
  EXPECT_TRUE(leaf->dispatchEvent(*copy));
}

TEST_F(ChainTest, ListenersChangedDuringADispatch) {
  Log seen;
  rt::Connection lateKey;
  rt::Connection victim;
  leaf->addEventListener("x", [&](rt::Event&) {
    seen.push_back("adder");
    lateKey = leaf->addEventListener("x", [&](rt::Event&) { seen.push_back("late"); });
    victim.disconnect();
    root->removeAllEventListeners();  // an ancestor not yet reached
  }).release();
  victim = leaf->addEventListener("x", [&](rt::Event&) { seen.push_back("victim"); });
  root->addEventListener("x", [&](rt::Event&) { seen.push_back("root"); }).release();
  rt::Event e("x", true);
  leaf->dispatchEvent(e);
  EXPECT_EQ(seen, (Log{"adder"}));
  EXPECT_FALSE(root->hasEventListener("x"));

  seen.clear();
  lateKey.disconnect();
  rt::Event e2("x", true);
  leaf->dispatchEvent(e2);
  EXPECT_EQ(seen, (Log{"adder"}));  // "late" was added again by the adder, after its own turn
}

// A listener that takes away every list of its own object (and of one already passed) while
// it runs finishes its turn with its own state; the rest of that level is skipped, the levels
// above still run, and the next event finds only them.
TEST_F(ChainTest, AListenerTakingAwayTheListsItRunsFromFinishesItsTurn) {
  listenAll("x");
  std::string after;
  mid->addEventListener("x", [&, tag = std::string(40, 'm')](rt::Event&) {
    log.push_back("mid.cleaner:bubble");
    mid->removeAllEventListeners();
    leaf->removeAllEventListeners();
    after = tag;
  }, false, 1).release();
  rt::Event e("x", true);
  leaf->dispatchEvent(e);
  EXPECT_EQ(log, (Log{"root.1:capture", "root.2:capture", "mid.1:capture", "mid.2:capture", "leaf.1:target",
                      "leaf.2:target", "mid.cleaner:bubble", "root.1:bubble", "root.2:bubble"}));
  EXPECT_EQ(after, std::string(40, 'm'));
  log.clear();
  rt::Event again("x", true);
  leaf->dispatchEvent(again);
  EXPECT_EQ(log, (Log{"root.1:capture", "root.2:capture", "root.1:bubble", "root.2:bubble"}));
}

// The path and every level's listeners are those of the dispatch's start, wherever a listener
// makes its change: nothing added runs before the next event, nothing removed runs after.
TEST_F(ChainTest, ChangesOnLevelsNotYetReachedWaitForTheNextEvent) {
  Log seen;
  auto other = std::make_shared<Node>("other", nullptr);  // no listeners when the event starts
  mid->setParent(other.get());
  std::vector<rt::Connection> added;
  rt::Connection midBubble = mid->addEventListener("x", [&](rt::Event&) { seen.push_back("mid:bubble"); });
  mid->addEventListener("x", [&](rt::Event&) {
    seen.push_back("mid:capture");
    added.push_back(mid->addEventListener("x", [&](rt::Event&) { seen.push_back("mid:late-bubble"); }));
    added.push_back(other->addEventListener("x", [&](rt::Event&) { seen.push_back("other:late"); }));
    added.push_back(leaf->addEventListener("x", [&](rt::Event&) { seen.push_back("leaf:late"); }));
  }, true).release();
  leaf->addEventListener("x", [&](rt::Event&) {
    seen.push_back("leaf");
    midBubble.disconnect();
  }).release();
  rt::Event e("x", true);
  leaf->dispatchEvent(e);
  EXPECT_EQ(seen, (Log{"mid:capture", "leaf"}));

  seen.clear();
  rt::Event again("x", true);
  leaf->dispatchEvent(again);
  EXPECT_EQ(seen, (Log{"mid:capture", "leaf", "leaf:late", "mid:late-bubble", "other:late"}));
}

// A listener that dispatches again: the inner dispatch sees the changes the outer one made so
// far, and a removal in the inner one holds for the rest of the outer one.
TEST_F(ChainTest, NestedDispatchesShareRemovalsButNotAdditions) {
  Log seen;
  rt::Connection second;
  int depth = 0;
  leaf->addEventListener("x", [&](rt::Event&) {
    seen.push_back("first@" + std::to_string(depth));
    if (depth++ == 0) {
      leaf->addEventListener("x", [&](rt::Event&) { seen.push_back("added@" + std::to_string(depth)); }).release();
      rt::Event inner("x");
      leaf->dispatchEvent(inner);
    }
    --depth;
  }).release();
  second = leaf->addEventListener("x", [&](rt::Event&) {
    seen.push_back("second@" + std::to_string(depth));
    second.disconnect();
  });
  mid->addEventListener("x", [&](rt::Event&) { seen.push_back("mid@" + std::to_string(depth)); }).release();
  rt::Event outer("x", true);
  leaf->dispatchEvent(outer);
  EXPECT_EQ(seen, (Log{"first@0", "first@1", "second@1", "added@1", "mid@0"}));
}

// A dispatch repeated from the same object takes the path it took last time only while
// nothing on it has changed: each change between two dispatches shows in the second.
TEST(Listeners, ARepeatedDispatchSeesEveryChangeSinceTheLastOne) {
  struct Chain {
    std::shared_ptr<Node> root = std::make_shared<Node>("root", nullptr);
    std::shared_ptr<Node> mid = std::make_shared<Node>("mid", root.get());
    std::shared_ptr<Node> leaf = std::make_shared<Node>("leaf", mid.get());
    std::shared_ptr<Node> other = std::make_shared<Node>("other", nullptr);
    rt::Connection leafOwn, midCapture;
    Log heard;
    void hear(Node& n, bool capture) {
      n.addEventListener("x", [this, &n, capture](rt::Event&) {
        heard.push_back(n.name + (capture ? ":capture" : ""));
      }, capture).release();
    }
  };
  struct Case {
    const char* change;
    std::function<void(Chain&)> make;
    bool bubbles;
    Log second;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Chain&) {}, true, {"root:capture", "mid:capture", "leaf", "mid", "root"}},
      {"a listener added above", [](Chain& c) { c.hear(*c.other, false); c.mid->setParent(c.other.get()); }, true,
       {"mid:capture", "leaf", "mid", "other"}},
      {"one more listener on the top", [](Chain& c) { c.hear(*c.root, false); }, true,
       {"root:capture", "mid:capture", "leaf", "mid", "root", "root"}},
      {"the target's own listener removed", [](Chain& c) { c.leafOwn.disconnect(); }, true,
       {"root:capture", "mid:capture", "mid", "root"}},
      {"a capture listener removed", [](Chain& c) { c.midCapture.disconnect(); }, true,
       {"root:capture", "leaf", "mid", "root"}},
      {"the target moved to the top", [](Chain& c) { c.leaf->setParent(c.root.get()); }, true,
       {"root:capture", "leaf", "root"}},
      {"the path cut below the top", [](Chain& c) { c.mid->setParent(nullptr); }, true,
       {"mid:capture", "leaf", "mid"}},
      {"every listener of the top gone", [](Chain& c) { c.root->removeAllEventListeners(); }, true,
       {"mid:capture", "leaf", "mid"}},
      {"a once listener spent", [](Chain& c) {
         c.mid->addOnceListener("x", [&c](rt::Event&) { c.heard.push_back("once"); }).release();
         rt::Event e("x", true);
         c.leaf->dispatchEvent(e);
         c.heard.clear();
       }, true, {"root:capture", "mid:capture", "leaf", "mid", "root"}},
      {"the same type without bubbling", [](Chain&) {}, false, {"root:capture", "mid:capture", "leaf"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.change);
    Chain c;
    c.hear(*c.root, true);
    c.hear(*c.root, false);
    c.hear(*c.mid, false);
    c.midCapture = c.mid->addEventListener("x", [&c](rt::Event&) { c.heard.push_back("mid:capture"); }, true);
    c.leafOwn = c.leaf->addEventListener("x", [&c](rt::Event&) { c.heard.push_back("leaf"); });
    rt::Event first("x", true);
    c.leaf->dispatchEvent(first);
    EXPECT_EQ(c.heard, (Log{"root:capture", "mid:capture", "leaf", "mid", "root"}));
    c.heard.clear();
    k.make(c);
    rt::Event second("x", k.bubbles);
    c.leaf->dispatchEvent(second);
    EXPECT_EQ(c.heard, k.second);
  }
}

// Dispatches from many other objects inside a listener (some of them from the outer target
// again) leave the outer dispatch its own path: the rest of it runs as it was when it began.
TEST(Listeners, ManyDispatchesInsideOneLeaveItsPathAlone) {
  auto root = std::make_shared<Node>("root", nullptr);
  auto leaf = std::make_shared<Node>("leaf", root.get());
  std::vector<std::shared_ptr<Node>> others;
  int innerCalls = 0;
  for (int i = 0; i < 500; ++i) {
    others.push_back(std::make_shared<Node>("other" + std::to_string(i), nullptr));
    for (int j = 0; j < 1 + i % 7; ++j)  // paths of several lengths
      others.back()->addEventListener("x", [&innerCalls](rt::Event&) { ++innerCalls; }).release();
  }
  Log heard;
  int depth = 0;
  root->addEventListener("x", [&](rt::Event&) {
    heard.push_back("root:capture@" + std::to_string(depth));
    if (depth++ == 0) {
      rt::Event again("x", true);
      leaf->dispatchEvent(again);
      for (auto& o : others) {
        rt::Event inner("x", true);
        o->dispatchEvent(inner);
      }
      leaf->addEventListener("x", [&](rt::Event&) { heard.push_back("late"); }).release();
    }
    --depth;
  }, true).release();
  for (int i = 0; i < 3; ++i)
    leaf->addEventListener("x", [&, i](rt::Event&) { heard.push_back("leaf" + std::to_string(i)); }).release();
  root->addEventListener("x", [&](rt::Event&) { heard.push_back("root@" + std::to_string(depth)); }).release();
  rt::Event outer("x", true);
  leaf->dispatchEvent(outer);
  EXPECT_EQ(heard, (Log{"root:capture@0", "root:capture@1", "leaf0", "leaf1", "leaf2", "root@1", "leaf0", "leaf1",
                        "leaf2", "root@0"}));
  int expected = 0;
  for (int i = 0; i < 500; ++i) expected += 1 + i % 7;
  EXPECT_EQ(innerCalls, expected);
}

// Listeners registered on one thread and dispatched on another: one that takes the others away
// while it runs leaves them unrun and their lists whole for the rest of the dispatch.
TEST(Listeners, ListsMadeOnAnotherThreadStayWholeUnderADispatchHere) {
  auto root = std::make_shared<Node>("root", nullptr);
  auto leaf = std::make_shared<Node>("leaf", root.get());
  Log heard;
  std::vector<rt::Connection> victims;
  std::thread maker([&] {
    // Many dispatches here first, so that this thread's count runs ahead of the other's.
    for (int i = 0; i < 5000; ++i) {
      rt::Event e("warm-up", true);
      leaf->dispatchEvent(e);
    }
    leaf->addEventListener("x", [&](rt::Event&) {
      heard.push_back("remover");
      for (auto& v : victims) v.disconnect();  // more removed than left: the list is compacted
    }).release();
    for (int i = 0; i < 8; ++i)
      victims.push_back(leaf->addEventListener("x", [&heard, i](rt::Event&) { heard.push_back(std::to_string(i)); }));
    root->addEventListener("x", [&](rt::Event&) { heard.push_back("root"); }).release();
  });
  maker.join();
  std::thread user([&] {
    rt::Event e("x", true);
    leaf->dispatchEvent(e);
  });
  user.join();
  EXPECT_EQ(heard, (Log{"remover", "root"}));
}

// Paths longer than the dispatcher keeps on the stack go the same way as short ones.
TEST(Listeners, DeepPathsRunEveryLevelInOrder) {
  for (int depth : {1, 2, 24, 25, 60}) {
    SCOPED_TRACE(depth);
    std::vector<std::shared_ptr<Node>> nodes;
    for (int i = 0; i < depth; ++i)
      nodes.push_back(std::make_shared<Node>(std::to_string(i), i ? nodes.back().get() : nullptr));
    std::vector<int> order;
    for (int i = 0; i < depth; ++i) {
      if (i % 3 == 1) continue;  // levels without listeners are passed by
      nodes[i]->addEventListener("x", [&order, i](rt::Event&) { order.push_back(-i); }, true).release();
      nodes[i]->addEventListener("x", [&order, i](rt::Event&) { order.push_back(i); }).release();
    }
    rt::Event e("x", true);
    nodes.back()->dispatchEvent(e);
    std::vector<int> expected;
    for (int i = 0; i < depth - 1; ++i)
      if (i % 3 != 1) expected.push_back(-i);
    for (int i = depth - 1; i >= 0; --i)
      if (i % 3 != 1) expected.push_back(i);
    EXPECT_EQ(order, expected);
  }
}

TEST(Listeners, TypesAreMatchedByTheirText) {
  rt::EventDispatcher d;
  int runs = 0;
  std::string built = std::string("cl") + "ick";
  d.addEventListener(built, [&](rt::Event&) { ++runs; }).release();
  EXPECT_TRUE(d.hasEventListener(rt::MouseEvent::CLICK));
  EXPECT_FALSE(d.hasEventListener("clic"));
  EXPECT_FALSE(d.hasEventListener("never used anywhere"));
  EXPECT_EQ(rt::internEventType("click"), rt::internEventType(built));
  EXPECT_NE(rt::internEventType("click"), rt::internEventType("Click"));
  rt::MouseEvent e(rt::MouseEvent::CLICK);
  d.dispatchEvent(e);
  auto copy = e.clone();
  d.dispatchEvent(*copy);
  EXPECT_EQ(runs, 2);
}

// Types whose texts share their length and first and last letters, or differ in one byte
// anywhere (at every length up to 16 and past it), used in turn and from another thread: each
// text keeps one number of its own, the same on every thread.
TEST(Listeners, LikeTypesKeepTheirOwnNumbersOnEveryThread) {
  const std::vector<std::string> texts = {
      "axb", "ayb", "azb", "a-b", "aab", "likeTypeA", "likeTypeB", "x", "y", "xy", "yx", "abcXe", "abcYe",
      "abXdefg", "abYdefg", "abcdXfgh", "abcdYfgh", "abcdefgXi", "abcdefgYi", "abcdefghXjklmno", "abcdefghYjklmno",
      "abcdefgXijklmnop", "abcdefgYijklmnop", "abcdefghXjklmnopq", "abcdefghYjklmnopq", std::string("a\0b", 3),
      std::string("a\0c", 3)};
  std::vector<std::uint32_t> ids;
  for (const auto& t : texts) ids.push_back(rt::internEventType(t));
  for (std::size_t i = 0; i < ids.size(); ++i)
    for (std::size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]) << texts[i] << " " << texts[j];
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(rt::internEventType(texts[i]), ids[i]) << texts[i];
      EXPECT_EQ(rt::findEventType(texts[i]), ids[i]) << texts[i];
    }
  std::vector<std::uint32_t> elsewhere;
  std::thread other([&] {
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) elsewhere.insert(elsewhere.begin(), rt::internEventType(*it));
  });
  other.join();
  EXPECT_EQ(elsewhere, ids);
  EXPECT_EQ(rt::findEventType("axc never interned"), 0u);
  // Events of like types reach only their own listeners.
  rt::EventDispatcher d;
  std::string heard;
  for (const auto& t : texts) d.addEventListener(t, [&heard, t](rt::Event&) { heard += t + " "; }).release();
  for (const char* t : {"ayb", "axb", "ayb", "likeTypeB"}) {
    rt::Event e(t);
    d.dispatchEvent(e);
  }
  EXPECT_EQ(heard, "ayb axb ayb likeTypeB ");
}

// Objects no shared_ptr holds (on the stack) dispatch through their chain as held ones do, every
// time.
TEST(Listeners, ObjectsNotHeldBySharedPtrDispatchAlike) {
  Node root("root", nullptr), leaf("leaf", &root);
  int rootRuns = 0, leafRuns = 0;
  root.addEventListener("x", [&](rt::Event&) { ++rootRuns; }).release();
  leaf.addEventListener("x", [&](rt::Event&) { ++leafRuns; }).release();
  for (int i = 0; i < 3; ++i) {
    rt::Event e("x", true);
    EXPECT_TRUE(leaf.dispatchEvent(e));
    EXPECT_TRUE(root.dispatchToSelf(e));
  }
  EXPECT_EQ(leafRuns, 3);
  EXPECT_EQ(rootRuns, 6);
}

TEST_F(ChainTest, AListenerDroppingTheLastReferenceToItsNodeIsSafe) {
  int after = 0;
  leaf->addEventListener("x", [&](rt::Event&) { leaf.reset(); }).release();
  Node* raw = leaf.get();
  raw->addEventListener("x", [&](rt::Event& e) { after += e.currentTarget() == raw; }).release();
  mid->addEventListener("x", [&](rt::Event&) { ++after; }).release();
  rt::Event e("x", true);
  raw->dispatchEvent(e);
  EXPECT_EQ(after, 2);
  EXPECT_EQ(leaf, nullptr);
}

struct Handler {
  int a = 0, b = 0, timer = 0;
  void onA(rt::Event&) { ++a; }
  void onB(rt::Event&) { ++b; }
  void onTimer(rt::TimerEvent&) { ++timer; }
};

TEST(Listeners, DuplicateAddsRegisterOnce) {
  rt::EventDispatcher d;
  Handler h1, h2;
  d.addEventListener("x", &h1, &Handler::onA).release();
  d.addEventListener("x", &h1, &Handler::onA).release();  // same object, same member: ignored
  d.addEventListener("x", &h1, &Handler::onB).release();  // another member
  d.addEventListener("x", &h2, &Handler::onA).release();  // another object
  d.addEventListener("x", &h1, &Handler::onA, true).release();  // capture is a separate registration
  int keyed = 0, plain = 0;
  rt::ListenerKey key{&keyed, 7};
  d.addEventListener("x", key, [&](rt::Event&) { ++keyed; }).release();
  d.addEventListener("x", key, [&](rt::Event&) { keyed += 100; }).release();  // same key: the first stays
  auto lambda = [&](rt::Event&) { ++plain; };
  d.addEventListener("x", lambda).release();
  d.addEventListener("x", lambda).release();  // no key given: each add is its own listener
  rt::Event e("x");
  d.dispatchEvent(e);
  EXPECT_EQ(h1.a, 1);
  EXPECT_EQ(h1.b, 1);
  EXPECT_EQ(h2.a, 1);
  EXPECT_EQ(keyed, 1);
  EXPECT_EQ(plain, 2);

  d.removeEventListener("x", &h1, &Handler::onA);
  d.removeEventListener("x", key);
  rt::Event e2("x");
  d.dispatchEvent(e2);
  EXPECT_EQ(h1.a, 1);
  EXPECT_EQ(h1.b, 2);
  EXPECT_EQ(keyed, 1);

  d.removeListenersOf(&h1);
  rt::Event e3("x");
  d.dispatchEvent(e3);
  EXPECT_EQ(h1.b, 2);
  EXPECT_EQ(h2.a, 3);
}

TEST(Listeners, TypedMemberHandlersSeeOnlyTheirEventClass) {
  rt::EventDispatcher d;
  Handler h;
  d.addEventListener(rt::TimerEvent::TIMER, &h, &Handler::onTimer).release();
  rt::Event plain(rt::TimerEvent::TIMER);
  d.dispatchEvent(plain);
  rt::TimerEvent typed(rt::TimerEvent::TIMER);
  d.dispatchEvent(typed);
  EXPECT_EQ(h.timer, 1);
}

TEST(Listeners, PriorityOrderThenOrderOfAdding) {
  rt::EventDispatcher d;
  Log log;
  const std::pair<const char*, int> adds[] = {{"a", 0}, {"b", 5}, {"c", 0}, {"d", -1}, {"e", 5}};
  for (auto& [name, prio] : adds)
    d.addEventListener("x", [&log, n = std::string(name)](rt::Event&) { log.push_back(n); }, false, prio).release();
  rt::Event e("x");
  d.dispatchEvent(e);
  EXPECT_EQ(log, (Log{"b", "e", "a", "c", "d"}));
}

TEST(Listeners, OnceListenersRunForOneEventEvenWhenReentered) {
  rt::EventDispatcher d;
  int runs = 0;
  d.addOnceListener("x", [&](rt::Event&) {
    ++runs;
    rt::Event inner("x");
    d.dispatchEvent(inner);  // already removed: does not run again
  }).release();
  rt::Event e("x");
  d.dispatchEvent(e);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(d.hasEventListener("x"));
  rt::Event e2("x");
  d.dispatchEvent(e2);
  EXPECT_EQ(runs, 1);
}

TEST(Listeners, WillTriggerLooksUpTheChain) {
  auto root = std::make_shared<Node>("root", nullptr);
  auto leaf = std::make_shared<Node>("leaf", root.get());
  root->addEventListener("up", [](rt::Event&) {});
  leaf->addEventListener("down", [](rt::Event&) {});
  EXPECT_TRUE(leaf->willTrigger("up"));
  EXPECT_FALSE(leaf->hasEventListener("up"));
  EXPECT_FALSE(root->willTrigger("down"));
  EXPECT_TRUE(leaf->willTrigger("down"));
  EXPECT_FALSE(leaf->willTrigger("none"));
}

// Scripts of adds, removals and dispatches on one dispatcher. "+a" adds listener a (priority 0),
// "+a@5" with priority 5, "-a" removes it, "!" dispatches; "a>-b" and "a>+b" make a remove or
// add b when it runs. The log is every run, by name, with "|" between events.
TEST(Listeners, OrderAndRemovalFollowScripts) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    std::string expected;
  };
  const Case cases[] = {
      {"priority then order of adding", {"+a", "+b@5", "+c", "+d@-1", "+e@5", "!"}, "b e a c d"},
      {"a duplicate add keeps the first place", {"+a", "+b", "+a", "+b@9", "!"}, "a b"},
      {"a removed and added again goes last", {"+a", "+b", "+c", "-a", "+a", "!"}, "b c a"},
      {"removing most keeps the order of the rest",
       {"+a", "+b", "+c", "+d", "+e", "+f", "+g", "+h", "-b", "-c", "-d", "-e", "-f", "+b", "+c@1", "!"},
       "c a g h b"},
      {"removing what is not there changes nothing", {"+a", "-z", "-a", "-a", "+b", "!"}, "b"},
      {"removed during the event: skipped from then on", {"a>-b", "+a", "+b", "+c", "!", "!"}, "a c | a c"},
      {"removed before the event reaches it, many at once",
       {"a>-b", "a>-c", "a>-d", "a>-e", "a>-f", "+a", "+b", "+c", "+d", "+e", "+f", "+g", "!", "+b", "!"},
       "a g | a g"},
      {"removing itself does not skip the next", {"a>-a", "+a", "+b", "!", "!"}, "a b | b"},
      {"added during the event waits for the next", {"a>+z", "+a", "+b", "!", "!"}, "a b | a b z"},
      {"a higher priority added during the event runs first next time", {"b>+z@3", "+a", "+b", "!", "!"},
       "a b | z a b"},
      {"removed and added again during the event waits", {"a>-b", "a>+b", "+a", "+b", "+c", "!", "!"},
       "a c | a c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rt::EventDispatcher d;
    std::vector<std::string> runs;
    std::map<std::string, std::vector<std::string>> reactions;
    std::map<std::string, int> tags;
    std::function<void(const std::string&)> apply;
    auto keyOf = [&](const std::string& n) {
      auto [it, fresh] = tags.emplace(n, static_cast<int>(tags.size()) + 1);
      return rt::ListenerKey{&tags, static_cast<std::uint64_t>(it->second)};
    };
    apply = [&](const std::string& op) {
      const std::string n = op.substr(1, op.find('@') - 1);
      if (op[0] == '-') {
        d.removeEventListener("x", keyOf(n));
        return;
      }
      const int priority = op.find('@') == std::string::npos ? 0 : std::stoi(op.substr(op.find('@') + 1));
      d.addEventListener("x", keyOf(n), [&, n](rt::Event&) {
        runs.push_back(n);
        for (const auto& r : reactions[n]) apply(r);
      }, false, priority).release();
    };
    for (const auto& op : c.script) {
      if (op == "!") {
        if (!runs.empty()) runs.push_back("|");
        rt::Event e("x");
        d.dispatchEvent(e);
      } else if (op.find('>') != std::string::npos) {
        reactions[op.substr(0, op.find('>'))].push_back(op.substr(op.find('>') + 1));
      } else {
        apply(op);
      }
    }
    std::string log;
    for (const auto& r : runs) log += (log.empty() ? "" : " ") + r;
    EXPECT_EQ(log, c.expected);
  }
}

// Adding and removing cost no scan of the listeners already there: ten times the listeners
// take about ten times as long, not a hundred.
// A type's listeners are found by key whether they are few or many: on both sides of the
// count where the list turns into a table, repeated keys register once, removal by key and by
// owner takes the right ones, and delivery keeps the priority, then the order of adding.
TEST(Listeners, FewOrManyListenersOfATypeKeepKeysAndOrder) {
  for (int n : {1, 2, 15, 16, 17, 18, 40}) {
    SCOPED_TRACE(n);
    rt::EventDispatcher d;
    std::vector<int> owners(static_cast<size_t>(n));
    std::vector<int> ran;
    auto add = [&](int i) {
      d.addEventListener("x", rt::ListenerKey{&owners[static_cast<size_t>(i)], 1}, [&ran, i](rt::Event&) {
        ran.push_back(i);
      }, false, i % 3 == 0 ? 1 : 0).release();
    };
    for (int i = 0; i < n; ++i) add(i);
    for (int i = 0; i < n; ++i) add(i);  // repeated keys: ignored
    auto expect = [&](auto keep) {
      std::vector<int> want;
      for (int pass : {1, 0})
        for (int i = 0; i < n; ++i)
          if (keep(i) && (i % 3 == 0 ? 1 : 0) == pass) want.push_back(i);
      ran.clear();
      rt::Event e("x");
      d.dispatchEvent(e);
      EXPECT_EQ(ran, want);
    };
    expect([](int) { return true; });
    for (int i = 1; i < n; i += 2) d.removeEventListener("x", rt::ListenerKey{&owners[static_cast<size_t>(i)], 1});
    expect([](int i) { return i % 2 == 0; });
    d.removeListenersOf(&owners[0]);
    expect([](int i) { return i % 2 == 0 && i != 0; });
    for (int i = 0; i < n; ++i) add(i);  // the removed ones come back last in their priority
    ran.clear();
    rt::Event e("x");
    d.dispatchEvent(e);
    EXPECT_EQ(ran.size(), static_cast<size_t>(n));
    EXPECT_EQ(d.hasEventListener("x"), true);
    d.removeAllEventListeners();
    EXPECT_FALSE(d.hasEventListener("x"));
  }
}

TEST(Listeners, AddingAndRemovingManyStaysLinear) {
  auto run = [](int n) {
    rt::EventDispatcher d;
    std::vector<int> owners(n);
    const double t0 = parlo::test::threadCpuSeconds();
    for (int i = 0; i < n; ++i) d.addEventListener("x", rt::ListenerKey{&owners[i], 1}, [](rt::Event&) {});
    for (int i = 0; i < n; ++i) d.addEventListener("x", rt::ListenerKey{&owners[i], 1}, [](rt::Event&) {});
    int ran = 0;
    d.addEventListener("x", rt::ListenerKey{&ran, 1}, [&](rt::Event&) { ++ran; }, false, -1).release();
    rt::Event e("x");
    d.dispatchEvent(e);
    for (int i = 0; i < n; ++i) d.removeEventListener("x", rt::ListenerKey{&owners[i], 1});
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(d.hasEventListener("x"));
    return parlo::test::threadCpuSeconds() - t0;
  };
  // Sixteen times the entries: linear costs about 16 times, up to 50 once the entries no longer
  // fit the caches (and more on a loaded machine); quadratic would cost over 250 times.
  parlo::test::expectLinearCost(run, 2000, 5000, 80000, 5, 120);
}


// A listener that adds and removes many listeners of its own dispatch's list: the dispatch
// keeps the list it started with, the next one sees the changes, and the cost stays linear.
TEST(Listeners, ChangingManyWhileADispatchRunsStaysLinear) {
  auto run = [](int n) {
    rt::EventDispatcher d;
    std::vector<int> owners(n);
    int added = 0, ran = 0;
    d.addEventListener("x", rt::ListenerKey{&ran, 1}, [&](rt::Event&) {
      ++ran;
      if (ran > 1) return;
      for (int i = 0; i < n; ++i)
        d.addEventListener("x", rt::ListenerKey{&owners[i], 1}, [&](rt::Event&) { ++added; }).release();
      for (int i = 0; i < n; i += 2) d.removeEventListener("x", rt::ListenerKey{&owners[i], 1});
    }).release();
    const double t0 = parlo::test::threadCpuSeconds();
    rt::Event e("x");
    d.dispatchEvent(e);
    const double spent = parlo::test::threadCpuSeconds() - t0;
    EXPECT_EQ(added, 0) << "added during the dispatch: from the next event on";
    rt::Event again("x");
    d.dispatchEvent(again);
    EXPECT_EQ(added, n / 2);
    return spent;
  };
  parlo::test::expectLinearCost(run, 2000, 4000, 40000, 5, 40);
}

}  // namespace

namespace {

// An object that listens to a dispatcher it does not own, as engine objects do.
struct Watcher {
  Watcher(std::string name, Log& log) : name(std::move(name)), log(log) {}
  void watch(rt::EventDispatcher& d, int priority = 0) {
    conns += d.addEventListener("x", [this](rt::Event&) { log.push_back(name); }, false, priority);
  }
  std::string name;
  Log& log;
  rt::Connections conns;
};

int g_freeCalls = 0;
void freeListener(rt::Event&) { ++g_freeCalls; }

}  // namespace

TEST(ListenerConnections, EndWithTheirHolderWhicheverGoesFirst) {
  Log log;
  auto d = std::make_shared<rt::EventDispatcher>();
  {
    rt::Connection c = d->addEventListener("x", [&](rt::Event&) { log.push_back("held"); });
    EXPECT_TRUE(c.connected());
    rt::Event e("x");
    d->dispatchEvent(e);
  }
  EXPECT_FALSE(d->hasEventListener("x"));
  rt::Event e("x");
  d->dispatchEvent(e);
  EXPECT_EQ(log, (Log{"held"}));

  // The dispatcher goes first: the connection has nothing left to undo.
  rt::Connection late = d->addEventListener("x", [&](rt::Event&) {});
  rt::Connection moved = std::move(late);
  d.reset();
  EXPECT_FALSE(moved.connected());
  moved.disconnect();

  // A released connection leaves the listener for the dispatcher's lifetime; free functions
  // need no connection at all.
  rt::EventDispatcher plain;
  plain.addEventListener("x", [&](rt::Event&) { log.push_back("released"); }).release();
  g_freeCalls = 0;
  rt::ListenerKey freeKey = plain.addEventListener("x", &freeListener);
  rt::Event e2("x");
  plain.dispatchEvent(e2);
  EXPECT_EQ(log.back(), "released");
  EXPECT_EQ(g_freeCalls, 1);
  plain.removeEventListener("x", freeKey);
  plain.dispatchEvent(e2);
  EXPECT_EQ(g_freeCalls, 1);
}

// An object destroyed, or one that drops its connections, while the event is under way is not
// called for the rest of it, nor for later events.
TEST(ListenerConnections, AnObjectGoneMidDispatchIsNotCalled) {
  for (bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "destroyed" : "disconnected");
    Log log;
    rt::EventDispatcher d;
    auto before = std::make_unique<Watcher>("before", log);
    auto after = std::make_unique<Watcher>("after", log);
    auto nested = std::make_unique<Watcher>("nested", log);
    before->watch(d, 2);
    rt::Connection killer = d.addEventListener("x", [&](rt::Event&) {
      log.push_back("killer");
      if (destroy) {
        after.reset();
        nested.reset();
      } else {
        after->conns.clear();
        nested->conns.clear();
      }
    }, false, 1);
    after->watch(d, 0);
    nested->watch(d, -1);
    rt::Event e("x");
    d.dispatchEvent(e);
    EXPECT_EQ(log, (Log{"before", "killer"}));
    d.dispatchEvent(e);
    EXPECT_EQ(log, (Log{"before", "killer", "before", "killer"}));
  }
}

// Registering the same handler again hands back the same registration; a connection whose
// listener was removed by key does not take away one added again under that key.
TEST(ListenerConnections, RepeatedKeysKeepTheLiveRegistration) {
  rt::EventDispatcher d;
  int calls = 0;
  const int owner = 0;
  const rt::ListenerKey key{&owner, 3};
  rt::Connection c = d.addEventListener("x", key, [&](rt::Event&) { ++calls; });
  c = d.addEventListener("x", key, [&](rt::Event&) { calls += 100; });  // the same one again
  rt::Event e("x");
  d.dispatchEvent(e);
  EXPECT_EQ(calls, 1);

  d.removeEventListener("x", key);
  EXPECT_FALSE(c.connected());
  rt::Connection again = d.addEventListener("x", key, [&](rt::Event&) { calls += 10; });
  c.disconnect();  // the old registration is gone: nothing to undo
  d.dispatchEvent(e);
  EXPECT_EQ(calls, 11);
  again.disconnect();
  EXPECT_FALSE(d.hasEventListener("x"));
}

// Turning a listener on and off many times does not grow the holder's list.
TEST(ListenerConnections, TogglingDoesNotAccumulate) {
  rt::EventDispatcher d;
  rt::Connections conns;
  const int owner = 0;
  const rt::ListenerKey key{&owner, 9};
  for (int i = 0; i < 1000; ++i) {
    conns += d.addEventListener("x", key, [&d](rt::Event&) { (void)d; });
    d.removeEventListener("x", key);
  }
  EXPECT_LT(conns.size(), 16u);
  conns.clear();
  EXPECT_TRUE(conns.empty());
}
