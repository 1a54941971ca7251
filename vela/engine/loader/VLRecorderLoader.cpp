/*
 * Holds the shared recorder and posts recordings one after another through a single lazily made
 * instance. upload takes a snapshot of the request and queues it; pump starts the front one
 * through begin, and the request's events come back to progress and finish, which reports, cleans
 * up and pumps again. m_isUploading covers the time from the start of an upload to the end of its
 * report, and m_pumping keeps pump from running inside itself. release can be called at any stage,
 * since it clears what it has dealt with.
 */
#include "vela/engine/loader/VLRecorderLoader.h"

#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"
#include "rt/net/HttpRequest.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/recorder/VLExtRecorder.h"
#include "vela/engine/recorder/VLRecordKind.h"
#include "vela/engine/recorder/ZETORECORD.h"
#include "vela/engine/recorder/VLZETORecorder.h"

namespace vela {

// One requested upload: what to send, where, and who hears the outcome.
struct VLRecorderLoader::Upload {
  IRecorder::Bytes data;
  std::string url, title, text, activityType, pitchs, refPitchs;
  int score = 0;
  std::weak_ptr<IRecorderOwner> owner;
  // The owner's use number when the upload was asked for. A different number at report time means
  // that the same object now serves another element, which must not hear about this recording.
  std::uint64_t ownerUse = 0;

