#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/StreamClient.h"
#include "scene/StreamRequest.h"

namespace zov::ni {
class NiStream;
}

namespace zov::stream {

// The file-load queue. Each Pump does one step: a file is read whole in one pump,
// parsed at the start of the next and delivered in the one after to every request that
// waits for the same path. One file is in flight at a time; nothing runs on a thread.
class Service {
 public:
  using FileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;
  // Takes the request's stream; a stream it leaves in the pointer is destroyed.
  using DeliveryCallback = std::function<void(Request&, std::unique_ptr<ni::NiStream>&)>;

  // A trace log, when given, receives one line per queue event.
  explicit Service(FileReader reader, std::vector<std::string>* trace = nullptr,
                   DeliveryCallback delivery = {});
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  std::shared_ptr<Request> Enqueue(Client* client, std::string kind, std::string name);
  void Pump();
  // True when no queued request waits for anything.
  bool IsIdle() const;
  // Appends the text, a space and the pump count to the trace log, when there is one.
  void Trace(const std::string& text);
  bool IsTracing() const { return trace_ != nullptr; }
  std::uint32_t GetTick() const { return tick_; }
  ni::NiStream* GetCurrentStream() const { return current_.get(); }
  std::size_t GetQueueLength() const { return requests_.size(); }

  void Complete(const std::shared_ptr<Request>& request, bool log);

 private:
  void Act(const std::shared_ptr<Request>& current);
  void Deliver(const std::shared_ptr<Request>& current);

  FileReader reader_;
  std::vector<std::string>* trace_;
  DeliveryCallback delivery_;
  std::uint32_t tick_ = 0;
  std::vector<std::shared_ptr<Request>> requests_;
  std::unique_ptr<ni::NiStream> current_;
  std::vector<std::uint8_t> buffer_;
  bool bufferReady_ = false;
  std::int32_t lastId_ = 0;
  // The request whose file the current stream holds. A dropped request takes only its
  // own stream with it.
  const Request* streamOwner_ = nullptr;
};

// The process-wide service that clients enqueue on; null while none is current.
Service*& CurrentService();

}  // namespace zov::stream
