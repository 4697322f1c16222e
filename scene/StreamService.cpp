#include "scene/StreamService.h"

#include <algorithm>

#include "scene/NiStream.h"

namespace zov::stream {

namespace {

std::string IdText(const Request& request) {
  return std::to_string(static_cast<std::uint32_t>(request.GetId()));
}

bool IsFinal(const Request& request) {
  return request.GetState() == Request::kDone || request.GetState() == Request::kMissing;
}

// Paths match byte by byte with ASCII letters folded to lower case.
bool SamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The client to call about `request`, or null once its requester let go of it: a client
// releases its request as it dies, and that may happen during another client's call in the
// same pump. `pumpHolds` counts the references the pump keeps besides the queue's entry.
Client* LiveClient(const std::shared_ptr<Request>& request, long pumpHolds) {
  return request.use_count() > 1 + pumpHolds ? request->GetClient() : nullptr;
}

}  // namespace

Service*& CurrentService() {
  static Service* current = nullptr;
  return current;
}

Service::Service(FileReader reader, std::vector<std::string>* trace, DeliveryCallback delivery)
    : reader_(std::move(reader)), trace_(trace), delivery_(std::move(delivery)) {}

Service::~Service() {
  buffer_.clear();
  current_.reset();
  requests_.clear();
}

void Service::Trace(const std::string& text) {
  if (trace_) trace_->push_back(text + " " + std::to_string(tick_));
}

std::shared_ptr<Request> Service::Enqueue(Client* client, std::string kind, std::string name) {
  auto request = std::make_shared<Request>(client, this);
  request->id_ = ++lastId_;
  request->kind_ = std::move(kind);
  request->name_ = name.empty() ? "-" : std::move(name);
  requests_.push_back(request);
  if (trace_) {
    std::string shownName = request->name_;
    std::replace(shownName.begin(), shownName.end(), ' ', '_');
    Trace("REQ " + IdText(*request) + " " + request->kind_ + " " + shownName);
  }
  return request;
}

void Service::Complete(const std::shared_ptr<Request>& request, bool log) {
  request->state_ = Request::kDone;
  if (log && trace_) Trace("DONE " + IdText(*request));
  request->active_ = false;
  // Held only by the queue and the caller: nobody can look at it again.
  if (request.use_count() <= 2) {
    requests_.erase(std::remove(requests_.begin(), requests_.end(), request), requests_.end());
  }
}

bool Service::IsIdle() const {
  return std::all_of(requests_.begin(), requests_.end(),
                     [](const std::shared_ptr<Request>& request) { return IsFinal(*request); });
}

void Service::Pump() {
  // 1. Parse the file read in the last pump.
  if (bufferReady_) {
    bufferReady_ = false;
    current_ = std::make_unique<ni::NiStream>();
    current_->Load(buffer_.data(), buffer_.size());
    current_->RemoveUnlistedDynamicEffects();
    buffer_.clear();
  }
  ++tick_;

  // 2. Drop the requests that only the queue still holds, whatever their state: a request
  // that finished while its requester still held it would otherwise stay for good. Only an
  // unfinished one is traced as abandoned.
  for (std::size_t i = 0; i < requests_.size();) {
    const std::shared_ptr<Request>& request = requests_[i];
    if (request.use_count() != 1) {
      ++i;
      continue;
    }
    if (trace_ && request->active_) Trace("GC " + IdText(*request));
    if (request.get() == streamOwner_) {
      current_.reset();
      streamOwner_ = nullptr;
    }
    requests_.erase(requests_.begin() + static_cast<std::ptrdiff_t>(i));
    i = 0;
  }

  // 3. Ask the new requests for their files; requests enqueued meanwhile are asked too.
  for (std::size_t i = 0; i < requests_.size();) {
    const std::shared_ptr<Request> request = requests_[i];
    if (request->state_ != Request::kNew || !request->active_) {
      ++i;
      continue;
    }
    Client* client = LiveClient(request, 1);
    const bool named = client != nullptr && client->OnStreamStep(*request);
    if (trace_) {
      Trace("RET0 " + IdText(*request) + (named ? " 1 " : " 0 ") + DisplayPath(request->path_));
    }
    if (named && request->path_) {
      request->state_ = Request::kNamed;
      ++i;
    } else {
      Complete(request, true);
      i = 0;
    }
  }

  // 4. Work on the first unfinished request.
  std::shared_ptr<Request> current;
  for (const std::shared_ptr<Request>& request : requests_) {
    if (!IsFinal(*request)) {
      current = request;
      break;
    }
  }
  if (!current) return;
  switch (current->state_) {
    case Request::kNamed: {
      if (trace_) Trace("OPEN " + IdText(*current) + " " + DisplayPath(current->path_));
      std::vector<std::uint8_t> bytes;
      if (reader_ && reader_(*current->path_, bytes)) {
        buffer_ = std::move(bytes);
        bufferReady_ = true;
        streamOwner_ = current.get();
        current->state_ = Request::kRead;
      } else {
        current->state_ = Request::kMissing;
        if (trace_) Trace("MISSING " + IdText(*current));
      }
      break;
    }
    case Request::kRead:
      current->state_ = Request::kParsed;
      break;
    case Request::kParsed:
      Deliver(current);
      if (current->state_ == Request::kDone) {
        Complete(current, false);
        return;
      }
      break;
    default:
      break;
  }
  if (Client* client = LiveClient(current, 1)) client->OnStreamProgress(*current, 0.0f);
}

void Service::Deliver(const std::shared_ptr<Request>& current) {
  const std::string path = current->path_.value_or(std::string());
  for (std::size_t i = 0; i < requests_.size();) {
    const std::shared_ptr<Request> request = requests_[i];
    const bool isCurrent = request == current;
    const bool takesPart =
        request->path_ && SamePath(*request->path_, path) &&
        (isCurrent || request->state_ == Request::kNamed || request->state_ == Request::kParsed);
    if (!takesPart) {
      ++i;
      continue;
    }
    if (trace_) {
      Trace("LOAD " + IdText(*request) + " " + DisplayPath(request->path_) +
            (isCurrent ? " current" : " shared"));
    }
    request->path_.reset();
    Client* client = LiveClient(request, isCurrent ? 2 : 1);  // the pump holds the current too
    const bool again = client != nullptr && client->OnStreamStep(*request);
    if (trace_) {
      Trace("RET " + IdText(*request) + (again ? " 1 " : " 0 ") + DisplayPath(request->path_));
    }
    if (again && request->path_) {
      request->state_ = Request::kNamed;
      ++i;
    } else if (isCurrent) {
      request->state_ = Request::kDone;
      if (trace_) Trace("DONE " + IdText(*request));
      ++i;
    } else {
      Complete(request, true);
      i = 0;
    }
  }
  if (delivery_ && current_) {
    std::unique_ptr<ni::NiStream> stream = std::move(current_);
    delivery_(*current, stream);
  }
  current_.reset();
  streamOwner_ = nullptr;
}

}  // namespace zov::stream
