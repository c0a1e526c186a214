/*
 * Turns the argument list into a checked Command, or into a message saying why it was refused. The
 * verb picks a table entry saying which options it takes and whether a KEY or a FILE is expected;
 * one loop then sorts the remaining words into options and positional words, and only after it are
 * they interpreted, so options may stand before or after the KEY. Paths pass through
 * normalizeKeyPath and data through encodeData here, which lets the code that runs the Command use
 * them as they are. The first problem found ends the parse, and nothing here prints or opens the
 * store.
 */
#include "tools/marivelle_reg/command_line.h"

#include <map>

#include "store/registry_text.h"
#include "tools/marivelle_reg/reg_data.h"

namespace marivelle::tools {

// The exit statuses and the two-second wait promised here are constants in main.cpp, so the two
// must change together. The extern declaration in the header is what makes this const pointer
// visible to other files.
const char* const kUsage =
    "Usage:\n"
    "  marivelle-reg query KEY [/v NAME | /ve]\n"
    "  marivelle-reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "  marivelle-reg delete KEY [/v NAME | /ve] [/f]\n"
    "  marivelle-reg export [FILE] [/k KEY]\n"
    "  marivelle-reg import FILE\n"
    "  marivelle-reg --help\n"
    "\n"
    "  KEY      a key below the current user's root, such as\n"
    "           HKCU\\Software\\Korrin\\Marivelle (the HKCU\\ or HKEY_CURRENT_USER\\\n"
    "           prefix may be left out)\n"
    "  /v NAME  the value called NAME; /ve the key's unnamed value\n"
    "  /t TYPE  REG_SZ (the default), REG_BINARY or REG_DWORD\n"
    "  /d DATA  REG_SZ: the text; REG_BINARY: hex digits such as 0a000000;\n"
    "           REG_DWORD: a decimal number, or 0x and hex digits\n"
    "  /f       overwrite or delete without asking\n"
    "  /k KEY   export only KEY and the keys below it (default: the whole store)\n"
    "  FILE     a file name; - or no name for standard output (export) or\n"
    "           standard input (import)\n"
    "\n"
    "query shows the key's values and subkeys; add without /v only creates the key;\n"
    "delete without /v deletes the key and everything below it. Options may be written\n"
    "with '/' or '-', in any case.\n"
    "\n"
    "The store is the file named by MARIVELLE_REGISTRY, or else\n"
    "${XDG_CONFIG_HOME:-$HOME/.config}/marivelle/registry.db. A store that can only be\n"
    "read (a read-only file, folder or file system) can be queried and exported; add,\n"
    "delete and import refuse it. A damaged store is kept beside it under a new name,\n"
    "which is shown, and a new, empty one takes its place. A store another program\n"
    "holds is waited for two seconds, then left alone.\n"
    "\n"
    "Exit status: 0 success; 1 the key or value does not exist, the store cannot be\n"
    "used or only read, or the change was not confirmed; 2 bad arguments; 3 the store\n"
    "is in use by another program (the same command may work later).\n";

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 text pass through
// untouched.
std::string lower(std::string_view s) {
  std::string l(s);
  for (char& c : l)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return l;
}

// "v" for "/v", "-V" and so on; empty for anything that is not written as an option.
std::string optionName(std::string_view arg) {
  // A lone "-" is too short to be an option, which is how it gets through as the FILE meaning
  // standard input or output.
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return {};
  return lower(arg.substr(1));
}

struct Rules {
  // Commas on both sides of each name keep "v" apart from "ve": the search is for ",v,", not for
  // the bare letter. A list of just "," matches no option.
  const char* options;  // letters of the options this verb takes, comma-separated
  bool keyArgument;     // a KEY (else an optional FILE) comes first
};

// The empty command is what marks a refusal; the caller tests that and not the message.
ParsedCommandLine refuse(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

// Expects the arguments without the program's name. What the Command keeps is copied into its own
// strings, so the views need to last only for the call.
ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args) {
  if (args.empty()) return refuse("no command given");
  const std::string verb = lower(args[0]);
  Command command;
  auto asksForHelp = [](std::string_view arg) {
    return arg == "--help" || arg == "/?" || arg == "-?";
  };
  // "query /?" too, but not a /? that is some option's value, nor a key called "help".
  if (asksForHelp(verb) || verb == "help" || verb == "-h" ||
      (args.size() == 2 && asksForHelp(args[1])))
    return {command, {}};
  static const std::map<std::string, std::pair<Verb, Rules>> kVerbs = {
      {"query", {Verb::Query, {",v,ve,", true}}},
      {"add", {Verb::Add, {",v,ve,t,d,f,", true}}},
      {"delete", {Verb::Delete, {",v,ve,f,", true}}},
      {"export", {Verb::Export, {",k,", false}}},
      {"import", {Verb::Import, {",", false}}},
  };
  const auto found = kVerbs.find(verb);
  // Quotes the word as it was typed, not the lowered form used for the lookup.
  if (found == kVerbs.end()) return refuse("unknown command \"" + std::string(args[0]) + "\"");
  command.verb = found->second.first;
  const Rules& rules = found->second.second;

  std::map<std::string, std::string_view> options;
  std::vector<std::string_view> positional;
  // The index also moves inside the loop, when an option takes the next word as its value. That
  // word is never examined as an option itself: "/v /f" names a value "/f" and does not set force.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string name = optionName(args[i]);
    const bool known = !name.empty() && std::string_view(rules.options).find(
                                            "," + name + ",") != std::string_view::npos;
    if (!known) {
      // A file name may well start with '/', a key name never does.
      const bool looksLikeOption =
          !name.empty() && (rules.keyArgument || args[i].front() == '-');
      // For export, "/tmp/a.reg" gives the name "tmp/a.reg", which is no option, and so becomes
      // the FILE; "-x" is refused there, and query refuses both forms.
      if (looksLikeOption)
        return refuse("unknown option \"" + std::string(args[i]) + "\" for " + verb);
      positional.push_back(args[i]);
      continue;
    }
    // Names are already lowered, so "/V a -v b" counts as the same option twice.
    if (options.count(name)) return refuse("option /" + name + " given twice");
    const bool takesValue = name == "v" || name == "t" || name == "d" || name == "k";
    if (takesValue) {
      if (i + 1 >= args.size()) return refuse("option /" + name + " needs a value");
      options[name] = args[++i];
    } else {
      // A flag stores an empty view; only its presence in the map is looked at later.
      options[name] = {};
    }
  }

