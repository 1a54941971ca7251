#pragma once
// VLImgStates: the picture slots of a state button (four, or eight with an on side), which
// slot's picture a state shows when its own is missing, and the order the pictures load in:
// the first state's picture before any other, then every slot.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rt/core/Geom.h"
#include "rt/display/Bitmap.h"
#include "vela/engine/loader/VLImgLoader.h"
#include "vela/engine/events/VelaEvent.h"

namespace vela {

class VLImgStates {
public:
  static constexpr const char* CHANGED_STATE = VelaEvent::CHANGED_STATE;
  // The attributes of the slots, in state order.
  static const std::vector<const char*>& attributes();

  // What the owning button does with the pictures.
  class Host {
  public:
    virtual ~Host() = default;
    virtual std::uint32_t curState() const = 0;
    virtual std::string absUrl(const std::string& url) const = 0;
    // The first state's picture has been shown (before the others are fetched).
    virtual void firstShown() {}
    // A slot finished; changed tells whether the picture on show was (re)placed.
    virtual void slotDone(bool changed) = 0;
  };

  VLImgStates(Host& host, std::size_t count);
  ~VLImgStates();

  std::size_t count() const { return m_infos.size(); }
  const std::vector<std::unique_ptr<VLImgInfo>>& infos() const { return m_infos; }
  // Reads the slots' sources from the node (trimmed, "" when absent). A slot whose source
  // changed gives up its old picture, so that it loads the new one.
  void readXml(const pugi::xml_node& node);
  void setUrl(std::size_t slot, const std::string& url);
  // The slot whose picture a state shows: its own when it has one, else the first of its
  // fallbacks that has one; -1 for none.
  int shownSlot(std::uint32_t state) const;
  // The picture on show (none before the first one arrives).
  const std::shared_ptr<rt::Bitmap>& shown() const { return m_shown; }
  // The pixel size of a slot's picture; NaN without one.
  rt::Point slotSize(int slot) const;
  bool hasBitmap(int slot) const;

  // Fetches the normal picture, then, once the first state's one is shown, all the others.
  void loadFirst();
  // Shows the current state's picture: at once when its slot has loaded, else once fetched.
  void showState();
  // Every slot emptied; the picture on show is taken off.
  void unloadAll();

private:
  void request(std::size_t slot, bool first);
  void firstDone(VLImgInfo& s);
  void stateDone(VLImgInfo& s);
  std::size_t indexOf(const VLImgInfo& s) const;

  Host& m_host;
  std::vector<std::unique_ptr<VLImgInfo>> m_infos;
  std::shared_ptr<rt::Bitmap> m_shown;
};

}  // namespace vela
