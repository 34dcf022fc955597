// vaultmoth-keytool: prepares the cleaner's key data and test files.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cleaner/name_rules.h"
#include "crypto/key_scrambling.h"
#include "crypto/key_variant.h"
#include "platform/process.h"
#include "platform/text.h"
#include "targets/path_helpers.h"
#include "tools/keytool/container_format.h"
#include "tools/keytool/encryptor.h"
#include "tools/keytool/installed_key_list.h"
#include "tools/keytool/key_derivation.h"
#include "tools/keytool/key_list.h"
#include "tools/keytool/keytool_files.h"
#include "tools/keytool/recovery/recover_command.h"

namespace {

constexpr const char* kUsageText =
    "usage:\n"
    "  vaultmoth-keytool container <key-list> <output>\n"
    "      write every key of the list as one scrambled key container\n"
    "  vaultmoth-keytool keyfile [<key-list>] <key-number> <output>\n"
    "      write one key as a scrambled key file (the \"decoder.keys\" format)\n"
    "  vaultmoth-keytool embed <key-list> <resource-number> <output.cpp>\n"
    "      write C++ source that links the scrambled container into a program\n"
    "  vaultmoth-keytool dump <container>\n"
    "  vaultmoth-keytool dump --keyfile <key-file>\n"
    "      print a scrambled container or key file back as a key list; a region\n"
    "      known only as a lower bound is marked \"# region: at least N bytes\"\n"
    "  vaultmoth-keytool encrypt [<key-list>] <key-number> <plain-file> <target-name> [--seed N]\n"
    "      encrypt <plain-file> with the key as the malware family does for a\n"
    "      file named <target-name>; writes <target-name>.<extension>. --seed\n"
    "      gives the byte (0-255) that the encrypting system's code page made of\n"
    "      the name's first letter, which picks a TEA key's variant\n"
    "  vaultmoth-keytool derive <original> <encrypted> -o <key-file> [--header N] [--region N]\n"
    "                           [--extension EXT]\n"
    "      recover a 16-byte XOR key from a file and its encrypted copy and write\n"
    "      it as a scrambled key file for \"/b\"; prints the key as a list line.\n"
    "      Inferred unless given: the extension from the encrypted name; the\n"
    "      header as the bytes before the first difference; the region as far\n"
    "      as the last difference, rounded up to 4 bytes. A region that reaches\n"
    "      the end of the file cannot be told: give --region or a larger pair.\n"
    "      Every byte of the pair is checked: the difference must repeat with\n"
    "      period 16 across the region and be 0 outside it.\n"
    "  vaultmoth-keytool recover <encrypted-file>... -o <key-file> [--extension EXT]\n"
    "      recover a 16-byte XOR key, the header and the region from encrypted\n"
    "      files alone (one extension, the more the better, documents with zero\n"
    "      runs best) and write it as a scrambled key file for \"/b\"; prints the\n"
    "      key as a list line and how sure it is. Writes nothing when the files\n"
    "      do not determine one key, or the key fails a file's type check. When\n"
    "      every file is encrypted to its end, the key file keeps the region as\n"
    "      a lower bound: give a longer file too to settle it.\n"
    "  vaultmoth-keytool --version\n"
    "  vaultmoth-keytool --help\n"
    "Without <key-list>, keyfile and encrypt take the installed list,\n"
    "<directory of this program>/../share/vaultmoth-cleaner/keys.txt.\n"
    "exit codes: 0 done, 1 failed, 2 bad arguments\n";

int Usage() {
  std::cerr << kUsageText;
  return kUsage;
}

// An empty `path` stands for the installed list.
std::string ListPath(const std::string& path) { return path.empty() ? InstalledKeyListPath() : path; }

bool LoadList(const std::string& path, std::vector<KeyEntry>& entries, std::string& error) {
  const std::string list = ListPath(path);
  std::string text;
  if (!ReadFile(list, text)) {
    error = path.empty() ? "no key list given, and the installed one can't be read: " + list : "can't read " + list;
    return false;
  }
  if (!ParseKeyList(text, entries, error)) {
    error = list + ": " + error;
    return false;
  }
  return true;
}

bool ParseIndex(const std::string& text, std::size_t count, std::size_t& index) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
  index = std::stoul(text);
  return index < count;
}

int Container(const std::string& list, const std::string& output) {
  std::vector<KeyEntry> entries;
  std::string error;
  if (!LoadList(list, entries, error)) return Fail(error);
  if (!WriteFile(output, Scrambled(Container(entries)))) return Fail("can't write " + output);
  return 0;
}

int KeyFile(const std::string& list, const std::string& number, const std::string& output) {
  std::vector<KeyEntry> entries;
  std::string error;
  if (!LoadList(list, entries, error)) return Fail(error);
  std::size_t index = 0;
  if (!ParseIndex(number, entries.size(), index)) return Fail("no key number " + number + " in " + ListPath(list));
  if (!WriteFile(output, Scrambled(RecordBody(entries[index])))) return Fail("can't write " + output);
  return 0;
}

int Embed(const std::string& list, const std::string& number, const std::string& output) {
  std::vector<KeyEntry> entries;
  std::string error;
  if (!LoadList(list, entries, error)) return Fail(error);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) {
    return Usage();
  }
  const std::vector<std::uint8_t> bytes = Scrambled(Container(entries));
  std::ostringstream out;
  out << "// Generated by vaultmoth-keytool from the key list; do not edit. Scrambled bytes only.\n"
      << "#include \"platform/posix/embedded_resources.h\"\n\nnamespace platform {\nnamespace {\n"
      << "const std::uint8_t kResource[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(bytes[i]) << ',';
  if (bytes.empty()) out << "0";  // an array needs one element; the size below stays 0
  out << "\n};\n}  // namespace\n\n"
      << "const EmbeddedResource kEmbeddedResources[] = {{" << std::stoul(number) << ", kResource, " << bytes.size()
      << "}};\nconst std::size_t kEmbeddedResourceCount = 1;\n\n}  // namespace platform\n";
  if (!WriteFile(output, out.str())) return Fail("can't write " + output);
  return 0;
}

