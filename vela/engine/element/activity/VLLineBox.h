#pragma once
// VLLineBox ("zeto:linebox"): one box of a line-matching activity. Boxes stand in numbered
// groups; the learner drags from a box to a box of the next group and a straight line joins
// them, drawn on a layer of the page. The activity's flags decide how many lines may end at
// one box, whether a wrong box is refused and whether lines must chain from the first group.
// Every change of a line is scored against the correct answer and reported to the page; the
// page resets the boxes, restores stored lines and asks for the correct lines.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/display/Shape.h"
#include "vela/common/draw/LineInfo.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLActivity;
class VLPage;

class VLLineBox final : public VLPooled<VLLineBox, VLContainer>, public IPageLineBox {
public:
  static constexpr const char* TAG = "zeto:linebox";
  // The refusal of a box without a usable group or position.
  static constexpr const char* FORMAT_ERROR = "잘 못된 포맷";
  using Rows = std::vector<std::vector<std::int32_t>>;

  VLLineBox();
  ~VLLineBox() override;

  // The boxes of group g among the children of the box's owner, each at its position (a
  // position without a box stays empty); none when "ln-group-nums" is not a list or g is
  // beyond it. Boxes at a position outside the group's size are left out (traced).
  static std::optional<std::vector<VLLineBox*>> getGroups(const VLLineBox& box, std::int32_t g);
  // The rows of a correct answer: a list of rows, or a flat list that is the only row; none
  // when an entry is negative or not a number, or numbers and rows are mixed.
  static std::optional<Rows> getCorrectAnswers(const Json& list);

  // --- element contract
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;
  void resized() override;

  // --- what the page asks of a line box
  std::vector<std::vector<IPageLineBox*>> lineGroups() const override;
  void resetMe() override;
  void viewCorrect(bool flag) override;
  void inputAnswer(IPageLineBox* target) override;

  std::int32_t group_id() const { return m_group_id; }
  std::int32_t group_cid() const { return m_group_cid; }
  VLLineBox* target() const { return m_target; }
  // Links the box's line to a box of the next group; none unlinks it.
  void setTarget(VLLineBox* box);
  const std::vector<VLLineBox*>& sources() const { return m_source; }
  // The layer the box draws its line on (boxes of the last group have none).
  rt::Shape* lineLayer() const { return m_line.get(); }
  const std::shared_ptr<LineInfo>& lineInfo() const { return m_lineInfo; }
  // A hide of every line is pending after a complete and correct answer.
  bool hidePending() const { return m_hideTask != 0; }

protected:
  void unload() override;

private:
  VLPage* page() const;
  VLActivity* activity() const;
  bool inputOpen() const;
  const Json& value(const char* key) const;
  bool topToBottom() const;
  rt::Point startAnchor() const;
  rt::Point endAnchor() const;
  // The correct row of this box's group (empty when there is none).
  std::vector<std::int32_t> correctRow() const;
  // The first box of the next group whose outer rectangle holds a point of the owner's content.
  VLLineBox* nextBoxAt(const rt::Point& p) const;
  rt::Point pointerInOwner(const rt::MouseEvent& e) const;

  void clearLine();
  void drawLine(rt::Point s, rt::Point e);
  // Redraws the line to the linked box, or leaves it clear when unlinked or hidden.
  void redraw();
  void onTargetMoved(rt::Event& e);
  void onDown(rt::MouseEvent& e);
  void onStageMove(rt::MouseEvent& e);
  void onStageUp(rt::MouseEvent& e);
  void stopWatching();
  void wrongRelease();
  void fire(const std::string& unic) const;
  void report();
  void hideAll();
  void cancelHide();
  // Unlinks the boxes whose lines end here (their lines cleared) and forgets them.
  void dropSources();

  std::string m_correctAction, m_wrongAction;
  std::int32_t m_group_id = 0, m_group_cid = 0;
  VLLineBox* m_target = nullptr;
  std::shared_ptr<rt::Shape> m_line;
  std::shared_ptr<LineInfo> m_lineInfo;
  std::optional<rt::Point> m_sPt;
  std::vector<VLLineBox*> m_source;
  rt::Connections m_stageConns;
  rt::Connection m_targetConn;
  rt::Runtime::TaskId m_hideTask = 0;
};

}  // namespace vela
