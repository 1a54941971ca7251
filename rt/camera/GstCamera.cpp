/*
 * Builds a GStreamer pipeline from the source text and the current mode, and carries its pictures
 * across threads. Attaching a display or changing the mode stops the old pipeline before starting
 * another. The handoff callback runs on a streaming thread, copies each picture and posts it to
 * the runtime, where the posted task gives it to the display. The callbacks hold a raw pointer to
 * the Feed, so it must outlive the pipeline. The service turns the source setting into cameras
 * once and keeps them.
 */
#include "rt/camera/GstCamera.h"

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/video/Video.h"

namespace rt {

namespace {

bool initGst() {
  // The static runs the initialisation once, so a failure is traced once and stays the answer for
  // the whole process.
  static const bool ok = [] {
    GError* err = nullptr;
    const bool done = gst_init_check(nullptr, nullptr, &err);
    if (!done) trace("camera: GStreamer cannot start: ", err ? err->message : "unknown error");
    if (err) g_error_free(err);
    return done;
  }();
  return ok;
}

// The element's name: the first word of the source description.
std::string elementName(const std::string& source) {
  // Without a blank, end is npos and substr returns the whole text.
  const auto end = source.find_first_of(" \t");
  return source.substr(0, end);
}

}  // namespace

// What the streaming thread shares with the loop thread: where pictures go. The pipeline is
// stopped (its threads joined) before a feed is dropped.
struct GstCamera::Feed {
  Runtime* runtime = nullptr;
  std::weak_ptr<GstCamera> camera;
  std::uint64_t generation = 0;
};

GstCamera::GstCamera(std::string name, std::string source) : m_name(std::move(name)), m_source(std::move(source)) {}

GstCamera::~GstCamera() { stopPipeline(); }

std::string GstCamera::description() const {
  // The rate is written as a fraction over 1000, so 29.97 becomes 29970/1000.
  const long num = std::lround(m_fps * 1000);
  return m_source + " ! videoconvert ! videoscale ! videorate ! video/x-raw,format=BGRx,width=" + std::to_string(m_width) +
         ",height=" + std::to_string(m_height) + ",framerate=" + std::to_string(num) +
         "/1000 ! fakesink name=sink signal-handoffs=true sync=false";
}

void GstCamera::attach(std::shared_ptr<Video> display) {
  stopPipeline();
  m_display = display;
  if (display) start();
}

void GstCamera::modeChanged() {
  if (m_pipeline) {
    stopPipeline();
    start();
  }
}

void GstCamera::start() {
  if (!initGst()) return;
  GError* err = nullptr;
  GstElement* pipeline = gst_parse_launch(description().c_str(), &err);
  // gst_parse_launch can report an error and still return a partial pipeline, so both are
  // released.
  if (err) {
    trace("camera: the pipeline for ", m_name, " cannot be made: ", err->message);
    g_error_free(err);
    if (pipeline) gst_object_unref(pipeline);
    return;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  if (!sink) {
    gst_object_unref(pipeline);
    return;
  }
  static std::atomic<std::uint64_t> generations{0};
  m_feed = std::make_shared<Feed>();
  // Taken here, on the calling thread, because the callbacks run on GStreamer's threads and need
  // this runtime to post to.
  m_feed->runtime = &Runtime::current();
  m_feed->camera = weak_from_this();
  // Each start gets a new number, which lets a queued picture be matched to the run that made it.
  m_feed->generation = ++generations;
  auto onHandoff = +[](GstElement*, GstBuffer* buffer, GstPad* pad, gpointer data) {
    auto* feed = static_cast<Feed*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    int w = 0, h = 0;
    if (caps) {
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      gst_structure_get_int(s, "width", &w);
      gst_structure_get_int(s, "height", &h);
      gst_caps_unref(caps);
    }
    if (w <= 0 || h <= 0) return;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    auto frame = std::make_shared<VideoFrame>();
    // A pixel takes 4 bytes, so 160x120 needs 76800. A smaller buffer leaves the frame empty, and
    // it is dropped after the unmap.
    if (map.size >= count * 4) {
      frame->width = w;
      frame->height = h;
      frame->pixels.resize(count);
      std::memcpy(frame->pixels.data(), map.data, count * 4);
      for (auto& p : frame->pixels) p |= 0xFF000000u;  // BGRx: the unused byte is the alpha
      // GStreamer timestamps are in nanoseconds: 40000000 becomes 40 ms.
      if (GST_BUFFER_PTS_IS_VALID(buffer)) frame->timeMs = GST_BUFFER_PTS(buffer) / 1e6;
    }
    gst_buffer_unmap(buffer, &map);
    if (frame->pixels.empty()) return;
    // The task captures copies of the feed's values, not the feed pointer, since the feed may be
    // gone when the task runs.
    feed->runtime->post([camera = feed->camera, generation = feed->generation, frame] {
      auto self = camera.lock();
      // Pictures queued before a stop or restart are discarded here: the feed is then missing or
      // has another generation.
      if (!self || !self->m_feed || self->m_feed->generation != generation) return;
      if (auto display = self->m_display.lock()) {
        display->setFrame(frame);
        ++self->m_framesShown;
      }
    });
  };
  g_signal_connect(sink, "handoff", G_CALLBACK(onHandoff), m_feed.get());
  gst_object_unref(sink);
  GstBus* bus = gst_element_get_bus(pipeline);
  // The sync handler runs on the thread that posts the message, so the trace is posted to the
  // runtime. Dropping every message keeps them from piling up on a bus that this code does not
  // poll.
  gst_bus_set_sync_handler(
      bus,
      +[](GstBus*, GstMessage* msg, gpointer data) -> GstBusSyncReply {
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
          GError* e = nullptr;
          gst_message_parse_error(msg, &e, nullptr);
          std::string text = e ? e->message : "unknown error";
          if (e) g_error_free(e);
          auto* feed = static_cast<Feed*>(data);
          feed->runtime->post([text] { trace("camera: capture stopped: ", text); });
        }
        return GST_BUS_DROP;
      },
      m_feed.get(), nullptr);
  gst_object_unref(bus);
  // Set before the state change so that stopPipeline can release the pipeline if starting fails.
  m_pipeline = pipeline;
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    trace("camera: ", m_name, " does not start");
    stopPipeline();
  }
}

