/*
 * Runs a flip as a chain of one-shot delayed calls: each doPlay counts a frame, queues the next
 * and returns a Step from which an override draws. Every queued call carries the generation it was
 * made in, so play, stop and returnInstance cancel pending steps by raising that number. Idle
 * Flipper3D objects wait in a static list for reuse.
 */
#include "vela/common/flipper/FlipperBase.h"

#include <vector>

#include "vela/common/flipper/Flipper3D.h"
#include "vela/common/pool/DelayPool.h"

namespace vela {

namespace {
std::vector<std::shared_ptr<Flipper3D>>& pool3d() {
  static std::vector<std::shared_ptr<Flipper3D>> p;
  return p;
}
}  // namespace

FlipperPtr FlipperBase::getInstance(const std::string& kind) {
  if (kind != Flipper3D::TYPE) return nullptr;
  auto& p = pool3d();
  if (!p.empty()) {
    auto f = p.back();
    p.pop_back();
    return f;
  }
  return std::make_shared<Flipper3D>();
}

void FlipperBase::returnInstance(const FlipperPtr& flipper) {
  if (!flipper) return;
  flipper->clear();
  flipper->m_callBack = nullptr;
  flipper->m_obj.reset();
  if (auto f3 = std::dynamic_pointer_cast<Flipper3D>(flipper)) {
    auto& p = pool3d();
    // A flipper returned twice is kept once; otherwise two later callers would share it.
    for (auto& e : p)
      if (e == f3) return;
    p.push_back(f3);
  }
}

void FlipperBase::clear() {
  m_cnt = 0;
  m_isPlay = false;
  ++m_generation;
}

void FlipperBase::play(std::uint32_t frames, std::weak_ptr<void> receiver, std::function<void()> callBack) {
  if (m_isPlay) return;
  clear();
  m_max = frames;
  m_obj = receiver;
  std::weak_ptr<void> empty;
  // An expired pointer still differs from an empty one in owner order, which tells a lost receiver
  // from none given.
  m_hasReceiver = receiver.owner_before(empty) || empty.owner_before(receiver);
  m_callBack = std::move(callBack);
  m_isPlay = true;
  scheduleStep();
}

void FlipperBase::stop() { m_isPlay = false; ++m_generation; }

void FlipperBase::scheduleStep() {
  std::weak_ptr<FlipperBase> self = weak_from_this();
  std::uint64_t gen = m_generation;
  DelayPool::addDelay([self, gen] {
    auto f = self.lock();
    if (f && f->m_generation == gen) f->doPlay();
  }, 0);
}

std::optional<FlipperBase::Step> FlipperBase::doPlay() {
  if (!m_isPlay) return std::nullopt;
  // play(3) yields steps 1, 2 and 3; the fourth call ends the flip.
  if (m_cnt >= m_max) {
    m_isPlay = false;
    // Copied because the callback may return this flipper to the pool, which nulls m_callBack
    // while it runs.
    auto cb = m_callBack;
    bool alive = !m_hasReceiver || !m_obj.expired();
    if (cb && alive) cb();
    return std::nullopt;
  }
  ++m_cnt;
  scheduleStep();
  return Step{m_cnt, m_max};
}

}  // namespace vela
