// The browser's room network: the page's WebSocket (Emscripten's websocket API, binary frames)
// for the room connections, fetch for matchmaking, and the browser's timers. Everything runs on
// the page's main thread: the browser calls these handlers between frames, and what the session
// learns waits in the client's inbox for the next Poll(), as on the desktop. No threads.
//
// A browser's WebSocket answers the server's pings by itself and shows no control frame: the
// traffic counts hold the messages only, and a quiet connection has no watchdog here.
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/fetch.h>
#include <emscripten/websocket.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/room/room_transport.h"

namespace zf {
namespace {

constexpr int kCloseAbnormal = 1006;
// The close code a cut sends (a browser can only close with a frame): the server takes any code
// but 4000 for a lost connection and keeps the seat.
constexpr unsigned short kCloseCut = 3000;
constexpr size_t kMaxAnswerBytes = 1 << 20;

// 1: the page may open a WebSocket to the endpoint; 0: this environment has none (node); -1: a
// secure page may not open a plain ws:// connection.
EM_JS(int, zf_room_ws_allowed, (bool secure), {
  if (typeof WebSocket == "undefined") return 0;
  if (!secure && typeof location != "undefined" && location.protocol == "https:") return -1;
  return 1;
});

class BrowserTimer final : public RoomTimer {
 public:
  ~BrowserTimer() override { Cancel(); }
  void Start(double seconds, std::function<void()> fire) override {
    Cancel();
    wait_ = new Wait{std::move(fire), this};
    id_ = emscripten_set_timeout(&BrowserTimer::Fire, seconds * 1000.0, wait_);
  }
  void Cancel() override {
    if (wait_ == nullptr) return;
    emscripten_clear_timeout(id_);
    delete wait_;
    wait_ = nullptr;
  }

 private:
  struct Wait {
    std::function<void()> fire;
    BrowserTimer* owner;
  };
  // The timer may be restarted or destroyed by what it fires: it is done with before.
  static void Fire(void* data) {
    auto* wait = static_cast<Wait*>(data);
    std::function<void()> fire = std::move(wait->fire);
    wait->owner->wait_ = nullptr;
    delete wait;
    if (fire) fire();
  }
  Wait* wait_ = nullptr;
  long id_ = 0;
};

class BrowserSocket final : public RoomSocket {
 public:
  BrowserSocket(const std::string& url, const std::string& where, double timeoutSeconds, RoomSocket::Events events)
      : events_(std::make_shared<RoomSocket::Events>(std::move(events))), where_(where) {
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T ws = emscripten_websocket_new(&attributes);
    if (ws <= 0) {
      Later(0, kCloseAbnormal, "the page could not open a WebSocket to " + where);
      return;
    }
    ws_ = ws;
    emscripten_websocket_set_onopen_callback(ws_, this, &BrowserSocket::OnOpen);
    emscripten_websocket_set_onmessage_callback(ws_, this, &BrowserSocket::OnMessage);
    emscripten_websocket_set_onclose_callback(ws_, this, &BrowserSocket::OnClose);
    // The browser gives no time-out of its own for the connect and the upgrade.
    Later(timeoutSeconds, kCloseAbnormal,
          "the room server at " + where + " did not answer within " + LogNumber(timeoutSeconds) + " s");
  }
  ~BrowserSocket() override { Detach(); }

  void Send(std::vector<uint8_t> frame) override {
    if (ended_) return;
    if (!open_) {
      queued_.push_back(std::move(frame));
      return;
    }
    Write(frame);
  }

  void Cut() override {
    if (ended_) return;
    Detach();
    Later(0, kCloseAbnormal, std::string());
  }

 private:
  // The socket's handlers go and it is closed; nothing of it reaches this object after.
  void Detach() {
    if (ws_ <= 0) return;
    const EMSCRIPTEN_WEBSOCKET_T ws = ws_;
    ws_ = 0;
    emscripten_websocket_close(ws, kCloseCut, "");
    emscripten_websocket_delete(ws);
  }

  // The connection ends after `seconds` with `code`: a cut, a socket never made, or the
  // connect's time-out (cancelled when the socket opens).
  void Later(double seconds, int code, std::string why) {
    timer_.Start(seconds, [this, code, why = std::move(why)] {
      Detach();
      End(code, open_ ? std::string() : why);
    });
  }

  void End(int code, const std::string& why) {
    if (ended_) return;
    ended_ = true;
    open_ = false;
    queued_.clear();
    timer_.Cancel();
    auto ev = std::move(events_);
    events_.reset();
    if (ev && ev->closed) ev->closed(code, why);  // may destroy this object: nothing after
  }

