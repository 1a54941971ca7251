#pragma once
// IAnswerPage: what an answer field needs of the page that holds it and of the page's
// activity: the ordered list of fields, the answer reports, hints and sounds, the activity's
// values, and the page's answer matching (typographic normalisation, contractions and case).
#include <memory>
#include <string>
#include <vector>

#include "vela/common/util/StrUtil.h"

namespace vela {

class VLInput;

// What holds answer fields inside its text (the text box): brings a focused field into view.
// The page hands its scrollIntoView to the holder of its question text.
class IAnswerFieldHost {
public:
  virtual ~IAnswerFieldHost() = default;
  virtual void focusedInput(VLInput& field) = 0;
  // The text of the blank that holds the field; setting it lays the text out again, so that
  // the blank (and the field over it) takes the new width.
  virtual std::string blankText(VLInput& /*field*/) { return ""; }
  virtual void setBlankText(VLInput& /*field*/, const std::string& /*text*/) {}
};

class IAnswerPage {
public:
  virtual ~IAnswerPage() = default;

  // The page's fields in tab order.
  virtual std::vector<std::shared_ptr<VLInput>> inputs_sa() const = 0;
  // Lists a field (a listed one stays where it is); the page orders them by myTabIndex when it
  // loads. Removing forgets it.
  virtual void addSAInput(const std::shared_ptr<VLInput>& field) = 0;
  virtual void removeSAInput(const VLInput& field) = 0;
  virtual void setAnswerSA(bool final, bool runActions, bool evenWithConfirm) = 0;
  virtual void userInputs(const std::string& text, bool correct, bool complete, int point, bool runActions) = 0;
  virtual bool isShowHint() const = 0;
  virtual void startCorrectSound() = 0;
  virtual void startWrongSound() = 0;
  // Typing: the question text takes the next sentence as its source and reloads.
  virtual void showNextSentence(const std::string& sentence) = 0;
  // A field of the question text took the focus: the text box scrolls it into view.
  virtual void scrollIntoView(VLInput& /*field*/) {}
  // The text of the field's blank in the question text; setting it recomposes the question
  // text, so the blank's box and the field follow it (a minimised answer box grows).
  virtual std::string blankText(VLInput& /*field*/) { return ""; }
  virtual void setBlankText(VLInput& /*field*/, const std::string& /*text*/) {}

  // --- the page's activity
  virtual bool hasActivity() const = 0;
  // The raw value of the activity JSON (null when absent).
  virtual Json activityValue(const std::string& key) const = 0;
  virtual std::string activityType() const = 0;
  virtual int lineThick() const = 0;
  virtual int lineColor() const = 0;
  virtual bool canUserInput() const = 0;
  virtual bool userIsAll() const = 0;
  // The longest accepted form: typographic normalisation, then contractions expanded.
  virtual std::string toSAMaxChar(const std::string& text) const = 0;
  // Whether a typed text matches an expected one (empty texts never match).
  virtual bool isCorrectSA(const std::string& typed, const std::string& expected) const = 0;
};

}  // namespace vela
