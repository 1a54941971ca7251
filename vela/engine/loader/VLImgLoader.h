#pragma once
// VLImgLoader: one decoded bitmap per URL, shared by reference count among the images,
// backgrounds and buttons that show it. load() makes three tries at once, then sends
// ErrorEvent::IO_ERROR; a later load() starts a new round. COMPLETE arrives inside load()
// when the bitmap is decoded already. Users draw bmpData() but never free it; the last
// returnInstance() frees it.
//
// VLImgInfo: one image slot of a button (one per button state) over the shared loader.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"
#include "rt/display/Bitmap.h"
#include "rt/display/BitmapData.h"
#include "vela/engine/loader/VLLoader.h"
#include "rt/core/Connection.h"

namespace vela {

class VLImgLoader;
using VLImgLoaderPtr = std::shared_ptr<VLImgLoader>;

class VLImgLoader : public rt::EventDispatcher {
  struct Key {
    explicit Key() = default;
  };

public:
  VLImgLoader(Key, std::string url) : m_url(std::move(url)) {}
  ~VLImgLoader() override;

  static VLImgLoaderPtr getInstance(const std::string& url);
  static void returnInstance(const VLImgLoaderPtr& loader);
  static void clearChahe();
  static std::size_t cacheSize();

  void load();
  rt::BitmapDataPtr bmpData() const { return m_bmpData; }
  const std::string& url() const { return m_url; }
  std::uint32_t count() const { return m_cnt; }

private:
  void tryLoad();
  void onComplete();
  void onFailed(const std::string& text, int id);
  void releaseLoader();
  void unload();

  static std::map<std::string, VLImgLoaderPtr>& cache();

  std::string m_url;
  std::uint32_t m_cnt = 0;
  VLLoaderPtr m_loader;
  rt::BitmapDataPtr m_bmpData;
  std::uint32_t m_errCnt = 0;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

class VLImgInfo {
public:
  using Callback = std::function<void(VLImgInfo&)>;
  VLImgInfo();
  ~VLImgInfo();
  VLImgInfo(const VLImgInfo&) = delete;
  VLImgInfo& operator=(const VLImgInfo&) = delete;

  // The slot's source as written in the content; none or empty marks the slot loaded.
  const std::string& url() const { return m_url; }
  void setUrl(const std::string& url);
  bool isLoaded() const { return m_isLoaded; }
  // The slot's bitmap when it shows one, else none.
  std::shared_ptr<rt::Bitmap> bmp() const;
  // Loads the image of the absolute url (the owner resolves the source) and calls back with
  // the slot when done, successfully or not.
  void load(const std::string& url, Callback complete);
  void unload();

private:
  void finish(bool ok);
  void dropLoader();

  std::string m_url;
  Callback m_complete;
  bool m_isLoading = false;
  bool m_isLoaded = false;
  std::shared_ptr<rt::Bitmap> m_bmp;
  VLImgLoaderPtr m_loader;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
