/*
 * Keeps the lines that a composition hands over and marks each with m_shownIn, the drawer that
 * shows it now; drawing, bounds and hit tests pass over a line whose mark names another drawer.
 * Mouse listeners are added only when some line holds a link. An event goes from onPointer, which
 * finds the line under the point, to pointerOn, which goes from the point to an atom, a leaf and
 * its link, and dispatches a FlowElementMouseEvent there. The hovered link is kept by the flow,
 * not here. Listeners may change the text during a dispatch, so m_pointer is tested more than
 * once.
 */
#include "rt/text/ComposedLines.h"

#include "rt/core/Trace.h"
#include "rt/text/TextFlow.h"
#include "rt/text/TextLine.h"

namespace rt {

namespace {

LinkElement* linkOf(FlowElement* e) {
  for (; e; e = e->parent())
    if (auto* l = dynamic_cast<LinkElement*>(e)) return l;
  return nullptr;
}

// The line's box, in its drawer's space, holds the point.
bool boxHolds(const TextLine& l, const Point& p) {
  // The far edges are outside: a line at y 20 with height 10 holds 20 but not 30, so lines stacked
  // edge to edge share no point.
  const double x = p.x - l.x(), y = p.y - l.y();
  return x >= 0 && y >= 0 && x < l.lineWidth() && y < l.lineHeight();
}

}  // namespace

ComposedLines::ComposedLines() = default;

ComposedLines::~ComposedLines() {
  // The lines are shared and can outlive this drawer; a mark that names another drawer stays as it
  // is.
  for (auto& l : m_lines)
    if (l->m_shownIn == this) l->m_shownIn = nullptr;
}

void ComposedLines::show(std::vector<std::shared_ptr<TextLine>> lines, std::weak_ptr<TextFlow> flow, bool changed) {
  // Clearing the old marks first lets the loop below mark again the lines that stay, while the
  // dropped ones end with none.
  for (auto& l : m_lines)
    if (l->m_shownIn == this) l->m_shownIn = nullptr;
  m_lines = std::move(lines);
  bool linked = false;
  for (auto& l : m_lines) {
    l->m_shownIn = this;
    linked = linked || l->linked();
  }
  if (!linked) {
    m_pointer.reset();
  } else {
    if (!m_pointer) {
      m_pointer = std::make_unique<Pointer>();
      for (const char* type : {MouseEvent::MOUSE_MOVE, MouseEvent::MOUSE_OVER, MouseEvent::MOUSE_OUT,
                               MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::CLICK})
        m_pointer->listening.add(addEventListener(type, [this](Event& e) { onPointer(e); }));
    }
    m_pointer->flow = std::move(flow);
    if (auto under = m_pointer->under.lock(); under && !under->m_shownIn) m_pointer->under.reset();
  }
  if (changed) invalidate();
}

bool ComposedLines::shows(const TextLine& line) const { return line.m_shownIn == this; }

std::shared_ptr<TextLine> ComposedLines::lineAt(const Point& p) const {
  // The topmost line first, as when each line was an object of its own.
  for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it)
    if ((*it)->m_shownIn == this && boxHolds(**it, p)) return *it;
  return nullptr;
}

void ComposedLines::content(ContentSink& out) const {
  for (auto& l : m_lines)
    if (l->m_shownIn == this) l->draw(out, l->x(), l->y());
}

Rectangle ComposedLines::contentBounds(bool) const {
  Rectangle r;
  for (auto& l : m_lines)
    if (l->m_shownIn == this) r = r.unite({l->x(), l->y(), l->lineWidth(), l->lineHeight()});
  return r;
}

bool ComposedLines::hitContent(const Point& p) const {
  for (auto& l : m_lines)
    if (l->m_shownIn == this && boxHolds(*l, p)) return true;
  return false;
}

void ComposedLines::onPointer(Event& e) {
  auto* me = dynamic_cast<MouseEvent*>(&e);
  if (!me || e.target() != this || !m_pointer) return;
  auto keep = shared();
  std::shared_ptr<TextLine> line = e.type() == MouseEvent::MOUSE_OUT ? nullptr : lineAt({me->localX, me->localY});
  // The pointer going from one line to another leaves the first and comes over the next.
  if (auto under = m_pointer->under.lock(); under != line) {
    m_pointer->under = line;
    if (under && under->m_shownIn == this) pointerOn(*under, MouseEvent::MOUSE_OUT, *me);
    // From line A to line B, a move gives A a MOUSE_OUT and B a MOUSE_OVER, then the move itself;
    // a real MOUSE_OVER is left out here because the last call sends it.
    if (line && m_pointer && e.type() != MouseEvent::MOUSE_OVER) pointerOn(*line, MouseEvent::MOUSE_OVER, *me);
  }
  if (line && m_pointer) pointerOn(*line, e.type().c_str(), *me);
}

void ComposedLines::pointerOn(const TextLine& line, const char* type, const MouseEvent& me) {
  if (!line.linked() || !m_pointer) return;
  const std::string_view kind = type;
  auto flow = m_pointer->flow.lock();
  auto para = line.paragraph();
  if (!flow || !para || !line.isValid()) return;
  LinkElement* link = nullptr;
  // On MOUSE_OUT link stays null, so the hovered link gets its ROLL_OUT below.
  if (kind != MouseEvent::MOUSE_OUT) {
    int atom = line.atomIndexAtLocalPoint({me.localX - line.x(), me.localY - line.y()});
    if (atom >= 0) link = linkOf(para->findLeaf(line.getAtomTextBlockBeginIndex(atom)));
  }
  auto send = [&](FlowElement* target, const char* t, bool cancelable) {
    FlowElementMouseEvent fe(t, true, cancelable);
    fe.flowElement = target->sharedElement();
    fe.stageX = me.stageX;
    fe.stageY = me.stageY;
    return target->dispatchEvent(fe);
  };
  auto hovered = flow->hoverLink().lock();
  if (hovered.get() != link) {
    if (hovered) send(hovered.get(), FlowElementMouseEvent::ROLL_OUT, false);
    flow->hoverLink() = link ? link->sharedElement() : std::weak_ptr<FlowElement>();
    if (link) send(link, FlowElementMouseEvent::ROLL_OVER, false);
  }
  if (!link) return;
  // href() and target() are read after the click's listeners ran, and these may have taken the
  // link out of the text.
  std::shared_ptr<FlowElement> keepLink = link->sharedElement();
  if (kind == MouseEvent::CLICK) {
    if (send(link, FlowElementMouseEvent::CLICK, true)) {
      if (auto& nav = LinkElement::defaultNavigator()) nav(link->href(), link->target());
      else trace("LinkElement: no navigator for ", link->href());
    }
  } else if (kind == MouseEvent::MOUSE_DOWN) {
    send(link, FlowElementMouseEvent::MOUSE_DOWN, false);
  } else if (kind == MouseEvent::MOUSE_UP) {
    send(link, FlowElementMouseEvent::MOUSE_UP, false);
  } else if (kind == MouseEvent::MOUSE_MOVE) {
    send(link, FlowElementMouseEvent::MOUSE_MOVE, false);
  }
}

}  // namespace rt
