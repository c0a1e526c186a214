/*
 * Loads the options through a private copy and writes back only those that need it. read() has the
 * worker's thread fill a Snapshot within a time limit, loads the settings from it on the calling
 * thread and notes the stored values in known_. store() compares a group's fields with those, or
 * after a failed read with start_, and hands the differing ones to the worker. read() must come
 * before store(), startFrom() after any values the caller sets itself, and finish() last.
 */
#include "settings/option_store.h"

#include <algorithm>
#include <utility>

#include "platform/memory/memory_registry.h"
#include "store/registry_messages.h"

namespace marivelle::settings {
namespace {

using platform::RegStatus;
using platform::RegValue;

// What the store's thread read: a copy of the program's key and of the keys right below it,
// which the calling thread then reads as if it were the store.
struct Snapshot {
  platform::MemoryRegistry copy;
  RegStatus status = platform::kRegOk;
  std::string reason;
  std::vector<platform::RegistryNotice> notices;
};

RegStatus copyValues(platform::RegistryStore& store, const std::string& path, Snapshot& into) {
  std::vector<RegValue> values;
  const RegStatus status = store.listValues(path, &values);
  if (status != platform::kRegOk) return status;
  // Made only after the listing succeeded, so a key that vanished leaves no trace in the copy,
  // while one without values still exists there.
  into.copy.createKey(path);
  for (const RegValue& v : values) into.copy.setValue(path, v.name, v.type, v.data);
  return platform::kRegOk;
}

RegStatus copyOptions(platform::RegistryStore& store, const std::string& key, Snapshot& into) {
  // Loading makes the key when it is missing, as it always has.
  RegStatus status = store.createKey(key);
  if (status == platform::kRegWriteProtect) {
    // A store that can only be read and has no key of ours holds no options: nothing to read.
    status = store.keyExists(key);
    if (status == platform::kRegFileNotFound) {
      into.copy.createKey(key);
      return platform::kRegOk;
    }
  }
  if (status != platform::kRegOk) return status;
  if ((status = copyValues(store, key, into)) != platform::kRegOk) return status;
  std::vector<std::string> subKeys;
  if ((status = store.listSubKeys(key, &subKeys)) != platform::kRegOk) return status;
  for (const std::string& name : subKeys) {
    status = copyValues(store, key + "\\" + name, into);
    // A subkey that went away meanwhile has nothing to read.
    if (status != platform::kRegOk && status != platform::kRegKeyDeleted) return status;
  }
  return platform::kRegOk;
}

std::size_t tablePlace(const StoreFailure& failure) {
  const SettingField* field = findSettingField(failure.name);
  // The field points into kSettingFields, so the difference is its index; a name not in the table
  // sorts behind all of it.
  return field ? static_cast<std::size_t>(field - kSettingFields.data()) : kSettingFields.size();
}

}  // namespace

OptionStore::OptionStore(platform::RegistryStore& store, std::string keyPath, StoreTimings timings)
    : keyPath_(std::move(keyPath)), timings_(timings), worker_(store, timings.retryPause) {}

OptionStore::ReadResult OptionStore::read(Settings& settings,
                                          const ScreenSettingsReader& readScreens) {
  // Shared with the job, which may still be writing into it after this call has given up; the key
  // path is copied into the job for the same reason.
  auto snapshot = std::make_shared<Snapshot>();
  const bool answered = worker_.run(
      [snapshot, key = keyPath_](platform::RegistryStore& store) {
        snapshot->status = copyOptions(store, key, *snapshot);
        if (snapshot->status != platform::kRegOk)
          snapshot->reason = store::describeStoreFailure(store, snapshot->status);
        snapshot->notices = store.takeNotices();
      },
      timings_.readWait);

  ReadResult result;
  known_.clear();
  changed_.clear();
  if (!answered) {
    // The copy belongs to the store's thread until it is done, which may be never.
    result.reason = "the option store did not answer within " +
                    std::to_string(timings_.readWait.count()) + " ms";
  } else {
    result.notices = std::move(snapshot->notices);
    if (snapshot->status != platform::kRegOk) {
      result.reason = snapshot->reason;
    } else {
      result.read =
          LoadSettings(settings, snapshot->copy, keyPath_, readScreens) == platform::kRegOk;
      if (!result.read) result.reason = "the option store's copy could not be read";
    }
  }
  read_ = result.read;
  if (read_) {
    // A value the store lacks gets no entry, so the next store() of its group writes it.
    for (const SettingField& field : kSettingFields) {
      RegValue v;
      if (snapshot->copy.getValue(keyPath_, field.valueName, &v) == platform::kRegOk)
        known_[std::string(field.valueName)] = std::move(v);
    }
  }
  startFrom(settings);
  return result;
}

void OptionStore::startFrom(const Settings& settings) {
  start_ = settings;
}

OptionStore::StoreResult OptionStore::store(SettingsGroup group, const Settings& settings) {
  std::vector<StoreWrite> writes;
  for (const SettingField& field : kSettingFields) {
    if (field.group != group) continue;
    RegValue value = storedForm(field, settings);
    const std::string name(field.valueName);
    bool needed;
    if (read_) {
      const auto it = known_.find(name);
      // known_ takes the new value before the write's outcome is known. If writing 2 over 1 fails,
      // a second store() of 2 finds known_ equal, and only unstored() makes it try again.
      needed = it == known_.end() || it->second.type != value.type ||
               it->second.data != value.data || worker_.unstored(keyPath_, name);
      if (needed) known_[name] = value;
    } else {
      // Once changed, a value stays marked: with a start of 5, a stored 7 and then 5 again, the
      // value equals the start, yet the store may hold 7, so 5 must be written too.
      needed = changed_.count(name) != 0 || storedForm(field, start_).data != value.data;
      if (needed) changed_[name] = true;
    }
    if (needed) writes.push_back({keyPath_, std::move(value)});
  }
  // Gives the default outcome, Stored, without submitting anything.
  if (writes.empty()) return {};
  const StoreWorker::Ticket ticket = worker_.submit(std::move(writes));
  StoreWorker::Result waited = worker_.wait(ticket, timings_.writeWait);
  return {waited.outcome, std::move(waited.failures)};
}

std::vector<StoreFailure> OptionStore::finish() {
  std::vector<StoreFailure> left = worker_.finish(timings_.finishWait);
  // Failures with the same place, such as names outside the table, keep the worker's order.
  std::stable_sort(left.begin(), left.end(), [](const StoreFailure& a, const StoreFailure& b) {
    return tablePlace(a) < tablePlace(b);
  });
  return left;
}

}  // namespace marivelle::settings
