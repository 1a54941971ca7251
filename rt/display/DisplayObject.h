#pragma once
// The display tree: DisplayObject and DisplayObjectContainer.
//
// Every object hands the renderer its own content for its local space (Graphics for Shape
// and Sprite, pixels for Bitmap, laid-out text for text lines, frames for clips; see
// DisplayContent.h) through the virtual hooks below; the renderer draws it, then the
// children. One Cairo renderer walks the tree.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Geom.h"
#include "rt/display/DisplayContent.h"
#include "rt/display/Filters.h"
#include "rt/display/Homography.h"

namespace rt {

class DisplayObjectContainer;
class LayerCache;
class Stage;

// The renderer's state for one object (its kept layer): owned by the object, made and read
// by the renderer only.
struct RenderStateFree {
  void operator()(LayerCache* c) const;
};
using RenderState = std::unique_ptr<LayerCache, RenderStateFree>;

enum class BlendMode { Normal, Invert, Multiply, Screen, Add, Erase, Layer };

// Colour transform: channel' = channel * multiplier + offset (offsets in 0..255).
struct ColorTransform {
  double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
  double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;
  bool isIdentity() const {
    return redMultiplier == 1 && greenMultiplier == 1 && blueMultiplier == 1 && alphaMultiplier == 1 &&
           redOffset == 0 && greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
  }
  // Sets offsets so that the colour becomes rgb (multipliers 0), like the original's `color`.
  void setColor(unsigned rgb) {
    redMultiplier = greenMultiplier = blueMultiplier = 0;
    redOffset = (rgb >> 16) & 0xFF; greenOffset = (rgb >> 8) & 0xFF; blueOffset = rgb & 0xFF;
  }
  void concat(const ColorTransform& o);  // o applied first, then this
};

// Perspective projection of objects placed in depth (z, rotationX, rotationY). Set on an
// object, it projects that object in its parent's space and its descendants in its own
// space (the nearest one up the tree applies); with none set, objects project towards the
// stage centre in stage space.
struct PerspectiveProjection {
  double fieldOfView = 55;  // degrees; the focal length is half the stage width over tan(fov / 2)
  double focalLength() const;
  Point projectionCenter{-1, -1};  // in the projection space; (-1,-1): the centre of the stage
  double focalLengthOverride = 0;  // > 0 replaces the field of view
};

class DisplayObject : public EventDispatcher {
public:
  DisplayObject();
  ~DisplayObject() override;

  // --- transform
  double x() const { return m_x; }
  double y() const { return m_y; }
  void setX(double v);
  void setY(double v);
  void setPosition(double x, double y);
  double scaleX() const { return m_scaleX; }
  double scaleY() const { return m_scaleY; }
  void setScaleX(double v);
  void setScaleY(double v);
  double rotation() const { return m_rotation; }  // degrees, normalised to -180..180
  void setRotation(double degrees);
  double rotationX() const { return m_rare ? m_rare->rotationX : 0; }
  double rotationY() const { return m_rare ? m_rare->rotationY : 0; }
  void setRotationX(double degrees);
  void setRotationY(double degrees);
  // Depth in the parent's space, away from the viewer for positive values.
  double z() const { return m_rare ? m_rare->z : 0; }
  void setZ(double v);
  // Placed in depth: turned about x or y, or moved in z. Such an object turns about its
  // registration point (x, y, z) and is projected in perspective.
  bool is3D() const { return m_rare && (m_rare->rotationX != 0 || m_rare->rotationY != 0 || m_rare->z != 0); }
  // Turned a quarter about x or y: the plane faces sideways and shows (and takes) nothing.
  bool edgeOn() const {
    const double rx = rotationX(), ry = rotationY();
    return rx == 90 || rx == -90 || ry == 90 || ry == -90;
  }
  const PerspectiveProjection* perspective() const { return m_rare ? m_rare->perspective.get() : nullptr; }
  void setPerspective(const PerspectiveProjection& p);
  // The 2D matrix from x, y, scale and rotation; setting it updates those fields. A skewed
  // matrix is kept whole: x, y, scale and rotation still read and write their parts.
  Matrix matrix() const;
  void setMatrix(const Matrix& m);
  // For a skewed matrix, how much further than the x axis the y axis is turned (degrees).
  double skew() const { return m_skew; }
  // Local to stage (2D part only).
  Matrix concatenatedMatrix() const;
  // Local space to the parent's space, including the scroll rectangle's offset and, for an
  // object placed in depth, the perspective projection (then not affine).
  Homography localToParent() const;
  // The same, when the parent's space maps to the root's space by parentToRoot and the root
  // is a stage of stageW x stageH (whose centre is the default projection centre).
  Homography localToParentIn(const Matrix& parentToRoot, double stageW, double stageH) const;
  // Local space to the stage (or the topmost ancestor when off stage).
  Homography localToGlobalMap() const;

