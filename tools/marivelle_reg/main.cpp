// marivelle-reg: query, add, delete, export and import in the user's registry store.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/debug_output.h"
#include "platform/posix/whole_files.h"
#include "platform/sqlite/sqlite_registry.h"
#include "store/registry_messages.h"
#include "store/registry_text.h"
#include "tools/marivelle_reg/command_line.h"
#include "tools/marivelle_reg/reg_data.h"

namespace marivelle::tools {
namespace {

using platform::RegStatus;
using platform::RegValue;

// Scripts can depend on these numbers, which kUsage documents.
constexpr int kExitOk = 0;
// Also the status when a question was answered with no, so a script can tell that nothing was
// deleted or overwritten.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBusy = 3;  // another program holds the store: trying again later may work
// How long a store another program holds is waited for before the tool gives up.
constexpr int kBusyTimeoutMs = 2000;
// Import reads the whole file first; nothing a store can hold comes near this.
constexpr std::size_t kMaxImportSize = std::size_t{64} << 20;

// Returns the failure status so that callers can report and leave in one statement.
int complain(const std::string& message) {
  std::fprintf(stderr, "marivelle-reg: %s\n", message.c_str());
  return kExitFailed;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A failed write, such as to a full disk, becomes a failing exit status, so cut-off output does
// not pass for success.
int printOut(std::string_view text) {
  if (const int error = platform::writeStandardOutput(text))
    return complain(std::string("cannot write to standard output: ") + std::strerror(error));
  return kExitOk;
}

// Asks on the terminal; without one the answer is no, so scripts must say /f.
bool confirm(const std::string& question) {
  if (!platform::standardInputIsTerminal()) return false;
  // The question goes to standard error, which keeps it out of redirected output.
  std::fprintf(stderr, "%s (Yes/No)? ", question.c_str());
  std::fflush(stderr);
  char answer[64];
  // End of input counts as no. Otherwise only the first character decides: "y" and "Yes" agree,
  // while an empty line or a leading space declines.
  if (!std::fgets(answer, sizeof answer, stdin)) return false;
  return answer[0] == 'y' || answer[0] == 'Y';
}

// Carries out one parsed Command on a store and turns each outcome into an exit status, with the
// message already printed. It relies on the parser's checks: keys are canonical, data is encoded,
// and delete without a value never names the root.
class Tool {
 public:
  Tool(platform::SqliteRegistry& store, std::string storePath)
      : store_(store), storePath_(std::move(storePath)) {}

  int run(const Command& command) {
    const bool changes =
        command.verb == Verb::Add || command.verb == Verb::Delete || command.verb == Verb::Import;
    if (changes) {
      // Said before anything is looked at, so no run on such a store looks like it worked.
      const RegStatus status = store_.checkWritable();
      if (status == platform::kRegWriteProtect)
        return complain("the registry store " + storePath_ + " is read-only; nothing was changed");
      // Nothing has been attempted yet, so the message can promise that nothing was changed.
      if (status == platform::kRegBusy) return busy(true);
      if (status != platform::kRegOk) return storeFailure(status);
    }
    switch (command.verb) {
      case Verb::Query: return query(command);
      case Verb::Add: return add(command);
      case Verb::Delete: return remove(command);
      case Verb::Export: return exportText(command);
      case Verb::Import: return importText(command);
      // main answers Help before a Tool exists; the case only completes the switch.
      case Verb::Help: break;
    }
    return kExitOk;
  }

 private:
  int storeFailure(RegStatus status) const {
    // Makes a store that becomes busy in the middle of a verb end with kExitBusy too. It does not
    // claim that nothing was changed, because an earlier step may have succeeded: add can have
    // created the key before setValue finds the store busy.
    if (status == platform::kRegBusy) return busy(false);
    return complain("the registry store " + storePath_ + " cannot be used: " +
                    store::regStatusText(status));
  }
  // Not a store that cannot be used: one that can be again once the other program is done.
  int busy(bool nothingChanged) const {
    // The status complain returns is dropped on purpose, since this case has its own.
    complain("the registry store " + storePath_ + " is in use by another program" +
             (nothingChanged ? "; nothing was changed" : "") + "; try again once it is free");
    return kExitBusy;
  }
  int missingKey(const Command& command) const {
    return complain("the key " + store::displayKeyPath(command.key) + " does not exist");
  }
  int missingValue(const Command& command) const {
    // Only for commands with a valueName, which is dereferenced here unchecked.
    return complain("the value " + valueLabel(*command.valueName) + " does not exist in " +
                    store::displayKeyPath(command.key));
  }
  static std::string valueLabel(const std::string& name) {
    // The quotes tell a value really named (Default) from the unnamed one.
    return name.empty() ? std::string("(Default)") : quoted(name);
  }
  // kExitOk when the key exists, else the exit status after saying why.
  int requireKey(const Command& command) {
    const RegStatus status = store_.keyExists(command.key);
    if (status == platform::kRegFileNotFound) return missingKey(command);
    return status == platform::kRegOk ? kExitOk : storeFailure(status);
  }

  // One line of query output, its fields set apart by four spaces: a REG_SZ called Title holding
  // Blue gives "    Title    REG_SZ    Blue".
  static std::string valueLine(const RegValue& value) {
    return "    " + (value.name.empty() ? std::string("(Default)") : value.name) + "    " +
           typeName(value.type) + "    " + formatData(value) + "\n";
  }

  int query(const Command& command) {
    // Checking the key first lets a later kRegFileNotFound from getValue be reported as a missing
    // value and not as a missing key.
    if (int rc = requireKey(command); rc != kExitOk) return rc;
    // The whole answer is gathered before printing, so a store failure halfway leaves standard
    // output empty.
    std::string out = store::displayKeyPath(command.key) + "\n";
    if (command.valueName) {
      RegValue value;
      const RegStatus status = store_.getValue(command.key, *command.valueName, &value);
      if (status == platform::kRegFileNotFound) return missingValue(command);
      if (status != platform::kRegOk) return storeFailure(status);
      return printOut(out + valueLine(value));
    }
    std::vector<RegValue> values;
    std::vector<std::string> subkeys;
    RegStatus status = store_.listValues(command.key, &values);
    // Runs only if the first listing worked, so status keeps the first failure.
    if (status == platform::kRegOk) status = store_.listSubKeys(command.key, &subkeys);
    // The key was there for requireKey but can have been deleted since, so this is reported like
    // any other missing key.
    if (status == platform::kRegKeyDeleted) return missingKey(command);
    if (status != platform::kRegOk) return storeFailure(status);
    for (const RegValue& value : values) out += valueLine(value);
    if (!subkeys.empty()) out += "\n";
    // Subkey names are relative to the key. The root's path is empty, so its subkeys are shown
    // without a joining backslash: "A" below the root stays "A", while "B" below "A" becomes
    // "A\B".
    for (const std::string& name : subkeys)
      out += store::displayKeyPath(command.key.empty() ? name : command.key + "\\" + name) +
             "\n";
    return printOut(out);
  }

  int add(const Command& command) {
    // Runs for existing keys too, so createKey has to report kRegOk for them; any other status
    // ends the command here.
    RegStatus status = store_.createKey(command.key);
    if (status != platform::kRegOk) return storeFailure(status);
    if (!command.valueName) return kExitOk;
    // With no place to put the data, this asks only whether the value exists.
    status = store_.getValue(command.key, *command.valueName, nullptr);
    // The order of the tests matters: the question comes up only when there is a value to lose and
    // /f was not given.
    if (status == platform::kRegOk && !command.force &&
        !confirm("The value " + valueLabel(*command.valueName) + " exists. Overwrite it"))
      return complain("the value " + valueLabel(*command.valueName) +
                      " exists and was kept; add /f to overwrite it");
    // A value not found is the normal case of a new one and goes on to be written; other failures
    // stop before the write.
    if (status != platform::kRegOk && status != platform::kRegFileNotFound)
      return storeFailure(status);
    status = store_.setValue(command.key, *command.valueName, command.type, command.data);
    return status == platform::kRegOk ? kExitOk : storeFailure(status);
  }

  int remove(const Command& command) {
    if (int rc = requireKey(command); rc != kExitOk) return rc;
    const std::string key = store::displayKeyPath(command.key);
    if (command.valueName) {
      // Looked up before asking, so nobody is asked to confirm deleting a value that is not there.
      RegStatus status = store_.getValue(command.key, *command.valueName, nullptr);
      if (status == platform::kRegFileNotFound) return missingValue(command);
      if (status != platform::kRegOk) return storeFailure(status);
      const std::string label = valueLabel(*command.valueName);
      if (!command.force && !confirm("Delete the value " + label + " of " + key))
        return complain("the value " + label + " was kept; add /f to delete without asking");
      status = store_.deleteValue(command.key, *command.valueName);
      // The value can have disappeared while the question waited for its answer, hence the second
      // check.
      if (status == platform::kRegFileNotFound) return missingValue(command);
      return status == platform::kRegOk ? kExitOk : storeFailure(status);
    }
    if (!command.force && !confirm("Delete the key " + key + " and everything below it"))
      return complain("the key " + key + " was kept; add /f to delete without asking");
    const RegStatus status = store_.deleteKey(command.key);
    // As with values, the key can be gone by the time the question is answered.
    if (status == platform::kRegFileNotFound) return missingKey(command);
    return status == platform::kRegOk ? kExitOk : storeFailure(status);
  }

  int exportText(const Command& command) {
    RegStatus status = platform::kRegOk;
    // The text is complete before the output is touched, so a missing key or a failing store
    // leaves an existing FILE as it was.
    const std::string text = store::exportRegistryText(store_, command.key, &status);
    if (status == platform::kRegFileNotFound) return missingKey(command);
    if (status != platform::kRegOk) return storeFailure(status);
    if (command.file == "-") return printOut(text);
    // The settings may name private folders: the copy is as private as the store.
    const platform::FileFailure failure = platform::writePrivateFile(command.file, text);
    // Open is told apart so that a bad path reads as "cannot create" and a failure after that as
    // "cannot write".
    if (failure.step == platform::FileFailure::Step::Open)
      return complain("cannot create " + command.file + ": " + std::strerror(failure.error));
    if (failure)
      return complain("cannot write " + command.file + ": " + std::strerror(failure.error));
    return kExitOk;
  }

  int importText(const Command& command) {
    // Standard input is passed to readWholeFile as an empty name; the parser refuses an empty
    // FILE, so the two cannot be confused.
    const bool fromStdin = command.file == "-";
    const std::string name = fromStdin ? std::string("standard input") : command.file;
    std::string text;
    const platform::FileFailure failure =
        platform::readWholeFile(fromStdin ? std::string() : command.file, kMaxImportSize, &text);
    switch (failure.step) {
      case platform::FileFailure::Step::None:
        break;
      case platform::FileFailure::Step::Open:
        return complain("cannot open " + name + ": " + std::strerror(failure.error));
      case platform::FileFailure::Step::TooLarge:
        // The shift undoes the one in the constant: 64 << 20 bytes are shown as 64 MiB.
        return complain(name + " is larger than " + std::to_string(kMaxImportSize >> 20) + " MiB");
      case platform::FileFailure::Step::Read:
      case platform::FileFailure::Step::Write:
        return complain("cannot read " + name + ": " + std::strerror(failure.error));
    }
    std::string problem;
    const RegStatus status = store::importRegistryText(store_, text, &problem);
    // This status puts the blame on the text, so the message names the input and the problem found
    // in it; the other failures concern the store.
    if (status == platform::kRegInvalidParameter) return complain(name + ": " + problem);
    if (status != platform::kRegOk) return storeFailure(status);
    return kExitOk;
  }

  platform::SqliteRegistry& store_;
  std::string storePath_;
};

}  // namespace
}  // namespace marivelle::tools

int main(int argc, char** argv) {
  using namespace marivelle;
  // Skips the program's name, but with an argc of 0 the range is simply empty. The views point
  // into argv, which lasts as long as the program.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const tools::ParsedCommandLine parsed = tools::parseCommandLine(args);
  if (!parsed.command) {
    // Usage goes to standard error after a mistake but to standard output when asked for, so
    // requested help can be piped.
    std::fprintf(stderr, "marivelle-reg: %s\n\n%s", parsed.error.c_str(), tools::kUsage);
    return tools::kExitUsage;
  }
  if (parsed.command->verb == tools::Verb::Help) {
    std::fputs(tools::kUsage, stdout);
    return tools::kExitOk;
  }
  // Worked out only after parsing, so help and argument errors need neither a home folder nor a
  // store.
  const std::string path = platform::defaultRegistryPath();
  if (path.empty())
    return tools::complain("no registry store: set MARIVELLE_REGISTRY, or HOME");
  // Declared before the Tool that refers to it, and so outlives it.
  platform::SqliteRegistry store(path, tools::kBusyTimeoutMs, platform::debugOutput());
  // A damaged store set aside is news to the user whatever the verb; that the store can only
  // be read matters only to the verbs that change it, and they say so themselves.
  store.setNoticeObserver([print = store::printRegistryNotices("marivelle-reg")](
                              const platform::RegistryNotice& notice) {
    if (notice.kind == platform::RegistryNotice::Kind::DamagedFileKept) print(notice);
  });
  return tools::Tool(store, path).run(*parsed.command);
}
