#pragma once
// A store that hands every call on to another one and notes which thread made it and what
// was written, so a test can see that the thread that draws never waits on the store and in
// which order values reached it.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"

namespace marivelle::settings::testing {

class RecordingStore : public platform::RegistryStore {
 public:
  explicit RecordingStore(platform::RegistryStore& inner) : inner_(inner) {}

  // The names of the values set, in the order the store took them.
  std::vector<std::string> written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  // How many writes the store answered with `status`.
  int writesAnswered(platform::RegStatus status) const {
    std::lock_guard lock(mutex_);
    const auto it = answers_.find(status);
    return it == answers_.end() ? 0 : it->second;
  }
  // Whether any call below the key came from this thread.
  bool calledFrom(std::thread::id thread) const {
    std::lock_guard lock(mutex_);
    return callers_.count(thread) != 0;
  }
  // Only calls that touch paths beginning with this one are noted (the program's key, say,
  // without what other parts of the program keep below it).
  void watchOnly(std::string prefix, std::string except = {}) {
    std::lock_guard lock(mutex_);
    prefix_ = std::move(prefix);
    except_ = std::move(except);
  }

  platform::RegStatus createKey(std::string_view path) override {
    note(path);
    return inner_.createKey(path);
  }
  platform::RegStatus keyExists(std::string_view path) override {
    note(path);
    return inner_.keyExists(path);
  }
  platform::RegStatus getValue(std::string_view path, std::string_view name,
                               platform::RegValue* out) override {
    note(path);
    return inner_.getValue(path, name, out);
  }
  platform::RegStatus setValue(std::string_view path, std::string_view name, platform::RegType type,
                               std::span<const std::uint8_t> data) override {
    note(path);
    const platform::RegStatus status = inner_.setValue(path, name, type, data);
    std::lock_guard lock(mutex_);
    ++answers_[status];
    if (status == platform::kRegOk) written_.emplace_back(name);
    return status;
  }
  platform::RegStatus deleteValue(std::string_view path, std::string_view name) override {
    note(path);
    return inner_.deleteValue(path, name);
  }
  platform::RegStatus deleteKey(std::string_view path) override {
    note(path);
    return inner_.deleteKey(path);
  }
  platform::RegStatus listValues(std::string_view path,
                                 std::vector<platform::RegValue>* out) override {
    note(path);
    return inner_.listValues(path, out);
  }
  platform::RegStatus listSubKeys(std::string_view path, std::vector<std::string>* out) override {
    note(path);
    return inner_.listSubKeys(path, out);
  }
  std::vector<platform::RegistryNotice> takeNotices() override { return inner_.takeNotices(); }
  std::string place() override { return inner_.place(); }
  std::string fileProblem() override { return inner_.fileProblem(); }

 private:
  void note(std::string_view path) {
    std::lock_guard lock(mutex_);
    const bool watched = path.substr(0, prefix_.size()) == prefix_ &&
                         (except_.empty() || path.substr(0, except_.size()) != except_);
    if (watched) callers_.insert(std::this_thread::get_id());
  }

  platform::RegistryStore& inner_;
  mutable std::mutex mutex_;
  std::vector<std::string> written_;
  std::map<platform::RegStatus, int> answers_;
  std::set<std::thread::id> callers_;
  std::string prefix_;
  std::string except_;
};

}  // namespace marivelle::settings::testing
