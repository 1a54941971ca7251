#pragma once
// The rich-text tree: a TextFlow holds divisions and paragraphs; paragraphs hold spans,
// breaks, span groups and links. Every element has an id, a style name, a free type name
// (the layout ignores it), a partial format and its children.
//
// Text positions count Unicode code points. Each paragraph ends with one terminator
// position, so a flow of the paragraphs "ab" and "c" has positions 0..4 and the plain
// text "ab\nc".
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Event.h"
#include "rt/core/EventDispatcher.h"
#include "rt/text/TextFormat.h"

namespace rt {

class FlowGroupElement;
class ParagraphElement;
class TextFlow;

// Pointer events of a flow element (links): the element, and the pointer event on the
// text line that caused it. A click is cancelable; a cancelled click runs no default.
class FlowElementMouseEvent : public Event {
public:
  static constexpr const char* CLICK = "click";
  static constexpr const char* MOUSE_DOWN = "mouseDown";
  static constexpr const char* MOUSE_UP = "mouseUp";
  static constexpr const char* MOUSE_MOVE = "mouseMove";
  static constexpr const char* ROLL_OVER = "rollOver";
  static constexpr const char* ROLL_OUT = "rollOut";
  FlowElementMouseEvent(std::string type, bool bubbles, bool cancelable)
      : Event(std::move(type), bubbles, cancelable) {}
  RT_EVENT_CLONE(FlowElementMouseEvent)
  std::weak_ptr<class FlowElement> flowElement;
  double stageX = 0, stageY = 0;
};

class FlowElement : public EventDispatcher {
public:
  ~FlowElement() override;

  const std::string& id() const { return names().id; }
  void setId(std::string id) { setName(&Names::id, std::move(id)); }
  const std::string& styleName() const { return names().styleName; }
  void setStyleName(std::string s) { setName(&Names::styleName, std::move(s)); }
  const std::string& typeName() const { return names().typeName; }
  void setTypeName(std::string s) { setName(&Names::typeName, std::move(s)); }

  // The element's own (partial) format. Setting it marks the text for recomposition from
  // this element's paragraph on (a flow or division: from its first paragraph).
  const TextFormat& format() const { return *m_format; }
  void setFormat(const TextFormat& f);
  // The format with every field resolved through the ancestors and the defaults.
  TextFormat computedFormat() const;

  FlowGroupElement* parent() const;  // the event parent, as the group it is
  // The flow at the root, or null when the root is not a flow.
  TextFlow* getTextFlow() const;
  // The paragraph holding this element (itself for a paragraph), or null.
  ParagraphElement* getParagraph() const;
  FlowElement* root() const;
  // Start relative to the root of the tree (0 for the root itself).
  int getAbsoluteStart() const;
  // Start relative to an ancestor (-1 when it is not an ancestor).
  int getElementRelativeStart(const FlowElement* ancestor) const;
  virtual int textLength() const = 0;
  // Plain text (paragraphs joined by "\n", no final terminator).
  virtual std::string getText() const = 0;
  // Index among the parent's children (-1 without parent).
  int index() const;
  void removeFromParent();
  std::shared_ptr<FlowElement> sharedElement() {
    return std::static_pointer_cast<FlowElement>(shared_from_this());
  }

