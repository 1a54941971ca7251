// layer_check <layers.txt> <source root>: prints every include that breaks the declared layers
// (see tools/LayerCheck.h) and fails when there is one.
#include <fstream>
#include <iostream>

#include "tools/LayerCheck.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: layer_check <layers.txt> <source root>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "layer_check: cannot read " << argv[1] << "\n";
    return 2;
  }
  try {
    const auto manifest = parlo::layers::Manifest::parse(in);
    const auto findings = parlo::layers::check(manifest, argv[2]);
    for (const auto& f : findings) std::cout << parlo::layers::describe(f) << "\n";
    if (!findings.empty()) {
      std::cout << findings.size() << " layer fault(s)\n";
      return 1;
    }
    std::cout << manifest.modules.size() << " modules, every include points down its layers\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "layer_check: " << e.what() << "\n";
    return 2;
  }
}