  void Write(std::vector<uint8_t>& frame) {
    if (emscripten_websocket_send_binary(ws_, frame.data(), static_cast<uint32_t>(frame.size())) !=
        EMSCRIPTEN_RESULT_SUCCESS)
      return;  // the socket is closing; its close event follows
    if (auto ev = events_; ev && ev->wrote) ev->wrote(frame.size());
  }

  static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* data) {
    auto* self = static_cast<BrowserSocket*>(data);
    self->open_ = true;
    self->timer_.Cancel();
    auto queued = std::move(self->queued_);
    self->queued_.clear();
    for (auto& frame : queued) self->Write(frame);
    if (auto ev = self->events_; ev && ev->opened) ev->opened();
    return EM_TRUE;
  }

  static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* data) {
    auto* self = static_cast<BrowserSocket*>(data);
    if (e->isText) return EM_TRUE;  // the room server speaks binary only
    if (auto ev = self->events_; ev && ev->frame) ev->frame(e->data, e->numBytes);
    return EM_TRUE;
  }

  static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* data) {
    auto* self = static_cast<BrowserSocket*>(data);
    const bool opened = self->open_;
    const int code = e->code == 0 ? 1005 : e->code;
    // A connection that never opened: the browser says only that it failed.
    self->End(code,
              opened ? std::string()
                     : "the room server at " + self->where_ + " could not be reached (" + std::to_string(code) + ")");
    return EM_TRUE;
  }

  EMSCRIPTEN_WEBSOCKET_T ws_ = 0;
  std::shared_ptr<RoomSocket::Events> events_;
  std::string where_;
  std::vector<std::vector<uint8_t>> queued_;
  BrowserTimer timer_;
  bool open_ = false;
  bool ended_ = false;
};

// One matchmaking request in flight.
struct Request {
  std::string body;
  std::string where;
  double timeout = 0;
  std::function<void(NetAnswer)> done;
};

void Finish(emscripten_fetch_t* fetch) {
  std::unique_ptr<Request> request(static_cast<Request*>(fetch->userData));
  NetAnswer answer;
  answer.status = fetch->status;
  const auto bytes = static_cast<size_t>(fetch->numBytes);
  if (fetch->status == 0) {
    answer.error = RoomError{kRoomErrorUnreachable, "the room server at " + request->where + " did not answer"};
  } else if (bytes > kMaxAnswerBytes) {
    answer.error = RoomError{kRoomErrorMalformed, "the room server's answer is malformed: larger than 1 MiB"};
  } else if (fetch->data != nullptr && bytes > 0) {
    answer.body.assign(fetch->data, bytes);
  }
  emscripten_fetch_close(fetch);
  if (request->done) request->done(std::move(answer));
}

class BrowserRoomNet final : public RoomNet {
 public:
  std::string Refuses(const Endpoint& endpoint) const override {
    switch (zf_room_ws_allowed(endpoint.secure)) {
      case 0:
        return "this environment has no WebSocket";
      case -1:
        return "a page served over https may not open ws://" + endpoint.host + ":" + endpoint.port + endpoint.prefix +
               " (give a wss:// address)";
      default:
        return {};
    }
  }

  void Run(std::function<void()> work) override {
    if (!stopped_) work();
  }
  void Stop() override { stopped_ = true; }

  void Post(const Endpoint& endpoint, const std::string& path, const std::string& body, double timeout,
            std::function<void(NetAnswer)> done) override {
    auto* request = new Request{body, endpoint.host + ":" + endpoint.port, timeout, std::move(done)};
    const std::string url = (endpoint.secure ? "https://" : "http://") + endpoint.host + ":" + endpoint.port + path;
    static const char* const kHeaders[] = {"Content-Type", "application/json", "Accept", "application/json", nullptr};
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestData = request->body.data();
    attr.requestDataSize = request->body.size();
    attr.requestHeaders = kHeaders;
    attr.timeoutMSecs = static_cast<unsigned long>(timeout * 1000.0);
    attr.userData = request;
    attr.onsuccess = Finish;
    attr.onerror = Finish;
    emscripten_fetch(&attr, url.c_str());
  }

  std::unique_ptr<RoomSocket> Open(const std::string& host, const std::string& port, bool secure,
                                   const std::string& path, double timeout, RoomSocket::Events events) override {
    const std::string where = host + ":" + port;
    const std::string url = (secure ? "wss://" : "ws://") + where + path;
    return std::make_unique<BrowserSocket>(url, where, timeout, std::move(events));
  }

  std::unique_ptr<RoomTimer> MakeTimer() override { return std::make_unique<BrowserTimer>(); }
  bool SeesControlFrames() const override { return false; }

 private:
  bool stopped_ = false;
};

}  // namespace

std::unique_ptr<RoomNet> MakeRoomNet() { return std::make_unique<BrowserRoomNet>(); }

}  // namespace zf
