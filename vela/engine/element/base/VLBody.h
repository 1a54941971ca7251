#pragma once
// VLBody: a page slot, one turnable page of the open book. It holds the pages of one page
// document: the base page, shown while the slot is shown, and the embedded pages, which open
// over it as popups. With partial loading it downloads its page document when first needed
// (three tries, one frame apart), opens popups with a short fade-in, closes them (a multimedia
// page goes on with the next popup of the same script line), resets itself, tells whether it
// is complete and answers its pages' user-input records.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vela/common/util/StrUtil.h"
#include "vela/engine/activity/IActivityHosts.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"

namespace rt {
class Timer;
class Event;
}  // namespace rt

namespace vela {

class VLPage;
class VLEmbedPage;
class VLURLLoader;
class IPageSyncLine;

class VLBody final : public VLPooled<VLBody, VLContainer>, public IActivitySlot {
public:
  static constexpr const char* TAG = "body";
  // Slots made at a time when the pool is empty.
  static constexpr std::size_t POOL_GROWTH = 10;
  // Download tries of a page document.
  static constexpr std::int32_t LOAD_TRIES = 3;
  // The counter value that means "base page in place".
  static constexpr std::int32_t BASE_LOADED = 100;
  static constexpr double FADE_MS = 24;
  static constexpr const char* LOAD_ERROR_TEXT = "base page load error";
  // The largest page document (settings): a longer download is cut off and one with more
  // elements is not built; both fail as a document that cannot be read.
  static inline std::size_t maxPageBytes = 4u * 1024u * 1024u;
  static inline std::size_t maxPageElements = 20000;

  // Whether the tree under root (root included) holds at most maxPageElements elements.
  static bool withinElementLimit(const pugi::xml_node& root);

  VLBody();
  ~VLBody() override;

  // A set-up slot out of the pool (INITED, empty).
  static std::shared_ptr<VLBody> getInstance();

  void setBasePageURL(std::string url);
  const std::string& basePageURL() const { return m_basePageURL; }
  bool load() override;
  // Downloads the page document ahead and keeps it, the slot unchanged: the next load builds
  // from it at once, or takes over the download still running. Only with partial loading,
  // before the slot loads; a kept document serves one load, a failed one is dropped.
  void prefetch();
  bool hasPrefetch() const { return m_prefetch != nullptr; }
  void addPage(VLPage* page);
  void addEmbeds(VLPage* page);
  VLPage* findEmbeds(std::int32_t activityIdx) const;
  bool popupEmbed(VLPage* page, bool fade, const std::string& unic);
  // Whether the page was taken away (never the base page; a listener may refuse).
  bool removePage(VLPage* page);
  void setBaseBody(VLElement* body) override;
  void setSyncObj(IPageSyncLine* line) { m_syncObj = line; }
  IPageSyncLine* syncObj() const { return m_syncObj; }
  const std::vector<VLPage*>& pages() const { return m_pages; }
  const std::vector<VLPage*>& embeds() const { return m_embeds; }
  // None (traced as "VLBody.basePage", -1) without pages.
  VLPage* basePage() const;
  std::vector<Action*> allActions() const override;
  bool isBaseLoaded() const { return m_baseLoadCnt >= BASE_LOADED; }
  unsigned qnum() const { return m_qnum; }
  void setQnum(unsigned q) { m_qnum = q; }
  std::int32_t idx() const { return m_idx; }
  void setIdx(std::int32_t i) { m_idx = i; }
  bool isComplete() const;
  // True sends "page_complete" on the view box, every time.
  void setIsComplete(bool v);
  Json getUserInputs() const;
  Json getLastUserInputs() const;
  bool setBlankUserInput(std::int32_t activityIdx, const std::string& unic, bool flag) override;
  std::optional<Json> getRecgResultObject() const;
  void initElement() override;
  void playBasePage();
  void pauseBasePage();
  void changedViewRatio();
  void unloadBasePage();
  void returnMe() override;
  bool isBody() const override { return true; }

  // The page being faded in (none when no fade runs).
  VLPage* fadeInPage() const { return m_fadeInPage; }
  const std::string& unic() const { return m_unic; }

private:
  void setUp();
  void startDownload();
  void onDownloaded(std::uint64_t generation, bool ok, const std::string& text, int id);
  bool buildPages(const std::string& text);
  void failedTry(const std::string& text, int id);
  void dropEmbeds();
  // Returns the content, the holders and every page to their pools.
  void releaseContent();
  void onFadeTick(rt::Event& e);
  void finishFade();
  // After a popup of a multimedia page closed: opens the next popup of the script line or
  // lets the media go on; true when the closing ends there (no "popup_closed").
  bool goOnAfterPopup();
  Json userInputs(bool last) const;
  // Sends an engine notice on the view box; false when a listener cancelled it.
  bool dispatchOnViewBox(const char* type) const;
  bool isCurrent() const;

  std::vector<VLPage*> m_pages;
  std::vector<VLPage*> m_embeds;
  std::vector<std::shared_ptr<VLEmbedPage>> m_embedPages;
  // Keeps the embedded pages alive while they are not on display.
  std::vector<std::shared_ptr<VLPage>> m_held;
  std::string m_basePageURL;
  std::int32_t m_baseLoadCnt = 0;
  unsigned m_qnum = 0;
  IPageSyncLine* m_syncObj = nullptr;
  bool m_isComplete = false;
  std::shared_ptr<rt::Timer> m_timer;
  VLPage* m_fadeInPage = nullptr;
  int m_fadeCount = 0;
  int m_fadeTick = 0;
  std::int32_t m_idx = -1;
  std::string m_unic;
  // Bumped by every load and return: a download of an older generation is ignored.
  std::uint64_t m_loadGen = 0;
  std::shared_ptr<VLURLLoader> m_loader;
  // The download started by prefetch while no load has taken it over (kept after it ends, as
  // its events may still be dispatching), and what it brought or whether it failed.
  std::shared_ptr<VLURLLoader> m_prefetch;
  std::optional<std::string> m_prefetched;
  bool m_prefetchFailed = false;
  void dropPrefetch();
  void listenToDownload(std::uint64_t gen, VLURLLoader* loader);
};

}  // namespace vela