  auto keyPath = [](std::string_view text) -> std::optional<std::string> {
    // The prefix has to go first, so that the root's name does not become part of the stored path.
    return platform::normalizeKeyPath(store::stripUserRootPrefix(text));
  };
  if (rules.keyArgument) {
    if (positional.empty()) return refuse(verb + " needs a KEY");
    if (positional.size() > 1)
      return refuse("unexpected argument \"" + std::string(positional[1]) + "\"");
    std::optional<std::string> key = keyPath(positional[0]);
    if (!key) return refuse("\"" + std::string(positional[0]) + "\" is not a valid key path");
    command.key = std::move(*key);
  } else {
    if (positional.size() > 1)
      return refuse("unexpected argument \"" + std::string(positional[1]) + "\"");
    if (positional.empty() && command.verb == Verb::Import) return refuse("import needs a FILE");
    command.file = positional.empty() ? "-" : std::string(positional[0]);
    // An empty name must not get further: importText passes an empty name to readWholeFile to mean
    // standard input.
    if (command.file.empty()) return refuse("the FILE name is empty");
    if (options.count("k")) {
      std::optional<std::string> key = keyPath(options["k"]);
      if (!key) return refuse("\"" + std::string(options["k"]) + "\" is not a valid key path");
      command.key = std::move(*key);
    }
  }

  if (options.count("v") && options.count("ve")) return refuse("give either /v or /ve");
  if (options.count("v")) command.valueName = std::string(options["v"]);
  // An empty string is the unnamed value, while an unset valueName means the key itself; the verbs
  // depend on that difference.
  if (options.count("ve")) command.valueName = std::string();
  if (command.valueName && !platform::isValidValueName(*command.valueName))
    return refuse("the value name is too long or holds a control character");
  command.force = options.count("f") > 0;

  if (command.verb == Verb::Add) {
    if (!command.valueName && (options.count("t") || options.count("d")))
      return refuse("/t and /d need /v NAME or /ve");
    if (options.count("t")) {
      const std::optional<platform::RegType> type = parseTypeName(options["t"]);
      if (!type) return refuse("unknown type \"" + std::string(options["t"]) +
                               "\"; use REG_SZ, REG_BINARY or REG_DWORD");
      command.type = *type;
    }
    // Without /d a value is still written: empty text, no bytes, or the number 0.
    std::string_view data = command.type == platform::kRegDword ? "0" : "";
    // A /d that is given replaces the default even when it is empty, so a REG_DWORD with an empty
    // /d reaches encodeData as empty text, not as "0".
    if (options.count("d")) data = options["d"];
    std::string error;
    // The type must be settled before this point, since it decides the encoding: "10" becomes the
    // bytes 0a 00 00 00 as REG_DWORD, but two characters and a zero byte as REG_SZ.
    if (command.valueName && !encodeData(command.type, data, &command.data, &error))
      return refuse(error);
  }
  // An empty key is the root. Deleting one of the root's own values is still allowed.
  if (command.verb == Verb::Delete && command.key.empty() && !command.valueName)
    return refuse("the root key cannot be deleted; name a key below it");
  return {std::move(command), {}};
}

}  // namespace marivelle::tools