  // Size from bounds in the parent's space; setting scales the object.
  double width() const;
  double height() const;
  virtual void setWidth(double w);
  virtual void setHeight(double h);

  // --- appearance
  double alpha() const { return m_alpha; }
  void setAlpha(double a);
  bool visible() const { return m_visible; }
  void setVisible(bool v);
  const std::string& name() const;
  void setName(std::string n);
  std::shared_ptr<DisplayObject> mask() const { return m_rare ? m_rare->mask : nullptr; }
  void setMask(std::shared_ptr<DisplayObject> m);
  const std::vector<BitmapFilter>& filters() const;
  void setFilters(std::vector<BitmapFilter> f);
  const ColorTransform& colorTransform() const;
  void setColorTransform(const ColorTransform& ct);
  BlendMode blendMode() const { return m_blendMode; }
  void setBlendMode(BlendMode b);
  bool cacheAsBitmap() const { return m_cacheAsBitmap; }
  void setCacheAsBitmap(bool v) { m_cacheAsBitmap = v; }
  // Scroll rectangle: clips to and scrolls by it (null: none).
  const Rectangle* scrollRect() const { return m_rare && m_rare->hasScrollRect ? &m_rare->scrollRect : nullptr; }
  void setScrollRect(const Rectangle* r);

  // --- tree
  DisplayObjectContainer* parent() const;  // the event parent, as the container it is
  Stage* stage() const;  // the stage this object is on, or null
  DisplayObject* root() const;
  std::shared_ptr<DisplayObject> shared() { return std::static_pointer_cast<DisplayObject>(shared_from_this()); }
  void removeFromParent();

  // --- geometry
  // Bounds of content and children in targetSpace (null: this object's own space).
  Rectangle getBounds(const DisplayObject* targetSpace) const;
  // Like getBounds but without strokes.
  Rectangle getRect(const DisplayObject* targetSpace) const;
  Point localToGlobal(const Point& p) const;
  Point globalToLocal(const Point& p) const;
  // Stage coordinates. shapeFlag: test the drawn shape rather than the bounds.
  bool hitTestPoint(double stageX, double stageY, bool shapeFlag = false) const;
  bool hitTestObject(const DisplayObject& other) const;

  // --- input
  bool mouseEnabled() const { return m_mouseEnabled; }
  void setMouseEnabled(bool v) { m_mouseEnabled = v; }
  // Two clicks on this object within 500 ms make the second a DOUBLE_CLICK.
  bool doubleClickEnabled() const { return m_doubleClickEnabled; }
  void setDoubleClickEnabled(bool v) { m_doubleClickEnabled = v; }
  // False for kinds that never receive pointer events themselves (Shape, Bitmap): a hit on
  // them goes to the nearest enabled container above.
  virtual bool interactive() const { return true; }
  // True while this object serves as another object's mask (it is then not drawn itself).
  bool isMask() const { return m_isMaskOf; }

  // This object as a container, none for other kinds (a virtual call where a dynamic_cast
  // would walk the type hierarchy: the renderer and the tree ask it of every object).
  virtual DisplayObjectContainer* asContainer() { return nullptr; }
  virtual const DisplayObjectContainer* asContainer() const { return nullptr; }

