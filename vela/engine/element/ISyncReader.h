#pragma once
// ISyncReader: a read-along frame that hosts a media element's script panel in its own
// content rectangle, with its scroll buttons and language toggles wired to the panel.
namespace vela {

class VLSyncBox;

class ISyncReader {
public:
  virtual ~ISyncReader() = default;
  virtual void setBox(VLSyncBox* box) = 0;
};

}  // namespace vela
