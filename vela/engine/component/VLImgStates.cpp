/*
 * Keeps one picture per button state and decides which one is visible. A load starts with the
 * normal slot, moves to the slot of the host's current state if that differs, and then requests
 * every slot. Each finished request ends in firstDone or stateDone, which ask the host for its
 * state anew, since it may have changed while loading.
 */
#include "vela/engine/component/VLImgStates.h"

#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLConstant.h"

namespace vela {

namespace {
// The slots a state falls back to, nearest first, when its own has no picture.
const std::vector<std::vector<int>>& fallbacks() {
  // Rows are indexed by state, so a pressed button without its own picture tries slot 1, then slot
  // 0. There are eight rows here and eight names in attributes(), so the slot count must not go
  // above eight.
  static const std::vector<std::vector<int>> f = {
      {}, {0}, {1, 0}, {0},            // normal, over, down, disabled
      {0}, {4, 0}, {5, 4, 0}, {4, 0},  // the on side
  };
  return f;
}
}  // namespace

const std::vector<const char*>& VLImgStates::attributes() {
  static const std::vector<const char*> a = {"src",         "data-src-over",    "data-src-down",
                                             "data-src-diasble", "data-src-on",  "data-src-on-over",
                                             "data-src-on-down", "data-src-on-disable"};
  return a;
}

VLImgStates::VLImgStates(Host& host, std::size_t count) : m_host(host) {
  for (std::size_t i = 0; i < count; ++i) m_infos.push_back(std::make_unique<VLImgInfo>());
}

VLImgStates::~VLImgStates() = default;

void VLImgStates::readXml(const pugi::xml_node& node) {
  for (std::size_t i = 0; i < m_infos.size(); ++i) setUrl(i, StrUtil::trim(node.attribute(attributes()[i]).value()));
}

void VLImgStates::setUrl(std::size_t slot, const std::string& url) {
  VLImgInfo& s = *m_infos[slot];
  if (s.url() != url) {
    // The shown picture is released before the slot unloads, so m_shown does not hold on to a
    // picture of the old source.
    if (m_shown && m_shown == s.bmp()) m_shown.reset();
    s.unload();
  }
  s.setUrl(url);
}

bool VLImgStates::hasBitmap(int slot) const {
  return slot >= 0 && std::size_t(slot) < m_infos.size() && m_infos[std::size_t(slot)]->bmp() != nullptr;
}

int VLImgStates::shownSlot(std::uint32_t state) const {
  if (state >= m_infos.size()) return -1;
  if (hasBitmap(int(state))) return int(state);
  for (int f : fallbacks()[state])
    if (hasBitmap(f)) return f;
  return -1;
}

rt::Point VLImgStates::slotSize(int slot) const {
  if (!hasBitmap(slot)) return {NAN, NAN};
  auto d = m_infos[std::size_t(slot)]->bmp()->bitmapData();
  return {double(d->width()), double(d->height())};
}

std::size_t VLImgStates::indexOf(const VLImgInfo& s) const {
  for (std::size_t i = 0; i < m_infos.size(); ++i)
    if (m_infos[i].get() == &s) return i;
  return m_infos.size();
}

void VLImgStates::request(std::size_t slot, bool first) {
  VLImgInfo& s = *m_infos[slot];
  s.load(m_host.absUrl(s.url()), [this, first](VLImgInfo& done) {
    if (first) firstDone(done);
    else stateDone(done);
  });
}

void VLImgStates::loadFirst() {
  if (!m_infos.empty()) request(VLConstant::BTN_NORMAL, true);
}

void VLImgStates::showState() {
  std::uint32_t st = m_host.curState();
  if (st >= m_infos.size()) return;
  VLImgInfo& s = *m_infos[st];
  if (s.isLoaded()) stateDone(s);
  else request(st, false);
}

void VLImgStates::firstDone(VLImgInfo& s) {
  std::uint32_t st = m_host.curState();
  // For a button that starts in state 3, slot 0 arrives first and does not match, so slot 3 is
  // requested as the first one. When that arrives it is shown, and only then are the other slots
  // requested.
  if (st == indexOf(s)) {
    stateDone(s);
    m_host.firstShown();
    for (std::size_t i = 0; i < m_infos.size(); ++i) request(i, false);
  } else if (st < m_infos.size()) {
    request(st, true);
  }
}

void VLImgStates::stateDone(VLImgInfo& s) {
  std::uint32_t st = m_host.curState();
  int slot = shownSlot(st);
  std::size_t at = indexOf(s);
  bool changed = false;
  // A slot matters if it is the state's own or the one the state falls back to. In state 1 without
  // a picture of its own, slot 0 finishing changes the view, while slot 2 finishing only reports
  // false to the host.
  if (at == st || (slot >= 0 && at == std::size_t(slot))) {
    std::shared_ptr<rt::Bitmap> next = slot >= 0 ? m_infos[std::size_t(slot)]->bmp() : nullptr;
    // The old picture is made transparent rather than removed, so it can be shown again by its
    // alpha.
    if (m_shown && m_shown != next) m_shown->setAlpha(0);
    m_shown = next;
    if (m_shown) m_shown->setAlpha(1);
    changed = true;
  }
  m_host.slotDone(changed);
}

void VLImgStates::unloadAll() {
  for (auto& s : m_infos) s->unload();
  m_shown.reset();
}

}  // namespace vela
