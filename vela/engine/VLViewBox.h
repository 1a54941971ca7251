#pragma once
// VLViewBox: the display container of the open book and the hub of the engine's events. It
// holds the book's page slots in page order, shows the current one, turns pages with the
// flipper's slide, loads the neighbours of the current slot and answers the shell's queries.
// Only the view box places children in itself (slots and the turn's clip shape).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "rt/display/Shape.h"
#include "rt/display/Sprite.h"
#include "vela/common/util/StrUtil.h"

namespace vela {

class VLBody;
class VLPage;

class VLViewBox : public rt::Sprite {
public:
  static constexpr const char* UNLOAD = "unload";
  // The frame delays of the neighbour load, of the end step of a turn and of the replay.
  static constexpr int NEIGHBOUR_DELAY = 2;
  static constexpr int END_DELAY = 2;
  // The frames the neighbours' text is shaped ahead in, at most.
  static constexpr int LAY_OUT_AHEAD_FRAMES = 600;
  // The paragraphs shaped ahead for one current page, at most: well within the layouts the
  // text engine keeps, so that shaping ahead never pushes out what it shaped or the current
  // page's, and each frame's walk over what is already kept stays short.
  static constexpr int LAY_OUT_AHEAD_PARAGRAPHS = 128;
  // The frames after the neighbours are asked for before their text is shaped: the frames
  // that end a turn and build the neighbours are left alone, a paragraph's shaping taking a
  // frame's budget.
  static constexpr int LAY_OUT_AHEAD_DELAY = 6;
  static constexpr int REPLAY_DELAY = 1;

  VLViewBox();
  ~VLViewBox() override;

  std::vector<std::shared_ptr<VLBody>>& bodys() { return m_bodys; }
  VLBody* curBody() const { return m_curBody; }
  int flipTargetPage() const { return m_flipTargetPage; }
  bool isLoadFirst() const { return m_isLoadFirst; }
  // The turn's clip shape while a turn runs; null otherwise.
  const rt::Shape* flipMask() const { return m_maskOn ? m_flipMask.get() : nullptr; }

  void setCurBody(VLBody* body);
  void flip(bool forward);
  void gotoPage(int page);
  int getTotalPage() const { return static_cast<int>(m_bodys.size()); }
  int getCurrentPage() const;
  std::optional<Json> getCurrentUserInput() const;
  std::optional<Json> getLastUserInput() const;
  Json getAllUserInput() const;
  int getBodyQNUM(VLBody* body) const;
  void resetCurrentBody(bool replay = true);
  void resetAllBody();
  void addBody(VLBody* body, VLBody* below = nullptr);
  void unload();
  void resized(double /*scale*/) {}

  void changedViewRatio();
  void inputAnswer(const Json& answer, bool asAnswer);
  void setScriptLang(const std::string& lang);
  // The record element that takes portfolio texts belongs to the recorder; none is hosted
  // here, so the call answers false.
  bool setPortfolio(const std::string& title, const std::string& contents, const std::string& recordURL);
  bool isCurrentComplete() const;
  void playCurrentBasePage();
  void pauseCurrentBasePage();
  void toggleExplanation();
  bool isViewExplanation() const;
  bool isHaveExplanation() const;

protected:
  void checkChange(const char* op) override;

private:
  struct Wait {
    VLBody* body = nullptr;
    rt::Connection complete, error;  // undone when the wait ends
  };
  class SelfChange;

  int indexOf(const VLBody* body) const;
  VLPage* curBasePage() const;
  void drawArea();
  void beginTurn(bool forward, int targetIndex);
  void onSlideEnd(bool forward, VLBody* left, VLBody* right);
  void endStep(bool forward, VLBody* left, VLBody* right, bool reset);
  void finishTurn();
  // The slot waited on (the current one starting, or the one turned to) failed to load its
  // page document: the turn ends and the failure is passed on.
  void slotFailed(VLBody* body, rt::Event& e);
  void startBody(VLBody* body);
  void loadNeighbours();
  // After `delay` frames, shapes the text of the current slot's neighbours one paragraph a
  // frame with no download running, as each is built, until none is left, a turn starts or
  // the slot changes.
  void layOutNeighboursAhead(VLBody* current, std::uint64_t gen, int framesLeft, int paragraphsLeft, int delay);
  void replay();
  void sendOptions(VLPage& base);
  void setClip(bool on);
  void endWait(Wait& w);
  void endWaitsOf(const VLBody* body);
  void dispatchType(const char* type);

  std::vector<std::shared_ptr<VLBody>> m_bodys;
  VLBody* m_curBody = nullptr;
  bool m_isLoadFirst = true;
  int m_flipTargetPage = -1;
  std::shared_ptr<rt::Shape> m_flipMask;
  bool m_maskOn = false;
  int m_selfChange = 0;
  // Bumped by unload: delayed steps of an earlier book see another generation and stop.
  std::uint64_t m_gen = 0;
  Wait m_startWait, m_turnWait, m_nextWait;
};

}  // namespace vela
