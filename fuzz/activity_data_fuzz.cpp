// The activity data of a page: its read, the model built from it with every typed read, an
// answer and the records, the item texts, and the sentence tools on the texts it holds.
#include "fuzz/FuzzTarget.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLQuestionParser.h"
#include "vela/engine/activity/VLUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s = parlo::fuzz::text(data, size);
  using vela::VLActivity;
  using vela::VLUtil;
  const auto read = VLActivity::readData(s);
  if (!read.ok()) {
    if (read.error.empty()) __builtin_trap();  // a failure always says why
  } else {
    auto m = std::make_shared<VLActivity>(read.data, 1, "k");
    (void)m->typeCode();
    (void)m->limit_top();
    (void)m->limit_middle();
    (void)m->userInputDelay();
    (void)m->view_correct();
    (void)m->mc_correct_color();
    (void)m->mcIconType();
    (void)m->point();
    (void)m->lineColor();
    (void)m->lineThick();
    (void)m->correct_answer();
    (void)m->getCorrects();
    (void)VLActivity::getChoiceAction(*m, 0);
    (void)VLActivity::getUnChoiceAction(*m, 1);
    (void)m->recgRefData();
    (void)m->getTextRefData("a", nullptr);
    const vela::Json pairs = m->contractions();
    (void)m->getLinkActivitie("a");
    for (auto& g : m->groups()) {
      (void)g->types();
      for (auto& d : g->datas()) {
        (void)d->src();
        (void)d->media_idx();
        (void)d->stime();
        (void)d->breakWord();
      }
    }
    const std::string sentence = vela::StrUtil::nteString(m->recg_data(), "");
    for (const char* type : {"sa", "pz", "fw", "mc"}) (void)vela::VLQuestionParser::parse(sentence, type, false);
    (void)vela::VLQuestionParser::parse(sentence, "sa", true);
    (void)VLUtil::getSplitArray(sentence, " ");
    (void)VLUtil::getSplitArray(sentence, "/");
    (void)VLUtil::isCorrectSA(sentence, vela::StrUtil::nteString(m->correct_answer(), ""), pairs, false);
    m->userInputAnswer(sentence, true, true, m->point(), "k");
    const vela::Json record = m->lastUserInput();
    if (!record.is_object() || record.size() != 10) __builtin_trap();
    m->gotoBegin();
    (void)m->userInputCache();
    (void)m->toString();
    m->unload();
  }
  // The sentence tools take the raw input too.
  (void)vela::VLQuestionParser::parse(s, "fw", false);
  (void)vela::VLQuestionParser::parse(s, "pz", false);
  (void)VLUtil::toSAString(s);
  return 0;
}