  // Runs fn on the requester, unless it has gone or has been back to its pool since.
  template <class F>
  void report(const char* what, F fn) const {
    std::shared_ptr<IRecorderOwner> o = owner.lock();
    if (!o || o->ownerUse() != ownerUse) {
      rt::trace("VLRecorderLoader: ", what, " dropped: its element has gone or was reused (", url, ")");
      return;
    }
    fn(*o);
  }
};

// Made on first need. The plain queries test s_instance themselves and answer with a default, so
// asking for a state does not create the object.
VLRecorderLoader& VLRecorderLoader::instance() {
  if (!s_instance) s_instance.reset(new VLRecorderLoader());
  return *s_instance;
}

void VLRecorderLoader::load(const std::string&, Complete complete, Progress, Error) {
  VLRecorderLoader& l = instance();
  // Without useRecorder the recorder and the load state stay as they were, yet complete is still
  // called, so the caller's sequence goes on.
  if (VLConfig::useRecorder) {
    if (VLConfig::redorderType == VLRecordKind::TYPE_ZETO) l.m_recorder = VLZETORecorder::getInstance();
    else l.m_recorder = VLExtRecorder::getInstance();
    l.m_loadState = LoadState::LOADED;
  }
  ZETORECORD::readAhead();
  if (complete) complete();
}

std::shared_ptr<IRecorder> VLRecorderLoader::recorder() {
  // The load state decides, not the pointer alone: a recorder is handed out once load or
  // setRecorder has marked it LOADED.
  if (!s_instance || s_instance->m_loadState < LoadState::LOADED) return nullptr;
  return s_instance->m_recorder;
}

void VLRecorderLoader::setRecorder(std::shared_ptr<IRecorder> recorder) {
  VLRecorderLoader& l = instance();
  l.m_recorder = std::move(recorder);
  l.m_loadState = LoadState::LOADED;
  // The owner may have been set before the recorder existed; it is passed on here, as null when
  // there is none.
  if (l.m_recorder) l.m_recorder->setUi(l.m_ui.lock());
}

std::uint32_t VLRecorderLoader::loadState() { return s_instance ? s_instance->m_loadState : LoadState::INITED; }

std::shared_ptr<IRecorderOwner> VLRecorderLoader::ui() { return s_instance ? s_instance->m_ui.lock() : nullptr; }

void VLRecorderLoader::setUi(const std::shared_ptr<IRecorderOwner>& owner) {
  VLRecorderLoader& l = instance();
  l.m_ui = owner;
  if (l.m_recorder) l.m_recorder->setUi(owner);
}

void VLRecorderLoader::setUploadURL(const std::string& url) { instance().m_upload_url = url; }

std::string VLRecorderLoader::uploadURL() { return s_instance ? s_instance->m_upload_url : std::string(); }

bool VLRecorderLoader::isUploading() { return s_instance && s_instance->m_isUploading; }

std::size_t VLRecorderLoader::queued() { return s_instance ? s_instance->m_queue.size() : 0; }

void VLRecorderLoader::setURL(const std::string& movieURL, const std::string& dataURL, const std::string& uploadURL) {
  VLRecorderLoader& l = instance();
  l.m_movieURL = movieURL;
  l.m_dataURL = dataURL;
  l.m_upload_url = uploadURL;
}

// Data, address and owner are copied into the Upload now, so a later setUploadURL or setUi does
// not alter an upload that is already waiting. Null pitch data becomes an empty field rather than
// the text "null".
void VLRecorderLoader::upload(const IRecorder::BytesPtr& data, const std::string& title, const std::string& text,
                              const std::string& activityType, int score, const Json& pitchs, const Json& refPitchs) {
  VLRecorderLoader& l = instance();
  auto u = std::make_shared<Upload>();
  if (data) u->data = *data;
  // The address of the page the recording belongs to, as the study screen encoded it.
  u->url = l.m_upload_url;
  u->title = title;
  u->text = text;
  u->activityType = activityType;
  u->score = score;
  u->pitchs = pitchs.is_null() ? std::string() : pitchs.dump();
  u->refPitchs = refPitchs.is_null() ? std::string() : refPitchs.dump();
  std::shared_ptr<IRecorderOwner> owner = l.m_ui.lock();
  u->owner = owner;
  u->ownerUse = owner ? owner->ownerUse() : 0;
  // With no address there is nothing to post to: the error is reported before upload returns, and
  // the queue is not touched.
  if (u->url.empty()) {
    u->report("upload error", [](IRecorderOwner& o) { o.uploadError(); });
    return;
  }
  l.m_queue.push_back(std::move(u));
  l.pump();
}

void VLRecorderLoader::pump() {
  // A report made in the loop below may call upload, which comes back here. The inner call returns
  // at once and the outer loop picks up the new entry.
  if (m_pumping) return;
  m_pumping = true;
  while (!m_isUploading && !m_queue.empty()) {
    m_current = m_queue.front();
    m_queue.pop_front();
    m_isUploading = true;
    if (begin(*m_current)) break;
    // The recording could not be written: this upload fails, the next one may go.
    auto failed = std::move(m_current);
    // Reported while m_isUploading is still set, so an upload asked for in the callback waits
    // until release has removed this one's remains.
    failed->report("upload error", [](IRecorderOwner& o) { o.uploadError(); });
    release();
    m_isUploading = false;
  }
  m_pumping = false;
}

// Returns true once the request is on its way, with finish to follow. False means that the
// recording could not be put on disk; pump then reports the failure and calls release, so the
// early returns need no cleanup of their own.
bool VLRecorderLoader::begin(Upload& u) {
  release();
  // One value serves as both the form's unic field and the name of the temporary file.
  const std::string unic = StrUtil::getUnic();
  std::vector<std::pair<std::string, std::string>> fields = {
      {"title", u.title}, {"text", u.text}, {"activity_type", u.activityType}, {"unic", unic}};
  if (u.data.empty()) fields.insert(fields.end(), {{"curcnt", "0"}, {"totalcnt", "0"}});
  fields.insert(fields.end(),
                {{"recg_score", std::to_string(u.score)}, {"recg_pitchs", u.pitchs}, {"recg_ref_pitchs", u.refPitchs}});

  auto request = rt::HttpRequest::create();
  m_uploader = request;
  m_listeners.push_back(request->addEventListener(rt::Event::COMPLETE, [this](rt::Event&) { finish(true); }));
  for (const char* type : {rt::ErrorEvent::IO_ERROR, rt::ErrorEvent::SECURITY_ERROR})
    m_listeners.push_back(request->addEventListener(type, [this](rt::Event& e) {
      if (auto* err = dynamic_cast<rt::ErrorEvent*>(&e)) rt::trace("VLRecorderLoader: upload failed: ", err->text);
      finish(false);
    }));

  rt::URLRequest r(u.url);
  r.method = rt::URLRequestMethod::POST;
  // Without data the fields go out as an ordinary POST, with no temporary file and no progress
  // listener.
  if (u.data.empty()) {
    for (auto& [name, value] : fields) r.variables.add(name, value);
    request->load(r);
    return true;
  }
  std::string error;
  std::optional<std::string> folder = rt::FileSystem::createTempDirectory("rec", &error);
  if (!folder) {
    rt::trace("VLRecorderLoader: no temporary folder for the recording: ", error);
    return false;
  }
  // Noted before the write, so release removes the folder even when writing the file fails.
  m_upFolder = *folder;
  m_upFile = *folder + "/" + unic + ".pcm";
  const std::string_view bytes(reinterpret_cast<const char*>(u.data.data()), u.data.size());
  if (!rt::FileSystem::writeFile(m_upFile, bytes, &error)) {
    rt::trace("VLRecorderLoader: the recording could not be written: ", error);
    return false;
  }
  m_listeners.push_back(request->addEventListener(rt::ProgressEvent::PROGRESS, [this](rt::Event& e) {
    if (auto* p = dynamic_cast<rt::ProgressEvent*>(&e)) progress(p->bytesLoaded, p->bytesTotal);
  }));
  // The request is given the file's path, so the file has to stay on disk until finish calls
  // release.
  request->upload(r, rt::UploadSource::file(m_upFile, unic + ".pcm"), FILE_FIELD, std::move(fields));
  return true;
}

void VLRecorderLoader::progress(double sent, double total) {
  // A total of 0 or less gives no fraction and is not reported; 50 of 200 bytes is reported as
  // 0.25.
  if (!m_current || total <= 0) return;
  m_current->report("upload progress", [&](IRecorderOwner& o) { o.uploadProgress(sent / total); });
}

// m_current is moved out first, so the report works on its own reference whatever the callback
// does. m_isUploading is cleared after the callback, so an upload asked for there is queued and
// then started by the pump at the end.
void VLRecorderLoader::finish(bool ok) {
  std::shared_ptr<Upload> done = std::move(m_current);
  if (ok) {
    // The reply itself is not read: a 2xx status is the success.
    release();
    if (done) done->report("upload complete", [](IRecorderOwner& o) { o.uploadComplete(); });
  } else {
    if (done) done->report("upload error", [](IRecorderOwner& o) { o.uploadError(); });
    release();
  }
  m_isUploading = false;
  pump();
}

// The listeners are cut off before close, so nothing the closing request sends can reach finish.
// The paths are cleared after deletion and m_uploader is moved out, which makes a second call do
// nothing.
void VLRecorderLoader::release() {
  // Dropped after the current dispatch: a listener may be running now.
  for (auto& c : m_listeners) c.disconnect();
  m_listeners.clear();
  if (!m_upFile.empty()) rt::FileSystem::deleteFile(m_upFile);
  if (!m_upFolder.empty()) rt::FileSystem::deleteTree(m_upFolder);
  m_upFile.clear();
  m_upFolder.clear();
  if (m_uploader) {
    m_uploader->close();
    // The request may be dispatching the event that ended it: let it finish first.
    auto keep = std::move(m_uploader);
    // The task is empty on purpose: its capture holds the request until the runtime has run and
    // dropped it.
    if (rt::Runtime* r = rt::Runtime::currentOrNull()) r->post([keep] {});
  }
}

void VLRecorderLoader::destroy() {
  if (!s_instance) return;
  VLRecorderLoader& l = *s_instance;
  if (l.m_recorder) l.m_recorder->destory();
  l.release();
  l.m_current = nullptr;
  // Waiting uploads are discarded without a report to their owners, as is the running one.
  l.m_queue.clear();
  l.m_loadState = LoadState::INITED;
  l.m_recorder = nullptr;
  l.m_isUploading = false;
}

}  // namespace vela