  virtual const char* kind() const = 0;  // "span", "br", "p", "div", "g", "a", "flow"

protected:
  FlowElement();
  // Marks this element's text as changed for the composer.
  void damage();

private:
  friend class FlowGroupElement;
  // Few elements are named: the names are kept apart, made when one is first set.
  struct Names {
    std::string id, styleName, typeName;
  };
  const Names& names() const;
  void setName(std::string Names::*which, std::string value);
  std::unique_ptr<Names> m_names;
  // Never changed in place: elements of equal formats (a page sets thousands) share one.
  std::shared_ptr<const TextFormat> m_format;
};

using FlowElementPtr = std::shared_ptr<FlowElement>;

// --- leaves

class FlowLeafElement : public FlowElement {
public:
  const std::string& text() const { return m_text; }
  int textLength() const override { return m_length; }
  std::string getText() const override { return m_text; }

protected:
  void assignText(std::string t);

private:
  std::string m_text;
  int m_length = 0;
};

class SpanElement : public FlowLeafElement {
public:
  SpanElement() = default;
  explicit SpanElement(std::string text) { assignText(std::move(text)); }
  // Replaces the text (invalid UTF-8 bytes become U+FFFD).
  void setText(std::string t);
  const char* kind() const override { return "span"; }
};

// A forced line break inside a paragraph; one position long.
class BreakElement : public FlowLeafElement {
public:
  BreakElement();
  const char* kind() const override { return "br"; }
};

// --- groups

class FlowGroupElement : public FlowElement {
public:
  ~FlowGroupElement() override;
  int numChildren() const { return static_cast<int>(m_children.size()); }
  const std::vector<FlowElementPtr>& children() const { return m_children; }
  FlowElementPtr getChildAt(int i) const;
  int getChildIndex(const FlowElement* child) const;
  // Adds a child (taken from its old parent first). Returns null and changes nothing when
  // this group cannot hold that kind of element.
  FlowElement* addChild(const FlowElementPtr& child);
  FlowElement* addChildAt(int index, const FlowElementPtr& child);
  FlowElementPtr removeChild(FlowElement* child);
  FlowElementPtr removeChildAt(int index);
  void removeAllChildren();
  virtual bool canHold(const FlowElement& child) const = 0;

  int textLength() const override;
  std::string getText() const override;
  // The leaf at a position relative to this group (null past the end).
  class FlowLeafElement* findLeaf(int relativePosition) const;
  // Index of the child holding a relative position (-1 past the end).
  int findChildIndexAtPosition(int relativePosition) const;
  // Descendants with this style name (or id), in flow order.
  void collectByStyleName(const std::string& name, std::vector<FlowElementPtr>& out) const;
  FlowElementPtr findById(const std::string& id) const;
  // Every paragraph at or below this group, in flow order.
  void collectParagraphs(std::vector<ParagraphElement*>& out) const;

private:
  void childrenChanged(int atIndex);
  std::vector<FlowElementPtr> m_children;
};

inline FlowGroupElement* FlowElement::parent() const { return static_cast<FlowGroupElement*>(eventParent()); }

class ParagraphElement : public FlowGroupElement {
public:
  ParagraphElement();
  ~ParagraphElement() override;
  const char* kind() const override { return "p"; }
  bool canHold(const FlowElement& child) const override;
  int textLength() const override { return FlowGroupElement::textLength() + 1; }

  // Composition cache, owned by the composer.
  struct Cache;
  Cache* cache() const { return m_cache.get(); }
  Cache& ensureCache();
  bool dirty() const { return m_dirty; }
  void setDirty(bool d) { m_dirty = d; }

private:
  std::unique_ptr<Cache> m_cache;
  bool m_dirty = true;
};

class DivElement : public FlowGroupElement {
public:
  const char* kind() const override { return "div"; }
  bool canHold(const FlowElement& child) const override;
};

// An inline group of spans (and breaks, groups and links) inside a paragraph.
class SpanGroupElement : public FlowGroupElement {
public:
  const char* kind() const override { return "g"; }
  bool canHold(const FlowElement& child) const override;
};

// A link: an inline group with an address and a target. Pointer events on its text arrive
// as FlowElementMouseEvent on the link (bubbling to the flow); a click that no listener
// cancels runs the default navigator.
class LinkElement : public SpanGroupElement {
public:
  const char* kind() const override { return "a"; }
  bool canHold(const FlowElement& child) const override;
  const std::string& href() const { return m_href; }
  void setHref(std::string h) { m_href = std::move(h); }
  const std::string& target() const { return m_target; }
  void setTarget(std::string t) { m_target = std::move(t); }

  using Navigator = std::function<void(const std::string& href, const std::string& target)>;
  // What an uncancelled click does (the host opens the address); none: nothing but a trace.
  static void setDefaultNavigator(Navigator n);
  static const Navigator& defaultNavigator();

private:
  std::string m_href, m_target;
};

// Makes an element held by a shared_ptr.
template <class T, class... A>
std::shared_ptr<T> makeElement(A&&... args) {
  return std::make_shared<T>(std::forward<A>(args)...);
}

}  // namespace rt