  // --- hooks for kinds of content
  // Lists this object's own content, in local space and painting order, into out.
  virtual void content(ContentSink& out) const;
  // Local bounds of the own content (strokes included when withStrokes).
  virtual Rectangle contentBounds(bool withStrokes) const;
  // True when the local point is on the own content (shape test).
  virtual bool hitContent(const Point& local) const;
  // True when the child's bounds lie within this object's own content bounds, whatever the
  // child draws: the bounds of the subtree then need not ask for the child's (finding them may
  // cost a drawing).
  virtual bool boundsHoldChild(const DisplayObject& /*child*/) const { return false; }
  // Marks this object changed so the stage renders again. What content() lists must
  // change only together with a call to invalidate(): the renderer keeps drawn layers of
  // unchanged objects.
  void invalidate() const;
  // Bumped by invalidate() (content, filters, colour transform, mask, blend, scroll
  // rectangle); not by moves, scaling, rotation, alpha or visibility, which only ask for a
  // new frame. The renderer's cache key, beside the device transform.
  // Changes are gathered until the versions are next read (the renderer reads them once a
  // frame), so a burst of changes to one object counts as one, and marking the subtrees
  // upwards costs each ancestor once however many objects below it changed.
  std::uint64_t renderVersion() const { applyPendingChanges(); return m_renderVersion; }
  // Bumped by every change that asks for a new frame, of any object: while it stays the
  // same, a frame drawn again would be the same frame.
  static std::uint64_t changeStamp() { return s_changeStamp; }
  // The drawing of this object and its subtree as the renderer keeps it: changes with any
  // renderVersion() below it and with the transform, alpha or visibility of any descendant
  // (not this object's own). The same value means the subtree draws the same in its own space
  // as long as the bitmap pixels it shows stay the same (their versions are BitmapData's).
  std::uint64_t treeVersion() const { applyPendingChanges(); return m_treeVersion; }
  // Storage the renderer keeps for this object (its cached layer).
  RenderState& renderCache() const { return m_renderCache; }

protected:
  // Called when the object joins or leaves a stage (after the tree is updated).
  virtual void onStageChanged(Stage* /*stage*/) {}
  // Called before addChild, addChildAt (op names them) and setMask ("mask") change this
  // object; a subclass that manages its own children or mask throws here to refuse.
  virtual void checkChange(const char* /*op*/) {}

private:
  friend class DisplayObjectContainer;
  void setParent(DisplayObjectContainer* p);
  void notifyStage(Stage* oldStage, Stage* newStage);
  void leftStage();
  // Asks for a new frame after a change of transform, alpha or visibility.
  void moved() const;
  // After a change of the object's own transform: the kept transforms go stale, then moved().
  void placed();
  // Marks the kept transforms of this object and its descendants stale.
  void transformChanged();
  void projectionStage(double& w, double& h) const;
  Homography localToParentSized(double stageW, double stageH) const;
  const Homography& globalMapSized(double stageW, double stageH) const;
  Rectangle boundsIn(const DisplayObject* targetSpace, bool withStrokes) const;
  Rectangle boundsWith(const Homography& toTarget, bool withStrokes) const;
  bool hitShape(const Point& local) const;