int Dump(const std::string& path, bool keyFile) {
  std::string text;
  if (!ReadFile(path, text)) return Fail("can't read " + path);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  UnscrambleKeyData(bytes.data(), bytes.size());
  std::vector<KeyEntry> entries(keyFile ? 1 : 0);
  std::string error;
  const bool ok = keyFile ? ReadRecordBody(bytes.data(), bytes.size(), entries[0], error)
                          : ReadContainer(bytes, entries, error);
  if (!ok) return Fail(path + ": " + error);
  std::cout << "# kind key-hex extension header-length region-length rounds block-size\n" << FormatKeyList(entries);
  return 0;
}

int Encrypt(const std::string& list, const std::string& number, const std::string& plain, const std::string& target,
            const std::string& seed) {
  std::vector<KeyEntry> entries;
  std::string error;
  if (!LoadList(list, entries, error)) return Fail(error);
  std::size_t index = 0;
  if (!ParseIndex(number, entries.size(), index)) return Fail("no key number " + number + " in " + ListPath(list));
  const std::wstring targetPath = platform::FromNative(target);
  if (FileNameOf(targetPath).empty()) return Fail("target name has no file name: " + target);
  KeyRecord key = ToKeyRecord(entries[index]);
  std::uint32_t seedByte = VariantSeed(targetPath);
  if (!seed.empty() && (!ParseListNumber(seed, seedByte) || seedByte > 255)) return Usage();
  DeriveVariant(key, static_cast<std::int32_t>(seedByte));
  std::string text;
  if (!ReadFile(plain, text)) return Fail("can't read " + plain);
  std::vector<std::uint8_t> data(text.begin(), text.end());
  if (!EncryptFileContent(data, key, error)) return Fail(plain + ": " + error);
  const std::string output = target + "." + platform::ToNative(platform::FromAnsi(entries[index].name));
  if (!WriteFile(output, std::move(data))) return Fail("can't write " + output);
  std::cout << output << "\n";
  return 0;
}

int Derive(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string output;
  std::string extension;
  DeriveLayout layout;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "-o" || arg == "--header" || arg == "--region" || arg == "--extension";
    if (!takesValue) {
      files.push_back(arg);
      continue;
    }
    if (++i == args.size()) return Usage();
    std::uint32_t number = 0;
    if (arg == "-o") {
      output = args[i];
    } else if (arg == "--extension") {
      extension = args[i];
    } else if (!ParseListNumber(args[i], number)) {
      return Usage();
    } else {
      (arg == "--header" ? layout.headerLength : layout.regionLength) = number;
    }
  }
  if (files.size() != 2 || output.empty()) return Usage();

  KeyEntry entry;
  if (extension.empty()) extension = LoweredExtensionOf(files[1]);
  if (extension.empty()) return Fail(files[1] + " has no extension: give --extension EXT");
  if (extension == "-" || !ParseListName(extension, entry.name)) {
    return Fail("extension \"" + extension + "\" must be lower case and Windows-1252 text");
  }
  std::string original, encrypted;
  if (!ReadFile(files[0], original)) return Fail("can't read " + files[0]);
  if (!ReadFile(files[1], encrypted)) return Fail("can't read " + files[1]);
  std::string error;
  if (!DeriveXorKey({original.begin(), original.end()}, {encrypted.begin(), encrypted.end()}, layout, entry, error)) {
    return Fail(error);
  }
  if (!WriteFile(output, Scrambled(RecordBody(entry)))) return Fail("can't write " + output);
  std::cout << FormatKeyList({entry});
  return 0;
}

// The key list is optional in front of the other arguments: `fixed` of them follow it.
std::string OptionalList(const std::vector<std::string>& args, std::size_t fixed) {
  return args.size() == fixed + 2 ? args[1] : "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (argc > 0) platform::SetExecutablePathFallback(platform::FromNative(argv[0]));
  const std::string command = args.empty() ? "" : args[0];
  if (command == "--version" && args.size() == 1) {
    std::cout << "vaultmoth-keytool " VAULTMOTH_VERSION "\n";
    return 0;
  }
  if (command == "--help" && args.size() == 1) {
    std::cout << kUsageText;
    return 0;
  }
  if (command == "container" && args.size() == 3) return Container(args[1], args[2]);
  if (command == "keyfile" && (args.size() == 3 || args.size() == 4)) {
    return KeyFile(OptionalList(args, 2), args[args.size() - 2], args[args.size() - 1]);
  }
  if (command == "embed" && args.size() == 4) return Embed(args[1], args[2], args[3]);
  if (command == "dump" && args.size() == 2) return Dump(args[1], false);
  if (command == "dump" && args.size() == 3 && args[1] == "--keyfile") return Dump(args[2], true);
  if (command == "encrypt") {
    const bool seeded = args.size() >= 2 && args[args.size() - 2] == "--seed";
    const std::vector<std::string> positional(args.begin(), args.end() - (seeded ? 2 : 0));
    if (positional.size() != 4 && positional.size() != 5) return Usage();
    const std::size_t n = positional.size();
    return Encrypt(OptionalList(positional, 3), positional[n - 3], positional[n - 2], positional[n - 1],
                   seeded ? args.back() : "");
  }
  if (command == "derive") return Derive(args);
  if (command == "recover") {
    const int status = RecoverCommand({args.begin() + 1, args.end()});
    return status == kUsage ? Usage() : status;
  }
  return Usage();
}
