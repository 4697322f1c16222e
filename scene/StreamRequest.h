#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zov::ni {
class NiStream;
}

namespace zov::stream {

class Client;
class Service;

// One queued load, always owned through a shared pointer: the queue holds one reference
// and the requester usually another. Releasing the requester's reference abandons it.
class Request {
 public:
  enum State : std::int32_t {
    kNew = 0,     // the client has not named a file yet
    kNamed = 1,   // waiting to be opened
    kRead = 2,    // bytes read; parsed at the start of the next pump
    kParsed = 3,  // delivered in the next pump
    kDone = 4,
    kMissing = 5,  // the file could not be read
  };

  Request(Client* client, Service* service) : client_(client), service_(service) {}
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Sets or replaces the file to load.
  void SetPath(const std::string& path);
  // The parsed file; it is this request's only during a delivery call of
  // Client::OnStreamStep.
  ni::NiStream* GetStream() const;

  Client* GetClient() const { return client_; }
  const std::optional<std::string>& GetPath() const { return path_; }
  std::int32_t GetState() const { return state_; }
  std::int32_t GetId() const { return id_; }
  const std::string& GetKind() const { return kind_; }
  const std::string& GetName() const { return name_; }
  Service* GetService() const { return service_; }
  bool IsActive() const { return active_; }

 private:
  friend class Service;

  Client* client_;  // not owned; null answers every question with false
  std::optional<std::string> path_;
  std::int32_t state_ = kNew;
  std::int32_t id_ = 0;
  std::string kind_;
  std::string name_;
  Service* service_;
  bool active_ = true;
};

// "-" for no path, else the path with spaces as underscores.
std::string DisplayPath(const std::optional<std::string>& path);

}  // namespace zov::stream
