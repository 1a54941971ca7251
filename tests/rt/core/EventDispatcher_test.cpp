// Event flow through a chain of dispatchers: phases, stopping, cancelling, listener identity.
#include <string>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "tests/support/TestSupport.h"

namespace {

using Log = std::vector<std::string>;

// A dispatcher with a parent, as display objects have.
class Node : public rt::EventDispatcher {
public:
  Node(std::string name, Node* parent) : name(std::move(name)), parent(parent) {}
  rt::EventDispatcher* eventParent() const override { return parent; }
  std::string name;
  Node* parent;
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
          }, capture);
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
  rt::ListenerKey lateKey{};
  rt::ListenerKey victim{};
  leaf->addEventListener("x", [&](rt::Event&) {
    seen.push_back("adder");
    lateKey = leaf->addEventListener("x", [&](rt::Event&) { seen.push_back("late"); });
    leaf->removeEventListener("x", victim);
    root->removeAllEventListeners();  // an ancestor not yet reached
  });
  victim = leaf->addEventListener("x", [&](rt::Event&) { seen.push_back("victim"); });
  root->addEventListener("x", [&](rt::Event&) { seen.push_back("root"); });
  rt::Event e("x", true);
  leaf->dispatchEvent(e);
  EXPECT_EQ(seen, (Log{"adder"}));
  EXPECT_FALSE(root->hasEventListener("x"));

  seen.clear();
  leaf->removeEventListener("x", lateKey);
  rt::Event e2("x", true);
  leaf->dispatchEvent(e2);
  EXPECT_EQ(seen, (Log{"adder"}));  // "late" was added again by the adder, after its own turn
}

TEST_F(ChainTest, AListenerDroppingTheLastReferenceToItsNodeIsSafe) {
  int after = 0;
  leaf->addEventListener("x", [&](rt::Event&) { leaf.reset(); });
  Node* raw = leaf.get();
  raw->addEventListener("x", [&](rt::Event& e) { after += e.currentTarget() == raw; });
  mid->addEventListener("x", [&](rt::Event&) { ++after; });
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
  d.addEventListener("x", &h1, &Handler::onA);
  d.addEventListener("x", &h1, &Handler::onA);  // same object, same member: ignored
  d.addEventListener("x", &h1, &Handler::onB);  // another member
  d.addEventListener("x", &h2, &Handler::onA);  // another object
  d.addEventListener("x", &h1, &Handler::onA, true);  // capture is a separate registration
  int keyed = 0, plain = 0;
  rt::ListenerKey key{&keyed, 7};
  d.addEventListener("x", key, [&](rt::Event&) { ++keyed; });
  d.addEventListener("x", key, [&](rt::Event&) { keyed += 100; });  // same key: the first stays
  auto lambda = [&](rt::Event&) { ++plain; };
  d.addEventListener("x", lambda);
  d.addEventListener("x", lambda);  // no key given: each add is its own listener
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
  d.addEventListener(rt::TimerEvent::TIMER, &h, &Handler::onTimer);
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
    d.addEventListener("x", [&log, n = std::string(name)](rt::Event&) { log.push_back(n); }, false, prio);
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
  });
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

}  // namespace
