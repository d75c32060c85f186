// OnlineSink: a dialog's side of the game's online answers (the query
// manager's one online handler). The handler queues each answer in the sink
// and posts a message to the dialog's window, which takes the answers there;
// once the dialog has unbound the sink, answers are dropped.
//
// Threads: Handler's function runs on the command client's dispatch thread
// (it posts only); Take on the user-interface thread; the queue under the
// sink's lock.
#pragma once

#include <winsock2.h>  // before windows.h: the core headers need it
#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "QueryInfoManager.h"
#include "dialogsink.h"

struct OnlineAnswer {
  bool online;
  std::string player;  // in the client's code page (the query manager converts)
  std::string server;
};

template <typename Dlg>
struct OnlineSink : DialogSink<Dlg> {
  std::deque<OnlineAnswer> answers;  // guarded by lock

  // The online handler that queues into `sink` and posts `message` (both
  // parameters 0) to its window.
  static QueryInfoManager::PlayerStateHandler Handler(const std::shared_ptr<OnlineSink>& sink, UINT message) {
    return [sink, message](bool online, const std::string& player, const std::string& server) {
      std::lock_guard<std::mutex> lock(sink->lock);
      if (sink->wnd == nullptr) return;
      sink->answers.push_back({online, player, server});
      ::PostMessageA(sink->wnd, message, 0, 0);
    };
  }
  // The answers queued so far.
  std::deque<OnlineAnswer> Take() {
    std::deque<OnlineAnswer> taken;
    std::lock_guard<std::mutex> lock(this->lock);
    taken.swap(answers);
    return taken;
  }
};
