#pragma once

namespace zov::stream {

class Request;

// Anything that loads scene files through the stream request queue.
class Client {
 public:
  virtual ~Client() = default;
  // While the request is new (state 0), name a file with Request::SetPath and answer
  // true, or answer false to finish. When its file has been loaded, read it through
  // Request::GetStream; naming another file and answering true keeps the request going.
  virtual bool OnStreamStep(Request& request) = 0;
  // After each pump step that acted on the request; the progress is always 0.
  virtual void OnStreamProgress(Request& request, float progress) {
    (void)request;
    (void)progress;
  }
};

}  // namespace zov::stream
