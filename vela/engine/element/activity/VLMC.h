#pragma once
// VLMC ("zeto:mc"): one option of a multiple-choice set, a container of the option's content
// (texts, pictures, an audio element, a badge). Options are siblings numbered by
// "data-mc-num"; option 1 is the page's first option, through which the page, the choice
// mask and the answer find the whole set. A tap selects or unselects under one of three
// regimes (single, can-duplicate with optional option groups, return-wrong), shows a check,
// O or X icon with timed fades, writes the chosen option's text into the question text's
// first blank as a hint, and reports the sorted selected numbers to the page. On request it
// marks the correct options and recolours their texts.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLComponentInfo;
class VLMCNum;
class VLPage;

class VLMC : public VLPooled<VLMC, VLContainer>, public IPageChoice {
public:
  static constexpr const char* TAG = "zeto:mc";
  static constexpr const char* MC_ICON_TYPE_CHECK = VLActivity::MC_ICON_CHECK;
  static constexpr const char* MC_ICON_TYPE_OX = VLActivity::MC_ICON_OX;
  static constexpr const char* MC_ICON_TYPE_O = VLActivity::MC_ICON_O;
  static constexpr const char* NUM_ERROR = "VLMC mc_num error";
  static constexpr std::uint32_t DEFAULT_FADE_MS = 300;

  VLMC();
  ~VLMC() override;

  // The activity's correct option numbers, sorted; empty without an activity.
  static Json getCorrects(const VLActivity* activity);
  // The numbers of the option group ("mc-related-groups") that holds number; none when the
  // page has no activity, the value is not a list, or the number lies above the last bound.
  static std::optional<std::vector<int>> getRelatedGroups(const VLPage* page, int number);

  int mc_num() const { return m_mc_num; }
  const std::string& mc_num_type() const { return m_mc_num_type; }
  const std::string& iconType() const { return m_iconType; }
  // The sibling options (same owner), in child order.
  std::vector<VLMC*> otherMC() const;
  // The first direct child that is a badge.
  VLMCNum* mcNum() const;
  bool inputBlocked() const { return m_mouse_down; }

  // --- element contract
  std::int32_t focusBrdThick() const override;
  std::int32_t focusBrdColor() const override;
  void setFocused(bool v) override;
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;
  void viewCorrect(bool all) override;

  // --- as the page and the choice mask drive it
  int choiceNumber() const override { return m_mc_num; }
  std::vector<IPageChoice*> siblingChoices() const override;
  void setSelected(bool selected) override { setFocused(selected); }
  VLElement* choiceElement() override { return this; }
  void setInputEnable(bool enabled) override { m_mouse_down = !enabled; }

protected:
  void unload() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  // One selection icon or the correct-answer mark; seq tells a running fade that the icon
  // was taken off or shown again since it started.
  struct Icon {
    std::shared_ptr<VLComponentInfo> comp;
    std::uint64_t seq = 0;
  };

  VLPage* page() const;
  VLActivity* activity() const;
  bool isCorrectNumber(int n) const;
  void onTap(rt::Event& e);
  void fireChoiceAction(VLPage& p);
  void report();
  void startHint();
  void runHint();
  static void cancelHint();
  void select();
  void unselect();
  void show(Icon& icon, bool fadeOut);
  void takeOff(Icon& icon);
  bool isShown(const Icon& icon) const;
  void fit(Icon& icon);
  void fitIcons();
  void fadeStep(Icon* icon, std::uint64_t seq, double start, bool fadeOut);
  void fadeOutStep(Icon* icon, std::uint64_t seq, double start);
  void markCorrect();
  void release(Icon& icon);
  // Options' sounds (VLConfig::bStopOtherMCSound): the bound audio children are watched; one
  // that starts stops the other options' sounds.
  void watchSounds();
  void stopSounds();

  int m_mc_num = 0;
  std::string m_mc_num_type;
  std::string m_iconType;
  std::uint32_t m_fadeTime = DEFAULT_FADE_MS;
  bool m_fadeOut_wrong = true;
  Icon m_iconO, m_iconX, m_iconCheck, m_iconCorrect;
  bool m_mouse_down = false;
  rt::Connection m_tap;
  rt::Connection m_loaded;
  rt::Connections m_sounds;
};

}  // namespace vela