  double m_x = 0, m_y = 0, m_scaleX = 1, m_scaleY = 1, m_rotation = 0;
  double m_skew = 0;
  double m_alpha = 1;
  bool m_visible = true;
  // Few objects are named: the name is kept apart.
  std::unique_ptr<std::string> m_name;
  // What most objects never have (depth, perspective, mask, filters, colour transform, scroll
  // rectangle), made when first set to something other than its default.
  struct Rare {
    double rotationX = 0, rotationY = 0, z = 0;
    std::unique_ptr<PerspectiveProjection> perspective;
    std::shared_ptr<DisplayObject> mask;
    std::vector<BitmapFilter> filters;
    ColorTransform colorTransform;
    bool hasScrollRect = false;
    Rectangle scrollRect;
  };
  Rare& rare();
  std::unique_ptr<Rare> m_rare;
  BlendMode m_blendMode = BlendMode::Normal;
  bool m_cacheAsBitmap = false;
  bool m_mouseEnabled = true;
  bool m_doubleClickEnabled = false;
  bool m_isMaskOf = false;
  mutable std::uint64_t m_renderVersion = 0;
  static inline std::uint64_t s_changeStamp = 0;
  mutable std::uint64_t m_treeVersion = 0;
  static inline std::uint64_t s_stampCounter = 0;
  // Marks the drawing of the subtrees from `from` upwards changed (when the changes are
  // applied); with ownContent also `from`'s own content (its renderVersion).
  static void treeChanged(const DisplayObject* from, bool ownContent = false);
  // Applies the changes gathered since the last call: one new stamp for all of them.
  static void applyPendingChanges();
  // Objects with gathered changes, in order of their first change since the last apply (null
  // where one has gone since); m_pendingAt is an object's place in it.
  static inline std::vector<const DisplayObject*> s_pending;
  static constexpr std::size_t kNotPending = std::size_t(-1);
  mutable std::size_t m_pendingAt = kNotPending;
  mutable bool m_contentPending = false;
  // Kept transforms: local to stage (2D part), and local to stage for a stage of
  // m_globalW x m_globalH; stale after a change of this object's or an ancestor's
  // transform or scroll rectangle, or of the parent chain.
  // Made when one is first asked for (hit tests, coordinate conversions, bounds in another
  // object's space): many objects are only drawn.
  struct KeptTransforms {
    bool concatValid = false, globalValid = false;
    Matrix concat;
    Homography global;
    double globalW = 0, globalH = 0;
  };
  KeptTransforms& keptTransforms() const;
  mutable std::unique_ptr<KeptTransforms> m_kept;
  mutable RenderState m_renderCache;
};

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

class DisplayObjectContainer : public DisplayObject {
public:
  DisplayObjectContainer();
  ~DisplayObjectContainer() override;
  DisplayObjectContainer* asContainer() override { return this; }
  const DisplayObjectContainer* asContainer() const override { return this; }

  DisplayObject* addChild(const DisplayObjectPtr& child);
  DisplayObject* addChildAt(const DisplayObjectPtr& child, int index);
  DisplayObjectPtr removeChild(DisplayObject* child);
  DisplayObjectPtr removeChildAt(int index);
  void removeChildren(int begin = 0, int end = 0x7fffffff);
  DisplayObjectPtr getChildAt(int index) const;
  DisplayObjectPtr getChildByName(const std::string& name) const;
  int getChildIndex(const DisplayObject* child) const;  // -1 when not a child
  void setChildIndex(DisplayObject* child, int index);
  void swapChildren(DisplayObject* a, DisplayObject* b);
  void swapChildrenAt(int a, int b);
  bool contains(const DisplayObject* o) const;  // true for itself and descendants
  int numChildren() const { return static_cast<int>(m_children.size()); }
  const std::vector<DisplayObjectPtr>& children() const { return m_children; }

  bool mouseChildren() const { return m_mouseChildren; }
  void setMouseChildren(bool v) { m_mouseChildren = v; }
  bool tabChildren() const { return m_tabChildren; }
  void setTabChildren(bool v) { m_tabChildren = v; }

private:
  std::vector<DisplayObjectPtr> m_children;
  bool m_mouseChildren = true;
  bool m_tabChildren = true;
  DisplayObject* insertChild(const DisplayObjectPtr& child, int index);
};

inline DisplayObjectContainer* DisplayObject::parent() const {
  return static_cast<DisplayObjectContainer*>(eventParent());
}

using DisplayObjectContainerPtr = std::shared_ptr<DisplayObjectContainer>;

// Makes a display object held by a shared_ptr (all display objects live that way).
template <class T, class... A>
std::shared_ptr<T> make(A&&... args) {
  return std::make_shared<T>(std::forward<A>(args)...);
}

}  // namespace rt
