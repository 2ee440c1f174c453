// SPDX-License-Identifier: Apache-2.0
// tazu-fuzz: runs the fuzz targets without libFuzzer, so that every build
// with tests checks the seed corpora and the saved crash inputs, and writes
// the seed corpora the fuzzers start from.
//
//   tazu-fuzz replay [--split] TARGET PATH...   run TARGET on every file (directories
//                                               recursively); --split runs each part
//                                               of a textual test file on its own
//   tazu-fuzz seeds OUT PATH...                 write OUT/text/* (the parts of the
//                                               textual files), OUT/bytecode/* (their
//                                               bytecode) and OUT/operations.dict
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTargets.h"

namespace {

namespace fs = std::filesystem;
using omta::tazu::fuzz::Target;

int usage() {
  std::fprintf(stderr, "usage: tazu-fuzz replay [--split] TARGET PATH...\n"
                       "       tazu-fuzz seeds OUT PATH...\ntargets:\n");
  for (const Target &target : omta::tazu::fuzz::getTargets())
    std::fprintf(stderr, "  %-20s %.*s\n", std::string(target.name).c_str(), static_cast<int>(target.summary.size()),
                 target.summary.data());
  return 2;
}

std::optional<std::string> readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

bool writeFile(const fs::path &path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  return static_cast<bool>(out);
}

// The files below each path, in a stable order; notes (README*) and hidden
// files are not inputs. Fails on a path that does not exist, so that a
// mistyped corpus folder cannot pass as an empty one.
bool collectInputs(const std::vector<std::string> &paths, std::vector<fs::path> &files) {
  auto isInput = [](const fs::path &path) {
    std::string name = path.filename().string();
    return !name.starts_with(".") && !name.starts_with("README");
  };
  for (const std::string &arg : paths) {
    std::error_code ec;
    fs::path path(arg);
    if (fs::is_regular_file(path, ec)) {
      files.push_back(path);
      continue;
    }
    if (!fs::is_directory(path, ec)) {
      std::fprintf(stderr, "tazu-fuzz: '%s' is neither a file nor a directory\n", arg.c_str());
      return false;
    }
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec) && isInput(it->path())) found.push_back(it->path());
    if (ec) {
      std::fprintf(stderr, "tazu-fuzz: cannot list '%s': %s\n", arg.c_str(), ec.message().c_str());
      return false;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return true;
}

// The parts of a textual test file: split at '// -----' (split input files)
// and '//--- NAME' (files cut up by split-file), as the tests are run.
std::vector<std::string_view> splitParts(std::string_view text) {
  auto isMarker = [](std::string_view line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    line.remove_prefix(start);
    return line.starts_with("// -----") || line.starts_with("//--- ");
  };
  std::vector<std::string_view> parts;
  size_t partStart = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (isMarker(text.substr(pos, next - pos))) {
      parts.push_back(text.substr(partStart, pos - partStart));
      partStart = next;
    }
    pos = next;
  }
  parts.push_back(text.substr(partStart));
  return parts;
}

int replay(const Target &target, bool split, const std::vector<std::string> &paths) {
  std::vector<fs::path> files;
  if (!collectInputs(paths, files)) return 1;
  size_t inputs = 0, faults = 0;
  omta::tazu::fuzz::Runner runner;
  for (const fs::path &file : files) {
    std::optional<std::string> data = readFile(file);
    if (!data) {
      std::fprintf(stderr, "tazu-fuzz: cannot read '%s'\n", file.c_str());
      return 1;
    }
    std::vector<std::string_view> parts = split ? splitParts(*data) : std::vector<std::string_view>{*data};
    for (size_t i = 0; i < parts.size(); ++i, ++inputs) {
      // Each part runs from a copy of its own, so that reading past its end
      // is caught by the address sanitizer instead of landing in the next.
      const std::string input(parts[i]);
      if (omta::tazu::fuzz::Fault fault = runner.run(target, input)) {
        ++faults;
        std::fprintf(stderr, "FAIL %s", file.c_str());
        if (split) std::fprintf(stderr, " (part %zu)", i + 1);
        std::fprintf(stderr, ": %s\n", fault->c_str());
      }
    }
  }
  std::printf("%s: %zu inputs from %zu files, %zu faults\n", std::string(target.name).c_str(), inputs, files.size(),
              faults);
  if (!inputs) std::fprintf(stderr, "tazu-fuzz: no inputs found\n");
  return faults || !inputs ? 1 : 0;
}

int writeSeeds(const fs::path &out, const std::vector<std::string> &paths) {
  std::vector<fs::path> files;
  if (!collectInputs(paths, files)) return 1;
  std::error_code ec;
  for (const char *dir : {"text", "bytecode"}) {
    fs::create_directories(out / dir, ec);
    if (ec) {
      std::fprintf(stderr, "tazu-fuzz: cannot create '%s': %s\n", (out / dir).c_str(), ec.message().c_str());
      return 1;
    }
  }
  size_t textSeeds = 0, bytecodeSeeds = 0;
  for (const fs::path &file : files) {
    if (file.extension() != ".omta") continue;
    std::optional<std::string> data = readFile(file);
    if (!data) {
      std::fprintf(stderr, "tazu-fuzz: cannot read '%s'\n", file.c_str());
      return 1;
    }
    // Named after the file and the part, so that a seed is easy to trace.
    std::string stem = file.parent_path().filename().string() + "_" + file.stem().string();
    std::vector<std::string_view> parts = splitParts(*data);
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string name = stem + "." + std::to_string(i + 1);
      if (!writeFile(out / "text" / name, parts[i])) {
        std::fprintf(stderr, "tazu-fuzz: cannot write '%s'\n", (out / "text" / name).c_str());
        return 1;
      }
      ++textSeeds;
      if (std::optional<std::string> bytes = omta::tazu::fuzz::textToBytecode(parts[i])) {
        if (!writeFile(out / "bytecode" / name, *bytes)) {
          std::fprintf(stderr, "tazu-fuzz: cannot write '%s'\n", (out / "bytecode" / name).c_str());
          return 1;
        }
        ++bytecodeSeeds;
      }
    }
  }
  // The operation names as dictionary entries, so that the dictionary keeps
  // up with the dialects without being edited.
  std::string dict = "# Operation names of the loaded dialects (generated by tazu-fuzz seeds).\n";
  std::string names = omta::tazu::fuzz::registeredOperationNames();
  for (size_t pos = 0; pos < names.size();) {
    size_t end = names.find('\n', pos);
    dict += "\"" + names.substr(pos, end - pos) + "\"\n";
    pos = end + 1;
  }
  if (!writeFile(out / "operations.dict", dict)) {
    std::fprintf(stderr, "tazu-fuzz: cannot write '%s'\n", (out / "operations.dict").c_str());
    return 1;
  }
  std::printf("%zu text seeds, %zu bytecode seeds in %s\n", textSeeds, bytecodeSeeds, out.c_str());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "seeds") {
    if (args.size() < 2) return usage();
    fs::path out = args.front();
    args.erase(args.begin());
    return writeSeeds(out, args);
  }
  if (command != "replay") return usage();
  bool split = !args.empty() && args.front() == "--split";
  if (split) args.erase(args.begin());
  if (args.size() < 2) return usage();
  const Target *target = omta::tazu::fuzz::findTarget(args.front());
  if (!target) {
    std::fprintf(stderr, "tazu-fuzz: no target named '%s'\n", args.front().c_str());
    return usage();
  }
  args.erase(args.begin());
  return replay(*target, split, args);
}
