/*
 * Holds the text tree and turns edits into marks for the composer. Parents own their children
 * through shared pointers, while the way up is the plain event parent, cleared when a child leaves
 * or its group dies. Positions are not stored: they are summed from the text lengths on each call,
 * which costs a walk over the siblings. A change inside a paragraph sets its dirty flag; children
 * that come or go outside one are reported to the flow by position, through childrenChanged.
 * Elements with equal formats can share one immutable TextFormat.
 */
#include "rt/text/FlowElement.h"

#include <algorithm>

#include "rt/core/Trace.h"
#include "rt/text/ParagraphLayout.h"
#include "rt/text/TextFlow.h"
#include "rt/text/Utf8.h"

namespace rt {

// --- FlowElement

namespace {

// The formats set last, shared by the elements that set an equal one: a page's text sets
// the same few formats on thousands of elements.
class SharedFormats {
public:
  static std::shared_ptr<const TextFormat> of(const TextFormat& f) {
    static SharedFormats shared;
    return shared.find(f);
  }
  // A new element points here, so m_format can be read without a null test.
  static const std::shared_ptr<const TextFormat>& empty() {
    static const std::shared_ptr<const TextFormat> none = std::make_shared<const TextFormat>();
    return none;
  }

private:
  std::shared_ptr<const TextFormat> find(const TextFormat& f) {
    for (const auto& k : m_recent)
      if (k && *k == f) return k;
    auto made = std::make_shared<const TextFormat>(f);
    // Slots are refilled in turn, oldest first; a format pushed out lives on in the elements that
    // hold it and is just not found for new ones.
    m_recent[m_next] = made;
    m_next = (m_next + 1) % kRecent;
    return made;
  }
  static constexpr std::size_t kRecent = 16;
  std::shared_ptr<const TextFormat> m_recent[kRecent];
  std::size_t m_next = 0;
};

}  // namespace

FlowElement::FlowElement() : m_format(SharedFormats::empty()) { setHeldByParent(); }

FlowElement::~FlowElement() = default;

const FlowElement::Names& FlowElement::names() const {
  static const Names none;
  return m_names ? *m_names : none;
}

void FlowElement::setName(std::string Names::*which, std::string value) {
  if (!m_names) {
    if (value.empty()) return;
    m_names = std::make_unique<Names>();
  }
  (*m_names).*which = std::move(value);
}

void FlowElement::setFormat(const TextFormat& f) {
  if (f == *m_format) return;
  m_format = SharedFormats::of(f);
  damage();
}

TextFormat FlowElement::computedFormat() const {
  TextFormat f = *m_format;
  // The nearest ancestor comes first, so a size set on the paragraph wins over one on the flow.
  for (const FlowElement* p = parent(); p; p = p->parent()) f.inheritFrom(*p->m_format);
  // Area fields come from the flow only: an inner element's own values are ignored.
  if (parent()) {
    const FlowElement* r = root();
    f.verticalAlign = r->m_format->verticalAlign;
    f.paddingLeft = r->m_format->paddingLeft;
    f.paddingRight = r->m_format->paddingRight;
    f.paddingTop = r->m_format->paddingTop;
    f.paddingBottom = r->m_format->paddingBottom;
  }
  const TextFormat& d = TextFormat::defaults();
  f.inheritFrom(d);
  // Area fields can still be unset here, and CompositionArea::compose reads the paddings without a
  // test, so they must leave with a value.
  if (!f.verticalAlign) f.verticalAlign = d.verticalAlign;
  if (!f.paddingLeft) f.paddingLeft = 0;
  if (!f.paddingRight) f.paddingRight = 0;
  if (!f.paddingTop) f.paddingTop = 0;
  if (!f.paddingBottom) f.paddingBottom = 0;
  return f;
}

FlowElement* FlowElement::root() const {
  const FlowElement* e = this;
  while (e->parent()) e = e->parent();
  return const_cast<FlowElement*>(e);
}

TextFlow* FlowElement::getTextFlow() const { return dynamic_cast<TextFlow*>(root()); }

ParagraphElement* FlowElement::getParagraph() const {
  for (const FlowElement* e = this; e; e = e->parent())
    if (auto* p = dynamic_cast<const ParagraphElement*>(e)) return const_cast<ParagraphElement*>(p);
  return nullptr;
}

// Climbs to the ancestor and adds the lengths of the earlier siblings at each level. In a flow of
// "ab" and "c", the span "c" gets 0 within its paragraph and 3 for the paragraph before,
// terminator included.
int FlowElement::getElementRelativeStart(const FlowElement* ancestor) const {
  int pos = 0;
  const FlowElement* e = this;
  while (e != ancestor) {
    const FlowGroupElement* p = e->parent();
    if (!p) return -1;
    for (auto& c : p->children()) {
      if (c.get() == e) break;
      pos += c->textLength();
    }
    e = p;
  }
  return pos;
}

int FlowElement::getAbsoluteStart() const { return getElementRelativeStart(root()); }

int FlowElement::index() const { return parent() ? parent()->getChildIndex(this) : -1; }

void FlowElement::removeFromParent() {
  if (parent()) parent()->removeChild(this);
}

// An element above the paragraphs marks every paragraph below it, as each inherits from its
// format. A leaf with no paragraph marks nothing; joining one later marks that paragraph.
void FlowElement::damage() {
  if (ParagraphElement* p = getParagraph()) {
    p->setDirty(true);
  } else if (auto* g = dynamic_cast<FlowGroupElement*>(this)) {
    std::vector<ParagraphElement*> ps;
    g->collectParagraphs(ps);
    for (auto* p : ps) p->setDirty(true);
  }
}

// --- leaves

void FlowLeafElement::assignText(std::string t) {
  m_text = utf8::sanitize(t);
  m_length = utf8::length(m_text);
}

void SpanElement::setText(std::string t) {
  // Sanitized before the comparison, because the stored text was too; otherwise setting the same
  // invalid bytes again would count as a change.
  std::string s = utf8::sanitize(t);
  if (s == text()) return;
  assignText(std::move(s));
  damage();
}

BreakElement::BreakElement() { assignText("\xE2\x80\xA8"); }  // U+2028 line separator

// --- groups

FlowGroupElement::~FlowGroupElement() {
  // Children held elsewhere outlive the group and would keep a pointer to it.
  for (auto& c : m_children) c->setEventParent(nullptr);
}

FlowElementPtr FlowGroupElement::getChildAt(int i) const {
  if (i < 0 || i >= numChildren()) return nullptr;
  return m_children[static_cast<size_t>(i)];
}

int FlowGroupElement::getChildIndex(const FlowElement* child) const {
  for (size_t i = 0; i < m_children.size(); ++i)
    if (m_children[i].get() == child) return static_cast<int>(i);
  return -1;
}

FlowElement* FlowGroupElement::addChild(const FlowElementPtr& child) { return addChildAt(numChildren(), child); }

FlowElement* FlowGroupElement::addChildAt(int index, const FlowElementPtr& child) {
  if (!child || !canHold(*child)) {
    trace("FlowGroupElement: a ", kind(), " cannot hold ", child ? child->kind() : "nothing");
    return nullptr;
  }
  for (const FlowElement* e = this; e; e = e->parent())
    if (e == child.get()) {
      trace("FlowGroupElement: an element cannot hold its ancestor");
      return nullptr;
    }
  // child may refer to the slot in the old parent's own vector, which the removal erases.
  FlowElementPtr keep = child;
  if (child->parent()) {
    // The index counts the children before the move. With a, b, c, moving a to 2 becomes 1 once a
    // is gone, giving b, a, c.
    if (child->parent() == this && getChildIndex(child.get()) < index) --index;
    child->parent()->removeChild(child.get());
  }
  index = std::clamp(index, 0, numChildren());
  m_children.insert(m_children.begin() + index, keep);
  keep->setEventParent(this);
  // A paragraph that joins a tree is laid out afresh.
  std::vector<ParagraphElement*> ps;
  if (auto* p = dynamic_cast<ParagraphElement*>(keep.get())) p->setDirty(true);
  else if (auto* g = dynamic_cast<FlowGroupElement*>(keep.get())) {
    g->collectParagraphs(ps);
    for (auto* q : ps) q->setDirty(true);
  }
  childrenChanged(index);
  return keep.get();
}

FlowElementPtr FlowGroupElement::removeChild(FlowElement* child) {
  int i = getChildIndex(child);
  return i < 0 ? nullptr : removeChildAt(i);
}

FlowElementPtr FlowGroupElement::removeChildAt(int index) {
  if (index < 0 || index >= numChildren()) return nullptr;
  childrenChanged(index);  // before: the position of the child is still known
  FlowElementPtr c = m_children[static_cast<size_t>(index)];
  m_children.erase(m_children.begin() + index);
  c->setEventParent(nullptr);
  leftParent(c);
  return c;
}

void FlowGroupElement::removeAllChildren() {
  while (!m_children.empty()) removeChildAt(numChildren() - 1);
}

// addChildAt calls this after the insertion and removeChildAt before the erase; only children
// before atIndex are summed, so both report the start of that child. A tree without a flow at its
// root reports nothing.
void FlowGroupElement::childrenChanged(int atIndex) {
  if (ParagraphElement* p = getParagraph()) {
    p->setDirty(true);
    return;
  }
  if (TextFlow* f = getTextFlow()) {
    int pos = getAbsoluteStart();
    for (int i = 0; i < atIndex && i < numChildren(); ++i) pos += m_children[static_cast<size_t>(i)]->textLength();
    f->noteStructureChange(pos);
  }
}

int FlowGroupElement::textLength() const {
  int n = 0;
  for (auto& c : m_children) n += c->textLength();
  return n;
}

std::string FlowGroupElement::getText() const {
  std::string s;
  bool blocks = false;
  for (auto& c : m_children) {
    bool block = dynamic_cast<ParagraphElement*>(c.get()) || dynamic_cast<DivElement*>(c.get());
    // The break goes in front of a block that follows another, so an empty paragraph counts: ""
    // and "a" give "\na".
    if (block && blocks) s += "\n";
    blocks = blocks || block;
    s += c->getText();
  }
  return s;
}

int FlowGroupElement::findChildIndexAtPosition(int rel) const {
  if (rel < 0) return -1;
  int pos = 0;
  for (size_t i = 0; i < m_children.size(); ++i) {
    int len = m_children[i]->textLength();
    // An empty child cannot match, and a paragraph's terminator lies past its children, so
    // position 2 of "ab" gives -1.
    if (rel < pos + len) return static_cast<int>(i);
    pos += len;
  }
  return -1;
}

FlowLeafElement* FlowGroupElement::findLeaf(int rel) const {
  if (rel < 0) return nullptr;
  int pos = 0;
  for (auto& c : m_children) {
    int len = c->textLength();
    if (rel < pos + len) {
      if (auto* leaf = dynamic_cast<FlowLeafElement*>(c.get())) return leaf;
      auto* g = static_cast<FlowGroupElement*>(c.get());
      FlowLeafElement* found = g->findLeaf(rel - pos);
      if (found) return found;
      // The paragraph terminator belongs to the paragraph's last leaf.
      if (dynamic_cast<ParagraphElement*>(g)) {
        // Reached for the terminator of a child paragraph: position 2 in a flow starting with "ab"
        // finds the span "ab". Called on that paragraph itself, findLeaf(2) gives null, because
        // this step runs only from a level above.
        const FlowGroupElement* e = g;
        while (e && !e->m_children.empty()) {
          FlowElement* last = e->m_children.back().get();
          if (auto* l = dynamic_cast<FlowLeafElement*>(last)) return l;
          e = dynamic_cast<FlowGroupElement*>(last);
        }
      }
      return nullptr;
    }
    pos += len;
  }
  return nullptr;
}

void FlowGroupElement::collectByStyleName(const std::string& name, std::vector<FlowElementPtr>& out) const {
  for (auto& c : m_children) {
    if (c->styleName() == name) out.push_back(c);
    if (auto* g = dynamic_cast<FlowGroupElement*>(c.get())) g->collectByStyleName(name, out);
  }
}

FlowElementPtr FlowGroupElement::findById(const std::string& id) const {
  for (auto& c : m_children) {
    if (c->id() == id) return c;
    if (auto* g = dynamic_cast<FlowGroupElement*>(c.get()))
      if (auto f = g->findById(id)) return f;
  }
  return nullptr;
}

// Looks at children only, so a paragraph asked itself adds nothing; damage and addChildAt test for
// a paragraph first. Inline groups are not entered, as they can hold no paragraph.
void FlowGroupElement::collectParagraphs(std::vector<ParagraphElement*>& out) const {
  for (auto& c : m_children) {
    if (auto* p = dynamic_cast<ParagraphElement*>(c.get())) out.push_back(p);
    else if (auto* d = dynamic_cast<DivElement*>(c.get())) d->collectParagraphs(out);
  }
}

// --- kinds

namespace {
bool isInline(const FlowElement& e) {
  // A LinkElement passes as a SpanGroupElement here, which is why LinkElement::canHold rejects
  // links by a test of its own.
  return dynamic_cast<const FlowLeafElement*>(&e) || dynamic_cast<const SpanGroupElement*>(&e);
}
bool isBlock(const FlowElement& e) {
  return dynamic_cast<const ParagraphElement*>(&e) || dynamic_cast<const DivElement*>(&e);
}
}  // namespace

// Defined here, where Cache is a complete type, as the unique_ptr member needs in order to destroy
// it.
ParagraphElement::ParagraphElement() = default;
ParagraphElement::~ParagraphElement() = default;
ParagraphElement::Cache& ParagraphElement::ensureCache() {
  if (!m_cache) m_cache = std::make_unique<Cache>();
  return *m_cache;
}
bool ParagraphElement::canHold(const FlowElement& c) const { return isInline(c); }
bool DivElement::canHold(const FlowElement& c) const { return isBlock(c); }
bool SpanGroupElement::canHold(const FlowElement& c) const { return isInline(c); }
bool LinkElement::canHold(const FlowElement& c) const {
  return isInline(c) && !dynamic_cast<const LinkElement*>(&c);
}

namespace {
// Built on first use, so a navigator can be set even from another file's static initializer. Until
// one is set it is empty, and ComposedLines::pointerOn tests it before the call.
LinkElement::Navigator& navigatorSlot() {
  static LinkElement::Navigator n;
  return n;
}
}  // namespace
void LinkElement::setDefaultNavigator(Navigator n) { navigatorSlot() = std::move(n); }
const LinkElement::Navigator& LinkElement::defaultNavigator() { return navigatorSlot(); }

}  // namespace rt
