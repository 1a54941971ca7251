#pragma once
// VLActivityLoader: opens a book. loadBookByURL unloads the engine, loads the fonts, downloads
// the book document (from the content package in package mode), resolves the book's URLs
// (VLBookURL), sets the page model and fills the view box with one page slot per page entry:
// stub slots that fetch their page document when first needed (partial loading), or every
// page document loaded in turn. A book with a speaking activity prepares the recorder. The
// outcome arrives as COMPLETE or an ErrorEvent (ERROR, text, id); ProgressEvents (PROGRESS,
// done, total) go out while fonts, page documents or the recorder load, and the shared
// progress bar follows in percent.
//
// Every load has a generation: a reply (book, page, font or recorder) of a load that was
// unloaded or replaced is dropped, so it makes no slot and sends no event.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "vela/common/util/XMLUtil.h"
#include "vela/engine/loader/VLURLLoader.h"
#include "rt/core/Connection.h"

namespace vela {

class VLBody;

class VLActivityLoader : public rt::EventDispatcher {
public:
  // Values of the edit_div query parameter of load by index.
  static constexpr const char* EDIT_DIV_ACTIVITY = "activity";
  static constexpr const char* EDIT_DIV_PAGE = "page";
  static constexpr const char* EDIT_DIV_BOOK = "book";
  // The failures' texts of the loader's own checks.
  static constexpr const char* LOADING = "loading";
  static constexpr const char* NO_PACKAGE_PATH = "zpkPath is null";
  static constexpr const char* NO_XML = "xml is null";
  static constexpr const char* BASE_PAGE_ERROR = "base page load error";

  static VLActivityLoader& instance();

  // Opens the book whose document is at url; isZPK reads it from the package file at zpkPath;
  // useXMLBase false takes the base URL from url's folder instead of the book document.
  void loadBookByURL(const std::string& url, bool isZPK = false, const std::string& zpkPath = "",
                     bool useXMLBase = true);
  // The open book's "data-base-url", "data-common-url" or "data-record-url"; empty otherwise.
  std::string getInfo(const std::string& key) const;
  // Abandons the load in flight: its later replies make nothing and send nothing.
  void unload();
  bool isLoading() const { return m_isLoading; }
  bool isLoadByIdx() const { return m_isLoadByIdx; }
  // The book URL of the last load (cut to the package name in package mode).
  const std::string& url() const { return m_url; }
  // Whether the last book prepared the recorder.
  bool recorderNeeded() const { return m_recorderNeeded; }

  // Loads page documents by activity index from info_url (GET activity_idx, edit_div),
  // straight from the network.
  void loadByIdx(int activity_idx, const std::string& info_url, const std::string& edit_div);
  // The same for every comma-separated index of idxs that reads as an integer of 0 or more.
  void loadByIdxs(const std::string& idxs, const std::string& info_url, const std::string& edit_div,
                  unsigned characterType);

  // "rc", "pf", "tk" and "rp": the activities that need the recorder.
  static bool isSpeakingCode(const std::string& code);

private:
  VLActivityLoader() = default;

  // Starts a load: the engine unloaded, a new generation, the flags set.
  unsigned begin(bool byIdx);
  bool current(unsigned gen) const { return m_isLoading && gen == m_generation; }
  void loadFonts(unsigned gen, std::function<void()> then);
  // Downloads url as text; done runs with the text unless the load was abandoned. A limit of
  // maxBytes (0: the download's own) refuses a longer text as an unreadable page document.
  void request(unsigned gen, const std::string& url, std::function<void(const std::string&)> done,
               std::size_t maxBytes = 0);
  // The document of a reply; none (and the error sent) when it is empty or not well formed.
  XMLDocPtr parse(const std::string& text);
  void onBook(const std::string& text);
  void prepareBodys(const std::vector<std::pair<std::string, std::string>>& stubs);
  void loadPages(std::vector<std::string> urls);
  void loadNextPage(unsigned gen);
  void onPage(unsigned gen, const std::string& text);
  void finish(unsigned gen);
  void fail(const std::string& text, int id);
  void progress(double done, double total);
  void addBody(const std::shared_ptr<VLBody>& body);

  std::map<std::string, std::string> m_objInfo;
  bool m_isLoading = false;
  bool m_isLoadByIdx = false;
  bool m_recorderNeeded = false;
  bool m_useXMLBase = true;
  unsigned m_generation = 0;
  std::string m_url;
  VLURLLoaderPtr m_loader;
  std::vector<std::string> m_pages;  // page documents still to load, in order
  std::size_t m_pagesTotal = 0, m_pagesDone = 0;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
