#pragma once
// VLEmbedPage: one embedded page of a slot with the user-input records of its linked uses,
// one per registered link, reported in registration order while their "ok" flag is set.
#include <memory>
#include <string>
#include <vector>

#include "vela/common/util/StrUtil.h"
#include "vela/engine/activity/IActivityHosts.h"
#include "vela/engine/activity/VLUserInput.h"

namespace vela {

class VLEmbedPage {
public:
  explicit VLEmbedPage(std::shared_ptr<IActivityPage> page) : m_page(std::move(page)) {}

  const std::shared_ptr<IActivityPage>& page() const { return m_page; }
  // add: a new record for unic with the page model's type and sub type; else the records
  // of unic stop being reported (they stay findable).
  void setBlankUserInput(const std::string& unic, bool add, const std::string& correctAnswer);
  std::shared_ptr<VLUserInput> getInput(const std::string& unic) const;
  // Appends the live / cached record of every reported record to list (a JSON array).
  void setLastUserInputs(Json& list) const;
  void setUserInputs(Json& list) const;
  void gotoBegin();
  void unload();

private:
  std::shared_ptr<IActivityPage> m_page;
  std::vector<std::shared_ptr<VLUserInput>> m_inputs;
};

}  // namespace vela
