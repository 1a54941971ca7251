// parlo-pack: writes a content package of every file in a folder.
//   parlo-pack [--prefix PREFIX] FOLDER OUT
// Each file is named PREFIX + "/" + its path inside FOLDER (the URL the engine asks for);
// without a prefix the files of FOLDER's top "assets" folder are named "//assets/...", as a
// page on the package's root (base "/") asks for them.
// Prints the names written, one a line.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "vela/engine/loader/ZPKFormat.h"

namespace {
void usage() { std::fprintf(stderr, "usage: parlo-pack [--prefix PREFIX] FOLDER OUT\n"); }
}  // namespace

int main(int argc, char** argv) {
  std::string prefix, folder, out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--prefix" && i + 1 < argc) prefix = argv[++i];
    else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (folder.empty()) folder = a;
    else if (out.empty()) out = a;
    else {
      usage();
      return 2;
    }
  }
  if (folder.empty() || out.empty()) {
    usage();
    return 2;
  }
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  std::string error;
  std::optional<std::vector<std::string>> names;
  try {
    names = vela::zpk::packFolder(folder, out, prefix, &error);
  } catch (const std::exception& e) {  // unwound, so the unfinished package is removed
    error = e.what();
  }
  if (!names) {
    std::fprintf(stderr, "parlo-pack: %s\n", error.c_str());
    return 1;
  }
  for (const auto& n : *names) std::printf("%s\n", n.c_str());
  return 0;
}
