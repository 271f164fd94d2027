// Watches a test X server for top-level windows being created and mapped, kept apart from
// the tests because Xlib's macros clash with other headers.
#pragma once
#include <memory>
#include <string>

class XMapWatch {
 public:
  // Starts listening on the display's root window; everything after this is counted.
  explicit XMapWatch(const std::string& display);
  ~XMapWatch();
  XMapWatch(const XMapWatch&) = delete;
  XMapWatch& operator=(const XMapWatch&) = delete;

  bool listening() const;
  // Takes in every event the server has sent so far (a round trip, so none is in flight).
  void Collect();
  int created() const { return created_; }
  int mapped() const { return mapped_; }

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
  int created_ = 0;
  int mapped_ = 0;
};