void GstCamera::stopPipeline() {
  if (!m_pipeline) return;
  // Joins the streaming threads: no handoff runs after this.
  gst_element_set_state(m_pipeline, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(m_pipeline);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(m_pipeline);
  m_pipeline = nullptr;
  // Dropped last, once neither the streaming threads nor the bus handler can use the pointer.
  m_feed.reset();
}

GstCameraService::GstCameraService(std::string source) : m_source(source.empty() ? "v4l2src" : std::move(source)) {}

std::shared_ptr<GstCameraService> GstCameraService::install(Runtime& runtime) {
  const char* env = std::getenv("PARLO_CAMERA_SOURCE");
  auto s = std::make_shared<GstCameraService>(env ? env : "");
  runtime.setService<CameraService>(s);
  return s;
}

std::vector<CameraPtr> GstCameraService::cameras() {
  // Devices are listed on the first call only. Later calls return the same camera objects, and
  // nodes that appear afterwards are not added.
  if (!m_listed) {
    m_listed = true;
    // A source that already names its device skips the scan and becomes a single camera below.
    if (elementName(m_source) == "v4l2src" && m_source.find("device=") == std::string::npos) {
      std::vector<std::string> nodes;
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string n = entry.path().filename().string();
        // Accepts "video0" but not "video" or "video0a".
        if (n.rfind("video", 0) == 0 && n.size() > 5 &&
            std::all_of(n.begin() + 5, n.end(), [](char c) { return c >= '0' && c <= '9'; }))
          nodes.push_back(entry.path().string());
      }
      // The order is by text, so video10 comes before video2, and the first entry is the default
      // camera.
      std::sort(nodes.begin(), nodes.end());
      for (const auto& n : nodes) m_cameras.push_back(std::make_shared<GstCamera>(n, m_source + " device=\"" + n + "\""));
    } else if (initGst()) {
      // The factory is looked up only to learn whether the element exists; its reference is
      // released at once.
      if (GstElementFactory* f = gst_element_factory_find(elementName(m_source).c_str())) {
        gst_object_unref(f);
        m_cameras.push_back(std::make_shared<GstCamera>(elementName(m_source), m_source));
      } else {
        trace("camera: no source element \"", elementName(m_source), "\"");
      }
    }
  }
  return std::vector<CameraPtr>(m_cameras.begin(), m_cameras.end());
}

}  // namespace rt
